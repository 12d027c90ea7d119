#pragma once
// How the mentoring dialogs and tables name a user: the profile's display name or the start of
// the user id, and the two letters of an avatar.
#include <QString>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vp {

// The first 8 characters of a user id: how a user without a profile name is shown.
inline QString mentorShortUserId(const std::string& userId) {
  return QString::fromStdString(userId.substr(0, 8));
}

// The profile's non-empty "display_name", else the short id.
inline QString mentorDisplayName(const std::optional<nlohmann::ordered_json>& profile, const std::string& userId) {
  if (profile && profile->is_object()) {
    const auto it = profile->find("display_name");
    if (it != profile->end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return QString::fromStdString(it->get<std::string>());
    }
  }
  return mentorShortUserId(userId);
}

// Two or more words: the first letters of the first two; otherwise the first two characters of
// the name as given (untrimmed), the whole of a shorter one. Upper-cased.
inline QString mentorInitials(const QString& name) {
  // simplified() trims and turns every run of white space into one blank.
  const QStringList parts = name.simplified().split(QChar(' '), Qt::SkipEmptyParts);
  if (parts.size() >= 2) return (parts[0].left(1) + parts[1].left(1)).toUpper();
  return name.left(2).toUpper();
}

}  // namespace vp
