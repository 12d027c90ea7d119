#pragma once
// The column-level writes of the trades grid's header, column menu, visibility panel and
// rename dialog. Each template change runs the copy-on-write step first and writes to the
// copy's matching column; nothing is written when there is none.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "state/container/provider_container.h"
#include "state/providers/trades_table_sort.h"

namespace vp::state {

using ColumnSnackBar = std::function<void(const std::string&)>;

inline constexpr double kMinColumnWidth = 60;
inline constexpr double kMaxColumnWidth = 500;
double clampColumnWidth(double width);

// One column cycles ascending, descending, unsorted; another column starts ascending.
std::optional<SortState> nextSortState(const std::optional<SortState>& current, const std::string& columnId);
// Nothing without a sheet.
void toggleColumnSort(ProviderContainer& container, const std::string& sheetId, const std::string& columnId);

// The id to write for the header's column after copy-on-write; none when nothing may be
// written (no template to edit, or no counterpart in the copy).
std::optional<std::string> writableColumnId(ProviderContainer& container, const std::string& columnId,
                                            const ColumnSnackBar& snackBar);

// Stores the width rounded to whole pixels and then drops the live width; true when written.
bool storeColumnWidth(ProviderContainer& container, const std::string& columnId, double width,
                      const ColumnSnackBar& snackBar);

bool setColumnVisibility(ProviderContainer& container, const std::string& columnId, bool visible,
                         const ColumnSnackBar& snackBar);

enum class RenameOutcome { unchanged, renamed, notFound };
// The name is trimmed; blank or equal to the current name writes nothing.
RenameOutcome renameColumn(ProviderContainer& container, const db::TemplateColumn& column, const std::string& name,
                           const ColumnSnackBar& snackBar);

// `order` without `dragged`, with `dragged` put right before `target`.
std::vector<std::string> moveBefore(const std::vector<std::string>& order, const std::string& dragged,
                                    const std::string& target);
// Every column of `fullOrder` renumbered: the ids of `shownOrder` in that order, each
// other column right after the column that preceded it in `fullOrder`.
std::vector<std::string> mergeShownOrder(const std::vector<std::string>& fullOrder,
                                         const std::vector<std::string>& shownOrder);
// Drops `dragged` before `target` among `shownIds`, with undo; false when nothing was written.
bool reorderShownColumns(ProviderContainer& container, const std::vector<std::string>& shownIds,
                         const std::string& dragged, const std::string& target);

// Freeze: the count becomes index + 1; unfreeze: index. Nothing without a sheet.
void freezeColumnAt(ProviderContainer& container, const std::string& sheetId, int index);
void unfreezeColumnAt(ProviderContainer& container, const std::string& sheetId, int index);

// Live trades of the sheet holding the column id as a key, whatever the value.
int64_t countTradesHoldingColumn(ProviderContainer& container, const std::string& sheetId,
                                 const std::string& columnId);

// A reusable custom field from the column; returns the new id.
std::string saveColumnAsCustom(ProviderContainer& container, const db::TemplateColumn& column);

}  // namespace vp::state
