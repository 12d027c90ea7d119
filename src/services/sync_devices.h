#pragma once
// This machine as one of the account's sync devices: the server keeps, per device, which
// namespaces it pushes and when it last said so, so that leaving the cloud on one device
// does not take away the cloud copy another device still syncs with.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace vp::backend {
class CloudClient;
}

namespace vp {

class PreferencesStore;

// The machine's device id, made once and kept in the preferences ("sync_device_id").
std::string syncDeviceId(PreferencesStore& preferences);

// Tells the server what this device pushes now (RPC "sync_device_seen"); `done` gets how
// many other devices of the account seen in the last 30 days push the personal journal, or
// none when the call failed. Runs `done` on the client's thread.
void reportSyncDevice(backend::CloudClient& client, const std::string& deviceId,
                      const std::set<std::string>& pushNamespaces,
                      std::function<void(std::optional<int64_t> otherFullCloudDevices)> done = {});

}  // namespace vp
