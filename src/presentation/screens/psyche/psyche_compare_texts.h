#pragma once
// What the compare screen reads off its blocks: roles, rounded scores and changes, the
// fear-greed note, the driver, the legend and the story, and the configuration each
// control tap writes. Pure functions over the result.
#include <optional>
#include <string>
#include <vector>

#include "state/providers/psyche_compare_provider.h"

namespace vp {

// A block's role in the flow.
enum class Tone { best, low, neutral };

// Rounded to the nearest integer, halves away from zero.
long long roundHalfAway(double value);
// The rounded score, or "—".
std::string compareScoreText(std::optional<double> value);

// The first block with the highest and the first with the lowest edge score; blocks
// without one take no part.
struct BlockRoles {
  std::optional<size_t> best, low;
};
BlockRoles blockRoles(const std::vector<state::PsycheCompareBlock>& blocks);
// Best wins when a block is both.
Tone toneOf(size_t index, const BlockRoles& roles);

// The rows of the gradation table (and the scales of the first-to-last strip).
enum class CompareRow { edge, discipline, composure, stability, focus, fearGreed };
std::optional<double> rowScore(const PsycheProfile& profile, CompareRow row);
std::string compareRowLabel(CompareRow row);  // "Edge", "Discipline", ... "Fear ↔ Greed"

// 100 at 50, 0 at 0 and at 100.
double fgBalance(double score);
// "heated", "cooled" or "steady" from first to last; none when either is missing.
std::optional<std::string> fgNote(std::optional<double> first, std::optional<double> last);

// The hero's change of the edge score from the first block to the last: "+4" and
// "improving", "+0" and "flat", "-3" and "slipping", or "—" and no word.
struct EdgeChange {
  std::string text;
  std::optional<std::string> word;
};
EdgeChange edgeChange(const std::vector<state::PsycheCompareBlock>& blocks);

// The net column of a score row: the text and whether it reads as a gain (green) or a
// loss (amber); "—" when either end is missing. The fear-greed row gives its note.
struct NetCell {
  std::string text;
  bool missing = false;
  bool gain = true;
};
NetCell netCell(const std::vector<state::PsycheCompareBlock>& blocks, CompareRow row);

// The lift or drag sentence of the scale that moved most, when it moved by 4 or more.
std::optional<std::string> driverSentence(const std::vector<state::PsycheCompareBlock>& blocks);

// A run of text with its look.
struct TextSpan {
  enum class Look { plain, lighter, amber, bold, green };
  std::string text;
  Look look = Look::plain;
  bool operator==(const TextSpan&) const = default;
};
std::vector<TextSpan> legendSpans(const std::vector<state::PsycheCompareBlock>& blocks, int skipped);
std::vector<TextSpan> storySpans(const std::vector<state::PsycheCompareBlock>& blocks);
std::string joined(const std::vector<TextSpan>& spans);

// The primary archetype's name; "Not scored" without an edge score, else "Building".
std::string archName(const PsycheProfile& profile);

// The dimmed preview's blocks: max(periodCount, 2) of them, all dashes.
std::vector<state::PsycheCompareBlock> placeholderBlocks(const state::PsycheCompareConfig& config);

// What each control tap writes (a whole configuration, also when nothing changes).
state::PsycheCompareConfig tabTap(const state::PsycheCompareConfig& config, state::PsycheSliceAxis axis);
state::PsycheCompareConfig chunkStep(const state::PsycheCompareConfig& config, int direction);
state::PsycheCompareConfig periodStep(const state::PsycheCompareConfig& config, int direction);

}  // namespace vp
