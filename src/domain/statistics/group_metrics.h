/*
 * Plain value types that carry grouped trade results to the code that turns them into display
 * chips. A DetailedBreakdown gathers the rows of every breakdown, and each row pairs its name or
 * key with figures already computed. Nothing here calculates or checks anything, and equality
 * compares each member exactly, doubles included.
 */
#pragma once
// Per-group metrics of the group-by and detailed breakdowns.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp {

struct GroupMetrics {
  std::string key;
  int64_t tradesCount = 0;
  double winRate = 0;      // by result code, percent
  double totalR = 0;
  double totalPnlNet = 0;
  double grossWinR = 0;
  double grossLossR = 0;   // 0 or negative
  double profitFactor = 0; // may be +infinity
  double expectancy = 0;
  bool operator==(const GroupMetrics&) const = default;
};

struct GroupedMetrics {
  std::string label;
  std::vector<GroupMetrics> groups;  // in order of each key's first occurrence
  bool operator==(const GroupedMetrics&) const = default;
};

// Unlike the entry point and style rows, a session row has no trade count, so its chip label shows
// the name alone.
struct SessionBreakdown {
  std::string name;
  double winRate = 0;
  double totalR = 0;
  bool operator==(const SessionBreakdown&) const = default;
};

struct EntryPointBreakdown {
  std::string name;
  double winRate = 0;
  int64_t tradesCount = 0;
  double totalR = 0;
  bool operator==(const EntryPointBreakdown&) const = default;
};

struct StyleBreakdown {
  std::string name;
  double winRate = 0;
  int64_t tradesCount = 0;
  double totalR = 0;
  bool operator==(const StyleBreakdown&) const = default;
};

struct DetailedBreakdown {
  double wrLong = 0;
  double wrShort = 0;
  std::vector<SessionBreakdown> sessionBreakdowns;
  std::vector<EntryPointBreakdown> entryPointBreakdowns;
  std::vector<StyleBreakdown> styleBreakdowns;
  // For the optional breakdowns, no value and an empty list both yield no chips, yet the two
  // compare as unequal.
  std::optional<std::vector<GroupMetrics>> wrByEmotion;
  std::optional<std::vector<GroupMetrics>> ddByMistake;
  std::optional<GroupedMetrics> rBySetup;
  std::optional<std::vector<GroupMetrics>> wrRightLevel;
  std::optional<std::vector<GroupMetrics>> wrRightBias;
  std::optional<std::vector<GroupMetrics>> wrRightSetup;

  static const DetailedBreakdown& empty();
  bool operator==(const DetailedBreakdown&) const = default;
};

}  // namespace vp
