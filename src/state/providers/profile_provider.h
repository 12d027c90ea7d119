#pragma once
// The signed-in user's profile: read from the cloud table `profiles` after sign-in, and
// made there on an account's first sign-in. None without a backend or a signed-in user;
// an error when the read or the insert fails (readers treat it as no profile). Each profile
// read is kept in the preferences store, and that one is the value at once at the next start
// and whenever the cloud cannot be reached.
#include <memory>
#include <optional>
#include <string>

#include "domain/models/profile.h"
#include "state/container/provider_container.h"

namespace vp::state {

using vp::Profile;
using ProfileValue = AsyncValue<std::optional<Profile>>;

// The stored profile's key: this prefix and the user id.
inline constexpr const char* kStoredProfileKeyPrefix = "profile_";

class ProfileNotifier : public AsyncNotifier<std::optional<Profile>> {
 public:
  explicit ProfileNotifier(Ref& ref);
  // A fixed value (tests).
  explicit ProfileNotifier(ProfileValue value);

 private:
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Made again when the auth state or the client changes, and when invalidated.
extern const NotifierProvider<ProfileNotifier> profileProvider;

// Replaces the loading with a fixed value.
Override overrideProfile(ProfileValue value);

// The row made on an account's first sign-in, from the session's user object: its id, the
// metadata's "full_name" or else the e-mail's part before the first "@", the default zone
// and role.
nlohmann::ordered_json newProfileRow(const nlohmann::ordered_json& user);

}  // namespace vp::state
