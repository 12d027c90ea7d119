/*
 * Builds the widget that edits one trade cell, going down a chain of checks on the column's editor
 * kind and returning at the first match. Editors that work on text open with the initial text,
 * while boolean and list editors open with the stored JSON value. Each editor gets small adapters
 * around the caller's actions that turn its own result type into the JSON to write, or into none
 * where the cell is to be removed. Kinds that match no check end in the plain text editor, which
 * numbers also use.
 */
#include "presentation/screens/trades/widgets/trade_cell_editor.h"

#include "domain/columns/multiselect_value.h"
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"
#include "presentation/screens/trades/widgets/cell_editors/autocomplete_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/boolean_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/date_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/date_time_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/dropdown_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/duration_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/longtext_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/multiselect_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/text_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/time_cell_editor.h"
#include "state/providers/trades_table_provider.h"

namespace vp {

namespace {

// Reads a real JSON boolean or its text in any case, so true and "TRUE" both give true. Anything
// else, such as null, 1 or "yes", gives no value rather than false.
std::optional<bool> boolOf(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (!v.is_string()) return std::nullopt;
  const QString s = QString::fromStdString(v.get_ref<const std::string&>());
  if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

// A chosen list is stored as its JSON array text; no choice removes the cell.
std::optional<Json> listValue(const std::vector<std::string>& items) {
  if (items.empty()) return std::nullopt;
  Json array = Json::array();
  for (const auto& i : items) array.push_back(i);
  return Json(array.dump());
}

}  // namespace

QWidget* buildTradeCellEditor(state::ProviderContainer& container, const db::Trade& trade,
                              const db::TemplateColumn& column, const grid::TradeCellContext& context,
                              TradeCellEditorActions actions, QWidget* parent) {
  const std::string kind = grid::editorKindFor(column);
  // The stored value as it is held, or JSON null when the data is no object or lacks this column.
  // The contains check has to come first, because a const lookup cannot add a missing key.
  const Json stored = trade.data.is_object() && trade.data.contains(column.id) ? trade.data[column.id] : Json();
  const std::optional<std::string> text = grid::editorInitialText(trade, column, context);
  // Wraps every result as a JSON string, an empty one included, so the editors using it never send
  // none. It holds a copy of the commit function, because `actions` ends with this call while the
  // editor lives on.
  auto commitText = [commit = actions.commit](std::string value) { commit(Json(std::move(value))); };
  auto cancel = actions.cancel;
  // The column is copied since this runs long after the call. The container is held by reference
  // and must outlive the editor.
  auto editOptions = [&container, column, parent] { showDropdownOptionsDialog(column, parent, container); };

  if (kind == "date") return new DateCellEditor(container, text, commitText, cancel, parent);
  if (kind == "time") return new TimeCellEditor(container, text, commitText, cancel, parent);
  if (kind == "datetime") return new DateTimeCellEditor(container, text, commitText, cancel, parent);
  if (kind == "dropdown")
    return new DropdownCellEditor(text, grid::dropdownEditorOptions(column, context), grid::columnOptionColors(column),
                                  commitText, cancel, editOptions, parent);
  // Opens from the stored value, not the text. An answer of none removes the cell, which keeps
  // "not set" apart from false.
  if (kind == "boolean") {
    auto commitBool = [commit = actions.commit](std::optional<bool> v) {
      commit(v ? std::optional<Json>(Json(*v)) : std::nullopt);
    };
    return new BooleanCellEditor(boolOf(stored), commitBool, cancel, parent);
  }
  if (kind == "autocomplete")
    return new AutocompleteCellEditor(text, container.read(state::uniqueColumnValuesProvider(column.id)), commitText,
                                      cancel, actions.moveDown, parent);
  auto commitList = [commit = actions.commit](std::vector<std::string> items) { commit(listValue(items)); };
  if (kind == "multiselect")
    return new MultiselectCellEditor(parseMultiselectValue(stored), grid::columnOptions(column),
                                     grid::columnOptionColors(column), commitList, cancel, editOptions, false, parent);
  // The choices are computed from the trade and its context instead of the column, and an empty
  // function stands where multiselect passes its option editing.
  if (kind == "conditions") {
    auto options = grid::conditionEditorOptions(trade, context);
    return new MultiselectCellEditor(parseMultiselectValue(stored), options.options, options.colors, commitList,
                                     cancel, {}, true, parent);
  }
  if (kind == "longtext") return new LongtextCellEditor(text, column.displayName, commitText, cancel, parent);
  if (kind == "computed") {
    // Both conditions must hold. The null return comes before any widget is made, so nothing is
    // left under `parent`.
    if (column.semanticType != "HOLDING_TIME" || !grid::isEditableComputed(trade, column)) return nullptr;
    auto commitDuration = [commit = actions.commit](std::optional<std::string> v) {
      commit(v ? std::optional<Json>(Json(*v)) : std::nullopt);
    };
    return new DurationCellEditor(text.value_or(std::string()), grid::holdingDurationForEditor(trade, context),
                                  commitDuration, cancel, parent);
  }
  if (column.dataType == "number" && !stored.is_null()) {
    // Left as it was shown, a number commits the cell as it is held ("2.50", not the "2.5"
    // on show), so the save sees no change and never puts it back over a newer value.
    std::string shown = normalizeNumericText(text.value_or(std::string()));
    // Drops the commas, so a normalized "1,250" is compared as "1250".
    std::erase(shown, ',');
    auto commitNumber = [commit = actions.commit, shown, stored](std::string value) {
      // Passes on the held JSON with its own type, where a changed value goes out as a JSON
      // string.
      if (value == shown) return commit(stored);
      commit(Json(std::move(value)));
    };
    return new TextCellEditor(text.value_or(std::string()), true, commitNumber, cancel, actions.moveDown, parent);
  }
  // Reached by number cells with nothing stored, which have no earlier value to preserve, and by
  // all remaining columns.
  return new TextCellEditor(text.value_or(std::string()), column.dataType == "number", commitText, cancel,
                            actions.moveDown, parent);
}

}  // namespace vp
