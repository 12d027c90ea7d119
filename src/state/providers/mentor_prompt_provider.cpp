/*
 * Decides whether the user counts as a mentor and whether to show the invitation to find one, and
 * stores its dismissal. The trade count in the database comes last, after the relationships, the
 * role, the user id and the stored dismissal have each had the chance to answer no. Dismissing
 * writes the preference before it invalidates the prompt, so the new computation reads the new
 * value.
 */
#include "state/providers/mentor_prompt_provider.h"

#include <QDebug>

#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/tables/mentor_relationships.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/team_provider.h"

namespace vp::state {

const Provider<bool> isMentorProvider("isMentorProvider", [](Ref& ref) {
  if (ref.watch(isTeamProvider)) return true;
  const auto& profile = ref.watch(profileProvider);
  // The value has two levels that can each be empty, and both are tested before the role is read.
  return profile.kind == ProfileValue::Kind::data && profile.value && *profile.value &&
         (*profile.value)->role == "mentor";
});

const Provider<AsyncValue<bool>> showMentorPromptProvider("showMentorPromptProvider", [](Ref& ref) {
  if (ref.watch(hasMentorProvider) || ref.watch(isMentorProvider)) return AsyncValue<bool>::data(false);
  const std::string userId = ref.watch(currentUserIdProvider);
  if (userId.empty()) return AsyncValue<bool>::data(false);
  auto prefs = ref.watch(preferencesStoreProvider);
  if (prefs && prefs->getBool(kMentorPromptDismissedKey).value_or(false)) return AsyncValue<bool>::data(false);
  try {
    auto db = ref.watch(databaseProvider);
    // The limit is inclusive: 19 trades give false, 20 give true.
    return AsyncValue<bool>::data(db->tradesDao().countAllUserTrades(userId) >= kMentorPromptMinTrades);
  } catch (const std::exception& e) {
    return AsyncValue<bool>::failure(e.what());
  }
});

bool dismissMentorPrompt(ProviderContainer& container) {
  bool stored = false;
  // Without a preferences store nothing is written, so `stored` stays false and the warning below
  // is logged as for a failed write.
  if (auto prefs = container.read(preferencesStoreProvider)) stored = prefs->setBool(kMentorPromptDismissedKey, true);
  if (!stored) qWarning().noquote() << "[Mentoring] storing" << kMentorPromptDismissedKey << "failed";
  container.invalidate(showMentorPromptProvider);
  return stored;
}

}  // namespace vp::state
