/*
 * Builds the calendar display settings panel from small hand-painted controls and keeps them in
 * step with a shared settings provider. A tap does not change how a control looks. It runs a
 * callback that writes to the provider's holder, and the subscription then passes the new settings
 * to _show, which sets every switch and pill. The controls therefore mirror the provider and keep
 * no choice of their own. The constructor has to fill _toggles and _options before it subscribes
 * and calls _show, because _show walks both lists.
 */
#include "presentation/screens/calendar/calendar_settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"

namespace vp {

namespace {

constexpr int kCalendarSettingsDialogDialogWidth = 380;

// The colour is written with its alpha first, so a translucent theme colour stays translucent in
// the style sheet; opaque white becomes #ffffffff.
QLabel* calendarSettingsDialogTextLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent, bool bold = false) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  if (bold) f.setWeight(QFont::DemiBold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
  return label;
}

QWidget* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = calendarSettingsDialogTextLabel(text, 12, colors::secondaryText, parent, true);
  label->setContentsMargins(0, 4, 0, 2);
  return label;
}

// A plain QWidget fills itself from the palette's Window colour only while auto-fill is on, so the
// line needs both settings to be visible.
QWidget* calendarSettingsDialogDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, colors::divider);
  line->setPalette(pal);
  return line;
}

}  // namespace

// ---- switch ----

SettingSwitch::SettingSwitch(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
}

// Changes the picture only and never calls onTapped, so _show can set the switch without starting
// another write.
void SettingSwitch::setOn(bool on) {
  if (on == _on) return;
  _on = on;
  update();
}

void SettingSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the smoothed edge inside the widget: 36 by 20 gives a track of 35
  // by 19 with a corner radius of 9.5.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(_on ? colors::accent : colors::hoveredBorder);
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // The knob leaves 2 px on every side. At 36 by 20 it is 16 wide and sits at x = 2 when off and x
  // = 18 when on.
  const double knob = height() - 4;
  const double x = _on ? width() - knob - 2 : 2;
  p.setBrush(colors::text);
  p.drawEllipse(QRectF(x, 2, knob, knob));
}

void SettingSwitch::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing outside the widget cancels the tap. The switch does not flip itself; it waits for
  // its owner to call setOn.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTapped) onTapped();
}

// ---- toggle row ----

SettingToggle::SettingToggle(const QString& label, const QString& sample, std::function<void()> onToggle,
                             QWidget* parent)
    : QWidget(parent), _switch(new SettingSwitch(this)), _onToggle(std::move(onToggle)) {
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(calendarSettingsDialogTextLabel(label, 13, colors::text, this));
  texts->addWidget(calendarSettingsDialogTextLabel(sample, 11, colors::secondaryText, this));
  row->addLayout(texts, 1);
  row->addWidget(_switch, 0, Qt::AlignVCenter);
  // The switch accepts its own mouse events, so the row's release handler does not see a tap that
  // lands on it. This forwards such a tap to the same callback, and one tap still toggles once.
  _switch->onTapped = [this] {
    if (_onToggle) _onToggle();
  };
}

void SettingToggle::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onToggle) _onToggle();
}

// ---- option pill ----

DayOption::DayOption(const QString& label, std::function<void()> onPick, QWidget* parent)
    : QWidget(parent), _label(label), _onPick(std::move(onPick)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
  setFixedHeight(28);
}

QSize DayOption::sizeHint() const {
  // Measured in bold even while the pill is drawn in normal weight, so selecting it neither widens
  // it nor shifts its neighbours. The 24 px are 12 on each side: a bold text 40 wide gives a pill
  // 64 wide.
  QFont f = font();
  f.setWeight(QFont::Bold);
  return {QFontMetrics(f).horizontalAdvance(_label) + 24, 28};
}

void DayOption::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  update();
}

void DayOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = Qt::transparent;
  QColor ink = colors::secondaryText;
  QFont f = font();
  // Selection wins over hover, so a selected pill looks the same with the pointer on it.
  if (_selected) {
    fill = colors::withOpacity(colors::accent, 0.30);
    ink = colors::accent;
    f.setWeight(QFont::Bold);
  } else if (_hovered) {
    fill = colors::withOpacity(colors::accent, 0.10);
    ink = colors::text;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(rect(), Qt::AlignCenter, _label);
}

void DayOption::enterEvent(QEnterEvent*) {
  if (_hovered) return;
  _hovered = true;
  update();
}

void DayOption::leaveEvent(QEvent*) {
  if (!_hovered) return;
  _hovered = false;
  update();
}

void DayOption::mouseReleaseEvent(QMouseEvent* e) {
  // Picking does not select the pill here; the mark moves when _show calls setSelected after the
  // settings change.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onPick) _onPick();
}

// ---- dialog ----

CalendarSettingsDialog::CalendarSettingsDialog(state::ProviderContainer& container, std::function<void()> onDone,
                                               QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("vpCalendarSettingsDialog"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colors::surface);
  setPalette(pal);
  setFixedWidth(kCalendarSettingsDialogDialogWidth);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 18);
  outer->setSpacing(12);
  outer->addWidget(calendarSettingsDialogTextLabel(QStringLiteral("Calendar Display"), 16, colors::text, this, true));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The column follows the viewport's width, which lets the intro text wrap; with the horizontal
  // bar off, wider content could not be reached.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QWidget(scroll);
  column->setAutoFillBackground(false);
  auto* body = new QVBoxLayout(column);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(6);

  auto* intro = calendarSettingsDialogTextLabel(
      QStringLiteral("Choose which metrics to show. Useful for sharing screenshots without revealing dollar amounts."),
      12, colors::secondaryText, column);
  intro->setWordWrap(true);
  body->addWidget(intro);

  // The outer lambda may capture locals by reference because it runs only inside this constructor.
  // The tap callback outlives it and so copies name. That name is also the key _show looks up in
  // its flags, so a new toggle needs an entry there too.
  auto addToggle = [&](const QString& name, const QString& label, const QString& sample) {
    auto* row = new SettingToggle(label, sample, [this, name] {
      _container.notifier(state::calendarDisplaySettingsProvider).toggle(name.toStdString());
    }, column);
    row->setObjectName(QStringLiteral("vpToggle_") + name);
    _toggles.emplace_back(name, row);
    body->addWidget(row);
  };
  body->addWidget(sectionLabel(QStringLiteral("Metrics"), column));
  addToggle(QStringLiteral("totalR"), QStringLiteral("Total R"), QStringLiteral("+2.50R"));
  addToggle(QStringLiteral("pnl"), QStringLiteral("PnL"), QStringLiteral("+500"));
  addToggle(QStringLiteral("tradeCount"), QStringLiteral("Trade Count"), QStringLiteral("3 trades"));
  addToggle(QStringLiteral("winRate"), QStringLiteral("Win Rate"), QStringLiteral("66.67%"));
  body->addWidget(calendarSettingsDialogDivider(column));
  body->addWidget(sectionLabel(QStringLiteral("Appearance"), column));
  addToggle(QStringLiteral("colorCoding"), QStringLiteral("Color Coding"), QStringLiteral("Green / red backgrounds"));
  addToggle(QStringLiteral("weekSummary"), QStringLiteral("Week Summary"), QStringLiteral("Right-side column"));
  body->addWidget(calendarSettingsDialogDivider(column));

  using Settings = state::CalendarDisplaySettings;
  using Changes = state::CalendarDisplaySettingsChanges;
  // Makes one row of pills. Tapping "Right" in the "week" group calls change("right"), which fills
  // only weekSummaryAlignment; the result is applied to the settings and saved.
  auto addSelector = [&](const QString& group, const std::vector<std::pair<QString, QString>>& choices,
                         std::function<Changes(const QString&)> change) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (const auto& [label, value] : choices) {
      auto* pill = new DayOption(label, [this, change, value] {
        // Read at the moment of the tap, not when the dialog was built, so a pick starts from
        // changes made in the meantime.
        const Settings current = _container.notifier(state::calendarDisplaySettingsProvider).current();
        _save(current.copyWith(change(value)));
      }, column);
      // The value, not the visible label, is what _show compares with the stored setting.
      _options.emplace_back(group, value, pill);
      row->addWidget(pill);
    }
    row->addStretch(1);
    body->addLayout(row);
  };
  const std::vector<std::pair<QString, QString>> alignments = {
      {QStringLiteral("Left"), QStringLiteral("left")},
      {QStringLiteral("Center"), QStringLiteral("center")},
      {QStringLiteral("Right"), QStringLiteral("right")}};
  body->addWidget(sectionLabel(QStringLiteral("Day Cell Alignment"), column));
  addSelector(QStringLiteral("day"), alignments, [](const QString& v) {
    Changes c;
    c.dayCellAlignment = v.toStdString();
    return c;
  });
  body->addWidget(sectionLabel(QStringLiteral("Week Summary Alignment"), column));
  addSelector(QStringLiteral("week"), alignments, [](const QString& v) {
    Changes c;
    c.weekSummaryAlignment = v.toStdString();
    return c;
  });
  body->addWidget(calendarSettingsDialogDivider(column));
  body->addWidget(sectionLabel(QStringLiteral("Week Starts On"), column));
  // The day numbers travel as text because _options holds strings for all groups; toInt turns "7"
  // back into 7 for Sunday.
  addSelector(QStringLiteral("first"), {{QStringLiteral("Monday"), QStringLiteral("1")}, {QStringLiteral("Sunday"), QStringLiteral("7")}},
              [](const QString& v) {
                Changes c;
                c.firstDayOfWeek = v.toInt();
                return c;
              });
  body->addStretch(1);
  scroll->setWidget(column);
  outer->addWidget(scroll, 1);

  auto* done = new PrimaryButton(QStringLiteral("Done"), [onDone] {
    if (onDone) onDone();
  }, this);
  done->setObjectName(QStringLiteral("vpCalendarSettingsDone"));
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  actions->addWidget(done);
  outer->addLayout(actions);

  // The column scrolls only when the window is too short for it.
  column->adjustSize();
  // A column 450 high gets a minimum of 450 and one 700 high gets 600, with the rest reached by
  // scrolling.
  scroll->setMinimumHeight(std::min(column->sizeHint().height(), 600));

  // The callback uses this, so the subscription is held in a member alongside the controls it
  // updates.
  _subscription = _container.listen(state::calendarDisplaySettingsProvider,
                                    [this](const auto& value) { _show(state::displaySettingsOrDefault(value)); });
  // Sets the controls from the current settings at once, without waiting for a change to be
  // reported.
  _show(_container.notifier(state::calendarDisplaySettingsProvider).current());
}

// Used by the pills only; the toggles go through the holder's toggle instead.
void CalendarSettingsDialog::_save(const state::CalendarDisplaySettings& s) {
  // A failed write is logged by the holder; the controls keep showing what is stored.
  _container.notifier(state::calendarDisplaySettingsProvider).save(s);
}

void CalendarSettingsDialog::_show(const state::CalendarDisplaySettings& s) {
  const std::map<QString, bool> flags = {{QStringLiteral("totalR"), s.showTotalR},
                                         {QStringLiteral("pnl"), s.showPnl},
                                         {QStringLiteral("tradeCount"), s.showTradeCount},
                                         {QStringLiteral("winRate"), s.showWinRate},
                                         {QStringLiteral("colorCoding"), s.showColorCoding},
                                         {QStringLiteral("weekSummary"), s.showWeekSummary}};
  // at() throws for a missing key, so every name given to addToggle must appear in flags.
  for (auto& [name, row] : _toggles) row->setOn(flags.at(name));
  // The option equal to the stored text: an unknown text selects none.
  const QString day = QString::fromStdString(s.dayCellAlignment);
  const QString week = QString::fromStdString(s.weekSummaryAlignment);
  // The values within a group differ, so at most one pill per group is selected. A first day other
  // than 1 or 7 selects neither pill.
  for (auto& [group, value, pill] : _options) {
    if (group == QStringLiteral("day")) pill->setSelected(value == day);
    else if (group == QStringLiteral("week")) pill->setSelected(value == week);
    else pill->setSelected(value.toInt() == s.firstDayOfWeek);
  }
}

SettingToggle* CalendarSettingsDialog::toggle(const QString& name) const {
  for (const auto& [n, row] : _toggles)
    if (n == name) return row;
  return nullptr;
}

// Takes the stored value rather than the label: "first" with "7" finds the Sunday pill. An unknown
// pair gives null.
DayOption* CalendarSettingsDialog::option(const QString& group, const QString& value) const {
  for (const auto& [g, v, pill] : _options)
    if (g == group && v == value) return pill;
  return nullptr;
}

// The container is captured by reference and must outlive the dialog. Closing passes no result,
// since each control has already saved its change.
QWidget* showCalendarSettingsDialog(QWidget* context, state::ProviderContainer& container) {
  return showBlurredDialog(
      context,
      [&container](const DialogClose& close) {
        return new CalendarSettingsDialog(container, [close] { close(std::nullopt); });
      },
      {});
}

}  // namespace vp
