#pragma once
// The live session's sidebar entry. There is no relay yet, so it always shows the idle
// text "Live Session"; the waiting and watching texts are ready for when sessions exist.
#include <QWidget>
#include <optional>

namespace vp {

class LiveSessionSidebarButton : public QWidget {
  Q_OBJECT
 public:
  explicit LiveSessionSidebarButton(bool collapsed, QWidget* parent = nullptr);
  // "Live Session"; "Live · waiting for viewers"; "Live · N watching".
  static QString labelFor(bool live, int viewers);
  QString label() const { return labelFor(false, 0); }
  bool collapsed() const { return _collapsed; }
  QSize sizeHint() const override { return {_collapsed ? 59 : 204, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override { _hovered = true; update(); }
  void leaveEvent(QEvent*) override { _hovered = false; update(); }

 private:
  bool _collapsed;
  bool _hovered = false;
};

}  // namespace vp
