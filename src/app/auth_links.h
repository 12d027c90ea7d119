#pragma once
// A link given to the program (on its command line or handed over by a second start): the
// answer of a browser sign-in goes to the sign-in that waits for it; a mailed link becomes a
// session. What is refused is said on the sign-in page, or, to someone signed in, in a
// snack bar over the window.
#include <QString>

#include <functional>

#include "services/cloud/auth_link_service.h"
#include "state/container/provider_container.h"

namespace vp::app {

using LinkOpened = std::function<void(const backend::AuthLinkService::Outcome&)>;

void openAuthLink(state::ProviderContainer& container, const QString& link, LinkOpened done = {});

}  // namespace vp::app
