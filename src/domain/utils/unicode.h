#pragma once
// Case folding and white space for UTF-8 text (Cyrillic and the rest), via utf8proc.
// Invalid byte sequences are kept as they are.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp {

std::string toLowerUtf8(std::string_view text);
std::string toUpperUtf8(std::string_view text);
// Strips Unicode white space (spaces, tabs, line breaks, no-break space ...) at both ends.
std::string trimUtf8(std::string_view text);
// [begin, end) of `text` without the white space trimUtf8 strips; {0, 0} when all blank.
std::pair<size_t, size_t> trimmedUtf8Span(std::string_view text);
bool isBlankUtf8(std::string_view text);
// Number of code points; invalid bytes count one each.
size_t utf8Length(std::string_view text);
// The pieces between the separators, empty ones included ("a,,b" gives three); views into
// `text`. A separator byte never occurs inside a UTF-8 sequence, so this is safe for ASCII ones.
std::vector<std::string_view> splitAt(std::string_view text, char separator);

}  // namespace vp
