#pragma once
// What a setup card's share and disconnect run once the mentor is known: the setup's
// images go to cloud storage, its rows through the outbox, then the mentor service writes
// the share; and the withdrawal of every share of the setup.
#include <exception>
#include <functional>
#include <string>

#include "state/container/provider_container.h"

namespace vp {
class MentorService;
}

namespace vp::state {

// Uploads the setup's pending images for the current user; when sync is enabled queues the
// setup and each live image and pushes at most 20 batches (until one takes nothing); then
// `MentorService::shareSetups`. `done` runs on the container's thread with the first error
// that ended the flow, or the backend failure the service reported, or none. Call on the
// container's thread; `container` and `mentor` must outlive the flow.
void shareSetupWithMentor(ProviderContainer& container, MentorService& mentor, const std::string& relationshipId,
                          const std::string& setupId, std::function<void(std::exception_ptr)> done);

// Removes, one after another, every share row of the setup on each of the user's mentee
// relationships (their current values; none while they load). `done` gets how many went
// and the error of the local store that stopped the rest, if any.
void disconnectSetupFromMentor(ProviderContainer& container, MentorService& mentor, const std::string& setupId,
                               std::function<void(int removed, std::exception_ptr error)> done);

}  // namespace vp::state
