#pragma once
// The signed-in user's profile. Until the accounts service exists there is no value: the
// provider stays loading, and readers that need a name fall back to their own.
#include <optional>
#include <string>

#include "state/container/provider_container.h"

namespace vp::state {

struct Profile {
  std::optional<std::string> displayName;
  bool operator==(const Profile&) const = default;
};

// None inside the value: signed out.
inline const Provider<AsyncValue<std::optional<Profile>>> profileProvider(
    "profileProvider", [](Ref&) { return AsyncValue<std::optional<Profile>>::loading(); });

}  // namespace vp::state
