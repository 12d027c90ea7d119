/*
 * Cuts one titled table out of a statement that holds several. The text is split into lines, the
 * first line whose bare text equals the wanted title is found, and the first non-blank line below
 * it becomes the header. Lines are then copied until two blank lines in a row, a known section
 * title or the end of the text.
 */
#include "services/import/reading/multi_section_csv.h"

#include <array>
#include <vector>

#include "domain/utils/unicode.h"

namespace vp {

namespace {

constexpr std::array<std::string_view, 13> kKnownSectionTitles = {
    "working orders", "completed orders", "order history", "trade history", "cash balance",
    "account summary", "forex statements", "futures statements", "options", "equities",
    "profits and losses", "account order history", "account trade history"};

std::string dropTrailingCommas(std::string s) {
  while (!s.empty() && s.back() == ',') s.pop_back();
  return s;
}

std::vector<std::string_view> multiSectionCsvSplitLines(std::string_view t) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\n' || t[i] == '\r') {
      lines.push_back(t.substr(start, i - start));
      // "\r\n" is one line end; counted as two it would put an empty line after each row, and the
      // caller counts blank lines.
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  lines.push_back(t.substr(start));
  return lines;
}

// A line's text as a title: trailing commas and one pair of enclosing quotes removed.
std::string titleText(std::string_view line) {
  // Trimmed again after the commas go, so "Options ,," gives "Options".
  std::string t = trimUtf8(dropTrailingCommas(trimUtf8(line)));
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

bool isTitleLine(std::string_view line, const std::string& wanted) {
  const std::string t = titleText(line);
  return !t.empty() && toLowerUtf8(t) == wanted;
}

}  // namespace

std::optional<std::string> extractCsvSection(std::string_view content, std::string_view title) {
  if (content.empty() || title.empty()) return std::nullopt;
  auto lines = multiSectionCsvSplitLines(content);
  std::string wanted = trimUtf8(toLowerUtf8(title));
  size_t i = 0;
  while (i < lines.size() && !isTitleLine(lines[i], wanted)) ++i;
  if (i >= lines.size()) return std::nullopt;
  ++i;
  while (i < lines.size() && isBlankUtf8(lines[i])) ++i;
  if (i >= lines.size()) return std::nullopt;
  std::string out(lines[i]);
  int blanks = 0;
  for (++i; i < lines.size(); ++i) {
    std::string t = trimUtf8(lines[i]);
    if (t.empty()) {
      // One blank line between rows is dropped and the table goes on; the count starts again at
      // the next row.
      if (++blanks >= 2) break;
      continue;
    }
    // The next section's title, written as the wanted one may be ("Working Orders",,,).
    std::string bare = titleText(t);
    // Only a line without commas can be a title: "options,5" stays a data row, while "Options,,,"
    // ends the section.
    if (bare.find(',') == std::string::npos) {
      std::string lower = toLowerUtf8(bare);
      bool known = false;
      for (auto k : kKnownSectionTitles) known = known || lower == k;
      if (known) break;
    }
    blanks = 0;
    out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

}  // namespace vp
