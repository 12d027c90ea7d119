#pragma once
// A user's name as the mentoring dialogs show it, kept up to date while the profile loads.
#include <QObject>
#include <QString>

#include <functional>
#include <string>

#include "state/container/provider_container.h"

namespace vp {

// The profile's "display_name", else the first 8 characters of the id.
QString mentorProfileName(state::ProviderContainer& container, const std::string& userId);

// Calls `apply` with the name at once and again whenever the profile changes, for as long as
// `owner` lives. `container` outlives `owner`.
void watchMentorProfileName(state::ProviderContainer& container, const std::string& userId, QObject* owner,
                            std::function<void(const QString& name)> apply);

}  // namespace vp
