#pragma once
// The trades grid's view state for this run: focus, editor, selected row, panels and the
// widths of columns being resized. Replaced as whole values; kept across sheet switches.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "state/container/provider_container.h"
#include "state/providers/cell_address.h"

namespace vp::state {

using ColumnWidthMap = std::map<std::string, double>;  // column id -> logical pixels

inline const NotifierProvider<ValueNotifier<std::optional<CellAddress>>> focusedCellProvider(
    "focusedCellProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<CellAddress>>>(); });
inline const NotifierProvider<ValueNotifier<std::optional<CellAddress>>> editingCellProvider(
    "editingCellProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<CellAddress>>>(); });
// The selected trade's id; the screenshot preview shows its screenshots.
inline const NotifierProvider<ValueNotifier<std::optional<std::string>>> selectedRowProvider(
    "selectedRowProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });
inline const NotifierProvider<ValueNotifier<bool>> filterPanelOpenProvider(
    "filterPanelOpenProvider", [](Ref&) { return std::make_shared<ValueNotifier<bool>>(false); });
inline const NotifierProvider<ValueNotifier<bool>> screenshotPreviewModeProvider(
    "screenshotPreviewModeProvider", [](Ref&) { return std::make_shared<ValueNotifier<bool>>(false); });
// The grid drops a column's entry once the new width is stored in the template.
inline const NotifierProvider<ValueNotifier<ColumnWidthMap>> columnWidthOverrideProvider(
    "columnWidthOverrideProvider", [](Ref&) { return std::make_shared<ValueNotifier<ColumnWidthMap>>(); });

}  // namespace vp::state
