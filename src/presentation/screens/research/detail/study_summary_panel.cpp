/*
 * Shows a study's answers as a strip that is thrown away and built anew from _summary whenever its
 * inputs or the date formatter change. setInputs counts the entries into a Summary and passes it
 * to setSummary, which stores it and calls _rebuild; a caller with counts of its own starts at
 * setSummary. _rebuild makes the line of items and, when open, the details, then _fitHeight pins
 * the height the wrapped flows need at the current width. The open flag belongs to the caller: the
 * toggle just runs the callback, and the look changes with the next setSummary.
 */
#include "presentation/screens/research/detail/study_summary_panel.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <chrono>
#include <map>

#include "presentation/screens/research/utils/research_value_format.h"
#include "presentation/screens/research/utils/study_summary_counts.h"
#include "presentation/screens/research/widgets/research_time_range_card.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/metrics/flow_layout.h"
#include "services/platform/qt_text.h"
#include "state/providers/datetime_settings_provider.h"

namespace vp::research {

namespace {

// Green marks yes shares and the top answer's share, red marks no shares, and grey holds captions
// and the lower-ranked answers.
const QColor kSummaryFill(0x13, 0x15, 0x19);
const QColor kSummaryLine(0x26, 0x2A, 0x32);
const QColor kSummaryLight(0xF5, 0xF5, 0xF7);
const QColor kSummaryGrey(0x9E, 0x9E, 0xA3);
const QColor kSummaryGreen(0x4D, 0x9C, 0x76);
const QColor kSummaryRed(0xF0, 0x66, 0x66);

QFont summaryFont(int px, int weight = QFont::Normal) {
  QFont f = tabularFont(QFont(QStringLiteral("Geist")));
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// One styled run of a summary item, as rich text.
QString summarySpan(const QString& text, int px, const QColor& color, int weight) {
  // The text goes in last and escaped: an answer such as "<b>" is shown as typed, and one
  // containing "%1" is not taken for a placeholder, since no further arg call follows.
  return QStringLiteral("<span style=\"font-size:%1px; color:%2; font-weight:%3;\">%4</span>")
      .arg(px)
      .arg(color.name())
      .arg(weight)
      .arg(text.toHtmlEscaped());
}

QString summaryPercent(int64_t percent) { return QString::number(percent) + QLatin1Char('%'); }

// A rich-text label whose plain reading is kept for the page's tests.
QLabel* summaryItem(const QString& html, const QString& plain, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setFont(summaryFont(11));
  label->setText(html);
  label->setProperty("plainText", plain);
  label->setObjectName(QStringLiteral("summaryItem"));
  return label;
}

// An answer at 11 px, made smaller when it would not fit the width.
QLabel* summaryFittedLabel(const QString& text, const QColor& color, int width, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = summaryFont(11);
  const int natural = QFontMetrics(f).horizontalAdvance(text);
  // Scales the size by the ratio of room to need, in whole pixels and never below 6. Text 150 px
  // wide in 100 px gets 11 * 100 / 150 = 7 px; text 300 px wide would come to 3 and is held at 6.
  // A width of zero or less leaves the size at 11, as there is no ratio to use.
  if (natural > width && width > 0) f.setPixelSize(std::max(6, 11 * width / natural));
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

QWidget* summaryDistributionRow(const QString& answer, int64_t percent, bool first, int width, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 3);
  layout->setSpacing(8);
  auto* share = new QLabel(summaryPercent(percent), row);
  share->setFont(summaryFont(11, QFont::DemiBold));
  share->setStyleSheet(QStringLiteral("color: %1;").arg((first ? kSummaryGreen : kSummaryGrey).name()));
  // What the answer may take is the column less the 8 px spacing and the share's own width: in a
  // 128 px column with a 30 px share, 90 px. The share must therefore have its text and font
  // before this line.
  const int labelWidth = width - 8 - share->sizeHint().width();
  auto* label = summaryFittedLabel(answer, first ? kSummaryLight : kSummaryGrey, labelWidth, row);
  label->setObjectName(QStringLiteral("distributionAnswer"));
  layout->addWidget(label, 1);
  layout->addWidget(share, 0, Qt::AlignRight);
  return row;
}

// Builds one question's block for the details area: its name above a list of answers with their
// shares. `total` is the divisor for the ranked answers and must not be zero, which the caller
// ensures by skipping questions without answers; the yes/no branch takes its shares from
// yesNoShares instead.
QWidget* summaryDistributionColumn(const QString& name, const AnswerCounts& counts, int64_t total, bool yesNo,
                                   bool number, const DateTimeFormatter& formatter, QWidget* parent) {
  // A yes/no question wins over the number flag, so it gets 80 px even if both are set.
  const int width = yesNo ? 80 : number ? 140 : 128;
  auto* column = new QWidget(parent);
  column->setObjectName(QStringLiteral("distributionColumn"));
  column->setFixedWidth(width);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* title = new QLabel(name, column);
  title->setFont(summaryFont(12, QFont::DemiBold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(kSummaryLight.name()));
  layout->addWidget(title);
  layout->addSpacing(6);
  // Made without a parent because the scroll area takes ownership in setWidget below.
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("distributionList"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  if (yesNo) {
    const YesNoShares shares = yesNoShares(counts);
    auto bool_row = [&](const QString& label, int64_t percent, const QColor& color) {
      auto* row = new QWidget(list);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 3);
      auto* l = new QLabel(label, row);
      l->setFont(summaryFont(11));
      l->setStyleSheet(QStringLiteral("color: %1;").arg(kSummaryLight.name()));
      auto* p = new QLabel(summaryPercent(percent), row);
      p->setFont(summaryFont(11, QFont::DemiBold));
      p->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
      h->addWidget(l, 1);
      h->addWidget(p, 0, Qt::AlignRight);
      rows->addWidget(row);
    };
    // Both rows are shown even when one share is 0, unlike the ranked list, which has rows just
    // for answers that were counted.
    bool_row(QStringLiteral("Yes"), shares.yes, kSummaryGreen);
    bool_row(QStringLiteral("No"), shares.no, kSummaryRed);
  } else {
    bool first = true;
    // The first ranked answer gets the light text and green share; `first` drops after one row, so
    // an equal answer behind it is still drawn grey.
    for (const auto& [answer, count] : rankedAnswers(counts)) {
      const QString text = qs(formatResearchValue(number ? "number" : "text", formatter, Json(answer)));
      rows->addWidget(summaryDistributionRow(text, roundedPercent(count, total), first, width, list));
      first = false;
    }
  }
  rows->addStretch(1);
  auto* scroll = new QScrollArea(column);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(list);
  // The block is as tall as its rows up to 160 px, and longer lists scroll inside it. The hint is
  // read after the rows are in, or it would not count them.
  scroll->setFixedHeight(std::min(160, list->sizeHint().height()));
  layout->addWidget(scroll);
  return column;
}

}  // namespace

StudySummaryPanel::StudySummaryPanel(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("studySummaryPanel"));
  _outer = new QVBoxLayout(this);
  _outer->setContentsMargins(0, 0, 0, 0);
  _outer->setSpacing(0);
  // The formatter is read once for the first build and then kept current by the listener, because
  // times and numbers are formatted into the labels' text and would otherwise keep the old format.
  _formatter = _container.read(state::dateTimeFormatterProvider);
  _formatterSub = _container.listen(state::dateTimeFormatterProvider, [this](const DateTimeFormatter& f) {
    _formatter = f;
    _rebuild();
  });
  // With the default Summary this takes the empty path, so a new panel stays hidden until it is
  // given something to show.
  _rebuild();
}

// Reduces the entries to counts and the columns to id, name and type, so neither vector is
// referred to after the call. busiestHourOnLine keeps its default of true on this path.
void StudySummaryPanel::setInputs(const std::vector<db::ResearchEntry>& entries,
                                  const std::vector<db::TemplateColumn>& columns, bool detailsOpen,
                                  std::function<void()> onToggle) {
  Summary summary;
  summary.entryCount = entries.size();
  summary.counts = countStudyAnswers(entries);
  summary.columns.reserve(columns.size());
  for (const auto& c : columns) summary.columns.push_back({c.id, c.displayName, c.dataType});
  setSummary(std::move(summary), detailsOpen, std::move(onToggle));
}

// Replaces the inputs together and rebuilds without comparing, so a call with equal values still
// recreates the widgets. Pointers taken earlier from detailsButton or detailsArea are not valid
// afterwards.
void StudySummaryPanel::setSummary(Summary summary, bool detailsOpen, std::function<void()> onToggle) {
  _summary = std::move(summary);
  _detailsOpen = detailsOpen;
  _onToggle = std::move(onToggle);
  _rebuild();
}

// Reads the property set in summaryItem, since the label's own text is HTML.
QStringList StudySummaryPanel::itemTexts() const {
  QStringList out;
  for (auto* item : _items) out << item->property("plainText").toString();
  return out;
}

void StudySummaryPanel::_rebuild() {
  // The items, toggle, flow and details are all children of _body and die with it, so the members
  // that point to them are cleared before anything below can return.
  if (_body) {
    delete _body;
    _body = nullptr;
  }
  _items.clear();
  _toggle = nullptr;
  _flow = nullptr;
  _details = nullptr;

  const auto& counts = _summary.counts;
  // Entries without a single answer do not make the panel empty: the line then shows the total
  // alone, with no toggle.
  _empty = counts.empty() && _summary.entryCount == 0;
  if (_empty) {
    setFixedHeight(0);
    hide();
    return;
  }
  std::map<std::string, const SummaryColumn*> byId;
  // The map holds pointers into _summary.columns, which must not change while this method runs.
  // Columns without an id are left out, and for a repeated id the first one stays, as emplace does
  // not overwrite.
  for (const auto& c : _summary.columns)
    if (!c.id.empty()) byId.emplace(c.id, &c);
  auto columnOf = [&](const std::string& key) -> const SummaryColumn* {
    auto it = byId.find(key);
    return it == byId.end() ? nullptr : it->second;
  };
  // A question whose column is not in the list still appears, under its key.
  auto nameOf = [&](const std::string& key) {
    const auto* column = columnOf(key);
    return qs(column ? column->displayName : key);
  };

  _body = new QWidget(this);
  auto* bodyLayout = new QVBoxLayout(_body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);

  auto* line = new QWidget(_body);
  auto* lineLayout = new QHBoxLayout(line);
  lineLayout->setContentsMargins(12, 8, 12, 8);
  lineLayout->setSpacing(8);
  auto* flowBox = new QWidget(line);
  auto* flow = _flow = new FlowLayout(16, 4, flowBox);
  flow->setContentsMargins(0, 0, 0, 0);

  const QString total = QString::number(_summary.entryCount);
  _items << summaryItem(summarySpan(QStringLiteral("Total Entries: "), 10, kSummaryGrey, 400) +
                            summarySpan(total, 11, kSummaryLight, 500),
                        QStringLiteral("Total Entries: ") + total, flowBox);
  for (const auto& q : counts) {
    const int64_t sum = totalAnswerCount(q.answers);
    // A question can be listed with no counted answers; skipping it here also keeps a zero divisor
    // out of the percentages.
    if (sum == 0) continue;
    const auto* column = columnOf(q.key);
    const QString name = nameOf(q.key);
    const QString head = summarySpan(name + QStringLiteral(": "), 10, kSummaryGrey, 400);
    // Without a column there is no type to pass, so null goes in and the answers are what is left
    // to judge by.
    if (isBooleanQuestion(column ? &column->dataType : nullptr, q.answers)) {
      const YesNoShares shares = yesNoShares(q.answers);
      _items << summaryItem(head + summarySpan(summaryPercent(shares.yes), 11, kSummaryGreen, 500) +
                                summarySpan(QStringLiteral(" "), 11, kSummaryLight, 500) +
                                summarySpan(summaryPercent(shares.no), 11, kSummaryRed, 500),
                            name + QStringLiteral(": ") + summaryPercent(shares.yes) + QLatin1Char(' ') +
                                summaryPercent(shares.no),
                            flowBox);
    } else if (_summary.busiestHourOnLine && column && column->dataType == "time") {
      // Groups the times by hour and names the fullest one. With hours holding 2, 4 and 2 answers,
      // the second is picked and shown with 4 of 8, 50%.
      const auto buckets = bucketizeTimeValueCounts(q.answers, std::chrono::hours(1));
      int64_t bucketSum = 0;
      const std::pair<int, int64_t>* best = nullptr;
      for (const auto& b : buckets) {
        bucketSum += b.second;
        // The comparison is strict, so among equally full hours the earliest in bucket order is
        // kept. `best` points into `buckets`, which has to stay alive until the text is made.
        if (!best || b.second > best->second) best = &b;
      }
      // Answers may exist without any of them landing in a bucket; the question then has no item
      // on the line, though an open details area still gives it a card.
      if (bucketSum == 0 || !best) continue;
      const QString range = qs(formatTimeRange(best->first, std::chrono::hours(1), _formatter));
      // The share is taken of bucketSum, the answers that landed in a bucket, and not of `sum`.
      const QString value = range + QLatin1Char(' ') + summaryPercent(roundedPercent(best->second, bucketSum));
      _items << summaryItem(head + summarySpan(value, 11, kSummaryLight, 500), name + QStringLiteral(": ") + value,
                            flowBox);
    } else {
      // Several answers can lead together; they are joined by commas and followed by one
      // percentage for top.count, as in "Setup: A, B 40%".
      const DominantAnswers top = dominantAnswers(q.answers);
      const std::string type = column ? column->dataType : std::string("text");
      QStringList shown;
      for (const auto& a : top.answers) shown << qs(formatResearchValue(type, _formatter, Json(a)));
      const QString value = shown.join(QStringLiteral(", ")) + QLatin1Char(' ') +
                            summaryPercent(roundedPercent(top.count, sum));
      _items << summaryItem(head + summarySpan(value, 11, kSummaryLight, 500), name + QStringLiteral(": ") + value,
                            flowBox);
    }
  }
  for (auto* item : _items) flow->addWidget(item);
  lineLayout->addWidget(flowBox, 1, Qt::AlignVCenter);
  if (!counts.empty()) {
    _toggle = new AppIconButton(_detailsOpen ? Glyph::chevronUp : Glyph::chevronDown,
                                [this] {
                                  // The callback is looked up at the click, so it is the one from
                                  // the latest setSummary, and none at all is allowed.
                                  // _detailsOpen is not flipped here.
                                  if (_onToggle) _onToggle();
                                },
                                28, 16, line);
    _toggle->setObjectName(QStringLiteral("summaryDetailsToggle"));
    _toggle->setTooltipText(_detailsOpen ? QStringLiteral("Hide details") : QStringLiteral("Show details"));
    lineLayout->addWidget(_toggle, 0, Qt::AlignVCenter);
  }
  bodyLayout->addWidget(line);

  if (_detailsOpen) {
    auto* rule = new QWidget(_body);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(kSummaryLine.name()));
    bodyLayout->addWidget(rule);
    _details = new QWidget(_body);
    _details->setObjectName(QStringLiteral("summaryDetails"));
    auto* detailsFlow = new FlowLayout(24, 16, _details);
    detailsFlow->setContentsMargins(12, 8, 12, 12);
    for (const auto& q : counts) {
      const int64_t sum = totalAnswerCount(q.answers);
      if (sum == 0) continue;
      const auto* column = columnOf(q.key);
      // In the details a time question gets a range card whether or not busiestHourOnLine is set;
      // that flag governs just the line above.
      if (column && column->dataType == "time") {
        auto* card = new ResearchTimeRangeCard(nameOf(q.key), q.answers, _formatter, _details);
        card->setFixedWidth(ResearchTimeRangeCard::kWidth);
        detailsFlow->addWidget(card);
        continue;
      }
      detailsFlow->addWidget(summaryDistributionColumn(nameOf(q.key), q.answers, sum, isBooleanQuestion(column ? &column->dataType : nullptr, q.answers),
                                                       column && column->dataType == "number", _formatter, _details));
    }
    bodyLayout->addWidget(_details);
  }
  _outer->addWidget(_body);
  // Lifts the fixed height of 0 that the empty path may have left; with it in place the panel
  // would stay invisible after show.
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  show();
  _fitHeight();
}

// The flows wrap to the panel's width, so its height follows the width.
void StudySummaryPanel::_fitHeight() {
  if (_empty || !_flow) return;
  // Before its first layout the panel may be very narrow, and the flows would wrap to an absurd
  // height; 200 is the least width reckoned with.
  const int w = std::max(width(), 200);
  // The figures mirror _rebuild and must change with it: 16 is the line's top and bottom margins,
  // 24 its side margins, 36 the 28 px toggle plus 8 px spacing. At 600 px with a toggle the flow
  // gets 540 px; if it needs 14 px there, the toggle's 28 wins and the height is 44. Open details
  // add the 1 px rule and their own height.
  int height = 16 + std::max(_flow->heightForWidth(w - 24 - (_toggle ? 36 : 0)), _toggle ? 28 : 0);
  if (_details) height += 1 + _details->layout()->heightForWidth(w);
  // Setting the height causes another resizeEvent, which calls back in here; the test ends that
  // loop once the height fits. The minimum is compared too, because _rebuild resets it to 0 and an
  // unchanged height must still be pinned again.
  if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

void StudySummaryPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _fitHeight();
}

void StudySummaryPanel::paintEvent(QPaintEvent*) {
  if (_empty) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = rect();
  const double radius = 8;
  // Runs clockwise from the bottom left and curves just the two top corners, with a radius of 8;
  // the bottom stays square.
  path.moveTo(r.left(), r.bottom() + 1);
  path.lineTo(r.left(), r.top() + radius);
  path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
  path.lineTo(r.right() + 1 - radius, r.top());
  path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + radius);
  path.lineTo(r.right() + 1, r.bottom() + 1);
  path.closeSubpath();
  p.fillPath(path, kSummaryFill);
}

}  // namespace vp::research
