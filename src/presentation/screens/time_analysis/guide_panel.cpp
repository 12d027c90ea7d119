/*
 * Builds the guide page once, in the constructor, from the constant tables of guide_content. The
 * helpers work from the inside out: texts and demo rows go into columns, columns into ideal and
 * warning sides, those into cards, and cards into labelled rows. Helpers return widgets without a
 * parent, and adding them to a widget's layout hands over ownership. What changes later is the
 * flag that shows or hides the heatmap values, which _toggleShowValues passes on.
 */
#include "presentation/screens/time_analysis/guide_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "presentation/screens/time_analysis/guide_content.h"
#include "presentation/screens/time_analysis/guide_widgets.h"
#include "presentation/screens/time_analysis/time_analysis_texts.h"
#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/theme/app_colors.h"

namespace vp {

using namespace guide;

namespace {

// The end stretch takes up surplus height, so a column beside a taller one keeps its children
// packed at the top. Lists nested inside another column pass false and add no stretch of their
// own.
QWidget* column(const QList<QWidget*>& children, int spacing, bool stretchAtEnd = true) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(spacing);
  for (auto* child : children) v->addWidget(child);
  if (stretchAtEnd) v->addStretch(1);
  return w;
}

GuideText* guidePanelText(const QString& s, const QFont& font, const QColor& color) { return new GuideText(s, font, color); }

QWidget* _groupLabel(const QString& label) {
  QFont f = viewFont(10, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  v->addWidget(guidePanelText(label.toUpper(), f, colors::secondaryText));
  v->addWidget(new GuideRule);
  return w;
}

GuideColumns* _buildRow(const QList<QWidget*>& cards) {
  auto* row = new GuideColumns(cards, 16);
  // One card gives 2 shares and larger rows give their card count, so a lone card takes one share
  // of two.
  row->setShares(std::max(2, static_cast<int>(cards.size())));
  row->setResponsive(rowSideBySide, 16);
  return row;
}

// The card's content in one padded column; `push` is the index before which the free
// height goes (a row of cards is as tall as its tallest), -1 for the end.
GuideCard* _cardWrap(const QList<QWidget*>& children, int push = -1) {
  auto* card = new GuideCard;
  // The cast is unchecked, so GuideCard has to arrive with a QVBoxLayout already set.
  auto* v = static_cast<QVBoxLayout*>(card->layout());
  for (int i = 0; i < children.size(); ++i) {
    // With push 3 the stretch lands before children[3]. An index at or past the end would add no
    // stretch at all, since the fallback below only covers negatives.
    if (i == push) v->addStretch(1);
    v->addWidget(children[i]);
  }
  if (push < 0) v->addStretch(1);
  return card;
}

GuideText* _cardTitle(const QString& title) {
  QFont f = viewFont(10, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
  return guidePanelText(title.toUpper(), f, colors::secondaryText);
}

QWidget* spacer(int height) {
  auto* w = new QWidget;
  w->setFixedHeight(height);
  w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return w;
}

GuideText* _annotation(const Annotation& a) {
  auto* t = guidePanelText(a.text, viewFont(10), annColor(a.type));
  t->setLineHeight(1.5);
  return t;
}

QWidget* annotations(const std::vector<Annotation>& list) {
  QList<QWidget*> items;
  for (const auto& a : list) items.push_back(_annotation(a));
  return column(items, 2, false);
}

QWidget* _demoRow(const DemoRow& row) { return new GuideDemoRow(row); }

QWidget* demoRows(const std::vector<DemoRow>& rows) {
  QList<QWidget*> items;
  for (const auto& r : rows) items.push_back(_demoRow(r));
  return column(items, 4, false);
}

QWidget* _buildIdealWarningColumns(QWidget* ideal, QWidget* warning, const std::vector<Annotation>& idealAnnotations,
                                   const std::vector<Annotation>& warningAnnotations) {
  // Both sides use spacing 0, so the spacers alone set the gaps, and the 8 px one is left out when
  // a side has no notes.
  auto side = [](const QString& heading, const QColor& color, QWidget* content, const std::vector<Annotation>& notes) {
    QList<QWidget*> items{guidePanelText(heading, viewFont(10, QFont::DemiBold), color), spacer(6), content};
    if (!notes.empty()) {
      items.push_back(spacer(8));
      items.push_back(annotations(notes));
    }
    return column(items, 0);
  };
  return new GuideColumns({side(QStringLiteral("Ideal"), time_analysis::tint::gain, ideal, idealAnnotations),
                           side(QStringLiteral("Warning"), time_analysis::tint::loss, warning, warningAnnotations)},
                          12);
}

QWidget* _ruleFooter(const QString& rule) {
  auto* t = guidePanelText(rule, viewFont(10), colors::secondaryText);
  t->setBoldLead(QStringLiteral("Rule: "));
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  // The top margin keeps 14 px above the line even when the card's stretch has shrunk to nothing.
  v->setContentsMargins(0, 14, 0, 0);
  v->setSpacing(10);
  v->addWidget(new GuideRule);
  v->addWidget(t);
  return w;
}

QWidget* _miniBarChart(const MiniBars& bars) { return new GuideMiniBarChart(bars); }

QWidget* _scatterPlot(const ScatterExample& example) { return new GuideScatterPlot(example); }

// Title, ideal against warning, rule: every card but Hour × Day.
QWidget* demoCard(const DemoCard& c) {
  // Index 3 is the rule footer, so the free height goes above it and the rule sits at the card's
  // bottom edge. Adding a child before the footer means raising the index.
  return _cardWrap({_cardTitle(c.title), spacer(12),
                    _buildIdealWarningColumns(demoRows(c.idealRows), demoRows(c.warningRows), c.idealAnnotations,
                                              c.warningAnnotations),
                    _ruleFooter(c.rule)},
                   3);
}

QWidget* holdTimeCard() {
  const auto& c = avgHoldTimeCard();
  return _cardWrap({_cardTitle(c.title), spacer(12),
                    _buildIdealWarningColumns(_miniBarChart(c.ideal), _miniBarChart(c.warning), {c.idealAnnotation},
                                              {c.warningAnnotation}),
                    _ruleFooter(c.rule)},
                   3);
}

QWidget* scatterCard() {
  const auto& c = holdTimeVsRCard();
  QList<QWidget*> examples;
  for (const auto& e : c.examples)
    examples.push_back(column({guidePanelText(e.caption, viewFont(10, QFont::DemiBold), e.captionColor), spacer(6),
                               _scatterPlot(e), spacer(6), _annotation(e.annotation)},
                              0));
  auto* note = guidePanelText(c.note, viewFont(10), colors::secondaryText);
  note->setAlignment(Qt::AlignHCenter);
  // The extra gap and the note put the footer at index 5 here, against 3 in demoCard.
  return _cardWrap({_cardTitle(c.title), spacer(12), new GuideColumns(examples, 12), spacer(10), note,
                    _ruleFooter(c.rule)},
                   5);
}

}  // namespace

GuidePanel::GuidePanel(state::ProviderContainer&, QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  v->addWidget(guidePanelText(QStringLiteral("Guide — what to look for"), viewFont(14, QFont::Medium), colors::text));
  v->addSpacing(4);
  v->addWidget(guidePanelText(QStringLiteral("Each block shows the ideal vs warning pattern. Compare with your real data."),
                    viewFont(11), colors::secondaryText));

  // Capturing by reference works because the lambda runs only inside this constructor. A call adds
  // to the page at once, so the order of calls is the order on screen, and the row is also kept in
  // _rows.
  auto group = [&](const QString& label, const QList<QWidget*>& cards) {
    v->addSpacing(28);
    v->addWidget(_groupLabel(label));
    v->addSpacing(12);
    auto* row = _buildRow(cards);
    _rows.push_back(row);
    v->addWidget(row);
  };

  group(QStringLiteral("When is my edge?"), {demoCard(hourlyPerformanceCard())});

  // Hour × Day: the title row with the switch, the lead, the grids and their notes.
  const auto& hd = hourDayTexts();
  // The callback reaches _heatmap, which is assigned further down, so it must not run before then.
  _button = new GuideShowValuesButton([this] { _toggleShowValues(); });
  auto* titleRow = new QWidget;
  auto* h = new QHBoxLayout(titleRow);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  h->addWidget(_cardTitle(hd.title), 1, Qt::AlignVCenter);
  h->addWidget(_button, 0, Qt::AlignVCenter);
  // hourDayGridsStacked judges by card width, which is the content's width plus the padding on
  // both sides, hence twice kPadding.
  _heatmap = new GuideHeatmap(2 * GuideCard::kPadding);
  QList<QWidget*> notes;
  for (const auto& a : hd.annotations) notes.push_back(_annotation(a));
  _hourDayCard = _cardWrap({titleRow, spacer(6), guidePanelText(hd.lead, viewFont(10), colors::secondaryText), spacer(14),
                            _heatmap, spacer(14), column(notes, 2, false)});
  _hourDayCard->setObjectName(QStringLiteral("guideHourDayCard"));
  // Added directly and not through group, so the card gets no label of its own, isn't in _rows and
  // isn't limited to half the width like a lone card there.
  v->addSpacing(16);
  v->addWidget(_hourDayCard);

  group(QStringLiteral("Which day?"), {demoCard(dayOfWeekCard())});
  group(QStringLiteral("How long should I hold?"), {holdTimeCard(), scatterCard()});
  group(QStringLiteral("Where and how many?"), {demoCard(sessionPerformanceCard()), demoCard(tradeSequenceCard())});
  v->addStretch(1);
}

// Flips the flag first, then hands the new value to both heatmap and button, so the two stay in
// step.
void GuidePanel::_toggleShowValues() {
  _showValues = !_showValues;
  // All three grids paint from the one flag, so they show or hide together.
  _heatmap->setShowValues(_showValues);
  _button->setShown(_showValues);
}

}  // namespace vp
