#pragma once
// The editor a trade cell turns into while it is the editing cell: chosen by the column's
// editor kind, opened with the stored value (or the derived one the cell shows), and
// reporting its result as the value to write.
#include <QWidget>

#include <functional>
#include <optional>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/utils/json.h"
#include "presentation/screens/trades/widgets/trade_cell.h"
#include "state/container/provider_container.h"

namespace vp {

struct TradeCellEditorActions {
  // The value to write; none removes the cell.
  std::function<void(std::optional<Json>)> commit;
  std::function<void()> cancel;
  std::function<void()> moveDown;
};

// Null when the cell has no editor (a computed column other than an editable holding
// time); the caller then ends editing. `container` is not owned.
QWidget* buildTradeCellEditor(state::ProviderContainer& container, const db::Trade& trade,
                              const db::TemplateColumn& column, const grid::TradeCellContext& context,
                              TradeCellEditorActions actions, QWidget* parent);

}  // namespace vp
