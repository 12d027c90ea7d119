/*
 * Reads a user's name from the profile provider and reports it again on each change, through a
 * subscription held by a child object of the caller's owner.
 */
#include "presentation/screens/mentoring/widgets/mentor_profile_name.h"

#include "presentation/screens/mentoring/widgets/mentor_initials.h"
#include "state/providers/mentor_provider.h"

namespace vp {

namespace {

// Holds the profile subscription for the lifetime of its parent.
class MentorProfileNameWatch : public QObject {
 public:
  MentorProfileNameWatch(state::Subscription subscription, QObject* parent)
      : QObject(parent), _subscription(std::move(subscription)) {}

 private:
  state::Subscription _subscription;
};

}  // namespace

QString mentorProfileName(state::ProviderContainer& container, const std::string& userId) {
  const auto& profile = container.read(state::mentorProfileProvider(userId));
  // While the profile has no value an empty one is passed, so the short id is shown until it
  // arrives.
  return mentorDisplayName(profile.value ? *profile.value : state::MentorProfile{}, userId);
}

void watchMentorProfileName(state::ProviderContainer& container, const std::string& userId, QObject* owner,
                            std::function<void(const QString& name)> apply) {
  apply(mentorProfileName(container, userId));
  auto* c = &container;
  // Not leaked: Qt deletes it with `owner`, which drops the subscription and ends the calls to
  // `apply`.
  new MentorProfileNameWatch(
      container.listen(state::mentorProfileProvider(userId),
                       [c, userId, apply](const auto&) { apply(mentorProfileName(*c, userId)); }),
      owner);
}

}  // namespace vp
