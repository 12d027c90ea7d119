/*
 * Splits the R lost on stop-outs between the trader's state and execution or the market, then
 * ranks journal tags by the R of the trades that carry them. The first pass keeps only losing
 * stop-outs and yields the two sums, the verdict and the count behind the noise note. The second
 * pass takes every signal with a net R, wins included, and adds that R to a running total per tag.
 */
#include "domain/psyche/head_vs_hands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/psyche/text_memo.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

// The text of an empty list or of an empty quoted string counts as blank, just like a missing
// cell.
bool hasJournalText(const std::optional<std::string>& text) {
  if (!text) return false;
  const std::string t = trimUtf8(*text);
  return !t.empty() && t != "[]" && t != "\"\"";
}

struct TagTotal {
  std::string tag;
  std::optional<TradeContextCategory> optionCategory;  // set once the tag is seen as a context option
  double totalR = 0;
  int count = 0;
};

}  // namespace

HeadVsHands computeHeadVsHands(const std::vector<TradeSignal>& signals) {
  HeadVsHands out;
  int psychLosses = 0, techLosses = 0, noiseStops = 0;
  psyche_detail::TextMemo<bool> journalText;
  const auto written = [&](const std::optional<std::string>& text) { return journalText.of(text, hasJournalText); };
  for (const auto& s : signals) {
    // The negated comparison drops a NaN and a net R of zero along with the gains, so each loss
    // added below is above zero.
    if (!s.isStop || !s.netR || !(*s.netR < 0)) continue;
    const double loss = -*s.netR;
    const bool tightStop = s.stopAtr && *s.stopAtr > 0 && *s.stopAtr < 0.6;
    const bool mechanical = isMechanical(s.exitClass);
    // Counted before the cause is chosen, so a stop-out booked as psychological below still counts
    // towards the note.
    if (tightStop && mechanical) ++noiseStops;
    const bool psychCause = s.hasPsychTag || s.exitClass == ExitReasonClass::manualProfit ||
                            s.exitClass == ExitReasonClass::manualLoss || s.oversized;
    const bool techCause = mechanical || s.externalFlag || tightStop;
    const bool evidence = written(s.emotionBefore) || written(s.emotionAfter) || written(s.mistakeTags);
    // A psychological cause wins over a technical one, while written notes decide only when
    // nothing technical applies. A 0.5 ATR stop with just an emotion noted goes to the technical
    // side, and a stop-out with neither cause nor notes enters neither sum.
    if (psychCause || (!techCause && evidence)) {
      out.psychLossR += loss;
      ++psychLosses;
    } else if (techCause) {
      out.techLossR += loss;
      ++techLosses;
    }
  }
  const double sum = out.psychLossR + out.techLossR;
  // Psychological 3R against technical 2R gives a share of 0.6 and psychDominant; 2R against 3R
  // gives 0.4, which is already techDominant. Below five attributed losses the verdict keeps its
  // default, insufficient.
  if (psychLosses + techLosses >= 5 && sum > 0) {
    const double share = out.psychLossR / sum;
    out.verdict = share >= 0.6   ? HeadVsHandsVerdict::psychDominant
                  : share > 0.4 ? HeadVsHandsVerdict::balanced
                                : HeadVsHandsVerdict::techDominant;
  }

  // Keyed by the tag as written, kept in first-seen order so equal totals stay put.
  std::vector<TagTotal> totals;
  std::unordered_map<std::string, size_t> index;
  const auto entry = [&](const std::string& tag) -> TagTotal& {
    auto [it, added] = index.try_emplace(tag, totals.size());
    if (added) totals.push_back(TagTotal{tag, std::nullopt, 0, 0});
    return totals[it->second];
  };
  // Mistake cells repeat across trades: each distinct one is split and finds its entries
  // once. Entries still open in first-seen order, as a cell is first read where its tags
  // are first seen.
  psyche_detail::TextMemo<std::vector<size_t>> mistakeEntries;
  const auto entriesOf = [&](const std::optional<std::string>& cell) {
    std::vector<size_t> out;
    for (const auto& tag : splitTradeContextTags(cell)) out.push_back(static_cast<size_t>(&entry(tag) - totals.data()));
    return out;
  };
  psyche_detail::TextMemo<std::optional<TradeContextCategory>> optionCategories;
  for (const auto& s : signals) {
    if (!s.netR) continue;
    for (const auto& tag : s.contextTags) {
      const auto category = optionCategories.of(tag, [](const std::string& t) { return defaultTradeContextCategory(t); });
      if (!category) continue;  // the user's own options are not ranked
      auto& e = entry(tag);
      e.totalR += *s.netR;
      ++e.count;
      e.optionCategory = category;
    }
    // Both kinds of tag share one entry per text, so a known option that also stands in the
    // mistake cell of a -1R trade adds -2R and a count of 2.
    for (size_t at : mistakeEntries.of(s.mistakeTags, entriesOf)) {
      auto& e = totals[at];
      e.totalR += *s.netR;
      ++e.count;
    }
  }
  // A tag seen only in mistake cells has no option category and is reported as psychological.
  out.tagImpacts.reserve(totals.size());
  for (const auto& t : totals)
    out.tagImpacts.push_back(
        TagImpact{t.tag, t.optionCategory.value_or(TradeContextCategory::psychological), t.totalR, t.count});
  std::stable_sort(out.tagImpacts.begin(), out.tagImpacts.end(),
                   [](const TagImpact& a, const TagImpact& b) { return a.totalR < b.totalR; });

  if (noiseStops >= 3)
    out.noiseStopNote = std::to_string(noiseStops) +
                        " of your stopped-out losses used a stop tighter than 0.6× ATR — those are the market's "
                        "noise, not a process error. Widen the stop vs volatility and the noise stop-outs thin out.";
  return out;
}

}  // namespace vp
