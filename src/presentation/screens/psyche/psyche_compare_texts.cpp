#include "presentation/screens/psyche/psyche_compare_texts.h"

#include <algorithm>
#include <cmath>

namespace vp {

using state::PsycheCompareBlock;
using state::PsycheCompareConfig;
using state::PsycheSliceAxis;
using Blocks = std::vector<PsycheCompareBlock>;

long long roundHalfAway(double value) { return static_cast<long long>(std::round(value)); }

std::string compareScoreText(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return "\u2014";
  return std::to_string(roundHalfAway(*value));
}

BlockRoles blockRoles(const Blocks& blocks) {
  BlockRoles roles;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto& e = blocks[i].profile.edgeScore;
    if (!e) continue;
    if (!roles.best || *e > *blocks[*roles.best].profile.edgeScore) roles.best = i;
    if (!roles.low || *e < *blocks[*roles.low].profile.edgeScore) roles.low = i;
  }
  return roles;
}

Tone toneOf(size_t index, const BlockRoles& roles) {
  if (roles.best == index) return Tone::best;
  if (roles.low == index) return Tone::low;
  return Tone::neutral;
}

std::optional<double> rowScore(const PsycheProfile& p, CompareRow row) {
  switch (row) {
    case CompareRow::edge: return p.edgeScore;
    case CompareRow::discipline: return p.discipline.score;
    case CompareRow::composure: return p.composure ? p.composure->score : std::nullopt;
    case CompareRow::stability: return p.stability.score;
    case CompareRow::focus: return p.focus ? p.focus->score : std::nullopt;
    case CompareRow::fearGreed: return p.fearGreed.score;
  }
  return std::nullopt;
}

std::string compareRowLabel(CompareRow row) {
  switch (row) {
    case CompareRow::edge: return "Edge";
    case CompareRow::discipline: return "Discipline";
    case CompareRow::composure: return "Composure";
    case CompareRow::stability: return "Stability";
    case CompareRow::focus: return "Focus";
    case CompareRow::fearGreed: return "Fear \u2194 Greed";
  }
  return "";
}

double fgBalance(double score) { return 100 - std::abs(score - 50) * 2; }

std::optional<std::string> fgNote(std::optional<double> first, std::optional<double> last) {
  if (!first || !last) return std::nullopt;
  const double c = *last - *first;
  if (std::abs(c) < 3) return "steady";
  return c > 0 ? "heated" : "cooled";
}

namespace {

std::string signedInt(long long d) { return d >= 0 ? "+" + std::to_string(d) : std::to_string(d); }

std::optional<double> endChange(const Blocks& blocks, CompareRow row) {
  if (blocks.empty()) return std::nullopt;
  const auto first = rowScore(blocks.front().profile, row), last = rowScore(blocks.back().profile, row);
  if (!first || !last) return std::nullopt;
  return *last - *first;
}

}  // namespace

EdgeChange edgeChange(const Blocks& blocks) {
  const auto c = endChange(blocks, CompareRow::edge);
  if (!c) return {"\u2014", std::nullopt};
  const long long d = roundHalfAway(*c);
  const char* word = d >= 1 ? "improving" : d == 0 ? "flat" : "slipping";
  return {signedInt(d), std::string(word)};
}

NetCell netCell(const Blocks& blocks, CompareRow row) {
  if (row == CompareRow::fearGreed) {
    if (blocks.empty()) return {"\u2014", true, true};
    const auto note =
        fgNote(rowScore(blocks.front().profile, row), rowScore(blocks.back().profile, row));
    if (!note) return {"\u2014", true, true};
    return {*note, false, true};
  }
  const auto c = endChange(blocks, row);
  if (!c) return {"\u2014", true, true};
  const long long d = roundHalfAway(*c);
  return {signedInt(d), false, d >= 0};
}

std::optional<std::string> driverSentence(const Blocks& blocks) {
  struct Driver {
    CompareRow row;
    const char* lift;
    const char* drag;
  };
  static const Driver drivers[] = {
      {CompareRow::discipline, "The lift is discipline \u2014 you traded closer to plan.",
       "The drag is discipline \u2014 the plan gap widened."},
      {CompareRow::composure, "The lift is composure \u2014 less tilt after losses.",
       "The drag is composure \u2014 losses knocked you off process more."},
      {CompareRow::stability, "The lift is stability \u2014 your sizing and pace steadied.",
       "The drag is stability \u2014 sizing and pace got choppier."},
      {CompareRow::focus, "The lift is focus \u2014 more of your edge in your best hours.",
       "The drag is focus \u2014 edge bled into weaker hours."},
  };
  const Driver* chosen = nullptr;
  double best = 0;
  for (const auto& d : drivers) {
    const auto c = endChange(blocks, d.row);
    if (!c || *c == 0) continue;
    if (!chosen || std::abs(*c) > std::abs(best)) {
      chosen = &d;
      best = *c;
    }
  }
  if (!chosen || std::abs(best) < 4) return std::nullopt;
  return std::string(best > 0 ? chosen->lift : chosen->drag);
}

std::vector<TextSpan> legendSpans(const Blocks& blocks, int skipped) {
  using L = TextSpan::Look;
  std::vector<TextSpan> out = {{"Greener cell = healthier block. ", L::plain}};
  const BlockRoles roles = blockRoles(blocks);
  if (roles.low) out.push_back({blocks[*roles.low].label + " was the low across most rows. ", L::lighter});
  out.push_back({"Equal chunks, so blocks compare fairly.", L::plain});
  if (skipped > 0)
    out.push_back({" " + std::to_string(skipped) + " trade" + (skipped == 1 ? "" : "s") + " skipped (no timestamp).",
                   L::plain});
  return out;
}

std::vector<TextSpan> storySpans(const Blocks& blocks) {
  using L = TextSpan::Look;
  if (blocks.empty() || !blocks.front().profile.edgeScore || !blocks.back().profile.edgeScore)
    return {{"Not enough resolved data across the blocks yet \u2014 widen the period or lower the chunk size, and the "
             "trajectory sharpens.",
             L::plain}};
  std::vector<TextSpan> out;
  const BlockRoles roles = blockRoles(blocks);
  if (roles.low) {
    const auto& low = blocks[*roles.low];
    out.push_back({low.label + " was your low", L::amber});
    out.push_back({" \u2014 Edge dipped to " + compareScoreText(low.profile.edgeScore) + ". ", L::plain});
  }
  out.push_back({"Edge ", L::plain});
  out.push_back({compareScoreText(blocks.front().profile.edgeScore) + " \u2192 " +
                     compareScoreText(blocks.back().profile.edgeScore),
                 L::bold});
  out.push_back({" across the window. ", L::plain});
  if (auto driver = driverSentence(blocks)) out.push_back({*driver, L::green});
  return out;
}

std::string joined(const std::vector<TextSpan>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.text;
  return out;
}

std::string archName(const PsycheProfile& profile) {
  if (profile.archetypes && profile.archetypes->primary) return std::string(archetypeName(profile.archetypes->primary->id));
  return profile.edgeScore ? "Building" : "Not scored";
}

std::vector<PsycheCompareBlock> placeholderBlocks(const PsycheCompareConfig& config) {
  PsycheProfile empty;
  empty.discipline = ScaleResult::empty("discipline");
  empty.fearGreed = ScaleResult::empty("fearGreed");
  empty.stability = ScaleResult::empty("stability");
  empty.honesty = PsycheHonesty::zero();
  empty.insufficient = true;
  return std::vector<PsycheCompareBlock>(static_cast<size_t>(std::max(config.periodCount, 2)),
                                         PsycheCompareBlock{"\u2014", 0, empty});
}

PsycheCompareConfig tabTap(const PsycheCompareConfig& config, PsycheSliceAxis axis) {
  if (axis == PsycheSliceAxis::everyNTrades) return config.copyWith(axis, std::max(config.chunkN, 20));
  return config.copyWith(axis);
}

PsycheCompareConfig chunkStep(const PsycheCompareConfig& config, int direction) {
  if (config.axis == PsycheSliceAxis::everyNTrades)
    return config.copyWith(std::nullopt, std::max(config.chunkN + 10 * direction, 20));
  return config.copyWith(std::nullopt, std::max(config.chunkN + direction, 1));
}

PsycheCompareConfig periodStep(const PsycheCompareConfig& config, int direction) {
  return config.copyWith(std::nullopt, std::nullopt, std::clamp(config.periodCount + direction, 2, 8));
}

}  // namespace vp
