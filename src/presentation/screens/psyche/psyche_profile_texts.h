#pragma once
// The texts, colours and sizes of the psyche profile page as pure functions, so the page's
// widgets only lay them out.
#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "domain/psyche/psyche_engine.h"

namespace vp::psyche_profile {

// ---- columns the engine reads beyond the statistics row ----

struct ColumnLabel {
  std::string semanticType;
  QString label;
};
// In the order missing columns are listed and added.
const std::vector<ColumnLabel>& columnLabels();
// The entries whose type is not among `present`, in table order.
std::vector<ColumnLabel> missingColumns(const std::set<std::string>& present);
// "Add the column", "Add all 9 columns".
QString addButtonText(int missing);

// ---- hero ----

QString heroEyebrow(const PsycheProfile& profile);
QString heroTitle(const PsycheProfile& profile);
QString heroSubtitle(const PsycheProfile& profile);
// "19 trades · 4 tagged (21%)".
QString tradeCountText(const PsycheHonesty& honesty);
QString confidenceLabel(PsyConfidence confidence);
// The radar box: 300 wide from 900 px of width, else 250; the height at a 1.4 ratio.
double radarBoxWidth(double availableWidth);
inline double radarBoxHeight(double availableWidth) { return radarBoxWidth(availableWidth) / 1.4; }
// One row from 720 px, else stacked.
inline bool heroOneRow(double availableWidth) { return availableWidth >= 720; }

// ---- archetype narrative ----

struct Callout {
  QString title, body;
};
Callout readCallout(ArchetypeId id);
QString secondaryFallback(ArchetypeId id);
// The description of the secondary, or its fallback.
QString secondaryNarrative(const ArchetypeResult& result);

// ---- head versus hands ----

struct Verdict {
  QString lead, rest;
  QColor color;
};
Verdict verdict(HeadVsHandsVerdict v);
// The flex weights of the psychology and the technique segment, each 1..999.
std::pair<int, int> splitWeights(double psychLossR, double techLossR);
// round(share × 100) + "%".
QString sharePercent(double share);
struct Coverage {
  int classified = 0, psych = 0, tech = 0;
};
Coverage coverage(const PsycheHonesty& honesty);
QString coverageText(const Coverage& c);
// "+1.2R", "+0.0R", "-2.5R" (the number's own minus).
QString tagTotalText(double totalR);
QColor tagTotalColor(double totalR);
// The impacts of one side ("psy" or "tec"); the system category shows on neither.
std::vector<TagImpact> drillImpacts(const HeadVsHands& hvh, const std::string& side);

// ---- deeper reads ----

// "2 detected · 1 occasional" or "all clean".
QString tiltTrailing(const std::vector<TiltFinding>& tilt);
struct Badge {
  QString text;
  QColor color;
  QColor background;
};
Badge tiltBadge(const TiltFinding& finding);
Badge trapBadge(TrapSeverity severity);
QString phaseLabel(ConfidenceCyclePhase phase);
bool deeperReadsShown(const PsycheProfile& profile);

// ---- energy ----

double energyBarHeight(const std::vector<EnergyBar>& bars, std::size_t i);
QColor energyBarColor(const std::vector<EnergyBar>& bars, std::size_t i);
QString energyHourLabel(int hour, bool use24h);
QString energyCaptionHour(int hour, bool use24h);
QString energyCaption(const std::vector<EnergyBar>& bars, bool use24h);

// ---- emotions ----

// "+0.30R", "−0.0R" with a true minus sign.
QString fmtR(double value, int decimals);
QColor emotionDotColor(std::optional<double> netR);
QColor emotionValueColor(std::optional<double> value);
// The largest absolute net R of the rows (absent counts as 0).
double emotionMaxNet(const std::vector<EmotionStat>& rows);
// The net bar's length at a width: none without a net or a largest net above 0.
std::optional<double> netBarLength(std::optional<double> netR, double maxNet, double width);
// The first letter upper-cased.
QString emotionName(const std::string& emotion);

}  // namespace vp::psyche_profile
