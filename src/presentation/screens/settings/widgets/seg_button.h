#pragma once
// The settings page's segment control: a shrink-wrapped row of segment buttons, 5 px apart.
// A button keeps no selection of its own; its owner passes the flag.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "presentation/widgets/kit_control.h"

class QHBoxLayout;

namespace vp {

class SegButton : public KitControl {
  Q_OBJECT
 public:
  SegButton(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return _label; }
  bool isSelected() const { return _selected; }
  void setSelected(bool selected);
  QColor fillColor() const;
  QColor labelColor() const;
  QSize sizeHint() const override;
  KitRole accessibleRole() const override { return KitRole::radioButton; }
  QString accessibleLabel() const override { return _label; }
  std::optional<bool> accessibleChecked() const override { return _selected; }

 protected:
  bool arrowKeysSelect() const override { return true; }
  int hoverAnimationMs() const override { return 150; }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QFont _font() const;
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

class SegRow : public QWidget {
  Q_OBJECT
 public:
  explicit SegRow(QWidget* parent = nullptr);
  SegButton* addButton(const QString& label, bool selected, std::function<void()> onTap);
  const std::vector<SegButton*>& buttons() const { return _buttons; }
  // Selects the button at `index` alone; any other index selects none.
  void select(int index);

 private:
  QHBoxLayout* _row;
  std::vector<SegButton*> _buttons;
};

}  // namespace vp
