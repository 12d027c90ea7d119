/*
 * Holds the menu's logic without any widgets: it turns sheets into entries, filters and sorts
 * them, and estimates where the popup fits. Results of the filter are indices into the caller's
 * list, so the entries themselves are neither copied nor reordered. The sort names written here
 * are also what the parser accepts, which ties the two functions together.
 */
#include "presentation/widgets/sheet_menu/sheet_menu_model.h"

#include <algorithm>
#include <set>

#include "data/database/tables/sheets.h"
#include "services/platform/qt_text.h"

namespace vp {

// These strings are the stored form of the setting. Changing one makes values saved under the old
// text unreadable to the parser.
const char* sheetMenuSortName(SheetMenuSort sort) {
  switch (sort) {
    case SheetMenuSort::nameAsc: return "nameAsc";
    case SheetMenuSort::nameDesc: return "nameDesc";
    case SheetMenuSort::createdDesc: return "createdDesc";
    case SheetMenuSort::updatedDesc: return "updatedDesc";
  }
  return "updatedDesc";
}

// Compares the text with the name of each sort, so writing and reading share one table. "nameAsc"
// gives that sort; a missing value, an unknown word or a different case gives none.
std::optional<SheetMenuSort> parseSheetMenuSort(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  for (auto sort : {SheetMenuSort::nameAsc, SheetMenuSort::nameDesc, SheetMenuSort::createdDesc,
                    SheetMenuSort::updatedDesc})
    if (*stored == sheetMenuSortName(sort)) return sort;
  return std::nullopt;
}

QString sheetMenuSortLabel(SheetMenuSort sort) {
  switch (sort) {
    case SheetMenuSort::updatedDesc: return QStringLiteral("Recently modified");
    case SheetMenuSort::createdDesc: return QStringLiteral("Newest first (created)");
    case SheetMenuSort::nameAsc: return QStringLiteral("Name A → Z");
    case SheetMenuSort::nameDesc: return QStringLiteral("Name Z → A");
  }
  return {};
}

std::vector<SheetMenuItem> sheetMenuItemsFromSheets(const std::vector<db::Sheet>& sheets) {
  std::vector<SheetMenuItem> items;
  items.reserve(sheets.size());
  for (const auto& sheet : sheets) {
    SheetMenuItem item;
    item.id = qs(sheet.id);
    item.name = qs(sheet.name);
    item.createdAt = sheet.createdAt;
    item.updatedAt = sheet.updatedAt;
    // A sheet with neither a connection nor a broker type counts as manual. A non-empty type is
    // used as the source itself, and a connection without a type, or an empty type, falls back to
    // "Broker".
    if (!sheet.brokerConnectionId && !sheet.brokerType) item.source = QStringLiteral("Manual");
    else if (sheet.brokerType && !sheet.brokerType->empty()) item.source = qs(*sheet.brokerType);
    else item.source = QStringLiteral("Broker");
    items.push_back(std::move(item));
  }
  return items;
}

// The source filter and the query must both match, but the query may hit either the name or the
// source, so "man" also finds every entry whose source is "Manual".
std::vector<size_t> visibleSheetMenuItems(const std::vector<SheetMenuItem>& items, const QString& query,
                                          const std::optional<QString>& sourceFilter, SheetMenuSort sort) {
  std::vector<size_t> shown;
  const QString q = query.toLower();  // not trimmed: a trailing blank must match too
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    // An entry without a source never equals a set filter, so it shows only when no filter is
    // active.
    if (sourceFilter && item.source != sourceFilter) continue;
    if (!q.isEmpty() && !item.name.toLower().contains(q) && !(item.source && item.source->toLower().contains(q)))
      continue;
    shown.push_back(i);
  }
  // Entries without a date sort after every dated one; two undated ones are equal.
  auto newestFirst = [](const std::optional<int64_t>& a, const std::optional<int64_t>& b) {
    // Dates 5, none and 9 come out as 9, 5, none.
    if (a && b) return *a > *b;
    return a.has_value() && !b.has_value();
  };
  // The stable sort keeps entries that compare equal, such as "Plan" and "plan" by name, in their
  // incoming order, so rows do not swap places between rebuilds.
  std::stable_sort(shown.begin(), shown.end(), [&](size_t a, size_t b) {
    const auto& x = items[a];
    const auto& y = items[b];
    switch (sort) {
      case SheetMenuSort::nameAsc: return x.name.toLower() < y.name.toLower();
      case SheetMenuSort::nameDesc: return x.name.toLower() > y.name.toLower();
      case SheetMenuSort::createdDesc: return x.createdAt > y.createdAt;
      case SheetMenuSort::updatedDesc: return newestFirst(x.updatedAt, y.updatedAt);
    }
    return false;
  });
  return shown;
}

// The set removes duplicates and sorts by character code, so capitals come before small letters:
// "Manual", "Broker", "Manual" gives "Broker", "Manual".
std::vector<QString> availableSheetMenuSources(const std::vector<SheetMenuItem>& items) {
  std::set<QString> sources;
  for (const auto& item : items)
    if (item.source && !item.source->isEmpty()) sources.insert(*item.source);
  return {sources.begin(), sources.end()};
}

// Only an estimate for choosing a side before the popup exists; its real height comes from the
// layout. Ten entries and two actions give 7 * 36 + 53 = 305, plus 2 * 36 + 1, so 378.
double estimatedSheetMenuHeight(size_t itemCount, size_t actionCount) {
  double height = double(std::min<size_t>(itemCount, 7)) * 36 + 53;
  if (actionCount > 0) height += double(actionCount) * 36 + 1;
  return height;
}

SheetMenuPlacement resolveSheetMenuPlacement(const std::optional<QRect>& trigger, QSize window, size_t itemCount,
                                             size_t actionCount) {
  SheetMenuPlacement placement;
  // Without a visible trigger there are no edges to measure, so a fixed placement is returned
  // before the trigger is read.
  if (!trigger) {
    placement.flip = {DropdownCorner::bottomLeft, DropdownCorner::topLeft, 0, kSheetMenuGap, 0};
    return placement;
  }
  // Aligns to the right when a left-aligned menu would come within 8 pixels of the window's edge;
  // in a window 800 wide it has to end by 792.
  placement.alignRight = trigger->left() + kSheetMenuWidth > window.width() - 8;
  placement.flip = resolveDropdownFlip(placement.alignRight, estimatedSheetMenuHeight(itemCount, actionCount),
                                       window.height(), trigger->top() + trigger->height(), trigger->top(),
                                       kSheetMenuGap);
  return placement;
}

}  // namespace vp
