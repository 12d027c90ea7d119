#pragma once

#include <QFont>
#include <QString>

#include <functional>

#include "presentation/widgets/kit_control.h"

namespace vp {

// A preset or weekday chip: a small rounded box whose colours ease over 120 ms.
class DatePresetChip : public KitControl {
  Q_OBJECT
 public:
  // `unselectedWeight`: the label's weight while not selected.
  DatePresetChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr,
                 QFont::Weight unselectedWeight = QFont::Medium);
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
  QFont::Weight _unselectedWeight;
};

}  // namespace vp
