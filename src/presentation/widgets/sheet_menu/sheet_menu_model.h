#pragma once
// The entries, sort and filter rules and placement of the searchable sheet menu, kept apart
// from the widgets so they can be checked directly.
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/dropdown_flip.h"

namespace vp {

namespace db {
struct Sheet;
}

enum class SheetMenuSort { nameAsc, nameDesc, createdDesc, updatedDesc };

inline constexpr const char* kSheetMenuSortKey = "sheet_menu_sort";

const char* sheetMenuSortName(SheetMenuSort sort);
// None for an absent or unknown name.
std::optional<SheetMenuSort> parseSheetMenuSort(const std::optional<std::string>& stored);
QString sheetMenuSortLabel(SheetMenuSort sort);

// Builds a small widget for a row (badge, leading, trailing); the row owns what it returns.
using RowWidgetBuilder = std::function<QWidget*(QWidget* parent)>;

struct SheetMenuItem {
  QString id;
  QString name;
  int64_t createdAt = 0;                 // one time unit for all items
  std::optional<int64_t> updatedAt;
  std::optional<QString> source;
  std::optional<QString> subtitle;
  RowWidgetBuilder badge;
  RowWidgetBuilder trailing;
  std::optional<QString> brokerLogoAsset;
  RowWidgetBuilder leading;
};

struct SheetMenuAction {
  QString label;
  std::function<void()> onTap;
  Glyph icon = Glyph::none;
  bool separatorAbove = false;
};

// An entry per sheet: "Manual" without a broker, else the broker type, else "Broker".
std::vector<SheetMenuItem> sheetMenuItemsFromSheets(const std::vector<db::Sheet>& sheets);

// Indexes into `items` of the entries shown for the query, source filter and sort.
std::vector<size_t> visibleSheetMenuItems(const std::vector<SheetMenuItem>& items, const QString& query,
                                          const std::optional<QString>& sourceFilter, SheetMenuSort sort);
// Distinct non-empty sources of all items, in ascending text order.
std::vector<QString> availableSheetMenuSources(const std::vector<SheetMenuItem>& items);

inline constexpr double kSheetMenuWidth = 320;
inline constexpr double kSheetMenuGap = 6;

struct SheetMenuPlacement {
  bool alignRight = false;
  DropdownFlip flip;
  bool opensAbove() const { return flip.opensAbove(); }
};
double estimatedSheetMenuHeight(size_t itemCount, size_t actionCount);
// `trigger` in window coordinates; none when the trigger is not laid out yet.
SheetMenuPlacement resolveSheetMenuPlacement(const std::optional<QRect>& trigger, QSize window, size_t itemCount,
                                             size_t actionCount);

}  // namespace vp
