#pragma once
// The process's one local database: the file, its open sequence (creation, upgrade, per-open
// fix-ups, version stamp) and the data-access objects. The file is opened on first use;
// an open that failed makes every later call fail with the same error for the life of the
// object, and leaves the file as it was.
#include <atomic>
#include <filesystem>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "data/database/connection.h"
#include "data/database/watch_query.h"

namespace vp::db {

// Each DAO is made on first use with `DaoClass(AppDatabase&)` and lives as long as the database.
class FieldRegistryDao;
class TemplateDao;
class SheetsDao;
class TradesDao;
class TradeFillsDao;
class StatsDao;
class SyncQueueDao;
class TradeImagesDao;
class BrokerConnectionsDao;
class ResearchDao;
class SetupsDao;
class MentoringDao;
class SavedFiltersDao;
class CsvImportTemplatesDao;
class UserCustomColumnsDao;

// What the open sequence runs; `standard()` is the real schema.
struct SchemaHooks {
  std::function<void(Connection&)> createSchema;
  std::function<void(Connection&, int from, int to)> upgradeSchema;
  std::function<void(Connection&)> runPerOpenFixups;
  static SchemaHooks standard();
};

// Why a file could not be opened, for what the user is told.
enum class DatabaseFault {
  other,         // anything else (the reason says what)
  damaged,       // not a database, truncated or malformed
  newerVersion,  // stamped by a newer release: refused before any write
  unreachable,   // the file or its folder cannot be read or written
};

class DatabaseOpenError : public std::runtime_error {
 public:
  explicit DatabaseOpenError(const std::string& message) : std::runtime_error(message) {}
  // `reason` is the short cause, `what()` the whole message with the file.
  DatabaseOpenError(DatabaseFault fault, std::filesystem::path file, std::string reason,
                    int foundVersion = 0);
  DatabaseFault fault() const { return _fault; }
  const std::filesystem::path& file() const { return _file; }
  const std::string& reason() const { return _reason; }
  // The file's stored version (newerVersion only).
  int foundVersion() const { return _foundVersion; }

 private:
  DatabaseFault _fault = DatabaseFault::other;
  std::filesystem::path _file;
  std::string _reason;
  int _foundVersion = 0;
};

// Reads once and hands the rows to `onRows`; a failed read goes to `onError` (when given)
// instead, so a watch that runs it goes on.
template <class Rows>
std::function<void()> rowsDelivery(std::function<Rows()> read, std::function<void(const Rows&)> onRows,
                                   std::function<void(std::exception_ptr)> onError) {
  return [read = std::move(read), onRows = std::move(onRows), onError = std::move(onError)] {
    Rows rows;
    try {
      rows = read();
    } catch (...) {
      if (onError) onError(std::current_exception());
      return;
    }
    onRows(rows);
  };
}

class AppDatabase {
 public:
  static constexpr int schemaVersion = 118;
  static constexpr const char* kFileName = "vorn_plix.sqlite";

  // `folder` is asked once, at the first use; it may move files (legacy database) first.
  using FolderResolver = std::function<std::filesystem::path()>;
  explicit AppDatabase(FolderResolver folder, SchemaHooks hooks = SchemaHooks::standard(),
                       std::string fileName = kFileName);
  ~AppDatabase();
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  // The open connection; opens the file on the first call. Throws DatabaseOpenError.
  Connection& connection();
  // Opens now when not yet open (the first use); none when open, else the open's error.
  // Closed databases answer none.
  std::optional<DatabaseOpenError> open();
  template <class F>
  auto transaction(F&& body) -> decltype(body()) {
    return connection().transaction(std::forward<F>(body));
  }
  // Runs `write` in one transaction with foreign-key checks off (comments on trades that
  // only another user's journal holds). The connection's lock is held throughout, so no
  // other writer runs unchecked; the checks come back on, also when `write` throws, and are
  // read back: anything but on throws. Refused inside a transaction (the switch would do
  // nothing there).
  void withForeignKeysOff(const std::function<void()>& write);
  // Re-runs `rerun` after each commit that wrote one of `tables` (coalesced).
  std::unique_ptr<WatchQuery> watchTables(std::set<std::string> tables, std::function<void()> rerun);
  // Reads now and after each such commit, handing the rows to `onRows`; a failed read goes
  // to `onError` (when given) instead, and the watch goes on.
  template <class Rows>
  std::unique_ptr<WatchQuery> watchRows(std::set<std::string> tables, std::function<Rows()> read,
                                        std::function<void(const Rows&)> onRows,
                                        std::function<void(std::exception_ptr)> onError) {
    auto run = rowsDelivery<Rows>(std::move(read), std::move(onRows), std::move(onError));
    auto watch = watchTables(std::move(tables), run);
    run();
    return watch;
  }

  // The file, known once the first use has resolved the folder.
  std::filesystem::path filePath();
  // False once a close is announced or done.
  bool isOpen();
  // Closes the connection; later calls fail. Safe to call twice.
  void close();
  // Says, at once and without waiting for a running open or statement, that a close is
  // coming: the UI thread stops building screens on a database about to go.
  void announceClose() { _closeAnnounced = true; }

  FieldRegistryDao& fieldRegistryDao();
  TemplateDao& templateDao();
  SheetsDao& sheetsDao();
  TradesDao& tradesDao();
  TradeFillsDao& tradeFillsDao();
  StatsDao& statsDao();
  SyncQueueDao& syncQueueDao();
  TradeImagesDao& tradeImagesDao();
  BrokerConnectionsDao& brokerConnectionsDao();
  ResearchDao& researchDao();
  SetupsDao& setupsDao();
  MentoringDao& mentoringDao();
  SavedFiltersDao& savedFiltersDao();
  CsvImportTemplatesDao& csvImportTemplatesDao();
  UserCustomColumnsDao& userCustomColumnsDao();

 private:
  template <class D>
  D& _dao(std::unique_ptr<D>& slot);
  void _open();

  FolderResolver _folder;
  SchemaHooks _hooks;
  std::string _fileName;
  std::mutex _openMutex;
  std::unique_ptr<Connection> _conn;
  std::filesystem::path _path;
  std::optional<DatabaseOpenError> _error;  // the failed open's error, repeated by every later call
  bool _closed = false;
  std::atomic<bool> _closeAnnounced{false};
  std::mutex _daoMutex;
  std::unique_ptr<FieldRegistryDao> _fieldRegistryDao;
  std::unique_ptr<TemplateDao> _templateDao;
  std::unique_ptr<SheetsDao> _sheetsDao;
  std::unique_ptr<TradesDao> _tradesDao;
  std::unique_ptr<TradeFillsDao> _tradeFillsDao;
  std::unique_ptr<StatsDao> _statsDao;
  std::unique_ptr<SyncQueueDao> _syncQueueDao;
  std::unique_ptr<TradeImagesDao> _tradeImagesDao;
  std::unique_ptr<BrokerConnectionsDao> _brokerConnectionsDao;
  std::unique_ptr<ResearchDao> _researchDao;
  std::unique_ptr<SetupsDao> _setupsDao;
  std::unique_ptr<MentoringDao> _mentoringDao;
  std::unique_ptr<SavedFiltersDao> _savedFiltersDao;
  std::unique_ptr<CsvImportTemplatesDao> _csvImportTemplatesDao;
  std::unique_ptr<UserCustomColumnsDao> _userCustomColumnsDao;
};

}  // namespace vp::db
