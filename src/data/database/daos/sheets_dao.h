#pragma once
// Sheets (journals): lookups, creation, renames, default switches, re-links and soft
// deletion. Writes no outbox entries; callers record what they changed.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/sheets.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

class SheetsDao {
 public:
  using SheetsListener = std::function<void(const std::vector<Sheet>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  explicit SheetsDao(AppDatabase& db) : _db(db) {}
  SheetsDao(const SheetsDao&) = delete;
  SheetsDao& operator=(const SheetsDao&) = delete;

  // By id, soft-deleted sheets included.
  std::optional<Sheet> getSheet(const std::string& id);
  std::optional<Sheet> getSheetRaw(const std::string& id);
  // Live sheets, newest created_at first.
  std::vector<Sheet> getSheetsForUser(const std::string& userId);
  // The same list at once and after every change of sheets.
  std::unique_ptr<WatchQuery> watchSheetsForUser(const std::string& userId, SheetsListener onRows,
                                                 ErrorListener onError = {});
  // Soft-deleted sheets included.
  std::vector<Sheet> getAllSheetsForUser(const std::string& userId);
  // The newest live sheet flagged default.
  std::optional<Sheet> getDefaultSheet(const std::string& userId);
  std::vector<Sheet> getSheetsForTemplate(const std::string& templateId);
  // Live sheets by name.
  std::vector<Sheet> getSheetsForBrokerConnection(const std::string& connectionId);
  std::vector<Sheet> getSheetsForConnection(const std::string& connectionId);

  // Plain insert; returns the SQLite row id.
  int64_t createSheet(const SheetsCompanion& values);
  // The creators return the new sheet's id once the insert succeeded.
  std::string createNewSheet(const std::string& userId, const std::string& name,
                             const std::string& templateId,
                             const std::optional<std::string>& defaultCurrency = std::nullopt);
  std::string createBrokerSheet(const std::string& userId, const std::string& name,
                                const std::string& templateId,
                                const std::string& brokerConnectionId,
                                const std::string& brokerType);
  std::string createBrokerFileImportSheet(
      const std::string& userId, const std::string& name, const std::string& templateId,
      const std::string& brokerType,
      const std::optional<std::string>& brokerConnectionId = std::nullopt,
      const std::optional<std::string>& defaultCurrency = std::nullopt);

  // One transaction: clears is_default on every sheet of the user (updated_at untouched),
  // then sets it, with updated_at, on the given sheet.
  void setDefaultSheet(const std::string& userId, const std::string& sheetId);
  int renameSheet(const std::string& id, const std::string& name);
  int updateSheetCurrency(const std::string& id, const std::optional<std::string>& currency);
  void updateImportSettings(const std::string& id, const std::optional<std::string>& settingsJson);
  int relinkSheetsToConnection(const std::string& oldConnectionId,
                               const std::string& newConnectionId);
  // One transaction: soft-deletes every live trade of the sheet, then the sheet; returns
  // the ids of the trades it deleted. Any failure leaves everything as it was.
  std::vector<std::string> softDeleteSheet(const std::string& id);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO

 private:
  std::string _create(SheetsCompanion values, const std::string& userId, const std::string& name,
                      const std::string& templateId, bool isDefault);
};

}  // namespace vp::db
