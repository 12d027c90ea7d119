#pragma once
// The attribution that Rithmic accounts carry wherever their data is shown: one line
// under the trades grid (compact), a framed note in the connection wizard.
#include <QWidget>

class QLabel;

namespace vp {

class RithmicAttributionStrip : public QWidget {
  Q_OBJECT
 public:
  enum class Variant { compact, wizard };
  explicit RithmicAttributionStrip(Variant variant, QWidget* parent = nullptr);

  Variant variant() const { return _variant; }
  QString text() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Variant _variant;
  QLabel* _label = nullptr;
};

}  // namespace vp
