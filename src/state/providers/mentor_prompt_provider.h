#pragma once
// Whether the dashboard invites the user to connect with a trading mentor. The prompt is
// for traders with some history (20 live trades or more) who neither have nor are a
// mentor and never dismissed it; the answer is computed once and again on invalidation.
#include <cstdint>
#include <string>

#include "state/container/provider_container.h"

namespace vp::state {

inline constexpr const char* kMentorPromptDismissedKey = "mentor_prompt_dismissed";
inline constexpr int64_t kMentorPromptMinTrades = 20;

// A mentor account: a team account, or a profile whose role is "mentor"; false while the
// profile is not known.
extern const Provider<bool> isMentorProvider;
// Loading never shows: a failed read gives an error value, which shows nothing either.
extern const Provider<AsyncValue<bool>> showMentorPromptProvider;

// Stores the dismissal and re-evaluates the prompt. A failed write is logged; the store
// keeps the value in memory, so the prompt stays hidden for the run. False on that failure.
bool dismissMentorPrompt(ProviderContainer& container);

}  // namespace vp::state
