#pragma once
// Debug lines begin with a bracketed tag ("[Sync] pushed 3"). On in debug builds; in
// release builds only when VORN_PLIX_DEBUG is set to a non-empty value other than 0.
#include <functional>
#include <string>
#include <string_view>

namespace vp {

bool debugLogEnabled();
void debugLog(std::string_view tag, std::string_view message);
// Failures the user may have to report (a journal that cannot be opened, settings that
// cannot be saved): written in every build, in the same form.
void errorLog(std::string_view tag, std::string_view message);
// Tests capture lines here; an empty function restores stderr.
void setDebugLogSinkForTesting(std::function<void(const std::string&)> sink);
// Masks a secret for logs and text forms: all "*", but the last four characters of a
// secret of 12 or more.
std::string maskSecret(std::string_view secret);

// A debug line without a tag (the import roads' failure lines begin with the failing
// routine's name instead).
void debugLogLine(std::string_view line);

}  // namespace vp
