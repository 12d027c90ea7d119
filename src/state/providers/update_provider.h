#pragma once
// The updater of the run and the service over it. The root keeps `updateServiceProvider`
// alive, so the service is made and starts its initialisation at start-up; with no feed
// address in the build it stays uninitialised and checks do nothing.
#include <functional>
#include <memory>

#include "services/update/auto_updater.h"
#include "services/update/method_channel.h"
#include "services/update/update_service.h"
#include "state/container/provider_container.h"

namespace vp::state {

// The windows of interactive checks; none (the default) shows nothing.
extern const Provider<std::shared_ptr<update::UpdaterWindows>> updaterWindowsProvider;
// "com.vornplix.vornPlix/updates".
extern const Provider<std::shared_ptr<update::MethodChannel>> updatesChannelProvider;
// Our appcast updater, set up from the build's version, platform and signing key.
extern const Provider<std::shared_ptr<update::AutoUpdater>> autoUpdaterProvider;
// Ends the app through its exit request (every window is asked to close) with the code.
extern const Provider<std::function<void(int exitCode)>> appQuitProvider;
extern const Provider<std::shared_ptr<update::UpdateService>> updateServiceProvider;

}  // namespace vp::state
