#pragma once
// A delayed hover label: 400 ms after the pointer enters the child a bubble appears 8 to
// the right of it, vertically centred, in the window's overlay; it lets the pointer pass
// through and goes when the pointer leaves. Disabled, it is just its child.
#include <QPointer>
#include <QWidget>
#include <optional>

class QApplication;
class QTimer;

namespace vp {

class SidebarTooltip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShowDelayMs = 400;
  SidebarTooltip(QWidget* child, const QString& message, bool enabled, std::optional<int> maxWidth = std::nullopt,
                 QWidget* parent = nullptr);
  ~SidebarTooltip() override;
  void setEnabledTooltip(bool enabled);
  bool tooltipEnabled() const { return _enabled; }
  QString message() const { return _message; }
  // Takes effect the next time the bubble shows.
  void setMessage(const QString& message) { _message = message; }
  // The shown bubble, if any.
  QWidget* bubble() const { return _bubble; }
  bool isPending() const;

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void scheduleShow();
  void hideBubble();
  void showBubble();
  QString _message;
  bool _enabled;
  std::optional<int> _maxWidth;
  QTimer* _timer = nullptr;
  QPointer<QWidget> _bubble;
};

// The kit's tooltip bubble (the sidebar's look) as a child of `window`, sized, not shown.
QWidget* makeKitTooltipBubble(QWidget* window, const QString& text, std::optional<int> maxWidth = std::nullopt);
// Every widget's standard tool tip (QWidget::toolTip) shows as the kit's bubble in its own
// window, below the widget, after the style's wake-up delay. Installed once with the look.
void installKitToolTips(QApplication& app);
// The bubble shown for a standard tool tip now, if any.
QWidget* activeKitToolTip();

}  // namespace vp
