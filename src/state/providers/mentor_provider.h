#pragma once
// The mentor service, the connection the mentor's views of a mentee work on, the user's own
// invite code and other users' public profiles. The relationship and share streams are in
// mentoring_provider.h.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "data/database/tables/invite_codes.h"
#include "services/mentor_service.h"
#include "state/container/provider_container.h"

namespace vp::state {

// None while there is no backend client; made again when the database, the sync service
// or the image sync service changes.
extern const Provider<std::shared_ptr<MentorService>> mentorServiceProvider;

// Keyed by a mentee's user id: the relationship id the mentor's views of that mentee work
// on. Starts at the mentee's oldest active relationship with the user and starts there
// again whenever that list changes; screens may set another one meanwhile.
extern const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> selectedConnectionIdProvider;

// The user's invite code (made on first need); none without a service or on a failure,
// which is logged. Computed once until invalidated.
class InviteCodeNotifier : public AsyncNotifier<std::optional<db::InviteCode>> {
 public:
  explicit InviteCodeNotifier(std::shared_ptr<MentorService> service);

 private:
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
extern const NotifierProvider<InviteCodeNotifier> mentorInviteCodeProvider;

// Keyed by user id: "display_name, mentor_bio, mentor_specialties, mentor_avatar_url" of
// that user's profile, or none (no backend, no row, or a failure, which is logged). Fetched
// once per key until invalidated.
using MentorProfile = std::optional<nlohmann::ordered_json>;
class MentorProfileNotifier : public AsyncNotifier<MentorProfile> {
 public:
  MentorProfileNotifier(Ref& ref, const std::string& userId);
  // A fixed value (tests).
  explicit MentorProfileNotifier(MentorProfile value) { setData(std::move(value)); }

 private:
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
extern const NotifierFamily<MentorProfileNotifier, std::string> mentorProfileProvider;

}  // namespace vp::state
