/*
 * Supplies the fixed sample data of the guide's cards and the colour and text rules of its example
 * heatmap. Card functions build one constant object on their first call and return a reference to
 * it from then on, so callers share it and can't alter it. A heatmap cell comes from hmCell and is
 * turned into a fill and a caption for the chosen metric. The width tests at the end decide when
 * layouts stack.
 */
#include "presentation/screens/time_analysis/guide_content.h"

#include <algorithm>
#include <cmath>

#include "presentation/screens/time_analysis/time_analysis_texts.h"

namespace vp::guide {

namespace {

using time_analysis::tint::gain;
using time_analysis::tint::loss;
const QColor kWarn{0xF5, 0xC8, 0x42};

// Works on a copy, so the shared tints keep their own alpha. The opacity must lie within 0 to 1.
QColor faded(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

// Decodes UTF-8 because the texts hold characters such as – and · that take several bytes. The
// tone is chosen by the caller, not read from the sign: -0.8R is flat in dayOfWeekCard, while
// -4.2R is neg.
DemoRow pos(const char* label, const char* value) {
  return {QString::fromUtf8(label), QString::fromUtf8(value), DemoTone::positive};
}
DemoRow neg(const char* label, const char* value) {
  return {QString::fromUtf8(label), QString::fromUtf8(value), DemoTone::negative};
}
DemoRow flat(const char* label, const char* value) {
  return {QString::fromUtf8(label), QString::fromUtf8(value), DemoTone::neutral};
}
Annotation ann(const char* text, _AnnType type) { return {QString::fromUtf8(text), type}; }

// Rows 10, 11, 12 by Monday … Friday: total R, win %, trades.
const HmCell kHmCells[3][kHmDayCount] = {
    {{-1.5, 70, 4}, {-0.6, 44, 4}, {-0.4, 40, 4}, {-0.9, 38, 5}, {-0.5, 42, 4}},
    {{-1.8, 28, 6}, {-2.2, 24, 7}, {-2.5, 26, 7}, {-2.8, 22, 8}, {-4.2, 18, 9}},
    {{1.1, 55, 3}, {0.8, 48, 2}, {6.2, 50, 2}, {0.7, 52, 2}, {1.3, 54, 2}},
};

}  // namespace

// The final return only serves a value outside the three enumerators.
QColor annColor(_AnnType type) {
  switch (type) {
    case _AnnType::good:
      return gain;
    case _AnnType::bad:
      return loss;
    case _AnnType::warn:
      return kWarn;
  }
  return gain;
}

QString hmMetricLabel(_HmMetric metric) {
  switch (metric) {
    case _HmMetric::totalR:
      return QStringLiteral("Total R");
    case _HmMetric::winPct:
      return QStringLiteral("Win %");
    case _HmMetric::volume:
      return QStringLiteral("Volume");
  }
  return {};
}

QString hmDayLabel(int day) {
  static const char* const kDays[kHmDayCount] = {"Mon", "Tue", "Wed", "Thu", "Fri"};
  return day >= 0 && day < kHmDayCount ? QString::fromLatin1(kDays[day]) : QString();
}

// Out-of-range indices move to the nearest edge, where hmDayLabel would give an empty string:
// hmCell(5, -1) is row 2, day 0, so 1.1 R, 55 % and 3 trades.
const HmCell& hmCell(int row, int day) {
  return kHmCells[std::clamp(row, 0, 2)][std::clamp(day, 0, kHmDayCount - 1)];
}

// Entry i belongs to row i of kHmCells and to kHmHours[i]; reorder them together.
const std::array<HmRowLabel, 3>& hmRowLabels() {
  static const std::array<HmRowLabel, 3> kLabels{{
      {QStringLiteral("R:R problem"), _AnnType::warn},
      {QStringLiteral("Tilt / FOMO"), _AnnType::bad},
      {QStringLiteral("Edge hour"), _AnnType::good},
  }};
  return kLabels;
}

QColor _hmCellColor(const HmCell& cell, _HmMetric metric) {
  switch (metric) {
    case _HmMetric::totalR: {
      // Strength is full from 3 R in either direction: -1.5 gives 0.15 + 0.75 × 0.5 = 0.525 in the
      // loss tint, and 6.2 is capped to 0.9. Exactly 0 takes the loss tint at 0.15.
      const double intensity = std::min(std::abs(cell.totalR) / 3, 1.0);
      return faded(cell.totalR > 0 ? gain : loss, 0.15 + 0.75 * intensity);
    }
    case _HmMetric::winPct:
      // Strength grows with the distance from 50 %, which itself counts as a gain at 0.15: 70 %
      // gives 0.15 + 0.75 × 20 / 50 = 0.45, and 18 % gives 0.63 in the loss tint.
      if (cell.winPct >= 50) return faded(gain, 0.15 + 0.75 * (cell.winPct - 50) / 50.0);
      return faded(loss, 0.15 + 0.75 * (50 - cell.winPct) / 50.0);
    case _HmMetric::volume:
      // Integer division would turn counts below 8 into 0, hence 8.0. Four trades give 0.12 + 0.7
      // × 0.5 = 0.47; from eight up it stays at 0.82.
      return faded(time_analysis::tint::volume, 0.12 + 0.7 * std::min(cell.trades / 8.0, 1.0));
  }
  return {};
}

QString _hmCellText(const HmCell& cell, _HmMetric metric) {
  switch (metric) {
    case _HmMetric::totalR:
      // QString::number writes the minus itself, so only the plus is added; 0 reads 0.0R.
      return (cell.totalR > 0 ? QStringLiteral("+") : QString()) + QString::number(cell.totalR, 'f', 1) +
             QStringLiteral("R");
    case _HmMetric::winPct:
      return QString::number(cell.winPct) + QStringLiteral("%");
    case _HmMetric::volume:
      return QString::number(cell.trades);
  }
  return {};
}

const DemoCard& hourlyPerformanceCard() {
  static const DemoCard kCard{
      QStringLiteral("Hourly Performance"),
      {pos("08–09", "+2.4R"), pos("09–10", "+1.8R"), neg("11–12", "-0.3R")},
      {ann("1–2 green hours, Win% > 50%", _AnnType::good), ann("Red hours: small, isolated losses", _AnnType::warn)},
      {neg("08–09", "-3.1R"), neg("09–10", "-2.8R"), neg("11–12", "-8.6R")},
      {ann("Red every hour, PF < 1.0 throughout", _AnnType::bad)},
      QStringLiteral("Trade only your green hours. Stop entering in red ones entirely."),
  };
  return kCard;
}

const DemoCard& dayOfWeekCard() {
  static const DemoCard kCard{
      QStringLiteral("Day of Week"),
      {pos("Tuesday", "+7.8R · 57%"), pos("Wednesday", "+12.4R · 61%"), pos("Friday", "+4.1R · 55%"),
       flat("Monday", "-0.8R · 42%"), flat("Thursday", "-0.4R · 44%")},
      {ann("Clear green days — trade those, skip the rest", _AnnType::good)},
      {neg("Monday", "-4.2R · 33%"), pos("Tuesday", "+7.8R · 57%"), neg("Thursday", "-6.1R · 31%"),
       pos("Wednesday", "+2.1R · 52%"), neg("Friday", "-1.8R · 36%")},
      {ann("Mon / Thu / Fri red — remove them from your schedule", _AnnType::bad)},
      QString::fromUtf8("If a day is red across multiple weeks — it’s not a bad week, it’s a bad day for your "
                        "system. Stop trading it."),
  };
  return kCard;
}

const DemoCard& sessionPerformanceCard() {
  static const DemoCard kCard{
      QStringLiteral("Session Performance"),
      {pos("London", "+14.2R · 58%"), pos("Singapore", "+8.6R · 54%"), flat("NY", "-1.2R · 40%"),
       flat("Tokyo", "-0.4R · 33%")},
      {ann("2 clear green sessions → trade those only", _AnnType::good)},
      {pos("London", "+3.1R · 52%"), neg("NY", "-4.8R · 32%"), neg("Tokyo", "-2.3R · 28%"),
       flat("Singapore", "-0.2R · 46%")},
      {ann("NY and Tokyo deeply red → stop trading those sessions", _AnnType::bad)},
      QString::fromUtf8("One session clearly green — restrict to that session only. If a session is consistently "
                        "red, your setup doesn’t fit that market. Remove it from your schedule."),
  };
  return kCard;
}

// The warning rows have to bear out their texts: trades #1 and #2 earn 6.1 + 2.8 = 8.9 R, the
// later ones lose 3.2 + 8.9 = 12.1 R.
const DemoCard& tradeSequenceCard() {
  static const DemoCard kCard{
      QStringLiteral("Trade Sequence — Tilt"),
      {pos("#1", "+5.2R · 62%"), pos("#2", "+4.8R · 58%"), pos("#3", "+3.1R · 54%"), flat("#4+", "+1.0R · 48%")},
      {ann("Stable or slight drop — no tilt", _AnnType::good)},
      {pos("#1", "+6.1R · 65%"), pos("#2", "+2.8R · 55%"), neg("#3", "-3.2R · 38%"), neg("#4+", "-8.9R · 22%")},
      {ann("Earning on #1–2, giving back on #3–4+", _AnnType::bad)},
      QStringLiteral("Win% drops after trade #2 → hard limit: 2 trades per day max."),
  };
  return kCard;
}

// MiniBars is filled by position, losses before wins, so swapped values would still compile and
// reverse the lesson. Heights are set by hand, not scaled: 14m against 58m at 70 px would be about
// 17, and the card uses 22.
const HoldTimeCard& avgHoldTimeCard() {
  static const HoldTimeCard kCard{
      QStringLiteral("Avg Hold Time — Wins vs Losses"),
      {QStringLiteral("12m"), QStringLiteral("47m"), 18, 70},
      ann("Green bar taller", _AnnType::good),
      {QStringLiteral("58m"), QStringLiteral("14m"), 70, 22},
      ann("Red bar taller — holding losers", _AnnType::bad),
      QStringLiteral("Add a time-based stop. If a trade is still losing after X min — exit. No exceptions."),
  };
  return kCard;
}

// Zones are built from two corners, not a corner and a size: the sweet spot spans x 0.22 to 0.5.
// It encloses all five green dots and no red one, which must still hold after moving either. The
// four optional zone fields are set or left empty together.
const ScatterCard& holdTimeVsRCard() {
  static const ScatterCard kCard{
      QStringLiteral("Hold Time vs R — sweet spot"),
      {
          {QStringLiteral("Ideal — green cluster"),
           gain,
           {{0.25, 0.2}, {0.35, 0.15}, {0.4, 0.25}, {0.45, 0.18}, {0.3, 0.3}},
           {{0.08, 0.65}, {0.7, 0.68}, {0.82, 0.72}},
           QRectF(QPointF(0.22, 0.08), QPointF(0.5, 0.92)),
           QStringLiteral("sweet spot"),
           faded(gain, 0.7),
           faded(gain, 0.4),
           ann("Trade in the green cluster zone only", _AnnType::good)},
          {QStringLiteral("Warning — red cluster after X min"),
           loss,
           {{0.15, 0.22}, {0.25, 0.18}, {0.2, 0.3}},
           {{0.58, 0.62}, {0.65, 0.68}, {0.72, 0.58}, {0.8, 0.72}, {0.88, 0.65}},
           QRectF(QPointF(0.52, 0.08), QPointF(0.95, 0.92)),
           QStringLiteral("exit zone"),
           faded(loss, 0.7),
           faded(loss, 0.4),
           ann("All red past 45 min — set a hard time-stop there", _AnnType::bad)},
          {QStringLiteral("No pattern"),
           time_analysis::tint::grey,
           {{0.1, 0.2}, {0.35, 0.68}, {0.6, 0.65}, {0.84, 0.45}},
           {{0.22, 0.25}, {0.48, 0.3}, {0.72, 0.22}},
           std::nullopt,
           std::nullopt,
           std::nullopt,
           std::nullopt,
           ann("No cluster yet — keep logging trades", _AnnType::warn)},
      },
      QStringLiteral("Dot colour follows the Trade Result column: green Win · yellow Break-even · red Loss."),
      QStringLiteral("Green cluster = set a target hold time window and trade inside it. Red cluster past X min = "
                     "add a hard time-based stop at that mark — any trade still open gets closed, no exceptions. "
                     "No pattern = not enough data yet, keep logging."),
  };
  return kCard;
}

// The notes quote kHmCells and must change with it: Monday 10:00 is 70 % with -1.5 R, Friday 11:00
// is -4.2 R over 9 trades, Wednesday 12:00 is +6.2 R at 50 % over 2.
const HourDayTexts& hourDayTexts() {
  static const HourDayTexts kTexts{
      QStringLiteral("Hour × Day — three views together"),
      QString::fromUtf8("Read the same row across all three maps. When they align — that’s your edge."),
      {ann("10:00 Mon — Win% green (70%) but Total R red: right direction, cutting winners too early",
           _AnnType::warn),
       ann("11:00 Fri — Total R dark red + Volume bright: many trades in a losing hour, classic tilt", _AnnType::bad),
       ann("12:00 Wed — Total R bright green + Win% 50% + light Volume: one big trade does all the work",
           _AnnType::good)},
  };
  return kTexts;
}

// The comparison is strict, so exactly 900 still stacks. The panel passes this function to its
// card rows as their test.
bool rowSideBySide(double width) { return width > 900; }

bool hourDayGridsStacked(double cardWidth) { return cardWidth < 400; }

}  // namespace vp::guide
