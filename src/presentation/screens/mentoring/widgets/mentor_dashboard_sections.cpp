/*
 * Each of the three sections listens to one provider and rebuilds itself whole on a change: it
 * drops its old children and layout, reads the state again, and either collapses to no height or
 * lays out new widgets. `_shown` records which of the two happened. The order inside a rebuild
 * matters, since the old layout must be gone before a new one is installed and the height limits
 * must be lifted before content can show. The helpers at the top hold these steps and the column
 * sizing that the insight cards and the leaderboard share.
 */
#include "presentation/screens/mentoring/widgets/mentor_dashboard_sections.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "domain/utils/number_formatters.h"
#include "presentation/screens/mentoring/widgets/mentoring_hub_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/elided_label.h"
#include "state/providers/mentor_dashboard_provider.h"

namespace vp {
namespace {

const QColor kSectionsAmber{0xF5, 0xB9, 0x45};

// The children go later, through the event loop, but the layout goes at once: a widget that still
// has a layout refuses a new one. Deleting the layout leaves the widgets it managed alive, so they
// need their own deletion. On the first build there is no layout, and deleting null does nothing.
void sectionsClear(QWidget* w) {
  for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->deleteLater();
  delete w->layout();
}
// Collapses the section without hiding the widget. `setFixedHeight()` pins both the minimum and
// the maximum to 0, so `sectionsUnhide()` has to reset both before the layout can give it height
// again.
void sectionsHide(QWidget* w) { w->setFixedHeight(0); }
void sectionsUnhide(QWidget* w) {
  w->setMinimumHeight(0);
  w->setMaximumHeight(QWIDGETSIZE_MAX);
}

// Zero counts as a gain, in line with the "+" of `signedTotal()`. NaN fails the comparison and
// takes the error colour.
QColor sectionsTotalColor(double totalR) { return totalR >= 0 ? colors::accent : colors::error; }

struct InsightLook {
  QString icon;
  QColor colour;
  QString title;
};
// An unknown kind is still shown: it gets the neutral info look, with the raw kind as its title.
InsightLook insightLook(const std::string& kind) {
  if (kind == "top_performer") return {QStringLiteral("emoji_events"), colors::accent, QStringLiteral("Top Performer")};
  if (kind == "needs_attention") return {QStringLiteral("warning"), colors::error, QStringLiteral("Needs Attention")};
  if (kind == "most_improved") return {QStringLiteral("trending_up"), kSectionsAmber, QStringLiteral("Most Improved")};
  return {QStringLiteral("info"), colors::secondaryText, QString::fromStdString(kind)};
}

// `_InsightCard`: the kind's bar, its icon and title, the mentee, the value and caption.
class SectionsInsightCard : public MentoringCard {
 public:
  SectionsInsightCard(const mentoring::AnalyticsInsight& insight, QWidget* parent = nullptr) : MentoringCard(colors::divider, 10, parent) {
    setObjectName(QStringLiteral("insightCard"));
    const InsightLook look = insightLook(insight.kind);
    _colour = look.colour;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* bar = new QWidget;
    bar->setFixedSize(3, 40);
    bar->setObjectName(QStringLiteral("insightBar"));
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, look.colour);
    // A plain widget paints its palette's `Window` colour only with this on; without it the bar
    // would be invisible.
    bar->setAutoFillBackground(true);
    bar->setPalette(pal);
    row->addWidget(bar, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    head->addWidget(new MentoringIcon(look.icon, 14, look.colour));
    auto* title = mentoringLabel(look.title, 11, QFont::Medium, look.colour);
    title->setObjectName(QStringLiteral("insightTitle"));
    head->addWidget(title);
    head->addStretch();
    lines->addLayout(head);
    auto* name = mentoringElided(QString::fromStdString(insight.menteeName), 13, QFont::Medium, colors::text);
    name->setObjectName(QStringLiteral("insightName"));
    lines->addWidget(name);
    auto* value = mentoringLabel(QString::fromStdString(insight.value + " " + insight.label), 11, QFont::Normal,
                                 colors::secondaryText, nullptr, true);
    value->setObjectName(QStringLiteral("insightValue"));
    lines->addWidget(value);
    // The text lines take all the width beside the bar, which lets the elided name use the whole
    // card before it is cut.
    row->addLayout(lines, 1);
  }

 private:
  QColor _colour;
};

// Rounds to a fixed number of decimals and keeps trailing zeros: with one decimal, 66.666 gives
// "66.7" and 50 gives "50.0". A result longer than the buffer is cut, not overrun.
QString sectionsFixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return QString::fromLatin1(buf);
}

// Leaderboard columns: the place, then shares 3:1:1:1:1.
QHBoxLayout* sectionsLeaderRow(QWidget* w) {
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(16, 10, 16, 10);
  l->setSpacing(8);
  return l;
}
// The `Ignored` policy takes the cell's text width out of the sum, so only the stretch decides.
// Each leaderboard row has a layout of its own, and its columns line up with the others only
// because of this. In a row 800 wide, margins of 32, the place of 28 and five gaps of 8 leave 700,
// which makes 300 for the name and 100 for each figure.
void sectionsLeaderCell(QHBoxLayout* row, QWidget* cell, int stretch) {
  QSizePolicy p = cell->sizePolicy();
  p.setHorizontalPolicy(QSizePolicy::Ignored);
  p.setHorizontalStretch(stretch);
  cell->setSizePolicy(p);
  row->addWidget(cell, stretch);
}

}  // namespace

// Puts "+" before zero and gains. Below zero nothing is added here, so a minus can only come from
// `formatNumber()`; NaN gets no sign.
QString _CohortOverview::signedTotal(double totalR) {
  if (std::isnan(totalR)) return QString::fromStdString(formatNumber(totalR));
  return QString::fromStdString((totalR >= 0 ? "+" : "") + formatNumber(totalR));
}

_CohortOverview::_CohortOverview(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("cohortOverview"));
  // The listener covers later changes; the direct call after it builds the first state.
  _sub = container.listen(state::cohortSummaryProvider, [this](const auto&) { _rebuild(); });
  _rebuild();
}

void _CohortOverview::_rebuild() {
  sectionsClear(this);
  const auto& s = _container.read(state::cohortSummaryProvider);
  // A cohort without trades has no section at all, rather than a row of zeros.
  _shown = s.totalTrades != 0;
  if (!_shown) return sectionsHide(this);
  sectionsUnhide(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 0, 24, 12);
  auto* card = new MentoringCard;
  outer->addWidget(card);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(24);
  row->addWidget(mentoringLabel(QStringLiteral("Cohort Overview"), 13, QFont::DemiBold, colors::text));
  // Label and value sit in a box without spacing, so only the ": " parts them, while the 24 of the
  // outer row separates one pair from the next.
  const auto pair = [&](const QString& label, const QString& value, const QColor& colour, const char* name) {
    auto* box = new QHBoxLayout;
    box->setSpacing(0);
    box->addWidget(mentoringLabel(label + QStringLiteral(": "), 12, QFont::Normal, colors::secondaryText));
    auto* v = mentoringLabel(value, 12, QFont::DemiBold, colour, nullptr, true);
    v->setObjectName(QString::fromUtf8(name));
    box->addWidget(v);
    row->addLayout(box);
  };
  const bool up = s.totalR >= 0;
  pair(QStringLiteral("Total R"), signedTotal(s.totalR), up ? colors::accent : colors::error, "cohortTotalR");
  // Rounded to a whole percent, halves away from zero: 62.5 shows as "63%". The leaderboard keeps
  // one decimal for its win rates.
  pair(QStringLiteral("Avg Win Rate"), QString::number(std::llround(s.avgWinRate)) + QStringLiteral("%"), colors::text,
       "cohortWinRate");
  pair(QStringLiteral("Trades"), QString::number(qlonglong(s.totalTrades)), colors::text, "cohortTrades");
  row->addStretch();
}

_AnalyticsInsights::_AnalyticsInsights(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("analyticsInsights"));
  _sub = container.listen(state::analyticsInsightsProvider, [this](const auto&) { _rebuild(); });
  _rebuild();
}

void _AnalyticsInsights::_rebuild() {
  sectionsClear(this);
  const auto& list = _container.read(state::analyticsInsightsProvider);
  _shown = !list.empty();
  if (!_shown) return sectionsHide(this);
  sectionsUnhide(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 0, 24, 12);
  row->setSpacing(12);
  for (const auto& insight : list) {
    auto* card = new SectionsInsightCard(insight);
    // Every card gets the same stretch with its own width ignored, so three cards share the row in
    // thirds whatever their texts.
    sectionsLeaderCell(row, card, 1);
  }
}

_LeaderboardSection::_LeaderboardSection(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("leaderboardSection"));
  _sub = container.listen(state::leaderboardProvider, [this](const auto&) { _rebuild(); });
  _rebuild();
}

void _LeaderboardSection::_rebuild() {
  sectionsClear(this);
  const auto& value = _container.read(state::leaderboardProvider);
  // A loading or failed state hides the section, whether or not it holds a value. Past this test
  // `value.value` is known to be set and not empty, which the dereference further down relies on.
  _shown = !value.isLoading() && !value.hasError() && value.value && !value.value->empty();
  if (!_shown) return sectionsHide(this);
  sectionsUnhide(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 12, 24, 24);
  column->setSpacing(12);
  column->addWidget(new MentoringRule(0));
  column->addWidget(mentoringLabel(QStringLiteral("Mentor Leaderboard"), 13, QFont::DemiBold, colors::text));
  auto* card = new MentoringCard;
  auto* rows = new QVBoxLayout(card);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  auto* header = new QWidget;
  auto* h = sectionsLeaderRow(header);
  // An empty cell as wide as the place numbers below; without it the heads would sit to the left
  // of their columns.
  auto* placeHead = new QWidget;
  placeHead->setFixedWidth(28);
  h->addWidget(placeHead);
  const char* heads[] = {"Mentor", "Mentees", "Trades", "Win %", "Total R"};
  for (int i = 0; i < 5; ++i) {
    auto* l = mentoringLabel(QString::fromUtf8(heads[i]), 11, QFont::Medium, colors::secondaryText);
    // Right-aligned like the figures below them; only the name column reads from the left.
    if (i > 0) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sectionsLeaderCell(h, l, i == 0 ? 3 : 1);
  }
  rows->addWidget(header);
  rows->addWidget(new MentoringRule(0));
  const auto& entries = *value.value;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // The rule goes before each row but the first, so four entries get three rules and none trails
    // at the bottom.
    if (i > 0) rows->addWidget(new MentoringRule(16));
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("leaderboardRow"));
    auto* r = sectionsLeaderRow(w);
    // The place is the position in the provider's list, counted from 1; nothing is sorted here,
    // and equal totals still get different places. The first three are in the accent colour.
    auto* place = mentoringLabel(QStringLiteral("#") + QString::number(i + 1), 12, QFont::DemiBold,
                                 i < 3 ? colors::accent : colors::secondaryText, nullptr, true);
    place->setObjectName(QStringLiteral("leaderboardPlace"));
    place->setFixedWidth(28);
    r->addWidget(place);
    auto* who = new QWidget;
    auto* whoLines = new QVBoxLayout(who);
    whoLines->setContentsMargins(0, 0, 0, 0);
    whoLines->setSpacing(2);
    whoLines->addWidget(mentoringElided(QString::fromStdString(e.displayName), 13, QFont::Medium, colors::text));
    // Without a handle no label is made, so the row holds the name alone instead of a bare "@".
    if (e.handle) {
      auto* handle = mentoringElided(QStringLiteral("@") + QString::fromStdString(*e.handle), 11, QFont::Normal,
                                     colors::secondaryText);
      handle->setObjectName(QStringLiteral("leaderboardHandle"));
      whoLines->addWidget(handle);
    }
    sectionsLeaderCell(r, who, 3);
    // Returns the label so that a caller can name it, as the total does below.
    const auto figure = [&](const QString& text, const QColor& colour, int weight) {
      auto* l = mentoringLabel(text, 12, weight, colour, nullptr, true);
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      sectionsLeaderCell(r, l, 1);
      return l;
    };
    figure(QString::number(qlonglong(e.menteeCount)), colors::text, QFont::Normal);
    figure(QString::number(qlonglong(e.totalTrades)), colors::text, QFont::Normal);
    figure(sectionsFixed(e.avgWinRate, 1) + QStringLiteral("%"), colors::text, QFont::Normal);
    figure(_CohortOverview::signedTotal(e.totalR), sectionsTotalColor(e.totalR), QFont::DemiBold)
        ->setObjectName(QStringLiteral("leaderboardTotalR"));
    rows->addWidget(w);
  }
  column->addWidget(card);
}

}  // namespace vp
