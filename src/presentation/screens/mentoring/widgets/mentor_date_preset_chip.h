#pragma once
#include <QString>

#include <functional>

#include "presentation/widgets/kit_control.h"

namespace vp {

// A preset or weekday chip of the date editor: 10 px text whose colours ease over 120 ms.
class MentorDatePresetChip : public KitControl {
  Q_OBJECT
 public:
  MentorDatePresetChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return _label; }
  bool isSelected() const { return _selected; }
  QColor fillColor() const;
  QColor labelColor() const;
  QSize sizeHint() const override;

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  int hoverAnimationMs() const override { return 120; }
  void paintEvent(QPaintEvent*) override;

 private:
  QFont labelFont() const;
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

}  // namespace vp
