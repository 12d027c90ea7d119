#pragma once
#include <optional>

#include "presentation/widgets/dropdown_base.h"

namespace vp {

// The tall (48) or compact (34) field of option forms; no hover change.
class StyledDropdown : public DropdownFieldBase {
  Q_OBJECT
 public:
  StyledDropdown(QVariant value, QList<StyledDropdownItem> items, std::function<void(const QVariant&)> onChanged,
                 bool isCompact = false, std::optional<QColor> backgroundColor = std::nullopt, QWidget* parent = nullptr);
  void setValue(QVariant value) { _value = std::move(value); update(); }
  QString shownText() const;
  QString accessibleLabel() const override { return shownText(); }

 protected:
  ListRules listRules() const override { return {160, 480, 200, true, 4}; }
  QWidget* buildListContent() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QVariant _value;
  QList<StyledDropdownItem> _items;
  std::function<void(const QVariant&)> _onChanged;
  bool _compact;
  QColor _background;
};

}  // namespace vp
