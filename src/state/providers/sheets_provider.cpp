/*
 * Picks the sheet the trades screen works on and checks that choice against the database. The
 * provider tries the selection, then the default, then the first live sheet, and its answer is a
 * kept value that can go stale when the row is deleted. liveCurrentSheet() therefore takes only
 * the id from it, reads the row again and invalidates the provider when the row is gone. The list
 * of sheets follows a database watch instead.
 */
#include "state/providers/sheets_provider.h"

#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"

namespace vp::state {

namespace {

using SheetValue = AsyncValue<std::optional<db::Sheet>>;

// A sheet deleted elsewhere (or by a pull) must not stay on screen: it counts as absent.
std::optional<db::Sheet> sheetsLiveOnly(std::optional<db::Sheet> sheet) {
  if (sheet && sheet->deletedAt) return std::nullopt;
  return sheet;
}

}  // namespace

const Provider<SheetValue> currentSheetProvider("currentSheetProvider", [](Ref& ref) -> SheetValue {
  auto db = ref.watch(databaseProvider);
  const auto& selected = ref.watch(selectedSheetIdProvider);
  try {
    auto& sheets = db->sheetsDao();
    // An unknown or deleted selection falls back without clearing it.
    if (selected && !selected->empty()) {
      if (auto sheet = sheetsLiveOnly(sheets.getSheet(*selected))) return SheetValue::data(std::move(sheet));
    }
    // Asked for only once the selection gave nothing: a live selected sheet is returned without
    // the user id being read.
    const std::string& userId = ref.watch(currentUserIdProvider);
    if (auto sheet = sheetsLiveOnly(sheets.getDefaultSheet(userId))) return SheetValue::data(std::move(sheet));
    for (auto& sheet : sheets.getSheetsForUser(userId)) {
      if (!sheet.deletedAt) return SheetValue::data(std::move(sheet));
    }
    return SheetValue::data(std::nullopt);
  } catch (const std::exception& e) {
    // A database error becomes a failure value, so liveCurrentSheet() then finds no value and
    // returns none.
    return SheetValue::failure(e.what());
  }
});

std::optional<db::Sheet> liveSheet(ProviderContainer& container, const std::string& id) {
  return sheetsLiveOnly(container.read(databaseProvider)->sheetsDao().getSheet(id));
}

std::optional<db::Sheet> liveCurrentSheet(ProviderContainer& container) {
  const auto& value = container.read(currentSheetProvider);
  if (!value.value || !*value.value) return std::nullopt;
  const std::string id = (*value.value)->id;
  auto sheet = liveSheet(container, id);
  if (!sheet) container.invalidate(currentSheetProvider);
  return sheet;
}

const NotifierProvider<StreamNotifier<std::vector<db::Sheet>>> userSheetsProvider(
    "userSheetsProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      std::string userId = ref.watch(currentUserIdProvider);
      // The start function holds `db` itself, so the database is there when the watch is started.
      return StreamNotifier<std::vector<db::Sheet>>::start([db, userId](auto onRows, auto onError) {
        return db->sheetsDao().watchSheetsForUser(userId, onRows, onError);
      });
    });

}  // namespace vp::state
