/*
 * Turns the answers of a time question into percentage lines per time slot and shows them under a
 * switch between two slot lengths. timeRangeLines() does the counting without any widget; the card
 * keeps the raw counts, so each change of step sorts them into slots afresh. A tap on a segment
 * goes through the toggle's callback to the card's setStep(), which moves the highlight and
 * rebuilds the lines. The toggle never changes its own step on a tap; its owner has to call
 * StepToggle::setStep(), which does not call back, so the two cannot loop.
 */
#include "presentation/screens/research/widgets/research_time_range_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/elided_label.h"
#include "services/platform/qt_text.h"

namespace vp::research {

namespace {

QFont timeRangeFont(int px, bool semiBold) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  if (semiBold) f.setWeight(QFont::DemiBold);
  return f;
}

// One segment of the step toggle.
class StepSegment : public KitControl {
 public:
  StepSegment(QString label, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _label(std::move(label)), _onTap(std::move(onTap)) {
    // Measured in the same semi-bold font for both states, so selecting a segment does not shift
    // its neighbour.
    const QFontMetrics fm(timeRangeFont(10, true));
    setFixedSize(fm.horizontalAdvance(_label) + 12, fm.height() + 4);
  }
  void setSelected(bool selected) {
    _selected = selected;
    // acceptsPointer() depends on `_selected`, so the control has to look at it again after each
    // change.
    refreshInteractivity();
    update();
  }
  bool selected() const { return _selected; }
  QString label() const { return _label; }

 protected:
  bool acceptsPointer() const override { return !_selected; }
  void tapped() override {
    // Repeats the acceptsPointer() condition, so a tap that still gets here on the selected
    // segment does not report a change.
    if (!_selected && _onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(_selected ? colors::accent : colors::divider, 1));
    p.setBrush(_selected ? colors::withOpacity(colors::accent, 0.15) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 4, 4);
    p.setFont(timeRangeFont(10, true));
    p.setPen(_selected ? colors::accent : colors::secondaryText);
    p.drawText(rect(), Qt::AlignCenter, _label);
  }

 private:
  QString _label;
  std::function<void()> _onTap;
  bool _selected = false;
};

}  // namespace

// ---- StepToggle

StepToggle::StepToggle(std::chrono::minutes step, std::function<void(std::chrono::minutes)> onChanged, QWidget* parent)
    : QWidget(parent), _step(step) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // The callback is called without a check, so `onChanged` must hold a function.
  _hour = new StepSegment(QStringLiteral("1h"), [onChanged] { onChanged(std::chrono::minutes(60)); }, this);
  _hour->setObjectName(QStringLiteral("step1h"));
  _half = new StepSegment(QStringLiteral("30m"), [onChanged] { onChanged(std::chrono::minutes(30)); }, this);
  _half->setObjectName(QStringLiteral("step30m"));
  row->addWidget(_hour);
  row->addWidget(_half);
  setStep(step);
}

// Only 60 and 30 minutes have a segment; with any other step neither lights up and both take taps.
void StepToggle::setStep(std::chrono::minutes step) {
  _step = step;
  // The header knows the segments only as KitControl. The cast holds because the constructor puts
  // nothing but StepSegment objects in these two fields.
  static_cast<StepSegment*>(_hour)->setSelected(step == std::chrono::minutes(60));
  static_cast<StepSegment*>(_half)->setSelected(step == std::chrono::minutes(30));
}

KitControl* StepToggle::segment(std::chrono::minutes step) const {
  // Any step other than 30 minutes gives the hour segment.
  return step == std::chrono::minutes(30) ? _half : _hour;
}

// ---- lines

std::vector<TimeRangeLine> timeRangeLines(const AnswerCounts& counts, std::chrono::minutes step,
                                          const DateTimeFormatter& formatter) {
  TimeBucketCounts buckets = bucketizeTimeValueCounts(counts, step);
  // Slots are ordered by start time here, because the card gives the first line a meaning of its
  // own.
  std::sort(buckets.begin(), buckets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  int64_t total = 0;
  for (const auto& [start, count] : buckets) total += count;
  std::vector<TimeRangeLine> lines;
  // Leaves before the division when nothing was counted; the card shows a dash for the empty list.
  if (total <= 0) return lines;
  for (const auto& [start, count] : buckets) {
    // Shares are of the counted answers, not of all texts passed in. Three slots with one answer
    // each give 33, 33 and 33, which add up to 99; one answer of eight is 12.5 and becomes 13.
    const double share = static_cast<double>(count) / static_cast<double>(total) * 100.0;
    lines.push_back({formatTimeRange(start, step, formatter), static_cast<int64_t>(std::round(share))});
  }
  return lines;
}

// ---- ResearchTimeRangeCard

ResearchTimeRangeCard::ResearchTimeRangeCard(QString label, AnswerCounts counts, DateTimeFormatter formatter,
                                             QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _counts(std::move(counts)), _formatter(std::move(formatter)) {
  setObjectName(QStringLiteral("researchTimeRangeCard"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(6);
  auto* name = new ElidedLabel(_label, timeRangeFont(12, true), colors::text, this);
  name->setObjectName(QStringLiteral("timeRangeName"));
  top->addWidget(name, 1);
  // `_step` already holds its default of 60 minutes here, so the toggle and the first lines start
  // in agreement.
  _toggle = new StepToggle(_step, [this](std::chrono::minutes step) { setStep(step); }, this);
  top->addWidget(_toggle);
  column->addLayout(top);
  column->addSpacing(6);
  _body = new QWidget(this);
  _bodyLayout = new QVBoxLayout(_body);
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  _bodyLayout->setSpacing(3);
  column->addWidget(_body);
  // Needs `_body` and `_bodyLayout`, so it comes last.
  _rebuild();
}

void ResearchTimeRangeCard::setStep(std::chrono::minutes step) {
  // The same step again keeps the present labels, and pointers to them stay valid.
  if (step == _step) return;
  _step = step;
  _toggle->setStep(step);
  _rebuild();
}

// Throws away all line widgets and creates them anew from the current step. Pointers taken earlier
// from emptyLabel() or lineLabels() are dead afterwards. The toggle lies outside `_body`, so the
// segment whose tap led here is not deleted during its own call.
void ResearchTimeRangeCard::_rebuild() {
  while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
    // A layout does not own its widgets; they are children of `_body` and would stay visible if
    // only the layout items were deleted.
    if (QWidget* w = item->widget()) delete w;
    // A line is a nested layout, so its two labels are deleted first; the layout object itself is
    // the `item` deleted below.
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    delete item;
  }
  _empty = nullptr;
  _lineLabels.clear();
  _lines = timeRangeLines(_counts, _step, _formatter);
  if (_lines.empty()) {
    _empty = new QLabel(QStringLiteral("\u2014"), _body);
    _empty->setObjectName(QStringLiteral("timeRangeEmpty"));
    _empty->setFont(timeRangeFont(11, false));
    QPalette pal = _empty->palette();
    pal.setColor(QPalette::WindowText, colors::secondaryText);
    _empty->setPalette(pal);
    _bodyLayout->addWidget(_empty);
  }
  for (size_t i = 0; i < _lines.size(); ++i) {
    // The emphasis goes to the earliest slot, not the largest: 09:00 with 20% stands out over
    // 10:00 with 80%.
    const bool first = i == 0;
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* range = new ElidedLabel(qs(_lines[i].label), tabularFont(timeRangeFont(11, false)),
                                  first ? colors::text : colors::secondaryText, _body);
    range->setObjectName(QStringLiteral("timeRangeLabel"));
    auto* share = new QLabel(QStringLiteral("%1%").arg(_lines[i].percent), _body);
    share->setObjectName(QStringLiteral("timeRangeShare"));
    share->setFont(tabularFont(timeRangeFont(11, true)));
    QPalette pal = share->palette();
    pal.setColor(QPalette::WindowText, first ? colors::accent : colors::secondaryText);
    share->setPalette(pal);
    line->addWidget(range, 1);
    line->addWidget(share);
    _bodyLayout->addLayout(line);
    _lineLabels.emplace_back(range, share);
  }
  // As tall as the new lines, also when the step changes while shown: the lines are sized
  // once the layout has run, so the fit is taken again after it.
  updateGeometry();
  adjustSize();
  // With the card as context object, the delayed call is dropped if the card is destroyed first.
  QTimer::singleShot(0, this, [this] { adjustSize(); });
}

}  // namespace vp::research
