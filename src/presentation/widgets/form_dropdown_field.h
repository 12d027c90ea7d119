#pragma once
#include <QSet>

#include <map>
#include <string>

#include "presentation/widgets/dropdown_base.h"

namespace vp {

// The form field of dialogs: single or multiple choice, optional colour dots, a footer
// under the rows and an optional preview widget in the field.
class FormDropdownField : public DropdownFieldBase {
  Q_OBJECT
 public:
  using FooterBuilder = std::function<QWidget*(std::function<void()> close)>;

  explicit FormDropdownField(QWidget* parent = nullptr);
  void setItems(QList<LabeledDropdownItem> items) { _items = std::move(items); }
  void setValueText(std::optional<QString> text) { _valueText = std::move(text); update(); }
  void setHint(std::optional<QString> hint) { _hint = std::move(hint); update(); }
  void setOnChanged(std::function<void(const QVariant&)> onChanged) { _onChanged = std::move(onChanged); }
  void setMultiSelect(bool multi) { _multi = multi; }
  void setSelectedValues(QList<QVariant> values) { _selectedValues = std::move(values); }
  void setOnMultiChanged(std::function<void(const QList<QVariant>&)> cb) { _onMultiChanged = std::move(cb); }
  void setMaxListHeight(std::optional<double> height) { _maxHeight = height; }
  void setPreview(QWidget* preview);
  void setFooterBuilder(FooterBuilder builder) { _footer = std::move(builder); }
  void setOptionColors(std::optional<std::map<std::string, std::string>> colors) { _optionColors = std::move(colors); }
  void setShowColorDots(bool show) { _showDots = show; }

  QColor borderColor() const;
  // The text drawn in the field (empty with no value text and no hint).
  QString shownText() const;
  QString accessibleLabel() const override { return shownText(); }

 protected:
  ListRules listRules() const override { return {180, 320, _maxHeight.value_or(240), true, 4}; }
  QWidget* buildListContent() override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void toggle(const QVariant& value);
  QList<LabeledDropdownItem> _items;
  std::optional<QString> _valueText, _hint;
  std::function<void(const QVariant&)> _onChanged;
  bool _multi = false;
  QList<QVariant> _selectedValues;
  QList<QVariant> _working;  // the multiple-choice set while the list is open
  std::function<void(const QList<QVariant>&)> _onMultiChanged;
  std::optional<double> _maxHeight;
  QWidget* _preview = nullptr;
  FooterBuilder _footer;
  std::optional<std::map<std::string, std::string>> _optionColors;
  bool _showDots = false;
};

}  // namespace vp
