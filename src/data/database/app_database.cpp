#include "data/database/app_database.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "data/files/private_files.h"
#include "domain/models/bad_state_error.h"
#include "domain/utils/log.h"

#include "data/database/schema/schema.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/database/daos/broker_connections_dao.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/setups_dao.h"
#include "data/database/daos/mentoring_dao.h"
#include "data/database/daos/saved_filters_dao.h"
#include "data/database/daos/csv_import_templates_dao.h"
#include "data/database/daos/user_custom_columns_dao.h"

namespace vp::db {

namespace {

namespace fs = std::filesystem;

uint32_t bigEndian(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

bool fileExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Reads the file's header without SQLite, which could write to a file it does not
// understand (a hot journal rolled back, a foreign file "repaired"). Answers the stored
// version (0 for a new or empty file) or throws DatabaseOpenError.
int inspectHeader(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::symlink_status(file, ec);
  if (status.type() == fs::file_type::not_found) return 0;
  if (ec) throw DatabaseOpenError(DatabaseFault::unreachable, file, ec.message());
  if (!fs::is_regular_file(file, ec)) {
    throw DatabaseOpenError(DatabaseFault::damaged, file, "it is not a file");
  }
  const auto size = fs::file_size(file, ec);
  if (ec) throw DatabaseOpenError(DatabaseFault::unreachable, file, ec.message());
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    const int err = errno ? errno : EACCES;
    throw DatabaseOpenError(DatabaseFault::unreachable, file, std::strerror(err));
  }
  if (size == 0) return 0;  // an empty file becomes a new journal
  unsigned char h[100] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (in.gcount() != static_cast<std::streamsize>(sizeof h) ||
      std::memcmp(h, "SQLite format 3", 16) != 0) {
    throw DatabaseOpenError(DatabaseFault::damaged, file, "file is not a database");
  }
  uint32_t pageSize = bigEndian(h + 16, 2);
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
    throw DatabaseOpenError(DatabaseFault::damaged, file, "the header's page size is invalid");
  }
  // A journal or log beside the file holds pages SQLite puts back first: judge only after.
  const bool pending = fileExists(fs::path(file.string() + "-journal")) || fileExists(fs::path(file.string() + "-wal"));
  const uint32_t pages = bigEndian(h + 28, 4);
  const bool pagesValid = pages != 0 && bigEndian(h + 24, 4) == bigEndian(h + 92, 4);
  if (!pending && (size < pageSize || (pagesValid && size < uint64_t(pages) * pageSize))) {
    throw DatabaseOpenError(DatabaseFault::damaged, file, "the file is shorter than its header says (truncated)");
  }
  return static_cast<int32_t>(bigEndian(h + 60, 4));
}

// Readers (the MCP server's own connection, the app's) then never block a write, nor a
// write them. Committed transactions survive a crash of the program; a power cut may lose
// the last few, never the file. A log left by a crash is put back by SQLite on open.
void useWriteAheadLog(Connection& conn, const fs::path& file) {
  const std::string mode = conn.queryText("PRAGMA journal_mode = WAL").value_or("");
  if (mode != "wal") {
    // No shared memory for the log (some network file systems): the rollback journal is
    // as safe, only readers then hold up writes for as long as they read.
    errorLog("Database", "write-ahead log not available for " + file.string() + " (journal mode " + mode +
                             "); readers may hold up saves");
    return;
  }
  // SQLite makes the log and its index with the file's own mode, which an older journal may
  // have had wider than the owner's; they hold the same trades, so they are the owner's only.
  // (Both exist from here on while the app has the file open.)
  (void)conn.queryInt("SELECT count(*) FROM sqlite_master");
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ec;
    fs::permissions(fs::path(file.string() + suffix), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
    if (ec && fileExists(fs::path(file.string() + suffix)))
      errorLog("Database", "could not make " + file.string() + suffix + " private: " + ec.message());
  }
  conn.execute("PRAGMA synchronous = NORMAL");
  // Checkpoints run by themselves after every 1000 pages of log; a reader that holds an old
  // snapshot only defers them. The log left after a checkpoint is cut back to 64 MB, so a
  // burst of writes does not keep its size on disk.
  conn.execute("PRAGMA wal_autocheckpoint = 1000");
  conn.execute("PRAGMA journal_size_limit = 67108864");
}

void refuseNewer(const fs::path& file, int stored) {
  if (stored <= AppDatabase::schemaVersion) return;
  throw DatabaseOpenError(DatabaseFault::newerVersion, file,
                          "it was written by a newer version of Vorn Plix (schema version " +
                              std::to_string(stored) + "; this version reads up to " +
                              std::to_string(AppDatabase::schemaVersion) + ")",
                          stored);
}

DatabaseFault faultOfSqlite(int code) {
  switch (code & 0xff) {
    case 11:  // SQLITE_CORRUPT
    case 26:  // SQLITE_NOTADB
      return DatabaseFault::damaged;
    case 3:   // SQLITE_PERM
    case 8:   // SQLITE_READONLY
    case 10:  // SQLITE_IOERR
    case 14:  // SQLITE_CANTOPEN
    case 23:  // SQLITE_AUTH
      return DatabaseFault::unreachable;
    default:
      return DatabaseFault::other;
  }
}

DatabaseFault faultOfErrno(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENOTDIR || err == EEXIST
             ? DatabaseFault::unreachable
             : DatabaseFault::other;
}

}  // namespace

DatabaseOpenError::DatabaseOpenError(DatabaseFault fault, fs::path file, std::string reason,
                                     int foundVersion)
    : std::runtime_error("Cannot open the database " + file.string() + ": " + reason),
      _fault(fault),
      _file(std::move(file)),
      _reason(std::move(reason)),
      _foundVersion(foundVersion) {}

SchemaHooks SchemaHooks::standard() {
  return {&vp::db::createSchema, &vp::db::upgradeSchema, &vp::db::runPerOpenFixups};
}

AppDatabase::AppDatabase(FolderResolver folder, SchemaHooks hooks, std::string fileName)
    : _folder(std::move(folder)), _hooks(std::move(hooks)), _fileName(std::move(fileName)) {}

AppDatabase::~AppDatabase() { close(); }

Connection& AppDatabase::connection() {
  std::lock_guard lock(_openMutex);
  if (_error) throw *_error;
  if (_closed) throw DatabaseOpenError("Bad state: the database is closed");
  if (!_conn) _open();
  return *_conn;
}

std::optional<DatabaseOpenError> AppDatabase::open() {
  std::lock_guard lock(_openMutex);
  if (_error) return _error;
  if (_closed || _conn) return std::nullopt;
  try {
    _open();
  } catch (const DatabaseOpenError& e) {
    return e;
  }
  return std::nullopt;
}

void AppDatabase::_open() {
  std::unique_ptr<Connection> conn;
  try {
    fs::path folder = _folder();
    _path = folder / _fileName;
    createPrivateDirectories(folder);
    int stored = inspectHeader(_path);
    refuseNewer(_path, stored);
    if (!fileExists(_path)) {
      // Made here, 0600, so SQLite (and its -journal, -wal and -shm, which take the
      // file's mode) never creates it with the umask's wider mode.
      std::error_code ec;
      if (!createPrivateFile(_path, ec)) {
        throw DatabaseOpenError(faultOfErrno(ec.value()), _path, ec.message());
      }
    }
    conn = Connection::open(_path.string());
    // Read again through SQLite, after any journal was put back, before the first write.
    stored = conn->userVersion();
    refuseNewer(_path, stored);
    useWriteAheadLog(*conn, _path);
    if (stored != 0 && stored < schemaVersion) {
      if (_hooks.upgradeSchema) _hooks.upgradeSchema(*conn, stored, schemaVersion);
    }
    // One transaction: a creation cut short leaves a new file, and fix-ups that fail (a
    // damaged file) leave the file as it was.
    conn->transaction([&] {
      if (stored == 0 && _hooks.createSchema) _hooks.createSchema(*conn);
      if (_hooks.runPerOpenFixups) _hooks.runPerOpenFixups(*conn);
      // Stamped last: a file carries the current version only when everything above completed.
      if (stored != schemaVersion) conn->setUserVersion(schemaVersion);
    });
  } catch (const DatabaseOpenError& e) {
    if (conn) conn->close();
    _error = e;
    throw;
  } catch (const SqlError& e) {
    if (conn) conn->close();
    _error = DatabaseOpenError(faultOfSqlite(e.code()), _path, e.what());
    throw *_error;
  } catch (const fs::filesystem_error& e) {
    if (conn) conn->close();
    _error = DatabaseOpenError(faultOfErrno(e.code().value()), _path.empty() ? e.path1() : _path,
                               e.code().message() + " (" + e.path1().string() + ")");
    throw *_error;
  } catch (const std::exception& e) {
    if (conn) conn->close();
    _error = DatabaseOpenError(DatabaseFault::other, _path.empty() ? fs::path("its folder") : _path, e.what());
    throw *_error;
  }
  _conn = std::move(conn);
}

namespace {
// Switches the checks on again and reads them back; a connection left unchecked would let
// every later write skip them.
void foreignKeysBackOn(Connection& conn) {
  conn.execute("PRAGMA foreign_keys = ON");
  if (conn.queryInt("PRAGMA foreign_keys").value_or(0) != 1)
    throw BadStateError("foreign-key checks did not come back on");
}
}  // namespace

void AppDatabase::withForeignKeysOff(const std::function<void()>& write) {
  auto& conn = connection();
  // Other threads' transactions hold this lock for their whole body: holding it, none is open.
  std::lock_guard lock(conn.mutex());
  if (conn.inTransaction()) throw BadStateError("foreign-key checks cannot be switched inside a transaction");
  conn.execute("PRAGMA foreign_keys = OFF");
  try {
    conn.transaction(write);
  } catch (...) {
    try {
      foreignKeysBackOn(conn);
    } catch (...) {
      // The write's own error goes to the caller.
    }
    throw;
  }
  foreignKeysBackOn(conn);
}

std::unique_ptr<WatchQuery> AppDatabase::watchTables(std::set<std::string> tables,
                                                     std::function<void()> rerun) {
  return std::make_unique<WatchQuery>(connection(), std::move(tables), std::move(rerun));
}

std::filesystem::path AppDatabase::filePath() {
  std::lock_guard lock(_openMutex);
  return _path;
}

bool AppDatabase::isOpen() {
  if (_closeAnnounced) return false;
  std::lock_guard lock(_openMutex);
  return _conn && !_closed;
}

void AppDatabase::close() {
  // The connection is closed outside the open lock: a worker inside a transaction holds the
  // connection's lock and may ask for the connection once more, which now fails at once
  // and lets its transaction unwind, instead of waiting on us while we wait on it.
  Connection* conn = nullptr;
  {
    std::lock_guard lock(_openMutex);
    _closed = true;
    conn = _conn.get();
  }
  if (conn) conn->close();
}

template <class D>
D& AppDatabase::_dao(std::unique_ptr<D>& slot) {
  std::lock_guard lock(_daoMutex);
  if (!slot) slot = std::make_unique<D>(*this);
  return *slot;
}

FieldRegistryDao& AppDatabase::fieldRegistryDao() { return _dao(_fieldRegistryDao); }
TemplateDao& AppDatabase::templateDao() { return _dao(_templateDao); }
SheetsDao& AppDatabase::sheetsDao() { return _dao(_sheetsDao); }
TradesDao& AppDatabase::tradesDao() { return _dao(_tradesDao); }
TradeFillsDao& AppDatabase::tradeFillsDao() { return _dao(_tradeFillsDao); }
StatsDao& AppDatabase::statsDao() { return _dao(_statsDao); }
SyncQueueDao& AppDatabase::syncQueueDao() { return _dao(_syncQueueDao); }
TradeImagesDao& AppDatabase::tradeImagesDao() { return _dao(_tradeImagesDao); }
BrokerConnectionsDao& AppDatabase::brokerConnectionsDao() { return _dao(_brokerConnectionsDao); }
ResearchDao& AppDatabase::researchDao() { return _dao(_researchDao); }
SetupsDao& AppDatabase::setupsDao() { return _dao(_setupsDao); }
MentoringDao& AppDatabase::mentoringDao() { return _dao(_mentoringDao); }
SavedFiltersDao& AppDatabase::savedFiltersDao() { return _dao(_savedFiltersDao); }
CsvImportTemplatesDao& AppDatabase::csvImportTemplatesDao() { return _dao(_csvImportTemplatesDao); }
UserCustomColumnsDao& AppDatabase::userCustomColumnsDao() { return _dao(_userCustomColumnsDao); }

}  // namespace vp::db
