/*
 * Turns a computed psyche profile into the wording, colours and bar measures used to present it.
 * Each function works only from its arguments, the style colours and one constant label table, so
 * there is no call order to respect and nothing to reset between profiles. The hero texts share
 * one lookup for the primary archetype, so eyebrow, title and subtitle switch together. The energy
 * functions share one min/max scan and expect at least one bar, except the caption, which accepts
 * an empty list. Missing optional values are handled here by neutral colours, fallback sentences
 * or empty results.
 */
#include "presentation/screens/psyche/psyche_profile_texts.h"

#include <algorithm>
#include <cmath>

#include "presentation/screens/psyche/psyche_style.h"
#include "services/platform/qt_text.h"

namespace vp::psyche_profile {

namespace st = psyche_style;

namespace {
// Whole percent, rounded to nearest: 2 of 3 gives 67. Multiplying by 100.0 moves the sum to
// floating point before the division, and a total of zero yields 0 instead of dividing by it.
int pct(int part, int total) { return total > 0 ? static_cast<int>(std::lround(part * 100.0 / total)) : 0; }
// Takes the colour by value, so the shared style constants keep their own alpha.
QColor faded(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}
// Only the plus is added by hand, because QString::number already writes the minus. Zero counts as
// positive and prints as "+0.0" at one decimal.
QString signedFixed(double v, int decimals) {
  return (v >= 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', decimals);
}
}  // namespace

// Built once on the first call and returned by reference, which stays valid for the rest of the
// run. The order of entries here is also the order missingColumns reports.
const std::vector<ColumnLabel>& columnLabels() {
  static const std::vector<ColumnLabel> table = {
      {"TRADE_CONTEXT", QStringLiteral("Trade Context")},
      {"MARKET_CONDITION", QStringLiteral("Market Condition")},
      {"EXIT_REASON", QStringLiteral("Exit Reason")},
      {"MISTAKE_TAGS", QStringLiteral("Mistakes")},
      {"EMOTION_BEFORE", QStringLiteral("Emotion Before")},
      {"EMOTION_AFTER", QStringLiteral("Emotion After")},
      {"STOP_LOSS_PRICE", QStringLiteral("Stop Loss Price")},
      {"TAKE_PROFIT_PRICE", QStringLiteral("Take Profit Price")},
      {"STOP_ATR", QStringLiteral("Stop ATR Multiple")},
  };
  return table;
}

// Walks the table rather than the set, so the result keeps table order and ignores types in
// `present` that the table doesn't know. The match is exact, including case.
std::vector<ColumnLabel> missingColumns(const std::set<std::string>& present) {
  std::vector<ColumnLabel> out;
  for (const auto& c : columnLabels())
    if (!present.count(c.semanticType)) out.push_back(c);
  return out;
}

QString addButtonText(int missing) {
  return missing == 1 ? QStringLiteral("Add the column") : QStringLiteral("Add all %1 columns").arg(missing);
}

// ---- hero ----

namespace {
// Null when there is no archetype result or when the result has no primary. The pointer refers
// into the profile, so it must not outlive it.
const ArchetypeScore* primaryOf(const PsycheProfile& p) {
  return p.archetypes && p.archetypes->primary ? &*p.archetypes->primary : nullptr;
}
}  // namespace

QString heroEyebrow(const PsycheProfile& profile) {
  return primaryOf(profile) ? QStringLiteral("PRIMARY ARCHETYPE") : QStringLiteral("YOUR PROFILE");
}

// The archetype name wins over the score. Without an archetype the score picks the line, with
// inclusive limits: 65 reads as proven, 64 as positive, 49 as thin.
QString heroTitle(const PsycheProfile& profile) {
  if (const auto* p = primaryOf(profile)) return qs(archetypeName(p->id));
  if (!profile.edgeScore) return QStringLiteral("Your baseline, forming");
  if (*profile.edgeScore >= 65) return QStringLiteral("A proven, positive edge");
  if (*profile.edgeScore >= 50) return QStringLiteral("A positive edge");
  return QStringLiteral("A thin edge right now");
}

// The checks run in priority order and the first match wins, so a fear/greed score above 62 hides
// any stability or discipline message.
QString heroSubtitle(const PsycheProfile& profile) {
  if (const auto* p = primaryOf(profile)) return qs(archetypeTagline(p->id));
  if (!profile.edgeScore) return QStringLiteral("Not enough resolvable data yet — keep logging.");
  const auto fg = profile.fearGreed.score;
  const auto stab = profile.stability.score;
  const auto disc = profile.discipline.score;
  if (fg && *fg > 62) return QStringLiteral("The edge is real — position sizing is the thing to tighten.");
  // Stability is named only when it is the lower of the two scores, or tied, or when discipline is
  // unknown. With stability 50 and discipline 45 this test fails and the discipline line below is
  // used instead.
  if (stab && *stab < 55 && (!disc || *disc >= *stab))
    return QStringLiteral("Consistency is the main drag — steady the variance and the curve smooths.");
  if (disc && *disc < 55) return QStringLiteral("Discipline is the main drag — closing the plan gap lifts everything.");
  return QStringLiteral("Execution looks steady — the edge and the process are aligned.");
}

QString tradeCountText(const PsycheHonesty& h) {
  return QStringLiteral("%1 trades · %2 tagged (%3%)").arg(h.totalTrades).arg(h.psychTagged).arg(pct(h.psychTagged, h.totalTrades));
}

QString confidenceLabel(PsyConfidence c) {
  switch (c) {
    case PsyConfidence::high: return QStringLiteral("High confidence");
    case PsyConfidence::medium: return QStringLiteral("Medium confidence");
    // Insufficient shares the final return, so it is shown as low confidence rather than as a
    // blank.
    case PsyConfidence::insufficient: break;
  }
  return QStringLiteral("Low confidence");
}

double radarBoxWidth(double availableWidth) { return availableWidth >= 900 ? 300 : 250; }

// ---- archetype narrative ----

Callout readCallout(ArchetypeId id) {
  // There is no default case, so an id not listed here gets the empty Callout at the end. A new
  // archetype needs an entry both here and in secondaryFallback.
  switch (id) {
    case ArchetypeId::avenger:
      return {QStringLiteral("The trade after the loss, not the loss"),
              QStringLiteral("The loss itself is normal variance — the fast, bigger re-entry right after it is the leak to cap.")};
    case ArchetypeId::coward:
      return {QStringLiteral("The exit, not your read"),
              QStringLiteral("Your direction calls are fine — the money leaks by closing winners early. That's the one thing to tighten.")};
    case ArchetypeId::stubborn:
      return {QStringLiteral("The hold, not the entry"),
              QStringLiteral("Entries are fine; letting losers run past plan is the risk. Honoring the stop is the fix.")};
    case ArchetypeId::gambler:
      return {QStringLiteral("Selection, not activity"),
              QStringLiteral("The volume isn't the edge — fewer, more selective trades is the change to test.")};
    case ArchetypeId::overconfident:
      return {QStringLiteral("The size creep, not the system"),
              QStringLiteral("Your process works; it bends only when a streak pushes size up. Holding size flat after wins is the lever.")};
    case ArchetypeId::systematic:
      return {QStringLiteral("This is your edge, not a flaw"),
              QStringLiteral("Plan-following and controlled risk are already handled. Keep it — the work now is sharpening edge, not fixing behaviour.")};
    case ArchetypeId::fomo:
      return {QStringLiteral("The timing, not the setup"),
              QStringLiteral("The setup is fine — entries just land late. Waiting for the pullback is the fix to try.")};
    case ArchetypeId::nightHunter:
      return {QStringLiteral("The clock, not the method"),
              QStringLiteral("The method works; it just often runs outside its best hours. Shifting into your strong window is the lever.")};
  }
  return {};
}

QString secondaryFallback(ArchetypeId id) {
  switch (id) {
    case ArchetypeId::avenger:
      return QStringLiteral("Losses sting, and the instinct is to win it back straight away — bigger and faster. The damage isn't the loss itself; it's the trade right after it.");
    case ArchetypeId::coward:
      return QStringLiteral("You read direction well but bank profit too early, so good calls pay less than they should. The edge is real — the exit is where it leaks.");
    case ArchetypeId::stubborn:
      return QStringLiteral("A losing trade stays \"not yet a loss\" until it's closed, so stops slide and small losses grow. The holding is the risk, not the entry.");
    case ArchetypeId::gambler:
      return QStringLiteral("Trading runs on action more than a repeatable edge — many setups, uneven size, frequent entries. Volume drives the results, not selection.");
    case ArchetypeId::overconfident:
      return QStringLiteral("The process is sound until a hot streak loosens it and size creeps up. The rules bend exactly when confidence is highest.");
    case ArchetypeId::systematic:
      return QStringLiteral("You trade the plan and keep risk controlled — the hard behavioural part is already handled. From here it's optimising edge, not fixing habits.");
    case ArchetypeId::fomo:
      return QStringLiteral("Entries tend to land after the move has already happened — chasing rather than waiting. The setup is fine; the timing arrives late.");
    case ArchetypeId::nightHunter:
      return QStringLiteral("The method works — it just often runs outside the hours where it performs best.");
  }
  return {};
}

// The result's own description takes precedence, even if it is an empty string. The canned text is
// used only when there is none, and with no secondary archetype either the answer is a null
// QString.
QString secondaryNarrative(const ArchetypeResult& r) {
  if (r.secondaryDescription) return QString::fromStdString(*r.secondaryDescription);
  return r.secondary ? secondaryFallback(r.secondary->id) : QString();
}

// ---- head versus hands ----

Verdict verdict(HeadVsHandsVerdict v) {
  switch (v) {
    case HeadVsHandsVerdict::psychDominant:
      return {QStringLiteral("Technique is largely clean — the drag is behavioral."),
              QStringLiteral(" Most of your lost R traces to state, not mechanics. The edge is real; the ceiling is in your head."),
              QColor(0xE0, 0xA8, 0x5B)};
    case HeadVsHandsVerdict::techDominant:
      return {QStringLiteral("You stay composed — but gaps, slippage and fills are costing you."),
              QStringLiteral(" The drag is mechanical, not behavioral. Tighten execution, not mindset."), QColor(0x4E, 0x86, 0xC7)};
    default:
      break;
  }
  return {QStringLiteral("It’s split roughly evenly."),
          QStringLiteral(" Some of the drag is state, some is execution — neither side alone is the story."), st::light};
}

// Turns two R amounts into integer weights out of 1000: 3 and 1 give 750 and 250. The clamp keeps
// each side at 1 or more, so 5 and 0 give 999 and 1, and two zeros give equal weights of 1.
std::pair<int, int> splitWeights(double psych, double tech) {
  const double sum = psych + tech;
  const double p = sum > 0 ? psych / sum : 0;
  const double t = sum > 0 ? tech / sum : 0;
  auto w = [](double share) { return std::clamp(static_cast<int>(std::lround(share * 1000)), 1, 999); };
  return {w(p), w(t)};
}

// Expects a fraction rather than a percentage: 0.625 becomes "63%".
QString sharePercent(double share) { return QStringLiteral("%1%").arg(std::lround(share * 100)); }

// All three shares are taken against the total trade count and rounded separately, so they need
// not add up to one another.
Coverage coverage(const PsycheHonesty& h) {
  return {pct(h.classified, h.totalTrades), pct(h.psychTagged, h.totalTrades), pct(h.techTagged, h.totalTrades)};
}

QString coverageText(const Coverage& c) {
  return QStringLiteral("Classified %1% of trades — psychology from your tags (%2%) · technique from broker data (%3%). The rest we don’t guess.")
      .arg(c.classified)
      .arg(c.psych)
      .arg(c.tech);
}

QString tagTotalText(double totalR) { return signedFixed(totalR, 1) + QStringLiteral("R"); }
QColor tagTotalColor(double totalR) { return totalR > 0 ? st::good : st::poor; }

std::vector<TagImpact> drillImpacts(const HeadVsHands& hvh, const std::string& side) {
  // Only the exact string "psy" selects the psychological tags; any other value selects the
  // mechanical ones.
  const auto want = side == "psy" ? TradeContextCategory::psychological : TradeContextCategory::mechanical;
  std::vector<TagImpact> out;
  for (const auto& t : hvh.tagImpacts)
    if (t.category == want) out.push_back(t);
  return out;
}

// ---- deeper reads ----

QString tiltTrailing(const std::vector<TiltFinding>& tilt) {
  int d = 0, o = 0;
  for (const auto& f : tilt) {
    // A triggered finding counts as detected whatever its event count, and is never counted as
    // occasional as well.
    if (f.triggered) ++d;
    else if (f.count >= 1) ++o;
  }
  if (d == 0 && o == 0) return QStringLiteral("all clean");
  return QStringLiteral("%1 detected · %2 occasional").arg(d).arg(o);
}

Badge tiltBadge(const TiltFinding& f) {
  // This test comes first so that having too little data isn't shown as "Clean". Once there is at
  // least one event, low confidence no longer matters: two untriggered events read "2 events".
  if (f.confidence == PsyConfidence::insufficient && f.count == 0)
    return {QStringLiteral("Insufficient"), st::dim, faded(st::dim, 0.1)};
  if (f.triggered) return {QStringLiteral("Detected"), st::middling, faded(st::middling, 0.1)};
  if (f.count < 1) return {QStringLiteral("Clean"), st::dim, faded(st::dim, 0.1)};
  return {QStringLiteral("%1 event%2").arg(f.count).arg(f.count == 1 ? "" : "s"), st::light, st::track};
}

Badge trapBadge(TrapSeverity s) {
  // Dim is the starting colour, and the insufficient severity keeps it.
  QColor c = st::dim;
  switch (s) {
    case TrapSeverity::critical: c = st::poor; break;
    case TrapSeverity::high: c = st::middling; break;
    case TrapSeverity::medium: c = st::light; break;
    case TrapSeverity::insufficient: break;
  }
  return {qs(trapSeverityLabel(s)), c, faded(c, 0.1)};
}

QString phaseLabel(ConfidenceCyclePhase phase) {
  switch (phase) {
    case ConfidenceCyclePhase::streakWarm: return QStringLiteral("Phase: Streak-warm");
    case ConfidenceCyclePhase::overheated: return QStringLiteral("Phase: Overheated");
    case ConfidenceCyclePhase::recovering: return QStringLiteral("Phase: Recovering");
    case ConfidenceCyclePhase::steady: return QStringLiteral("Phase: Steady");
    case ConfidenceCyclePhase::unknown: break;
  }
  return {};
}

bool deeperReadsShown(const PsycheProfile& p) {
  return !p.tilt.empty() || !p.traps.empty() || p.emotional || p.cycle;
}

// ---- energy ----

namespace {
// Needs a non-empty list, because front() on an empty vector is undefined. That requirement passes
// on to the height and colour functions.
std::pair<double, double> minMax(const std::vector<EnergyBar>& bars) {
  double lo = bars.front().avgR, hi = bars.front().avgR;
  for (const auto& b : bars) {
    lo = std::min(lo, b.avgR);
    hi = std::max(hi, b.avgR);
  }
  return {lo, hi};
}
}  // namespace

double energyBarHeight(const std::vector<EnergyBar>& bars, std::size_t i) {
  const auto [lo, hi] = minMax(bars);
  // Scales the lowest bar to 0.14 and the highest to 0.92 of the 74 available. For averages -0.5,
  // 0.5 and 1.5 the middle bar gets 0.53, about 39. When all bars are equal there is no range to
  // divide by, so each gets half height.
  const double f = hi - lo > 0 ? (bars[i].avgR - lo) * 0.78 / (hi - lo) + 0.14 : 0.5;
  return 74 * std::clamp(f, 0.05, 1.0);
}

QColor energyBarColor(const std::vector<EnergyBar>& bars, std::size_t i) {
  const double hi = minMax(bars).second;
  const double v = bars[i].avgR;
  if (v < 0) return st::poor;
  // Limits are relative to the best hour: with a best of 1.0, 0.66 and up is good, below 0.25 is
  // dim and the rest is green. If the best is 0, both tests are skipped and zero bars come out
  // green.
  if (hi > 0 && v >= 0.66 * hi) return st::good;
  if (hi > 0 && v < 0.25 * hi) return st::dim;
  return st::green;
}

QString energyHourLabel(int hour, bool use24h) {
  if (use24h) return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
  // Hours 0 and 12 both leave remainder 0 and must show as 12: 0 gives "12a", 12 gives "12p" and
  // 13 gives "1p".
  const int h = hour % 12 == 0 ? 12 : hour % 12;
  return QString::number(h) + (hour < 12 ? QStringLiteral("a") : QStringLiteral("p"));
}

QString energyCaptionHour(int hour, bool use24h) {
  if (use24h) return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
  const int h = hour % 12 == 0 ? 12 : hour % 12;
  return QStringLiteral("%1:00 %2").arg(h).arg(hour < 12 ? "AM" : "PM");
}

QString energyCaption(const std::vector<EnergyBar>& bars, bool use24h) {
  if (bars.empty()) return {};
  std::size_t best = 0;
  // The strict comparison keeps the earlier bar when two hours tie.
  for (std::size_t i = 1; i < bars.size(); ++i)
    if (bars[i].avgR > bars[best].avgR) best = i;
  QString out = QStringLiteral("Your strongest hour is %1 (avg %2R).")
                    .arg(energyCaptionHour(bars[best].hour, use24h), signedFixed(bars[best].avgR, 2));
  // Reports the first negative bar in list order, not the worst one.
  for (const auto& b : bars) {
    if (b.avgR < 0) {
      out += QStringLiteral(" After %1 average R turns negative — a hard time-stop protects the day.")
                 .arg(energyCaptionHour(b.hour, use24h));
      break;
    }
  }
  return out;
}

// ---- emotions ----

QString fmtR(double value, int decimals) {
  // Uses the typographic minus U+2212, so the number is passed through abs to avoid a second sign:
  // -1.5 at one decimal gives "−1.5R".
  return (value >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(value), 'f', decimals) +
         QStringLiteral("R");
}

// Values within 0.05 of zero, and missing ones, stay dim. This band is wider than the one in
// emotionValueColor, so 0.03 has a dim dot beside a good-coloured value.
QColor emotionDotColor(std::optional<double> netR) {
  if (netR && *netR > 0.05) return st::green;
  if (netR && *netR < -0.05) return st::poor;
  return st::dim;
}

QColor emotionValueColor(std::optional<double> v) {
  // Below 0.005 in size a value prints as 0.00 at two decimals, so it keeps the neutral colour.
  if (v && *v > 0.005) return st::good;
  if (v && *v < -0.005) return st::poor;
  return st::light;
}

// The largest absolute net R, with missing values counted as 0. An empty list gives 0, for which
// netBarLength returns no bar.
double emotionMaxNet(const std::vector<EmotionStat>& rows) {
  double m = 0;
  for (const auto& r : rows) m = std::max(m, std::abs(r.netR.value_or(0)));
  return m;
}

std::optional<double> netBarLength(std::optional<double> netR, double maxNet, double width) {
  if (!netR || !(maxNet > 0)) return std::nullopt;
  // A full bar takes half the width, and the sign is dropped. For -0.5 against a maximum of 2 in a
  // width of 120, the length is 0.25 × 60 = 15.
  return std::clamp(std::abs(*netR) / maxNet, 0.0, 1.0) * width / 2;
}

QString emotionName(const std::string& emotion) {
  QString s = QString::fromStdString(emotion);
  // The check guards s[0], which an empty string doesn't have. Only the first character changes.
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s;
}

}  // namespace vp::psyche_profile
