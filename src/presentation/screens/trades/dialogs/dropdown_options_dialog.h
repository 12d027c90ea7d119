#pragma once
// "Edit Options: <column>": the choices of a dropdown or multi-select column with a colour
// each; the trade-context column sorts its tags into psychological and technical.
#include <QList>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "services/columns/dropdown_options_save.h"

class QLineEdit;
class QScrollArea;

namespace vp::state {
class ProviderContainer;
}

namespace vp {

class AppIconButton;
class ColorSwatch;
class IconTextButton;
class PrimaryButton;

// The twelve colours of the picker, in picker order.
const std::vector<std::string>& optionColorPalette();

// What the editor closes with when "Value Mapping" closed it.
inline constexpr const char* kValueMappingResult = "valueMapping";

class DropdownOptionsDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  // `container` is the opener's and must outlive the dialog.
  DropdownOptionsDialog(state::ProviderContainer& container, db::TemplateColumn column, DialogClose close,
                        QWidget* parent = nullptr);

  bool categorized() const { return _categorized; }
  const std::vector<DropdownOptionRow>& rows() const { return _rows; }
  const std::map<std::string, std::string>& colors() const { return _colors; }
  bool saving() const { return _saving; }

  // Row widgets, by row index (rebuilt after adds and removals).
  QLineEdit* field(int row) const { return _fields.value(row); }
  ColorSwatch* swatch(int row) const { return _swatches.value(row); }
  AppIconButton* removeButton(int row) const { return _removeButtons.value(row); }
  // The flat layout's "Add Option", or the section's "Add option" for a bucket.
  IconTextButton* addButton(const std::string& bucket = kTechnicalBucket) const;
  IconTextButton* valueMappingButton() const { return _valueMapping; }
  PrimaryButton* saveButton() const { return _saveButton; }

  void addOption(const std::string& bucket = kTechnicalBucket);
  void removeOption(int row);
  void showColorPicker(int row);
  void save();

 private:
  void _rebuild();
  QWidget* _buildFlatContent();
  QWidget* _buildCategorizedContent();
  QWidget* _categorySection(const std::string& bucket, const QString& title);
  QWidget* _optionRow(int row, const QString& hint, const std::optional<std::string>& defaultHex);
  std::optional<QColor> _swatchColor(int row) const;
  void _refreshSwatch(int row);
  void _finishSave(const std::optional<std::string>& error);

  state::ProviderContainer& _container;  // not owned
  db::TemplateColumn _column;
  DialogClose _close;
  bool _categorized = false;
  std::vector<DropdownOptionRow> _rows;
  std::map<std::string, std::string> _colors;
  bool _saving = false;

  QScrollArea* _scroll = nullptr;
  QList<QLineEdit*> _fields;
  QList<ColorSwatch*> _swatches;
  QList<AppIconButton*> _removeButtons;
  std::map<std::string, IconTextButton*> _addButtons;
  IconTextButton* _valueMapping = nullptr;
  PrimaryButton* _saveButton = nullptr;
};

// "Pick Color": the swatch for no colour, then the palette. Closes with the colour text,
// an empty text for no colour, or nothing on a tap outside.
class ColorPickerPanel : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  ColorPickerPanel(const std::string& currentHex, DialogClose close, QWidget* parent = nullptr);
  QList<ColorSwatch*> swatches() const { return _swatches; }  // no colour first

 private:
  QList<ColorSwatch*> _swatches;
};

}  // namespace vp
