#pragma once
// The default-currency control: a field naming the code (or "Custom"), its menu of the six
// built-in codes and "Custom…", and, for any other code, a text field for it. It reports a
// chosen code through its callback and changes nothing itself.
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "presentation/widgets/dropdown_base.h"

class QLineEdit;

namespace vp {

// The built-in codes in menu order.
const std::vector<std::string>& builtInCurrencies();
inline constexpr const char* kCustomCurrencyChoice = "__custom__";

// One menu row: an optional symbol and the code, 28 high.
class CurrencyPopupRow : public KitControl {
  Q_OBJECT
 public:
  CurrencyPopupRow(const QString& code, const QString& symbol, bool selected, std::function<void()> onTap,
                   QWidget* parent = nullptr);
  QString code() const { return _code; }
  bool isSelected() const { return _selected; }
  QColor fillColor() const;

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _code, _symbol;
  bool _selected;
  std::function<void()> _onTap;
};

class CurrencyPicker;

// The field and its floating menu (the kit's dropdown base places and closes it).
class CurrencyPickerField : public DropdownFieldBase {
  Q_OBJECT
 public:
  explicit CurrencyPickerField(CurrencyPicker* picker);
  QString labelText() const;
  QString symbolText() const;  // empty when none is shown
  QString accessibleLabel() const override { return labelText(); }
  bool highlighted() const { return hovered() || isOpen(); }
  QSize sizeHint() const override;

 protected:
  ListRules listRules() const override { return {180, 260, 232, false}; }
  QWidget* buildListContent() override;
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  CurrencyPicker* _picker;
};

class CurrencyPicker : public QWidget {
  Q_OBJECT
 public:
  CurrencyPicker(const std::string& value, std::function<void(const std::string&)> onChanged,
                 QWidget* parent = nullptr);
  ~CurrencyPicker() override;
  // A different value works the custom state out again; an equal one changes nothing.
  void setValue(const std::string& value);
  const std::string& value() const { return _value; }
  bool showsCustom() const { return _showCustom; }
  CurrencyPickerField* field() const { return _field; }
  QLineEdit* customField() const { return _custom; }

 private:
  friend class CurrencyPickerField;
  void _onDropdownChanged(const std::string& choice);
  void _submitCustom();
  void _applyCustomState();
  std::string _value;
  std::function<void(const std::string&)> _onChanged;
  bool _showCustom = false;
  CurrencyPickerField* _field;
  QLineEdit* _custom;
};

}  // namespace vp
