#include "data/database/app_database.h"

#include <cstring>
#include <fstream>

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

// A file that is there and is not SQLite must not reach SQLite, which could write to it.
bool looksLikeSqlite(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) return false;
  if (size == 0) return true;
  std::ifstream in(file, std::ios::binary);
  char header[16] = {};
  in.read(header, sizeof header);
  return in.gcount() == 16 && std::memcmp(header, "SQLite format 3", 16) == 0;
}

}  // namespace

SchemaHooks SchemaHooks::standard() {
  return {&vp::db::createSchema, &vp::db::upgradeSchema, &vp::db::runPerOpenFixups};
}

AppDatabase::AppDatabase(FolderResolver folder, SchemaHooks hooks, std::string fileName)
    : _folder(std::move(folder)), _hooks(std::move(hooks)), _fileName(std::move(fileName)) {}

AppDatabase::~AppDatabase() { close(); }

Connection& AppDatabase::connection() {
  std::lock_guard lock(_openMutex);
  if (!_error.empty()) throw DatabaseOpenError(_error);
  if (_closed) throw DatabaseOpenError("Bad state: the database is closed");
  if (!_conn) _open();
  return *_conn;
}

void AppDatabase::_open() {
  std::unique_ptr<Connection> conn;
  try {
    std::filesystem::path folder = _folder();
    std::filesystem::create_directories(folder);
    _path = folder / _fileName;
    if (!looksLikeSqlite(_path)) {
      throw SqlError(26, "file is not a database");  // SQLITE_NOTADB
    }
    conn = Connection::open(_path.string());
    int stored = conn->userVersion();
    if (stored == 0) {
      // One transaction: an interrupted creation leaves nothing half made.
      conn->transaction([&] {
        if (_hooks.createSchema) _hooks.createSchema(*conn);
      });
    } else if (stored < schemaVersion) {
      if (_hooks.upgradeSchema) _hooks.upgradeSchema(*conn, stored, schemaVersion);
    }
    if (_hooks.runPerOpenFixups) _hooks.runPerOpenFixups(*conn);
    // Stamped last: a file carries 116 only when everything above completed.
    if (stored != schemaVersion) conn->setUserVersion(schemaVersion);
  } catch (const std::exception& e) {
    if (conn) conn->close();
    std::string where = _path.empty() ? std::string("its folder") : _path.string();
    _error = "Cannot open the database " + where + ": " + e.what();
    throw DatabaseOpenError(_error);
  }
  _conn = std::move(conn);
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
  std::lock_guard lock(_openMutex);
  return _conn && !_closed;
}

void AppDatabase::close() {
  std::lock_guard lock(_openMutex);
  _closed = true;
  if (_conn) _conn->close();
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
