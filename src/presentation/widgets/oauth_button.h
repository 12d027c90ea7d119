#pragma once
// The outlined "Continue with Google" button of the signed-out pages: the Google mark, a
// gap and the label, centred; a spinner in their place while busy.
#include <functional>

#include "presentation/widgets/kit_control.h"

namespace vp {

class OAuthButton : public KitControl {
  Q_OBJECT
 public:
  explicit OAuthButton(const QString& label, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
  void setLoading(bool loading);
  bool isLoading() const { return _loading; }
  const QString& label() const { return _label; }
  QFont labelFont() const;
  QSize sizeHint() const override { return {200, 44}; }
  QString accessibleLabel() const override { return _label; }

 protected:
  bool acceptsPointer() const override { return _onPressed && !_loading; }
  void tapped() override;
  int hoverAnimationMs() const override { return 100; }
  void paintEvent(QPaintEvent*) override;
  void timerEvent(QTimerEvent*) override;

 private:
  QString _label;
  std::function<void()> _onPressed;
  bool _loading = false;
  int _spinnerTimer = 0;
  int _spinnerAngle = 0;
};

}  // namespace vp
