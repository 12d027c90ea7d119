#pragma once
// A centred circular progress indicator in accent green, turning while shown.
#include <QWidget>

namespace vp {

class ProgressSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressSpinner(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void timerEvent(QTimerEvent*) override;

 private:
  int _timer = 0;
  int _angle = 0;
};

}  // namespace vp
