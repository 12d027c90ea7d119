/*
 * Runs the queries and updates on the sheets table over the connection owned by the AppDatabase.
 * The three creators fill in only the optional columns they know and pass the companion to
 * _create, which adds the common columns and inserts through createSheet. Single-statement updates
 * put just the columns to change, plus a fresh updated_at, into a companion. Switching the default
 * and deleting a sheet take several statements, so each runs inside a transaction. Lookups by id
 * and getAllSheetsForUser also see soft-deleted rows; the other reads filter on deleted_at.
 */
#include "data/database/daos/sheets_dao.h"

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::db {

namespace {

// created_at comes from nowSeconds, so sheets made within one second tie, and rowid settles the
// order. Rows 7 and 8 with equal created_at are listed as 8, then 7.
constexpr const char* kLiveOfUserNewestFirst =
    "WHERE user_id = ? AND deleted_at IS NULL ORDER BY created_at DESC, rowid DESC";

}  // namespace

std::optional<Sheet> SheetsDao::getSheet(const std::string& id) {
  // The primary key admits one row at most.
  return sheetsTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

// getSheet has no deleted_at filter, so both names give the same row. A filter added there would
// change this one too.
std::optional<Sheet> SheetsDao::getSheetRaw(const std::string& id) { return getSheet(id); }

std::vector<Sheet> SheetsDao::getSheetsForUser(const std::string& userId) {
  return sheetsTable().select(_db.connection(), kLiveOfUserNewestFirst, userId);
}

std::unique_ptr<WatchQuery> SheetsDao::watchSheetsForUser(const std::string& userId,
                                                          SheetsListener onRows,
                                                          ErrorListener onError) {
  return _db.watchRows<std::vector<Sheet>>(
      {"sheets"},
      [this, userId] {
        // Captures this, so the DAO must outlive the watch. userId is captured by value because
        // the query runs again after the caller's string may be gone.
        return getSheetsForUser(userId);
      },
      std::move(onRows), std::move(onError));
}

std::vector<Sheet> SheetsDao::getAllSheetsForUser(const std::string& userId) {
  return sheetsTable().select(_db.connection(), "WHERE user_id = ?", userId);
}

// Several live sheets can carry the flag at once, since createNewSheet sets it without clearing
// older ones. The ordering with LIMIT 1 makes the newest of them win.
std::optional<Sheet> SheetsDao::getDefaultSheet(const std::string& userId) {
  return sheetsTable().selectOne(
      _db.connection(),
      "WHERE user_id = ? AND is_default = 1 AND deleted_at IS NULL "
      "ORDER BY created_at DESC, rowid DESC LIMIT 1",
      userId);
}

std::vector<Sheet> SheetsDao::getSheetsForTemplate(const std::string& templateId) {
  return sheetsTable().select(_db.connection(), "WHERE template_id = ? AND deleted_at IS NULL",
                              templateId);
}

std::vector<Sheet> SheetsDao::getSheetsForBrokerConnection(const std::string& connectionId) {
  return sheetsTable().select(_db.connection(),
                              "WHERE broker_connection_id = ? AND deleted_at IS NULL ORDER BY name",
                              connectionId);
}

// Matches the same rows as getSheetsForBrokerConnection but without ORDER BY, so callers can't
// rely on any order.
std::vector<Sheet> SheetsDao::getSheetsForConnection(const std::string& connectionId) {
  return sheetsTable().select(_db.connection(),
                              "WHERE broker_connection_id = ? AND deleted_at IS NULL", connectionId);
}

int64_t SheetsDao::createSheet(const SheetsCompanion& values) {
  Connection& db = _db.connection();
  // The last row id belongs to the connection, not to the statement. Holding the lock over both
  // calls keeps another thread's insert from slipping in between and changing the id returned.
  std::lock_guard lock(db.mutex());
  sheetsTable().insert(db, values);
  return db.lastInsertRowId();
}

// Takes the companion by value, so the columns a creator has set are kept and the shared ones are
// written over it. The text id made here is what callers get; the row id from createSheet is
// dropped.
std::string SheetsDao::_create(SheetsCompanion values, const std::string& userId,
                               const std::string& name, const std::string& templateId,
                               bool isDefault) {
  // Read once, so a new sheet starts with created_at equal to updated_at.
  const int64_t now = nowSeconds();
  const std::string id = newUlid();
  values.id = id;
  values.userId = userId;
  values.templateId = templateId;
  values.name = name;
  values.isDefault = isDefault;
  values.createdAt = now;
  values.updatedAt = now;
  createSheet(values);
  return id;
}

std::string SheetsDao::createNewSheet(const std::string& userId, const std::string& name,
                                      const std::string& templateId,
                                      const std::optional<std::string>& defaultCurrency) {
  SheetsCompanion c;
  if (defaultCurrency) c.defaultCurrency = defaultCurrency;
  return _create(std::move(c), userId, name, templateId, true);
}

std::string SheetsDao::createBrokerSheet(const std::string& userId, const std::string& name,
                                         const std::string& templateId,
                                         const std::string& brokerConnectionId,
                                         const std::string& brokerType) {
  SheetsCompanion c;
  c.brokerConnectionId = std::optional<std::string>(brokerConnectionId);
  c.brokerType = std::optional<std::string>(brokerType);
  return _create(std::move(c), userId, name, templateId, false);
}

std::string SheetsDao::createBrokerFileImportSheet(
    const std::string& userId, const std::string& name, const std::string& templateId,
    const std::string& brokerType, const std::optional<std::string>& brokerConnectionId,
    const std::optional<std::string>& defaultCurrency) {
  SheetsCompanion c;
  c.brokerType = std::optional<std::string>(brokerType);
  // Without a connection the field stays unset; the sheet then carries only its broker type.
  if (brokerConnectionId) c.brokerConnectionId = brokerConnectionId;
  if (defaultCurrency) c.defaultCurrency = defaultCurrency;
  return _create(std::move(c), userId, name, templateId, false);
}

void SheetsDao::setDefaultSheet(const std::string& userId, const std::string& sheetId) {
  const int64_t now = nowSeconds();
  _db.transaction([&] {
    Connection& db = _db.connection();
    // Must come before the second update: run after it, this would also wipe the flag just set.
    db.run("UPDATE sheets SET is_default = 0 WHERE user_id = ?", userId);
    db.run("UPDATE sheets SET is_default = 1, updated_at = ? WHERE id = ?", now, sheetId);
  });
}

int SheetsDao::renameSheet(const std::string& id, const std::string& name) {
  SheetsCompanion c;
  c.name = name;
  c.updatedAt = nowSeconds();
  return sheetsTable().update(_db.connection(), c, "id = ?", id);
}

int SheetsDao::updateSheetCurrency(const std::string& id,
                                   const std::optional<std::string>& currency) {
  SheetsCompanion c;
  c.defaultCurrency.emplace(currency);  // none clears it
  c.updatedAt = nowSeconds();
  return sheetsTable().update(_db.connection(), c, "id = ?", id);
}

void SheetsDao::updateImportSettings(const std::string& id,
                                     const std::optional<std::string>& settingsJson) {
  SheetsCompanion c;
  // emplace makes the field present even when settingsJson is none, so the column is cleared
  // rather than left as it was.
  c.importSettings.emplace(settingsJson);
  c.updatedAt = nowSeconds();
  sheetsTable().update(_db.connection(), c, "id = ?", id);
}

// Only live sheets move to the new connection; soft-deleted ones keep the old id.
int SheetsDao::relinkSheetsToConnection(const std::string& oldConnectionId,
                                        const std::string& newConnectionId) {
  SheetsCompanion c;
  c.brokerConnectionId = std::optional<std::string>(newConnectionId);
  c.updatedAt = nowSeconds();
  return sheetsTable().update(_db.connection(), c,
                              "broker_connection_id = ? AND deleted_at IS NULL", oldConnectionId);
}

std::vector<std::string> SheetsDao::softDeleteSheet(const std::string& id) {
  const int64_t now = nowSeconds();
  return _db.transaction([&] {
    Connection& db = _db.connection();
    // Filled with live trades only: of five trades with two already deleted, three ids are
    // returned. A sheet without live trades gives an empty list and is still stamped below.
    std::vector<std::string> ids;
    {
      // The inner block ends the SELECT and releases the lock before any trade is changed.
      // Updating trades while still stepping over them could disturb which rows the scan returns.
      std::lock_guard lock(db.mutex());
      Statement st = db.prepare("SELECT id FROM trades WHERE sheet_id = ? AND deleted_at IS NULL");
      st.bindAll(id);
      while (st.step()) ids.push_back(st.columnText(0));
    }
    for (const std::string& tradeId : ids) _db.tradesDao().softDeleteTrade(tradeId);
    db.run("UPDATE sheets SET deleted_at = ?, updated_at = ? WHERE id = ?", now, now, id);
    return ids;
  });
}

}  // namespace vp::db
