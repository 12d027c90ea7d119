/*
 * Turns a trade summary and its breakdowns into display chips, and answers which columns a metric
 * needs. One table, indexed by the numeric value of MetricId, holds each metric's stored name,
 * category and requirement string; the name lookups, the category and the parsed requirement
 * options all read it. Chips are built in two steps: first the leading chips from the summary,
 * then the per-group chips of those breakdown parts whose bits are set in a mask. A chip carries
 * finished text and colour, so rules such as the dash for zero are applied here. Requirement
 * strings are split once and kept for the life of the program.
 */
#include "domain/statistics/metric_definitions.h"

#include "domain/statistics/breakdown_parts.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "domain/statistics/breakdown_parts.h"
#include "domain/statistics/report/report_formatters.h"
#include "domain/utils/number_formatters.h"

namespace vp {

namespace {

struct MetricInfo {
  const char* name;
  MetricCategory category;
  // Alternatives split by "|", the types of one alternative by "+"; empty: always.
  const char* needs;
};

// Joins adjacent string literals, so the argument must be a literal, and a non-empty one must end
// in "+". The prefix is repeated in both alternatives because "|" separates whole alternatives:
// NR_OR("DIRECTION+") becomes "DIRECTION+NET_RISK_RESULT|DIRECTION+PNL_NET+RISK_DOLLARS".
#define NR_OR(prefix) prefix "NET_RISK_RESULT|" prefix "PNL_NET+RISK_DOLLARS"

// Rows must stand in the order of the MetricId enumerators, since lookups cast the id to an index
// and the name search casts the index back to an id. A new metric needs its row at the matching
// position and a higher kMetricIdCount. Changing a name here changes what metricIdFromName
// accepts, so names already stored would no longer be found.
const MetricInfo kMetrics[kMetricIdCount] = {
    {"tradesCount", MetricCategory::core, ""},
    {"wrScenario", MetricCategory::core, "SCENARIO_RESULT"},
    {"wrTrades", MetricCategory::core, "TRADE_RESULT"},
    {"oneToOneRate", MetricCategory::core, "ONE_TO_ONE|NET_RISK_RESULT|PNL_NET+RISK_DOLLARS"},
    {"totalR", MetricCategory::core, NR_OR("")},
    {"realR", MetricCategory::core, "PNL_NET+RISK_DOLLARS"},
    {"rLong", MetricCategory::core, NR_OR("DIRECTION+")},
    {"rShort", MetricCategory::core, NR_OR("DIRECTION+")},
    {"rslt1k1", MetricCategory::core, "ONE_TO_ONE|NET_RISK_RESULT|PNL_NET+RISK_DOLLARS"},
    {"profitFactor", MetricCategory::core, NR_OR("")},
    {"expectancy", MetricCategory::core, NR_OR("")},
    {"avgWin", MetricCategory::core, NR_OR("")},
    {"maxLossSeq", MetricCategory::core, "TRADE_RESULT"},
    {"maxDrawdown", MetricCategory::core, NR_OR("")},
    {"sharpe", MetricCategory::core, NR_OR("")},
    {"wrFollowedPlan", MetricCategory::psychology, "FOLLOWED_PLAN+TRADE_RESULT"},
    {"mistakesCostR", MetricCategory::psychology, NR_OR("MISTAKE_TAGS+")},
    {"captureRate", MetricCategory::tradeManagement, NR_OR("MAX_R+")},
    {"rLeftOnTable", MetricCategory::tradeManagement, NR_OR("MAX_R+")},
    {"planExecution", MetricCategory::tradeManagement, NR_OR("PLANNED_RR+")},
    {"avgMaeR", MetricCategory::tradeManagement, "MAE_R"},
    {"mfeCaptureRatio", MetricCategory::tradeManagement, NR_OR("MAX_R+")},
    {"payoffRatio", MetricCategory::systemQuality, NR_OR("")},
    {"sqn", MetricCategory::systemQuality, NR_OR("")},
    {"kellyPercent", MetricCategory::systemQuality, NR_OR("TRADE_RESULT+")},
    {"pnlNet", MetricCategory::finance, "PNL_NET"},
    {"feeDrag", MetricCategory::finance, "TOTAL_FEE+PNL_NET"},
    {"feePerRisk", MetricCategory::finance, "TOTAL_FEE+RISK_DOLLARS"},
    {"tfAlignmentWR", MetricCategory::byCategory, "HIGHER_TF_BIAS+TRADE_RESULT"},
    {"wrLong", MetricCategory::core, "DIRECTION+TRADE_RESULT"},
    {"wrShort", MetricCategory::core, "DIRECTION+TRADE_RESULT"},
    {"wrSession", MetricCategory::byCategory, "SESSION+TRADE_RESULT"},
    {"rSession", MetricCategory::byCategory, NR_OR("SESSION+TRADE_RESULT+")},
    {"wrEntryQuality", MetricCategory::byCategory, "ENTRY_QUALITY+TRADE_RESULT"},
    {"rEntryQuality", MetricCategory::byCategory, NR_OR("ENTRY_QUALITY+TRADE_RESULT+")},
    {"wrStyle", MetricCategory::byCategory, "STYLE+TRADE_RESULT"},
    {"rStyle", MetricCategory::byCategory, NR_OR("STYLE+TRADE_RESULT+")},
    {"rSetup", MetricCategory::byCategory, NR_OR("SETUP+")},
    {"wrEmotion", MetricCategory::byCategory, "EMOTION_BEFORE+TRADE_RESULT"},
    {"rEmotion", MetricCategory::byCategory, NR_OR("EMOTION_BEFORE+")},
    {"ddMistake", MetricCategory::byCategory, NR_OR("MISTAKE_TAGS+")},
    {"wrRightLevel", MetricCategory::byCategory, "RIGHT_LEVEL+TRADE_RESULT"},
    {"wrRightBias", MetricCategory::byCategory, "RIGHT_BIAS+TRADE_RESULT"},
    {"wrRightSetup", MetricCategory::byCategory, "RIGHT_SETUP+TRADE_RESULT"},
};

#undef NR_OR

// The UTF-8 bytes are spelled out, so the text does not depend on the encoding the compiler
// assumes for the source.
const char* kMetricDash = "\xE2\x80\x94";  // "—"

// Only an exact zero becomes the dash; the test comes before rounding, so 0.001 still goes to
// stripTrailingZeros.
std::string metricNum(double x) { return x == 0 ? kMetricDash : stripTrailingZeros(2, x); }

// The dash stands alone, without a percent sign. A present value of zero therefore looks the same
// as "nothing to show".
std::string metricPct(int decimals, double x) { return x == 0 ? kMetricDash : stripTrailingZeros(decimals, x) + "%"; }

uint32_t signColor(double v) {
  if (v > 0) return metric_colors::green;
  if (v < 0) return metric_colors::red;
  return metric_colors::grey;
}

// The colour follows the R result, not the height of the win rate: 40 percent with +3 R is green,
// 70 percent with -1 R is red. A win rate of zero is grey whatever R is, to go with the dash shown
// for it.
uint32_t winRateColor(double winRate, double r) { return winRate == 0 ? metric_colors::grey : signColor(r); }

// "∞" is shown in grey: an unbounded ratio says nothing about the edge's size. Other
// values follow the rule (green above 1, red between 0 and 1, grey otherwise).
uint32_t profitFactorColor(double pf) {
  // This test must come first, because positive infinity would also pass the "above 1" test and
  // turn green. A factor of exactly 1 falls through to grey.
  if (std::isinf(pf)) return metric_colors::grey;
  if (pf > 1) return metric_colors::green;
  if (pf > 0 && pf < 1) return metric_colors::red;
  return metric_colors::grey;
}

// Kind 1 marks the headline chip of a metric; the banner model keeps these by id and fills pinned
// slots from them.
MetricChipData chip(MetricId id, std::string label, std::string value, uint32_t color) {
  return {id, std::move(label), std::move(value), color, 1};
}

// Kind 2 marks one of several chips that share an id. The banner model collects them into
// breakdown rows and does not use them for pinned slots.
MetricChipData groupChip(MetricId id, std::string label, std::string value, uint32_t color) {
  return {id, std::move(label), std::move(value), color, 2};
}

}  // namespace

// An id outside the table yields an empty view. Other results point at string literals, so callers
// may keep them without copying.
std::string_view metricIdName(MetricId id) {
  auto i = static_cast<int>(id);
  if (i < 0 || i >= kMetricIdCount) return {};
  return kMetrics[i].name;
}

std::string toString(MetricId id) { return "MetricId." + std::string(metricIdName(id)); }

// At most one "MetricId." prefix, nine characters long, is removed, and the rest must match a
// table name exactly, including case. For example, "MetricId.sqn" and "sqn" give the same id,
// while "SQN" or a bare "MetricId." gives no value.
std::optional<MetricId> metricIdFromName(std::string_view name) {
  if (name.substr(0, 9) == "MetricId.") name.remove_prefix(9);
  for (int i = 0; i < kMetricIdCount; ++i)
    if (name == kMetrics[i].name) return static_cast<MetricId>(i);
  return std::nullopt;
}

// The id must be a real enumerator, since it is used directly as the table index.
MetricCategory categoryOf(MetricId id) { return kMetrics[static_cast<int>(id)].category; }

std::string toString(MetricCategory category) {
  // Kept in the order of the MetricCategory enumerators, because the category's value is the
  // index.
  static const char* names[] = {"core", "psychology", "tradeManagement", "systemQuality", "finance", "byCategory"};
  return std::string("MetricCategory.") + names[static_cast<int>(category)];
}

namespace {

// The leading chips come first and the groups after them, so positions in the leading part do not
// depend on which parts are chosen.
std::vector<MetricChipData> chipsOfParts(const SummaryMetrics& s, const DetailedBreakdown& b,
                                         const std::optional<std::string>& asset, uint32_t parts) {
  std::vector<MetricChipData> out = buildLeadingChips(s, b.wrLong, b.wrShort, asset);
  appendBreakdownChips(out, b, parts);
  return out;
}

}  // namespace

std::vector<MetricChipData> buildAvailableMetrics(const SummaryMetrics& s, const DetailedBreakdown& b,
                                                  const std::optional<std::string>& asset) {
  return chipsOfParts(s, b, asset, kBreakdownAllParts);
}

std::vector<MetricChipData> buildBannerChips(const SummaryMetrics& s, const DetailedBreakdown& b,
                                             const std::optional<std::string>& asset) {
  // Clears the bits of the parts that are shown as rows from the full mask, so those groups get no
  // chips in this list.
  return chipsOfParts(s, b, asset, kBreakdownAllParts & ~kBreakdownPartsShownAsRows);
}

// The trade count and the two directional win rates are always present, so a summary with no
// trades and no optional values still gives three chips. The block for a non-zero trade count adds
// the standard figures, and each optional figure adds a chip only when it has a value.
// MetricId::realR gets no chip here.
std::vector<MetricChipData> buildLeadingChips(const SummaryMetrics& s, double wrLong, double wrShort,
                                              const std::optional<std::string>& asset) {
  using namespace metric_colors;
  std::vector<MetricChipData> out;
  out.push_back(chip(MetricId::tradesCount, "Trades", fmtCount(s.tradesCount), white));

  if (s.tradesCount > 0) {
    out.push_back(chip(MetricId::totalR, "Total Risk", fmtR(s.totalR), signColor(s.totalR)));
    // A zero result shows the dash and skips the money formatter. Without a currency the formatter
    // receives an empty string.
    out.push_back(chip(MetricId::pnlNet, "Net PnL",
                       s.totalPnlNet == 0 ? kMetricDash : formatMoneyFull(asset.value_or(""), s.totalPnlNet),
                       s.totalPnlNet >= 0 ? green : red));
    if (s.feeDrag) out.push_back(chip(MetricId::feeDrag, "Fee Drag", metricPct(1, *s.feeDrag), amber));
    if (s.feePerRisk) out.push_back(chip(MetricId::feePerRisk, "Fee/Risk", metricPct(1, *s.feePerRisk), amber));
    out.push_back(chip(MetricId::wrScenario, "WR SCN", metricPct(2, s.winRateScenario),
                       winRateColor(s.winRateScenario, s.totalR)));
    out.push_back(chip(MetricId::wrTrades, "WR Trades", metricPct(2, s.winRateTrades),
                       winRateColor(s.winRateTrades, s.totalR)));
    const double oneToOne = s.oneToOneRate;
    // The limits are inclusive and tested from the top: 60 is green, 55 is amber, 49.9 is red, and
    // zero is grey beside its dash.
    out.push_back(chip(MetricId::oneToOneRate, "1k1", metricPct(1, oneToOne),
                       oneToOne >= 60 ? green : oneToOne >= 50 ? amber : oneToOne > 0 ? red : grey));
    out.push_back(chip(MetricId::rLong, "Long R", fmtR(s.rLong), signColor(s.rLong)));
    out.push_back(chip(MetricId::rShort, "Short R", fmtR(s.rShort), signColor(s.rShort)));
    out.push_back(chip(MetricId::rslt1k1, "RSLT 1k1", fmtR(s.rslt1k1), signColor(s.rslt1k1)));
    // Only positive infinity gets the infinity sign; it is caught here so that metricNum is not
    // asked to format it.
    const bool infinitePf = std::isinf(s.profitFactor) && s.profitFactor > 0;
    out.push_back(chip(MetricId::profitFactor, "PF", infinitePf ? "\xE2\x88\x9E" : metricNum(s.profitFactor),
                       profitFactorColor(s.profitFactor)));
    out.push_back(chip(MetricId::expectancy, "EXP", fmtR(s.expectancy), signColor(s.expectancy)));
    out.push_back(chip(MetricId::avgWin, "Avg Win", fmtR(s.avgWin), green));
    out.push_back(chip(MetricId::maxLossSeq, "Max Loss Seq", fmtCount(s.maxLossSequence), red));
    // The drawdown is negated for display, so a summary value of 3.5 is formatted as -3.5.
    out.push_back(chip(MetricId::maxDrawdown, "Max DD", fmtR(-s.maxDrawdown), red));
    out.push_back(chip(MetricId::sharpe, "Sharpe", metricNum(s.sharpe), signColor(s.sharpe)));
  }

  // From here on each chip depends on its own value being present, not on the trade count. Present
  // and zero is not the same as missing: a followed-plan win rate of 0 still gives a chip, showing
  // the dash in grey.
  if (s.wrFollowedPlan)
    out.push_back(chip(MetricId::wrFollowedPlan, "WR Plan", metricPct(1, *s.wrFollowedPlan),
                       winRateColor(*s.wrFollowedPlan, s.totalR)));
  if (s.mistakesCostR)
    out.push_back(chip(MetricId::mistakesCostR, "Total Mistakes R", fmtR(*s.mistakesCostR),
                       signColor(*s.mistakesCostR)));
  if (s.captureRate)
    out.push_back(chip(MetricId::captureRate, "Capture", metricPct(1, *s.captureRate),
                       *s.captureRate >= 50 ? green : amber));
  if (s.rLeftOnTable) out.push_back(chip(MetricId::rLeftOnTable, "Total R Left", fmtR(*s.rLeftOnTable), amber));
  if (s.avgMaeR) out.push_back(chip(MetricId::avgMaeR, "Avg MAE R", fmtR(*s.avgMaeR), amber));
  if (s.mfeCaptureRatio)
    out.push_back(chip(MetricId::mfeCaptureRatio, "MFE Capture", metricPct(1, *s.mfeCaptureRatio),
                       *s.mfeCaptureRatio >= 50 ? green : amber));
  if (s.planExecution)
    out.push_back(chip(MetricId::planExecution, "Plan Exec", metricPct(1, *s.planExecution),
                       *s.planExecution >= 80 ? green : amber));
  if (s.payoffRatio)
    out.push_back(chip(MetricId::payoffRatio, "Payoff", metricNum(*s.payoffRatio), *s.payoffRatio >= 1 ? green : red));
  // Three bands with inclusive lower limits: 2 is green, 1.5 is amber, 0.9 is red.
  if (s.sqn)
    out.push_back(chip(MetricId::sqn, "SQN", metricNum(*s.sqn), *s.sqn >= 2 ? green : *s.sqn >= 1 ? amber : red));
  if (s.kellyPercent)
    out.push_back(chip(MetricId::kellyPercent, "Kelly", metricPct(1, *s.kellyPercent), *s.kellyPercent > 0 ? green : red));
  if (s.tfAlignmentWR)
    out.push_back(chip(MetricId::tfAlignmentWR, "TF Align WR", metricPct(1, *s.tfAlignmentWR),
                       winRateColor(*s.tfAlignmentWR, s.totalR)));

  // Each direction's win rate is coloured by the R of that same direction, not by the total: long
  // trades at -2 R show red even when the overall result is positive.
  out.push_back(chip(MetricId::wrLong, "Long WR", metricPct(1, wrLong), winRateColor(wrLong, s.rLong)));
  out.push_back(chip(MetricId::wrShort, "Short WR", metricPct(1, wrShort), winRateColor(wrShort, s.rShort)));
  return out;
}

// Appends to what is already in the list, in a fixed order of parts that does not depend on how
// the mask was put together. Parts whose bits are clear, and parts without groups, add nothing.
void appendBreakdownChips(std::vector<MetricChipData>& out, const DetailedBreakdown& b, uint32_t parts) {
  using namespace metric_colors;
  if (parts & kBreakdownSessions) {
    // Each group adds its win rate chip and then its R chip, so the chips of one metric lie two
    // places apart. With three sessions starting at position 20, the win rates are at 20, 22 and
    // 24. The banner model recognises this even spacing and can describe the rows by start, count
    // and step.
    for (const auto& g : b.sessionBreakdowns) {
      out.push_back(groupChip(MetricId::wrSession, "WR " + g.name, metricPct(0, g.winRate), winRateColor(g.winRate, g.totalR)));
      out.push_back(groupChip(MetricId::rSession, "R " + g.name, fmtR(g.totalR), signColor(g.totalR)));
    }
  }
  if (parts & kBreakdownEntryPoints) {
    for (const auto& g : b.entryPointBreakdowns) {
      out.push_back(groupChip(MetricId::wrEntryQuality, "WR " + g.name + " (" + std::to_string(g.tradesCount) + ")",
                              metricPct(1, g.winRate), winRateColor(g.winRate, g.totalR)));
      out.push_back(groupChip(MetricId::rEntryQuality, "R EP" + g.name, fmtR(g.totalR), signColor(g.totalR)));
    }
  }
  if (parts & kBreakdownStyles) {
    for (const auto& g : b.styleBreakdowns) {
      out.push_back(groupChip(MetricId::wrStyle, "WR " + g.name + " (" + std::to_string(g.tradesCount) + ")",
                              metricPct(1, g.winRate), winRateColor(g.winRate, g.totalR)));
      out.push_back(groupChip(MetricId::rStyle, "R " + g.name, fmtR(g.totalR), signColor(g.totalR)));
    }
  }
  // Passes one part at a time, since the text-part functions expect a single flag, and asks for
  // the full range of its groups.
  for (uint32_t part : {uint32_t(kBreakdownSetups), uint32_t(kBreakdownEmotions), uint32_t(kBreakdownMistakes)})
    if (parts & part) appendTextPartChips(out, b, part, 0, textPartGroupCount(b, part));
  // Shared by the three win-rate-only breakdowns. A missing breakdown adds nothing; for the word
  // "Level" and a group key "yes" the label is "WR Level yes".
  auto buckets = [&](const std::optional<std::vector<GroupMetrics>>& groups, MetricId id, const char* word) {
    if (!groups) return;
    for (const auto& g : *groups)
      out.push_back(groupChip(id, std::string("WR ") + word + " " + g.key, metricPct(1, g.winRate),
                              winRateColor(g.winRate, g.totalR)));
  };
  if (parts & kBreakdownRightLevel) buckets(b.wrRightLevel, MetricId::wrRightLevel, "Level");
  if (parts & kBreakdownRightBias) buckets(b.wrRightBias, MetricId::wrRightBias, "Bias");
  if (parts & kBreakdownRightSetup) buckets(b.wrRightSetup, MetricId::wrRightSetup, "Exec");
}

// The part is compared for equality, not tested as a bit, so a mask of two flags returns 0. The
// result counts groups, not chips: each emotion group later yields two chips. A missing breakdown
// counts as 0.
size_t textPartGroupCount(const DetailedBreakdown& b, uint32_t part) {
  if (part == kBreakdownSetups) return b.rBySetup ? b.rBySetup->groups.size() : 0;
  if (part == kBreakdownEmotions) return b.wrByEmotion ? b.wrByEmotion->size() : 0;
  if (part == kBreakdownMistakes) return b.ddByMistake ? b.ddByMistake->size() : 0;
  return 0;
}

// Adds the chips of the groups from begin up to, but not including, end, which lets a caller build
// a long part in slices. Both positions count groups, not chips.
void appendTextPartChips(std::vector<MetricChipData>& out, const DetailedBreakdown& b, uint32_t part, size_t begin,
                         size_t end) {
  // Limiting end to the real count also protects the optionals read below: a missing breakdown has
  // count 0, so the loop never reaches them. With five setups, a range of 3 to 10 adds the groups
  // at 3 and 4, and a begin at or past the end adds none.
  end = std::min(end, textPartGroupCount(b, part));
  for (size_t i = begin; i < end; ++i) {
    if (part == kBreakdownSetups) {
      const auto& g = b.rBySetup->groups[i];
      out.push_back(groupChip(MetricId::rSetup, "R " + g.key, fmtR(g.totalR), signColor(g.totalR)));
    } else if (part == kBreakdownEmotions) {
      const auto& g = (*b.wrByEmotion)[i];
      out.push_back(groupChip(MetricId::wrEmotion, "WR " + g.key, metricPct(1, g.winRate), winRateColor(g.winRate, g.totalR)));
      out.push_back(groupChip(MetricId::rEmotion, "R " + g.key, fmtR(g.totalR), signColor(g.totalR)));
    } else if (part == kBreakdownMistakes) {
      const auto& g = (*b.ddByMistake)[i];
      // The label is the bare key, without the "R" or "WR" prefix used by the other parts.
      out.push_back(groupChip(MetricId::ddMistake, g.key, fmtR(g.totalR), signColor(g.totalR)));
    }
  }
}

namespace {

// Keeps empty pieces, so the result has one more piece than there are separators: "A+B" gives "A"
// and "B", and an empty text gives one empty string, not an empty list.
std::vector<std::string> splitOn(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

// The table is built on the first call and never changed afterwards, so the returned reference
// stays valid for the rest of the program. The id must be a real enumerator, as it is used
// directly as the index.
const std::vector<RequirementOption>& metricRequirementOptions(MetricId id) {
  static const auto table = [] {
    std::vector<std::vector<RequirementOption>> out(kMetricIdCount);
    for (int i = 0; i < kMetricIdCount; ++i) {
      std::string_view needs = kMetrics[i].needs;
      // Handled apart because splitting an empty string would give an option holding one empty
      // type name, which isMetricComputable would then look for among the columns.
      if (needs.empty()) {
        out[i].push_back({});  // the one empty option: always computable
        continue;
      }
      // Splitting on "|" first and on "+" second keeps the alternatives in table order. For rLong
      // this gives two options: DIRECTION with NET_RISK_RESULT, and DIRECTION with PNL_NET and
      // RISK_DOLLARS.
      for (const auto& alternative : splitOn(needs, '|')) out[i].push_back(splitOn(alternative, '+'));
    }
    return out;
  }();
  return table[static_cast<int>(id)];
}

// The separator goes before every type except the first. An empty option gives just "Add: ".
std::string requirementOptionMenuText(const RequirementOption& option) {
  std::string text = "Add: ";
  for (size_t i = 0; i < option.size(); ++i) text += (i ? " + " : "") + semanticTypeDisplayName(option[i]);
  return text;
}

// An option passes when none of its types is missing, and the first passing option decides. With
// NET_RISK_RESULT as the only column, totalR is computable through its first option, but realR is
// not, since it needs both PNL_NET and RISK_DOLLARS. An empty option passes with any set, even an
// empty one.
bool isMetricComputable(MetricId id, const std::set<std::string>& semanticTypes) {
  for (const auto& option : metricRequirementOptions(id)) {
    bool all = true;
    for (const auto& type : option)
      if (!semanticTypes.count(type)) {
        all = false;
        break;
      }
    if (all) return true;
  }
  return false;
}

std::string semanticTypeDisplayName(const std::string& code) {
  // Built once, on the first call. The keys must match the codes used in the requirement strings
  // exactly, or the menu text shows the raw code.
  static const std::map<std::string, std::string> names = {
      {"SCENARIO_RESULT", "Scenario"},   {"TRADE_RESULT", "Result"},
      {"RISK_RESULT", "Gross R"},        {"NET_RISK_RESULT", "Net R"},
      {"DIRECTION", "Direction"},        {"ONE_TO_ONE", "1:1R"},
      {"FOLLOWED_PLAN", "Followed Plan"}, {"MISTAKE_TAGS", "Mistakes"},
      {"MAX_R", "Raw MFE R"},            {"MAE_R", "Raw MAE R"},
      {"PLANNED_RR", "Planned R:R"},     {"PNL_NET", "Net PnL"},
      {"PNL_GROSS", "Gross PnL"},        {"ASSET", "Currency"},
      {"FEE", "Fee"},                    {"TOTAL_FEE", "Total Fee"},
      {"HIGHER_TF_BIAS", "Higher TF Bias"}, {"SESSION", "Session"},
      {"ENTRY_QUALITY", "Entry Quality"}, {"STYLE", "Style"},
      {"ENTRY_LEVEL", "Entry Level"},    {"EXIT_LEVEL", "Exit Level"},
      {"SETUP", "Setup"},                {"EMOTION_BEFORE", "Emotion Before"},
      {"TICKER", "Ticker"},              {"CONFIDENCE", "Confidence"},
      {"MARKET_CONDITION", "Market Condition"}, {"TRADE_TYPE", "Trade Type"},
      {"TIMEFRAME", "Timeframe"},        {"STOP_TYPE", "Stop Type"},
      {"EXIT_REASON", "Exit Reason"},    {"TRIGGERS", "Triggers"},
      {"RISK_DOLLARS", "Risk $"},        {"COMMISSIONS", "Commissions"},
      {"ENTRY_DATETIME", "Entry DateTime"}, {"EXIT_DATETIME", "Exit DateTime"},
  };
  auto it = names.find(code);
  return it == names.end() ? code : it->second;
}

}  // namespace vp
