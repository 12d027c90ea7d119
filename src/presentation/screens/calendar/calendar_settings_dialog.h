#pragma once
// "Calendar Display": what day cells show, colour coding, the week summary column, the two
// alignments and the first day of the week. Every control saves at once; "Done" closes.
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "state/container/provider_container.h"
#include "state/providers/calendar_display_settings_provider.h"

namespace vp {

// A painted on/off switch, green when on.
class SettingSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit SettingSwitch(QWidget* parent = nullptr);
  void setOn(bool on);
  bool isOn() const { return _on; }
  std::function<void()> onTapped;
  QSize sizeHint() const override { return {36, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  // Taken here, so a press never reaches the dialog's barrier.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool _on = false;
};

// A label over a grey sample on the left and a switch on the right; a tap anywhere toggles.
class SettingToggle : public QWidget {
  Q_OBJECT
 public:
  SettingToggle(const QString& label, const QString& sample, std::function<void()> onToggle,
                QWidget* parent = nullptr);
  void setOn(bool on) { _switch->setOn(on); }
  SettingSwitch* toggleSwitch() const { return _switch; }

 protected:
  // Taken here, so a press never reaches the dialog's barrier.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  SettingSwitch* _switch;
  std::function<void()> _onToggle;
};

// One option of the alignment and first-day selectors.
class DayOption : public QWidget {
  Q_OBJECT
 public:
  DayOption(const QString& label, std::function<void()> onPick, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  bool isHovered() const { return _hovered; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  // Taken here, so a press never reaches the dialog's barrier.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QString _label;
  std::function<void()> _onPick;
  bool _selected = false;
  bool _hovered = false;
};

class CalendarSettingsDialog : public QWidget {
  Q_OBJECT
 public:
  CalendarSettingsDialog(state::ProviderContainer& container, std::function<void()> onDone,
                         QWidget* parent = nullptr);

  SettingToggle* toggle(const QString& name) const;
  DayOption* option(const QString& group, const QString& value) const;

 private:
  void _show(const state::CalendarDisplaySettings& s);
  void _save(const state::CalendarDisplaySettings& s);

  state::ProviderContainer& _container;
  state::Subscription _subscription;
  std::vector<std::pair<QString, SettingToggle*>> _toggles;
  // group ("day", "week", "first"), value, pill
  std::vector<std::tuple<QString, QString, DayOption*>> _options;
};

// Opens the dialog and returns its layer at once.
QWidget* showCalendarSettingsDialog(QWidget* context, state::ProviderContainer& container);

}  // namespace vp
