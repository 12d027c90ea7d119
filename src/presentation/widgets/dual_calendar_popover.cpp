/*
 * Shows two month calendars side by side in an overlay under an anchor widget and reports the
 * chosen range of days. The body owns the selection and the month each pane shows; panes and cells
 * hold only what they were last given. A click travels from a cell through its pane to the body,
 * which changes its state and then pushes everything back down with `refresh()`. OK turns the
 * selection into local instants and passes them to the caller's callback. Just one popover exists
 * at a time, tracked by two guarded globals that `dismiss()` clears.
 */
#include "presentation/widgets/dual_calendar_popover.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/dropdown_base.h"
#include "presentation/widgets/period_range_model.h"
#include "presentation/widgets/popup_shadow.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

namespace {

const QColor kDarkText(0x0C, 0x0C, 0x0E);
// The day columns have no spacing, so seven of these fill the pane exactly only while `kWidth` is
// a multiple of seven.
constexpr int kCellWidth = CalendarPane::kWidth / 7;  // 38
constexpr int kDualCalendarPopoverCellHeight = 34;
constexpr int kYearCellHeight = 36;
constexpr int kYearBoxHeight = 200;
constexpr int kBodyPadding = 16;
constexpr int kPaneGap = 16;

// The calendar day an instant falls on in the local zone. Selection and comparison work on such
// days, and instants appear only where a range enters or leaves the body.
QDate localDay(int64_t ms) {
  const DateTimeFields f = fieldsAt(ms, localZone());
  return QDate(f.year, f.month, f.day);
}

int64_t localInstant(const QDate& day, int h, int m, int s, int ms) {
  DateTimeFields f;
  f.year = day.year();
  f.month = day.month();
  f.day = day.day();
  f.hour = h;
  f.minute = m;
  f.second = s;
  f.millisecond = ms;
  return epochMsFromFields(f, localZone());
}

// The normal form of a pane's month. As both views are kept in it, comparing two of them compares
// months.
QDate firstOfMonth(const QDate& d) { return QDate(d.year(), d.month(), 1); }

QFont pixelFont(const QWidget* w, int px, QFont::Weight weight = QFont::Normal) {
  QFont f = w->font();
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// The one open popover.
QPointer<OverlayLayer> gEntry;
// Lies inside `gEntry`'s layer and is cleared together with it. Both pointers also become null by
// themselves if the layer is destroyed by something other than `dismiss()`.
QPointer<DualCalendarBody> gBody;

}  // namespace

// The order of the tests sets the priority. With a start on the 5th and an end on the 9th, the 5th
// and 9th are the range's ends and the 6th to 8th lie between, even if today is the 7th. A start
// without an end, or an end on the same day, gives `single`.
DayCellLook dayCellLook(const QDate& day, const std::optional<QDate>& start, const std::optional<QDate>& end,
                        const QDate& today) {
  const bool hasOtherEnd = start && end && *start != *end;
  if (hasOtherEnd && day == *start) return DayCellLook::rangeStart;
  if (hasOtherEnd && day == *end) return DayCellLook::rangeEnd;
  if (start && day == *start) return DayCellLook::single;
  if (start && end && day > *start && day < *end) return DayCellLook::between;
  if (day == today) return DayCellLook::today;
  return DayCellLook::other;
}

// ---- cells ------------------------------------------------------------------------------

DayCell::DayCell(std::function<void(const QDate&)> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
  setFixedSize(kCellWidth, kDualCalendarPopoverCellHeight);
}

// Cells are reused for every month, so name, interactivity and look are all set anew. An invalid
// date makes a blank cell without a name. Both panes name their cells by day number alone, so a
// search by name has to start from one pane.
void DayCell::setDay(const QDate& day, DayCellLook look) {
  _day = day;
  _look = look;
  setObjectName(day.isValid() ? QStringLiteral("vpDayCell_%1").arg(day.day()) : QString());
  refreshInteractivity();
  update();
}

void DayCell::paintEvent(QPaintEvent*) {
  if (!_day.isValid()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Trimmed only at the top and bottom: the rows of a range stay apart, while neighbouring days
  // touch and form one band.
  const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
  constexpr double r = 6;
  QColor textColor = colors::text;
  bool strong = false;
  switch (_look) {
    case DayCellLook::rangeStart:
    case DayCellLook::rangeEnd:
    case DayCellLook::single: {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::accent);
      p.drawRoundedRect(box, r, r);
      // The side that joins the range's inner days is square.
      if (_look == DayCellLook::rangeStart) p.fillRect(box.adjusted(box.width() / 2, 0, 0, 0), colors::accent);
      // On a cell 38 wide this covers the left 19 px, rounded corners included.
      if (_look == DayCellLook::rangeEnd) p.fillRect(box.adjusted(0, 0, -box.width() / 2, 0), colors::accent);
      textColor = kDarkText;
      strong = true;
      break;
    }
    case DayCellLook::between:
      p.fillRect(box, colors::withOpacity(colors::accent, 0.18));
      textColor = colors::accent;
      break;
    case DayCellLook::today:
      p.setPen(QPen(colors::accent, 1.5));
      p.setBrush(Qt::NoBrush);
      // The 1.5 px pen is centred on its path, so moving the path in by half of that keeps the
      // outline within the box.
      p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), r, r);
      textColor = colors::accent;
      break;
    case DayCellLook::other:
      if (hovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors::withOpacity(colors::white, 0.06));
        p.drawRoundedRect(box, r, r);
      }
      break;
  }
  p.setPen(textColor);
  p.setFont(tabularFont(pixelFont(this, 13, strong ? QFont::DemiBold : QFont::Normal)));
  p.drawText(box, Qt::AlignCenter, QString::number(_day.day()));
}

YearCell::YearCell(int year, bool current, std::function<void(int)> onTap, QWidget* parent)
    : KitControl(parent), _year(year), _current(current), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("vpYearCell_%1").arg(year));
  setFixedHeight(kYearCellHeight);
}

void YearCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset on all four sides, so unlike the days of a range the years stand apart.
  const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
  p.setPen(Qt::NoPen);
  if (_current) {
    p.setBrush(colors::accent);
    p.drawRoundedRect(box, 6, 6);
  } else if (hovered()) {
    p.setBrush(colors::withOpacity(colors::white, 0.06));
    p.drawRoundedRect(box, 6, 6);
  }
  p.setPen(_current ? kDarkText : colors::text);
  p.setFont(tabularFont(pixelFont(this, 13, _current ? QFont::DemiBold : QFont::Normal)));
  p.drawText(box, Qt::AlignCenter, QString::number(_year));
}

PaneHeaderButton::PaneHeaderButton(std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _onTap(std::move(onTap)) {
  setFixedHeight(28);
}

void PaneHeaderButton::setState(const QString& title, bool pickerOpen) {
  _title = title;
  _up = pickerOpen;
  // The title's width changes with the month, so the layout has to ask for the size hint again.
  updateGeometry();
  update();
}

// Title, a gap of 4, the 16 px chevron and 8 px on either side. `paintEvent()` centres the same
// parts: a 90 px title gives a hint of 126, and 126 - 110 leaves the 8 px margins. Font or spacing
// must be changed in both places.
QSize PaneHeaderButton::sizeHint() const {
  return {QFontMetrics(pixelFont(this, 14, QFont::DemiBold)).horizontalAdvance(_title) + 8 + 4 + 16 + 8, 28};
}

void PaneHeaderButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::white, 0.06));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const QFont f = pixelFont(this, 14, QFont::DemiBold);
  const int textWidth = QFontMetrics(f).horizontalAdvance(_title);
  const double x = (width() - (textWidth + 4 + 16)) / 2.0;
  p.setFont(f);
  p.setPen(colors::text);
  p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _title);
  paintGlyph(p, _up ? Glyph::chevronUp : Glyph::chevronDown, QRectF(x + textWidth + 4, (height() - 16) / 2.0, 16, 16),
             colors::secondaryText);
}

// ---- pane -------------------------------------------------------------------------------

CalendarPane::CalendarPane(DualCalendarBody* body, QWidget* parent) : QWidget(parent), _body(body) {
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* headerRow = new QHBoxLayout;
  headerRow->setContentsMargins(0, 0, 0, 0);
  // The lambdas capture the pane directly, which holds because the buttons are its children and go
  // away with it.
  _previous = new DropdownStepButton(false, [this] { stepMonth(-1); }, this);
  _previous->setObjectName(QStringLiteral("vpPanePrevious"));
  _next = new DropdownStepButton(true, [this] { stepMonth(1); }, this);
  _next->setObjectName(QStringLiteral("vpPaneNext"));
  _header = new PaneHeaderButton([this] { toggleYearPicker(); }, this);
  _header->setObjectName(QStringLiteral("vpPaneHeader"));
  headerRow->addWidget(_previous);
  headerRow->addStretch(1);
  headerRow->addWidget(_header);
  headerRow->addStretch(1);
  headerRow->addWidget(_next);
  column->addLayout(headerRow);

  // Only one page shows at a time: the days or the year picker.
  auto* stack = new QStackedLayout;
  _stack = stack;
  _dayPage = new QWidget(this);
  auto* dayColumn = new QVBoxLayout(_dayPage);
  dayColumn->setContentsMargins(0, 0, 0, 0);
  dayColumn->setSpacing(2);
  auto* weekdays = new QHBoxLayout;
  weekdays->setContentsMargins(0, 0, 0, 0);
  weekdays->setSpacing(0);
  for (const char* name : {"M", "T", "W", "T", "F", "S", "S"}) {
    auto* label = new QLabel(QString::fromLatin1(name), _dayPage);
    label->setFixedSize(kCellWidth, 22);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(pixelFont(this, 11, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
    weekdays->addWidget(label);
  }
  dayColumn->addLayout(weekdays);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  // Six weeks cover the worst case: a month of 31 days that begins on a Sunday needs 6 + 31 = 37
  // cells. The cells are made once and `setView()` refills them.
  for (int i = 0; i < 42; ++i) {
    auto* cell = new DayCell([this](const QDate& d) { _body->clickDay(d); }, _dayPage);
    _cells.append(cell);
    grid->addWidget(cell, i / 7, i % 7);
  }
  dayColumn->addLayout(grid);
  dayColumn->addStretch(1);
  stack->addWidget(_dayPage);

  _yearPage = new QWidget(this);
  auto* yearColumn = new QVBoxLayout(_yearPage);
  yearColumn->setContentsMargins(0, 0, 0, 0);
  yearColumn->setSpacing(6);
  auto* caption = new QLabel(QStringLiteral("SELECT YEAR"), _yearPage);
  QFont cf = pixelFont(this, 11, QFont::DemiBold);
  cf.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  caption->setFont(cf);
  caption->setAlignment(Qt::AlignCenter);
  caption->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  yearColumn->addWidget(caption);
  _yearBox = new QScrollArea(_yearPage);
  _yearBox->setObjectName(QStringLiteral("vpYearScrollBox"));
  _yearBox->setFixedHeight(kYearBoxHeight);
  _yearBox->setFrameShape(QFrame::NoFrame);
  _yearBox->setWidgetResizable(true);
  _yearBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _yearBox->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _yearBox->viewport()->setAutoFillBackground(false);
  yearColumn->addWidget(_yearBox);
  yearColumn->addStretch(1);
  stack->addWidget(_yearPage);
  column->addLayout(stack);
  // Both pages take the day grid's height, so opening the picker does not move anything.
  const int pageHeight = 22 + 2 + 6 * kDualCalendarPopoverCellHeight;
  // 228 px: the weekday row, the spacing under it and six rows of 34. The height counts six rows
  // even for months that need fewer, so the popover does not jump when the month changes.
  _dayPage->setFixedHeight(pageHeight);
  _yearPage->setFixedHeight(pageHeight);
}

// Shows what the body decided and never calls back into it, so `refresh()` cannot loop. The pane's
// own state here is `_yearPickerOpen`, which hides the month arrows and selects the page.
void CalendarPane::setView(const QDate& month, const std::optional<QDate>& start, const std::optional<QDate>& end,
                           const QDate& today) {
  _view = firstOfMonth(month);
  _header->setState(englishMonthName(_view.month()) + ' ' + QString::number(_view.year()), _yearPickerOpen);
  _previous->setVisible(!_yearPickerOpen);
  _next->setVisible(!_yearPickerOpen);
  // Monday first, always.
  const int lead = _view.dayOfWeek() - 1;
  const int days = _view.daysInMonth();
  for (int i = 0; i < _cells.size(); ++i) {
    // For a month that begins on a Wednesday `lead` is 2, so cells 0 and 1 are blank, cell 2 is
    // the 1st and the 31st lands in cell 32. Numbers outside the month give blank cells, not days
    // of its neighbours.
    const int dayOfMonth = i - lead + 1;
    DayCell* cell = _cells[i];
    if (dayOfMonth < 1 || dayOfMonth > days) {
      cell->setDay(QDate(), DayCellLook::other);
      continue;
    }
    const QDate day(_view.year(), _view.month(), dayOfMonth);
    cell->setDay(day, dayCellLook(day, start, end, today));
  }
  // Builds the years only the first time. Picking a year leads back here from inside the clicked
  // cell's handler, and a rebuild at that point would delete that cell while it is still running.
  if (!_yearGrid) rebuildYears();
  _stack->setCurrentWidget(_yearPickerOpen ? _yearPage : _dayPage);
}

// Null when the shown month has no such day, for example 31 in April.
DayCell* CalendarPane::dayCell(int dayOfMonth) const {
  for (DayCell* cell : _cells)
    if (cell->day().isValid() && cell->day().day() == dayOfMonth) return cell;
  return nullptr;
}

QList<YearCell*> CalendarPane::yearCells() const {
  return _yearGrid ? _yearGrid->findChildren<YearCell*>() : QList<YearCell*>{};
}

// Replaces the picker's grid with the 30 years from 15 before the pane's year to 14 after it: 2009
// to 2038 for 2024. Call it only when no year cell is handling a click.
void CalendarPane::rebuildYears() {
  auto* grid = new QWidget;
  grid->setAutoFillBackground(false);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const int year = _view.year();
  for (int i = 0; i < 30; ++i) {
    const int y = year - 15 + i;
    auto* cell = new YearCell(y, y == year, [this](int picked) {
      // Cleared before the body is told, because its refresh reads the flag to decide which page
      // to show. The month stays as it was and only the year changes.
      _yearPickerOpen = false;
      _body->setPaneView(this, QDate(picked, _view.month(), 1));
    }, grid);
    layout->addWidget(cell, i / 3, i % 3);
  }
  _yearBox->setWidget(grid);  // deletes the old grid; never called from one of its cells
  _yearGrid = grid;
}

// Centres the pane's year in the box. Needs the grid of `rebuildYears()` and does nothing without
// it.
void CalendarPane::scrollToPaneYear() {
  if (!_yearGrid) return;
  // The new grid may not have been laid out yet, so its size is forced here and the scroll range
  // is set by hand; otherwise the value below could be clamped to an outdated range.
  _yearGrid->adjustSize();
  // The pane's year is the 16th: row 5 of 10.
  const int row = 15 / 3;
  const int max = std::max(0, _yearGrid->height() - _yearBox->viewport()->height());
  _yearBox->verticalScrollBar()->setRange(0, max);
  // Row 5 starts at 180, and (200 - 36) / 2 = 82 px belong above it, so the value is 98. Ten rows
  // are 360 high, which in a viewport of 200 allows up to 160.
  _yearBox->verticalScrollBar()->setValue(std::clamp(row * kYearCellHeight - (kYearBoxHeight - kYearCellHeight) / 2, 0, max));
}

// The order matters: the flag first, then a fresh grid, then the body's refresh that brings the
// page to the front, and the scrolling last. The view is passed on unchanged, simply to trigger
// that refresh.
void CalendarPane::toggleYearPicker() {
  _yearPickerOpen = !_yearPickerOpen;
  if (_yearPickerOpen) rebuildYears();  // the 30 years around the pane's year
  _body->setPaneView(this, _view);
  if (_yearPickerOpen) scrollToPaneYear();
}

// `_view` is the first of a month, so `addMonths` never has to shorten the day, and it carries
// over the year: December plus one is January of the next year.
void CalendarPane::stepMonth(int delta) {
  if (_yearPickerOpen) return;
  _body->setPaneView(this, _view.addMonths(delta));
}

// ---- body -------------------------------------------------------------------------------

DualCalendarBody::DualCalendarBody(const std::optional<DateRange>& initial, std::function<void(DateRange)> onSave,
                                   std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), _onSave(std::move(onSave)), _onCancel(std::move(onCancel)) {
  setObjectName(QStringLiteral("vpDualCalendarBody"));
  setFixedWidth(kWidth);
  const QDate today = localDay(nowMs());
  if (initial) {
    // A saved range ends in the last millisecond of its final day, so it maps back to the same day
    // and not to the one after.
    _start = localDay(initial->start);
    _end = localDay(initial->end);
    // A stored range may run backwards; the picker shows it the right way round.
    if (*_end < *_start) std::swap(_start, _end);
  }
  // Without an initial range the panes show last month and this month.
  _leftView = _start ? firstOfMonth(*_start) : firstOfMonth(today).addMonths(-1);
  _rightView = _end ? firstOfMonth(*_end) : firstOfMonth(today);
  // Start and end may lie in the same month. A range within March would give March twice, so the
  // right pane moves on to April.
  if (_rightView <= _leftView) _rightView = _leftView.addMonths(1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, 12);
  column->setSpacing(12);
  auto* panes = new QHBoxLayout;
  panes->setContentsMargins(0, 0, 0, 0);
  panes->setSpacing(kPaneGap);
  _left = new CalendarPane(this, this);
  _left->setObjectName(QStringLiteral("vpCalendarPaneLeft"));
  _right = new CalendarPane(this, this);
  _right->setObjectName(QStringLiteral("vpCalendarPaneRight"));
  panes->addWidget(_left);
  panes->addWidget(_right);
  column->addLayout(panes);

  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(8);
  actions->addStretch(1);
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
    if (_onCancel) _onCancel();
  }, this);
  cancel->setObjectName(QStringLiteral("vpCalendarCancel"));
  _cancel = cancel;
  _ok = new PrimaryButton(QStringLiteral("OK"), [this] {
    // Reads the selection at the moment of the click. A start without an end is enough and saves
    // that single day.
    if (auto range = pickedRange(); range && _onSave) _onSave(*range);
  }, this);
  _ok->setObjectName(QStringLiteral("vpCalendarOk"));
  _ok->setCompact(true);
  actions->addWidget(cancel);
  actions->addWidget(_ok);
  column->addLayout(actions);
  // Fills the panes for the first time; until here they have no month and the OK button has not
  // been matched to the selection.
  refresh();
}

// A finished range, or none, makes the click a new start; otherwise the click completes the range
// in whichever order the days came. Clicking the 10th and then the 4th gives 4 to 10, and a
// further click on the 20th starts over with the 20th alone. Clicking the same day twice gives a
// range of one day.
void DualCalendarBody::clickDay(const QDate& day) {
  if (!_start || _end) {
    _start = day;
    _end.reset();
  } else if (day < *_start) {
    _end = _start;
    _start = day;
  } else {
    _end = day;
  }
  refresh();
}

// Whole local days with both ends included. With only the 10th picked, the range runs from
// 00:00:00.000 to 23:59:59.999 on the 10th. Nothing is returned while no day is picked.
std::optional<DateRange> DualCalendarBody::pickedRange() const {
  if (!_start) return std::nullopt;
  const QDate last = _end.value_or(*_start);
  return DateRange{localInstant(*_start, 0, 0, 0, 0), localInstant(last, 23, 59, 59, 999)};
}

// The way a pane changes its month. The pane never sets its own view, so the body's copy and the
// shown month cannot drift apart. A pane that is not the left one counts as the right one.
void DualCalendarBody::setPaneView(const CalendarPane* pane, const QDate& month) {
  (pane == _left ? _leftView : _rightView) = firstOfMonth(month);
  refresh();
}

// Must follow each change of selection or view. Both panes are updated because a range may span
// them, and today is read again so that a popover left open past midnight catches up at the next
// change.
void DualCalendarBody::refresh() {
  const QDate today = localDay(nowMs());
  _left->setView(_leftView, _start, _end, today);
  _right->setView(_rightView, _start, _end, today);
  _ok->setEnabled(_start.has_value());
}

void DualCalendarBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The body lies in the overlay layer, whose handler for outside clicks closes the popover; an
// unhandled press would travel up to it.
void DualCalendarBody::mousePressEvent(QMouseEvent* e) { e->accept(); }  // not a click beside the body

// ---- the overlay entry ---------------------------------------------------------------------

void DualCalendarPopover::show(QWidget* anchor, const std::optional<DateRange>& initial,
                               std::function<void(DateRange)> onSave) {
  // Comes before the anchor check, so a call with a null anchor still closes a popover that is
  // open.
  dismiss();
  if (!anchor) return;
  auto* layer = new OverlayLayer(anchor);
  layer->setObjectName(QStringLiteral("vpDualCalendarLayer"));
  layer->setOutsideClickHandler([] { dismiss(); });
  gEntry = layer;
  auto* body = new DualCalendarBody(
      initial,
      [onSave = std::move(onSave)](DateRange range) {
        // Closing first lets `onSave` see no open popover and open a new one itself. This lambda
        // is stored in the body that is being closed, and it stays valid because `dismiss()` only
        // schedules the deletion.
        dismiss();
        if (onSave) onSave(range);
      },
      [] { dismiss(); }, layer);
  applyPopupShadow(body);
  gBody = body;
  body->adjustSize();
  QPointer<OverlayLayer> entry(layer);
  // The layer is the context object, so the connection ends with it. The comparison with `gEntry`
  // keeps the end of an old anchor from closing a popover opened later for another one.
  QObject::connect(anchor, &QObject::destroyed, layer, [entry] {
    if (entry && entry == gEntry) dismiss();
  });
  QPointer<DualCalendarBody> placed(body);
  auto* follower = new AnchorFollower(anchor, layer, [entry, placed](const QRect* r) {
    // A call can still arrive between `dismiss()` and the real deletion of the layer. It must
    // neither show the old body again nor touch the popover that replaced it.
    if (!entry || entry != gEntry || !placed) return;
    DualCalendarBody* body = placed.data();
    if (!r) {
      dismiss();  // the anchor left the screen
      return;
    }
    const QSize size = body->sizeHint().expandedTo(body->minimumSize());
    const int right = r->left() + r->width();
    // The body's right edge lines up with the anchor's. If the anchor ends nearer to the left than
    // the body is wide, x would be negative and is set to 0, and the body then reaches past the
    // anchor on the right.
    int x = right - DualCalendarBody::kWidth;
    x = std::max(0, x);  // never past the window's left edge
    body->setGeometry(x, r->top() + r->height() + 8, DualCalendarBody::kWidth, size.height());
    body->show();
    body->raise();
  });
  follower->refresh();
}

// Can be called at any time, also twice in a row: the second call finds no layer and returns. The
// globals are cleared before the layer is hidden, so `isOpen()` is false at once and late calls
// from the follower no longer match `gEntry`.
void DualCalendarPopover::dismiss() {
  OverlayLayer* layer = gEntry.data();
  gEntry = nullptr;
  gBody = nullptr;
  if (!layer) return;
  layer->hide();
  layer->deleteLater();  // a button of the body may be inside its own click handler
}

bool DualCalendarPopover::isOpen() { return !gEntry.isNull(); }

DualCalendarBody* DualCalendarPopover::body() { return gBody.data(); }

}  // namespace vp
