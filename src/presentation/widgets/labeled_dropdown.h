#pragma once
#include "presentation/widgets/dropdown_base.h"

namespace vp {

// The compact filter chip of toolbars: "Label: value" and an arrow. Rows may carry steps.
class LabeledDropdown : public DropdownFieldBase {
  Q_OBJECT
 public:
  LabeledDropdown(const QString& label, const QString& valueText, QList<LabeledDropdownItem> items,
                  std::function<void(const QVariant&)> onChanged, QWidget* parent = nullptr);
  void setValueText(const QString& text) { _valueText = text; updateGeometry(); update(); }
  void setItems(QList<LabeledDropdownItem> items) { _items = std::move(items); }
  void setTooltipText(const QString& text) { setToolTip(text); }
  QColor fillColor() const;
  QColor valueColor() const;
  QSize sizeHint() const override;
  QString accessibleLabel() const override { return _label + QStringLiteral(": ") + _valueText; }

 protected:
  ListRules listRules() const override { return {180, 260, 240, false, 4}; }
  QWidget* buildListContent() override;
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  QFont valueFont() const;
  QString _label, _valueText;
  QList<LabeledDropdownItem> _items;
  std::function<void(const QVariant&)> _onChanged;
};

}  // namespace vp
