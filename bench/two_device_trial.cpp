// Two devices of one user against the real server, each a process of its own with its own
// home, running the app's sync the way the app runs it (push on enqueue, realtime pull, the
// start-up sync, sync health), device B's clock ten minutes behind:
// - A imports trades on the default template with a net P&L, B hears them;
// - the server is stopped; both edit net P&L cells, the same trade on both twice (B's edit
//   later in real time but earlier by its own clock, once before and once after B's restart
//   while the server is away); the server starts again;
// - A is killed (SIGKILL) in the middle of pushing a large edit and started again;
// - the server is stopped a second time; edits on both, A deletes two trades, adds the
//   column "Style" and fills it on three, is restarted, and two more double edits (one won
//   by each side); the server starts again.
// After each step the trial waits until both devices say "All synced" with nothing queued
// and as many trades and statistics rows as the cloud, then compares, trade by trade, the
// cells and statistics rows of A, B and the cloud (each row's sheet against its trade's),
// the template columns, the sum of net P&L cells against the sum of statistics on each, and
// the double edits' winners (the later edit in real time). A panel that says "All synced"
// over a queued outbox, with refused edits or a held cursor, with counts other than the
// cloud's, or while the server is away with edits queued, is a fault. Every difference is
// printed with the cloud's writes of the trade; the exit code is 1 when there was any.
// 200 trades by default (ends within a minute); VP_BENCH_FULL=1: 2,000 trades, 20 edits on
// each side per outage. VP_TRIAL_VERBOSE=1 prints every poll of the waits; VP_TRIAL_KEEP=1
// keeps the devices' folders; VP_TRIAL_IMPORT_AT_ONCE=1 imports as soon as B is up.
// The same program is the device when its first argument is "--device".
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/seed/default_template.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/json.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/widgets/sync_accordion/sync_accordion_rules.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/session_storage.h"
#include "services/connectivity_service.h"
#include "services/columns/add_required_columns.h"
#include "services/import/mapped/import_service.h"
#include "services/platform/connectivity_monitor.h"
#include "services/platform/credential_store.h"
#include "services/sync_service.h"
#include "state/providers/database_provider.h"
#include "state/providers/initial_sync_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_orchestration_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_table_undo.h"
#include "support/cloud_fixture.h"

namespace fs = std::filesystem;
using vp::Json;

namespace {

// ------------------------------------------------------------------ shared

bool full() { return std::getenv("VP_BENCH_FULL") != nullptr; }

int64_t realNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string utcStamp() {
  const auto t = std::time_t(realNowMs() / 1000);
  char out[32];
  std::strftime(out, sizeof out, "%H:%M:%S", std::gmtime(&t));
  return out;
}

std::string loadText() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return "load " + a + " " + b + " " + c;
}

// A cell or a statistic as a number: numbers as they are, numeric texts parsed.
std::optional<double> asNumber(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      size_t used = 0;
      const std::string& s = v.get_ref<const std::string&>();
      const double d = std::stod(s, &used);
      if (used == s.size()) return d;
    } catch (...) {
    }
  }
  return std::nullopt;
}

bool sameValue(const Json& a, const Json& b) {
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  auto x = asNumber(a), y = asNumber(b);
  if (x && y) return std::fabs(*x - *y) < 1e-6;
  return a == b;
}

// ------------------------------------------------------------------ device

// The session kept in a file of the device's home (0600), so a restarted device is still
// signed in while the server is away, as the system's credential store keeps it.
class FileCredentialStore final : public vp::CredentialStore {
 public:
  explicit FileCredentialStore(fs::path file) : _file(std::move(file)) {
    std::ifstream in(_file);
    if (in) {
      try {
        _values = Json::parse(in);
      } catch (...) {
        _values = Json::object();
      }
    }
    if (!_values.is_object()) _values = Json::object();
  }
  std::optional<std::string> read(const std::string& key) override {
    std::lock_guard lock(_mutex);
    auto it = _values.find(key);
    if (it == _values.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  }
  bool write(const std::string& key, const std::string& value) override {
    std::lock_guard lock(_mutex);
    _values[key] = value;
    return _save();
  }
  bool remove(const std::string& key) override {
    std::lock_guard lock(_mutex);
    _values.erase(key);
    return _save();
  }

 private:
  bool _save() {
    const fs::path tmp = _file.string() + ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      if (!out) return false;
      ::chmod(tmp.c_str(), 0600);
      out << _values.dump();
    }
    std::error_code ec;
    fs::rename(tmp, _file, ec);
    return !ec;
  }
  fs::path _file;
  std::mutex _mutex;
  Json _values;
};

struct DeviceArgs {
  std::string name, home, url, key, email, password;
  int64_t clockOffsetMs = 0;
};

void reply(const Json& j) {
  std::printf("@@%s\n", j.dump().c_str());
  std::fflush(stdout);
}

bool turnUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

class TrialDevice {
 public:
  explicit TrialDevice(DeviceArgs args) : _args(std::move(args)) {}
  ~TrialDevice() {
    _kept.clear();
    _container.reset();
    _realtime.reset();
    _service.reset();
    if (_db) _db->close();
  }

  // Signs in (or finds the stored session), builds the app's sync over its home and starts
  // the start-up sync; `ready` once that ended.
  void start() {
    const fs::path home = _args.home;
    fs::create_directories(home / "images");
    vp::SyncLogger::setDirectory(home);
    auto debugLog = std::make_shared<std::ofstream>(home / "debug.log", std::ios::app);
    vp::setDebugLogSinkForTesting([debugLog](const std::string& line) {
      *debugLog << utcStamp() << " " << line << "\n";
      debugLog->flush();
    });
    _db = std::make_shared<vp::db::AppDatabase>([home] { return home; });
    _prefs = std::make_shared<vp::PreferencesStore>(home / "prefs.json");
    auto storage = std::make_shared<vp::backend::SessionStorage>(
        std::make_shared<FileCredentialStore>(home / "session.json"));
    _client = std::make_shared<vp::backend::CloudClient>(
        vp::backend::CloudClient::Options{_args.url, _args.key, storage, true});
    _client->initialize();
    turnUntil([&] { return _client->currentSession().has_value(); }, 3000);
    if (!_client->currentSession()) {
      bool answered = false;
      _client->signInWithPassword(_args.email, _args.password,
                                  [&](const vp::backend::AuthResponse&) { answered = true; });
      turnUntil([&] { return answered; }, 30000);
    }
    if (!_client->currentSession()) throw std::runtime_error("no session: the sign-in failed");
    _userId = _client->currentSession()->userId();
    _service = std::make_shared<vp::SyncService>(*_db, _client, std::nullopt, _prefs, _db);
    _realtime = std::shared_ptr<vp::backend::RealtimeClient>(
        vp::backend::RealtimeClient::forCloud(*_client, _args.key).release());
    auto monitor = std::make_shared<vp::FakeConnectivityMonitor>(vp::ConnectionKinds{vp::ConnectionKind::ethernet});
    const fs::path dir = home;
    namespace st = vp::state;
    _container = std::make_unique<st::ProviderContainer>(std::vector<st::Override>{
        st::databaseProvider.overrideWithValue(_db),
        st::preferencesStoreProvider.overrideWithValue(_prefs),
        st::supabaseClientProvider.overrideWithValue(_client),
        st::cloudSyncEnabledProvider.overrideWithValue(true),
        st::syncServiceProvider.overrideWithValue(_service),
        st::realtimeClientProvider.overrideWithValue(_realtime),
        st::connectivityServiceProvider.overrideWithValue(std::make_shared<vp::ConnectivityService>(monitor)),
        st::isMentorProvider.overrideWithValue(false),
        st::syncHealthPathsProvider.overrideWithValue(
            st::SyncHealthPaths{[dir] { return dir; }, [dir] { return dir / "images"; }}),
    });
    _history = std::make_unique<st::UndoRedoNotifier>(_db);
    _kept.push_back(_container->listen(st::pushOnEnqueueProvider, [](const auto&) {}));
    _kept.push_back(_container->listen(st::realtimePullProvider, [](const auto&) {}));
    _kept.push_back(_container->listen(st::autoSyncProvider, [](bool) {}));
    _kept.push_back(_container->listen(st::syncHealthNotifierProvider, [](const auto&) {}));
    st::runStartupSync(*_container, _service, _db, [] {
      reply(Json{{"ready", true}});
    });
  }

  void handle(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    try {
      if (cmd == "import") {
        int n = 0;
        in >> n;
        reply(importTrades(n));
      } else if (cmd == "edit") {
        // edit <column> <value> <id>[,<id>...]: one cell commit per trade, as the grid makes it.
        std::string column, ids;
        double value = 0;
        in >> column >> value >> ids;
        reply(edit(column, value, ids));
      } else if (cmd == "editfrom") {
        // editfrom <column> <first value> <id>,<id>...: trade k gets first value + k.
        std::string column, ids;
        double value = 0;
        in >> column >> value >> ids;
        reply(edit(column, value, ids, true));
      } else if (cmd == "addcolumn") {
        // addcolumn <template> <sheet> <semantic type>: the column as the trades screen adds it.
        std::string templateId, sheetId, type;
        in >> templateId >> sheetId >> type;
        reply(addColumn(templateId, sheetId, type));
      } else if (cmd == "settext") {
        // settext <column> <text> <id>[,<id>...]
        std::string column, text, ids;
        in >> column >> text >> ids;
        reply(edit(column, 0, ids, false, text));
      } else if (cmd == "delete") {
        // delete <id>[,<id>...]: the grid's row deletion.
        std::string ids;
        in >> ids;
        reply(remove(ids));
      } else if (cmd == "status") {
        reply(status());
      } else if (cmd == "dump") {
        std::string path;
        in >> path;
        reply(dump(path));
      } else if (cmd == "syncnow") {
        auto health = _container->read(vp::state::syncHealthNotifierProvider);
        health->triggerSync([] { reply(Json{{"synced", true}}); });
      } else if (cmd == "quit") {
        reply(Json{{"bye", true}});
        QCoreApplication::quit();
      } else {
        reply(Json{{"error", "unknown command " + cmd}});
      }
    } catch (const std::exception& e) {
      reply(Json{{"error", e.what()}});
    }
  }

 private:
  Json importTrades(int n) {
    const std::string templateId = vp::db::createDefaultTemplate(*_db, _userId);
    const std::string sheetId = _db->sheetsDao().createNewSheet(_userId, "Trial", templateId, std::string("USD"));
    const auto columns = _db->templateDao().getColumnsForTemplate(templateId);
    // What creating the sheet queues in the app: the template, its columns, the sheet.
    _service->enqueueRecord("table_templates", templateId, true);
    for (const auto& c : columns) _service->enqueueRecord("template_columns", c.id, true);
    _service->enqueueRecord("sheets", sheetId, true);
    static const char* kTypes[] = {"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER",     "DIRECTION", "QUANTITY",
                                   "ENTRY_PRICE",    "EXIT_PRICE",    "TOTAL_FEE", "PNL_NET"};
    std::string csv = "Entry,Exit,Symbol,Side,Qty,Entry Price,Exit Price,Fee,Net P&L\n";
    const char* tickers[] = {"ES", "NQ", "CL", "GC", "MES", "MNQ"};
    for (int i = 0; i < n; ++i) {
      const int minute = i * 7;
      char row[256];
      std::snprintf(row, sizeof row,
                    "2025-%02d-%02d %02d:%02d:00,2025-%02d-%02d %02d:%02d:40,%s,%s,%d,%.2f,%.2f,%.2f,%.2f\n",
                    1 + (minute / 40000) % 12, 1 + (minute / 1440) % 28, (minute / 60) % 24, minute % 60,
                    1 + (minute / 40000) % 12, 1 + (minute / 1440) % 28, (minute / 60) % 24, minute % 60,
                    tickers[i % 6], i % 2 ? "Short" : "Long", 1 + i % 5, 100.0 + i % 50, 101.0 + i % 37,
                    1.5 + i % 3, (i % 41 - 20) * 12.5);
      csv += row;
    }
    vp::MappedImportRequest request;
    request.sheetId = sheetId;
    request.userId = _userId;
    std::string pnlColumn;
    for (int i = 0; i < int(std::size(kTypes)); ++i)
      for (const auto& c : columns) {
        if (c.semanticType != std::string(kTypes[i])) continue;
        vp::ColumnMapping m;
        m.sourceIndex = i;
        m.sourceHeader = kTypes[i];
        m.targetColumnId = c.id;
        m.targetSemanticType = kTypes[i];
        request.mappings.push_back(m);
        if (std::string(kTypes[i]) == "PNL_NET") pnlColumn = c.id;
        break;
      }
    vp::ImportService importer(*_db);
    request.preview = importer.parseContent(csv);
    const vp::ImportResult result = importer.executeImport(request);
    Json ids = Json::array();
    {
      std::lock_guard lock(_db->connection().mutex());
      auto stm = _db->connection().prepare("SELECT id FROM trades WHERE sheet_id = ? ORDER BY sort_order, id");
      stm.bind(1, sheetId);
      while (stm.step()) ids.push_back(stm.columnText(0));
    }
    return Json{{"imported", result.imported}, {"failed", result.failed}, {"sheet", sheetId}, {"template", templateId},
                {"pnlColumn", pnlColumn}, {"ids", ids}};
  }

  Json addColumn(const std::string& templateId, const std::string& sheetId, const std::string& type) {
    const auto columns = _db->templateDao().getColumnsForTemplate(templateId);
    const int added = _db->transaction([&] {
      return vp::addRequiredColumns(*_db, templateId, _userId, columns, {type}, sheetId, {}, 0.0);
    });
    std::string id;
    for (const auto& c : _db->templateDao().getColumnsForTemplate(templateId))
      if (c.semanticType == type) id = c.id;
    return Json{{"added", added}, {"column", id}};
  }

  Json edit(const std::string& column, double value, const std::string& idList, bool stepped = false,
            std::optional<std::string> text = std::nullopt) {
    std::vector<std::string> ids;
    std::stringstream s(idList);
    for (std::string id; std::getline(s, id, ',');) ids.push_back(id);
    const int64_t startedMs = realNowMs();
    for (size_t k = 0; k < ids.size(); ++k) {
      auto trade = _db->tradesDao().getTradeById(ids[k]);
      if (!trade) throw std::runtime_error("no trade " + ids[k]);
      const double v = stepped ? value + double(k) : value;
      vp::state::commitCellEdit(column, *_db, text ? Json(*text) : Json(v), *trade, *_history);
    }
    // The commits run in order on the history's queue: wait for the last one's cell.
    auto lastStored = [&] {
      auto t = _db->tradesDao().getTradeById(ids.back());
      if (!t || !t->data.is_object() || !t->data.contains(column)) return false;
      return sameValue(t->data[column], text ? Json(*text) : Json(stepped ? value + double(ids.size() - 1) : value));
    };
    if (!turnUntil(lastStored, 60000)) throw std::runtime_error("the edits did not land");
    auto t = _db->tradesDao().getTradeById(ids.back());
    return Json{{"edited", ids.size()}, {"updated_at", t->updatedAt}, {"realMs", startedMs},
                {"deviceNowMs", vp::nowMs()}};
  }

  Json remove(const std::string& idList) {
    std::vector<std::string> ids;
    std::stringstream s(idList);
    for (std::string id; std::getline(s, id, ',');) ids.push_back(id);
    for (const auto& id : ids) {
      auto trade = _db->tradesDao().getTradeById(id);
      if (!trade) throw std::runtime_error("no trade " + id);
      vp::state::deleteRowWithUndo(*_db, *_history, *trade);
    }
    auto gone = [&] {
      return _db->connection()
                 .queryInt("SELECT COUNT(*) FROM trades WHERE id = ? AND deleted_at IS NOT NULL", ids.back())
                 .value_or(0) == 1;
    };
    if (!turnUntil(gone, 60000)) throw std::runtime_error("the deletions did not land");
    return Json{{"deleted", ids.size()}};
  }

  Json status() {
    namespace st = vp::state;
    const auto status = _container->read(st::syncStatusProvider);
    const auto health = _container->read(st::syncHealthStateProvider);
    vp::sync_accordion::DotInputs inputs{true, status, true};
    auto& conn = _db->connection();
    auto opt = [](const std::optional<int64_t>& v) { return v ? Json(*v) : Json(); };
    return Json{{"chip", vp::sync_accordion::_chipLabel(inputs, health).toStdString()},
                {"status", st::toString(status)},
                {"outbox", conn.queryInt("SELECT COUNT(*) FROM sync_queue").value_or(-1)},
                {"trades", conn.queryInt("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL").value_or(-1)},
                {"stats", conn.queryInt("SELECT COUNT(*) FROM trade_stats_data").value_or(-1)},
                {"healthPending", health.pendingCount},
                {"healthLocalTrades", health.localTrades},
                {"healthLocalStats", health.localStats},
                {"healthCloudTrades", opt(health.cloudTrades)},
                {"healthCloudStats", opt(health.cloudStats)},
                {"lastPullCompleted", health.lastPullCompleted ? Json(*health.lastPullCompleted) : Json()},
                {"cursorHeld", health.cursorHeld},
                {"unreadable", health.unreadableRows},
                {"refused", health.refusedEntries}};
  }

  Json dump(const std::string& path) {
    Json out{{"trades", Json::object()}, {"stats", Json::object()}};
    auto& conn = _db->connection();
    std::lock_guard lock(conn.mutex());
    {
      auto stm = conn.prepare("SELECT id, data, updated_at, deleted_at IS NOT NULL, sheet_id FROM trades");
      while (stm.step()) {
        Json data;
        try {
          data = Json::parse(stm.columnText(1));
        } catch (...) {
          data = stm.columnText(1);
        }
        out["trades"][stm.columnText(0)] =
            Json{{"data", data}, {"updated_at", stm.columnInt(2)}, {"deleted", stm.columnInt(3) != 0},
                 {"sheet", stm.columnIsNull(4) ? Json() : Json(stm.columnText(4))}};
      }
    }
    {
      auto stm = conn.prepare(
          "SELECT trade_id, ticker, direction, trade_result, quantity, pnl_gross, pnl_net, r_value, setup, sheet_id, "
          "style FROM trade_stats_data");
      // "_sheet": checked against the trade's sheet on each side, not across them.
      static const char* kNames[] = {"trade_id",  "ticker",  "direction", "trade_result", "quantity",
                                     "pnl_gross", "pnl_net", "r_value",   "setup",        "_sheet",
                                     "style"};
      while (stm.step()) {
        Json row = Json::object();
        for (int i = 1; i < int(std::size(kNames)); ++i) {
          if (stm.columnIsNull(i)) row[kNames[i]] = nullptr;
          else if (i >= 4 && i <= 7) row[kNames[i]] = stm.columnDouble(i);
          else row[kNames[i]] = stm.columnText(i);
        }
        out["stats"][stm.columnText(0)] = row;
      }
    }
    {
      out["columns"] = Json::array();
      auto stm = conn.prepare("SELECT id FROM template_columns WHERE deleted_at IS NULL ORDER BY id");
      while (stm.step()) out["columns"].push_back(stm.columnText(0));
    }
    std::ofstream f(path, std::ios::trunc);
    f << out.dump();
    return Json{{"dumped", path}};
  }

  DeviceArgs _args;
  std::shared_ptr<vp::db::AppDatabase> _db;
  std::shared_ptr<vp::PreferencesStore> _prefs;
  std::shared_ptr<vp::backend::CloudClient> _client;
  std::shared_ptr<vp::SyncService> _service;
  std::shared_ptr<vp::backend::RealtimeClient> _realtime;
  std::unique_ptr<vp::state::ProviderContainer> _container;
  std::unique_ptr<vp::state::UndoRedoNotifier> _history;
  std::vector<vp::state::Subscription> _kept;
  std::string _userId;
};

int deviceMain(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  DeviceArgs args;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--name") args.name = v;
    else if (k == "--home") args.home = v;
    else if (k == "--url") args.url = v;
    else if (k == "--key") args.key = v;
    else if (k == "--email") args.email = v;
    else if (k == "--password") args.password = v;
    else if (k == "--clock-offset-ms") args.clockOffsetMs = std::stoll(v);
  }
  if (args.clockOffsetMs != 0) {
    const int64_t offset = args.clockOffsetMs;
    vp::setClockForTesting([offset] { return realNowMs() + offset; });
  }
  auto device = std::make_unique<TrialDevice>(args);
  try {
    device->start();
  } catch (const std::exception& e) {
    reply(Json{{"error", e.what()}});
    return 2;
  }
  // Commands come on stdin, one a line; each is handled on the event loop's thread.
  TrialDevice* raw = device.get();
  std::thread reader([raw] {
    std::string line;
    while (std::getline(std::cin, line)) {
      QMetaObject::invokeMethod(qApp, [raw, line] { raw->handle(line); }, Qt::QueuedConnection);
      if (line == "quit") return;
    }
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  const int code = app.exec();
  device.reset();
  reader.detach();
  return code;
}

// ------------------------------------------------------------------ coordinator

struct Findings {
  std::vector<std::string> faults;
  void fault(const std::string& text) {
    faults.push_back(text);
    std::printf("  FAULT: %s\n", text.c_str());
    std::fflush(stdout);
  }
  void note(const std::string& text) {
    std::printf("  %s\n", text.c_str());
    std::fflush(stdout);
  }
};

Findings& findings() {
  static Findings f;
  return f;
}

void turn(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

// One device process, driven over its stdin and stdout; its stderr goes to a file.
class DeviceProcess {
 public:
  DeviceProcess(std::string name, fs::path home, int64_t clockOffsetMs)
      : _name(std::move(name)), _home(std::move(home)), _offset(clockOffsetMs) {}
  ~DeviceProcess() { kill(); }

  const std::string& name() const { return _name; }

  void start(const QString& url, const vp::test::CloudSession& user) {
    _process = std::make_unique<QProcess>();
    _process->setStandardErrorFile(QString::fromStdString((_home.parent_path() / (_name + ".stderr")).string()),
                                   QIODevice::Append);
    QStringList args{"--device",
                     "--name",
                     QString::fromStdString(_name),
                     "--home",
                     QString::fromStdString(_home.string()),
                     "--url",
                     url,
                     "--key",
                     QString::fromStdString(vp::test::CloudFixture::instance().publishableKey()),
                     "--email",
                     QString::fromStdString(user.email),
                     "--password",
                     QString::fromStdString(user.password),
                     "--clock-offset-ms",
                     QString::number(_offset)};
    _process->start(QCoreApplication::applicationFilePath(), args);
    if (!_process->waitForStarted(30000)) throw std::runtime_error(_name + " did not start");
    const Json ready = next(120000);
    if (!ready.contains("ready")) throw std::runtime_error(_name + " did not come up: " + ready.dump());
  }

  // One command and its answer.
  Json ask(const std::string& command, int timeoutMs = 120000) {
    if (!running()) throw std::runtime_error(_name + " is not running");
    _process->write((command + "\n").c_str());
    _process->waitForBytesWritten(5000);
    const Json answer = next(timeoutMs);
    if (answer.contains("error")) throw std::runtime_error(_name + ": " + answer["error"].get<std::string>());
    return answer;
  }

  void quit() {
    if (!running()) return;
    ask("quit");
    _process->closeWriteChannel();
    if (!_process->waitForFinished(30000)) _process->kill();
    _process->waitForFinished(5000);
  }
  void kill() {
    if (!running()) return;
    _process->kill();  // SIGKILL
    _process->waitForFinished(30000);
  }
  bool running() const { return _process && _process->state() != QProcess::NotRunning; }

 private:
  Json next(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      while (_process->canReadLine()) {
        const QByteArray line = _process->readLine().trimmed();
        if (line.startsWith("@@")) return Json::parse(line.mid(2).toStdString());
      }
      if (_process->state() == QProcess::NotRunning && !_process->canReadLine())
        throw std::runtime_error(_name + " ended (exit " + std::to_string(_process->exitCode()) + ")");
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      _process->waitForReadyRead(5);
    }
    throw std::runtime_error(_name + " did not answer within " + std::to_string(timeoutMs / 1000) + " s");
  }

  std::string _name;
  fs::path _home;
  int64_t _offset;
  std::unique_ptr<QProcess> _process;
};

// Cells compare as maps: the cloud's jsonb keeps its keys in an order of its own.
using Cells = nlohmann::json;

struct Snapshot {
  std::map<std::string, Cells> trades;  // live trades: id -> cells
  std::map<std::string, Json> sheets;   // live trades: id -> sheet id
  std::map<std::string, Json> stats;    // trade id -> compared fields
  std::set<std::string> columns;        // live template columns
};

Snapshot readDump(const fs::path& path) {
  std::ifstream f(path);
  const Json j = Json::parse(f);
  Snapshot s;
  for (const auto& [id, t] : j["trades"].items())
    if (!t["deleted"].get<bool>()) {
      s.trades[id] = Cells::parse(t["data"].dump());
      s.sheets[id] = t["sheet"];
    }
  for (const auto& [id, row] : j["stats"].items()) s.stats[id] = row;
  for (const auto& c : j["columns"]) s.columns.insert(c.get<std::string>());
  return s;
}

Snapshot readCloud(const std::string& userId) {
  auto& cloud = vp::test::CloudFixture::instance();
  Snapshot s;
  for (const auto& row : cloud.sql("SELECT jsonb_build_object('id', id, 'data', data, 'sheet', sheet_id)::text FROM public.trades "
                                   "WHERE user_id = '" + userId + "' AND deleted_at IS NULL")) {
    const Json j = Json::parse(row);
    s.trades[j["id"].get<std::string>()] = Cells::parse(j["data"].dump());
    s.sheets[j["id"].get<std::string>()] = j["sheet"];
  }
  for (const auto& row : cloud.sql(
           "SELECT jsonb_build_object('trade_id', trade_id, 'ticker', ticker, 'direction', "
           "direction, 'trade_result', trade_result, 'quantity', quantity, 'pnl_gross', pnl_gross, 'pnl_net', "
           "pnl_net, 'r_value', r_value, 'setup', setup, '_sheet', sheet_id, 'style', style)::text FROM "
           "public.trade_stats_data "
           "WHERE user_id = '" +
           userId + "'")) {
    Json j = Json::parse(row);
    const std::string id = j["trade_id"].get<std::string>();
    j.erase("trade_id");
    s.stats[id] = j;
  }
  for (const auto& id : cloud.sql("SELECT id FROM public.template_columns WHERE user_id = '" + userId +
                                  "' AND deleted_at IS NULL"))
    s.columns.insert(id);
  return s;
}

struct Trial {
  vp::test::CloudSession user;
  fs::path root;
  std::unique_ptr<vp::test::CloudServerProcess> server;
  quint16 port = 0;
  QString url;
  std::unique_ptr<DeviceProcess> a, b;
  std::string pnlColumn, sheetId, templateId;
  std::vector<std::string> ids;
  // Trade id -> the value the later edit (in real time) gave it.
  std::map<std::string, double> doubleEdits;
  int dumps = 0;

  // Every write to the cloud's trades and statistics rows, kept by the trial in a schema of
  // its own, so a difference can be told with the writes that made it.
  void installAudit() {
    vp::test::CloudFixture::instance().sql(R"SQL(
create schema if not exists trial;
create table if not exists trial.audit (at timestamptz default clock_timestamp(), tbl text, op text, id text,
  row jsonb, query text);
create or replace function trial.audit_row() returns trigger language plpgsql security definer
  set search_path = '' as $$
declare r jsonb;
begin
  if tg_op = 'DELETE' then r := to_jsonb(old); else r := to_jsonb(new); end if;
  insert into trial.audit (tbl, op, id, row, query)
    values (tg_table_name, tg_op, coalesce(r->>'trade_id', r->>'id'), r, left(current_query(), 48));
  return null;
end $$;
drop trigger if exists zz_trial_audit on public.trades;
create trigger zz_trial_audit after insert or update or delete on public.trades
  for each row execute function trial.audit_row();
drop trigger if exists zz_trial_audit on public.trade_stats_data;
create trigger zz_trial_audit after insert or update or delete on public.trade_stats_data
  for each row execute function trial.audit_row();
)SQL");
  }
  // The cloud's writes of one trade and its statistics row, oldest first.
  void printAudit(const std::string& id) {
    findings().note("    the cloud's writes of " + id + ":");
    for (const auto& line : vp::test::CloudFixture::instance().sql(
             "SELECT to_char(at, 'HH24:MI:SS.MS') || ' ' || tbl || ' ' || op || ' net P&L ' || coalesce(CASE WHEN "
             "tbl = 'trades' THEN row->'data'->>'" + pnlColumn + "' ELSE row->>'pnl_net' END, '-') || ' sheet ' || "
             "coalesce(row->>'sheet_id', 'null') || ' updated_at ' || coalesce(row->>'updated_at', 'null') || "
             "' changed ' || coalesce(row->>'server_changed_at', 'null') || ' by ' || "
             "regexp_replace(coalesce(query, ''), '\\s+', ' ', 'g') FROM trial.audit WHERE id = '" + id +
             "' ORDER BY at"))
      findings().note("      " + line);
  }

  void startServer() {
    server = std::make_unique<vp::test::CloudServerProcess>();
    server->start({QStringLiteral("--port"), QString::number(port)});
  }
  void stopServer() { server->kill(); }

  std::string shortStatus(const Json& s) {
    return "\"" + s["chip"].get<std::string>() + "\" " + s["status"].get<std::string>() + ", outbox " +
           std::to_string(s["outbox"].get<int64_t>()) + ", " + std::to_string(s["trades"].get<int64_t>()) +
           " trades / " + std::to_string(s["stats"].get<int64_t>()) + " stats here, health cloud " +
           s["healthCloudTrades"].dump() + " / " + s["healthCloudStats"].dump() +
           (s["cursorHeld"].get<bool>() ? ", cursor held" : "") +
           (s["refused"].get<int64_t>() ? ", refused " + s["refused"].dump() : "");
  }

  // While the server is away with edits queued, no device says "All synced".
  void expectNotSynced(const std::string& when) {
    for (DeviceProcess* d : {a.get(), b.get()}) {
      const Json s = d->ask("status");
      findings().note(d->name() + " " + when + ": " + shortStatus(s));
      if (s["chip"] == "All synced")
        findings().fault(d->name() + " says \"All synced\" " + when + " with " + s["outbox"].dump() + " queued");
    }
  }

  int64_t cloudCount(const std::string& table) {
    return std::stoll(vp::test::CloudFixture::instance()
                          .sql("SELECT count(*) FROM public." + table + " WHERE user_id = '" + user.userId + "'" +
                               (table == "trades" ? " AND deleted_at IS NULL" : ""))
                          .at(0));
  }

  // Waits until both devices say "All synced" with nothing queued and hold as many trades and
  // statistics rows as the cloud, twice in a row a second apart; false after `timeoutMs`. A
  // device that says "All synced" for more than 20 s while its counts differ from the cloud's
  // is a fault: its panel says all is in step when it is not.
  bool settle(const std::string& label, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    Json sa, sb;
    int agreeing = 0;
    std::map<std::string, int64_t> syncedApartSince;
    std::map<std::string, int> syncedQueued;
    std::set<std::string> reportedQueued;
    std::set<std::string> reported;
    int64_t ct = 0, cs = 0;
    while (t.elapsed() < timeoutMs) {
      sa = a->ask("status");
      sb = b->ask("status");
      ct = cloudCount("trades");
      cs = cloudCount("trade_stats_data");
      // VP_TRIAL_VERBOSE: every poll, to see which side the wait is for.
      if (std::getenv("VP_TRIAL_VERBOSE"))
        std::printf("    %5.1f s: cloud %lld / %lld; A %s; B %s\n", t.elapsed() / 1000.0, (long long)ct, (long long)cs,
                    shortStatus(sa).c_str(), shortStatus(sb).c_str());
      bool done = true;
      for (auto* pair : {&sa, &sb}) {
        const Json& s = *pair;
        const std::string who = pair == &sa ? "A" : "B";
        const bool synced = s["chip"] == "All synced";
        const bool apart = s["trades"] != ct || s["stats"] != cs;
        if (!synced || s["outbox"] != 0 || apart) done = false;
        // "All synced" over a queued outbox in two polls a second apart: no passing moment.
        if (synced && s["outbox"] != 0) {
          if (++syncedQueued[who] == 2 && !reportedQueued.count(who)) {
            reportedQueued.insert(who);
            findings().fault(label + ": " + who + " says \"All synced\" with " + s["outbox"].dump() +
                             " entries queued, the cloud holding " + std::to_string(ct) + " trades / " +
                             std::to_string(cs) + " statistics rows (" + shortStatus(s) + ")");
          }
        } else {
          syncedQueued[who] = 0;
        }
        if (synced && apart) {
          if (!syncedApartSince.count(who)) syncedApartSince[who] = t.elapsed();
          if (t.elapsed() - syncedApartSince[who] > 20000 && !reported.count(who)) {
            reported.insert(who);
            findings().fault(label + ": " + who + " says \"All synced\" for 20 s with " + s["trades"].dump() +
                             " trades / " + s["stats"].dump() + " statistics rows while the cloud holds " +
                             std::to_string(ct) + " / " + std::to_string(cs) + " (" + shortStatus(s) + ")");
          }
        } else {
          syncedApartSince.erase(who);
        }
      }
      agreeing = done ? agreeing + 1 : 0;
      if (agreeing >= 2) {
        // The panel's own counts are the cloud's, not those of an older fetch; nothing refused
        // or held back.
        for (auto* pair : {&sa, &sb}) {
          const Json& s = *pair;
          if (s["refused"] != 0 || s["cursorHeld"].get<bool>() || s["unreadable"] != 0)
            findings().fault(label + ": " + (pair == &sa ? "A" : "B") + " says \"All synced\" with " +
                             s["refused"].dump() + " refused edits, " + s["unreadable"].dump() +
                             " unreadable rows" + (s["cursorHeld"].get<bool>() ? ", its cursor held" : ""));
          if (s["healthCloudTrades"] != ct || s["healthCloudStats"] != cs || s["healthLocalTrades"] != s["trades"] ||
              s["healthLocalStats"] != s["stats"])
            findings().fault(label + ": " + (pair == &sa ? "A" : "B") + "'s panel counts trades " +
                             s["healthLocalTrades"].dump() + " local / " + s["healthCloudTrades"].dump() +
                             " cloud, stats " + s["healthLocalStats"].dump() + " / " + s["healthCloudStats"].dump() +
                             "; it holds " + s["trades"].dump() + " / " + s["stats"].dump() + ", the cloud " +
                             std::to_string(ct) + " / " + std::to_string(cs));
        }
        findings().note(label + ": both \"All synced\" and in step with the cloud after " +
                        std::to_string(t.elapsed() / 1000.0).substr(0, 5) + " s (" + loadText() + ")");
        // Counts can agree while cells do not yet: how long the panels say "All synced" over
        // different contents, up to 30 s.
        QElapsedTimer apart;
        apart.start();
        int differences = 0;
        while ((differences = compare(label, true)) > 0 && apart.elapsed() < 30000) turn(500);
        if (apart.elapsed() > 1000)
          findings().note(label + ": contents " + (differences ? "still differ" : "agreed") + " " +
                          std::to_string(apart.elapsed() / 1000.0).substr(0, 4) +
                          " s after both panels said \"All synced\"" +
                          (differences ? "" : " (a pull still under way: transient)"));
        return true;
      }
      turn(1000);
    }
    findings().fault(label + ": not both \"All synced\" and in step within " + std::to_string(timeoutMs / 1000) +
                     " s; cloud " + std::to_string(ct) + " trades / " + std::to_string(cs) + " stats; A " +
                     shortStatus(sa) + "; B " + shortStatus(sb));
    return false;
  }

  // Cells and statistics rows of A, B and the cloud, trade by trade.
  // Gives the number of faults; `quiet` prints none of them.
  int compare(const std::string& label, bool quiet = false) {
    int faultCount = 0;
    auto fault = [&](const std::string& text) {
      ++faultCount;
      if (!quiet) findings().fault(text);
    };
    auto note = [&](const std::string& text) {
      if (!quiet) findings().note(text);
    };
    const fs::path pa = root / ("dump_a_" + std::to_string(dumps) + ".json");
    const fs::path pb = root / ("dump_b_" + std::to_string(dumps) + ".json");
    ++dumps;
    a->ask("dump " + pa.string());
    b->ask("dump " + pb.string());
    const std::vector<std::pair<std::string, Snapshot>> places = {
        {"A", readDump(pa)}, {"B", readDump(pb)}, {"cloud", readCloud(user.userId)}};
    auto cellOf = [&](const Cells& cells) {
      return cells.is_object() && cells.contains(pnlColumn) ? Json::parse(cells[pnlColumn].dump()) : Json();
    };
    // The same live trades everywhere.
    std::set<std::string> all;
    for (const auto& [_, s] : places)
      for (const auto& [id, __] : s.trades) all.insert(id);
    int missing = 0, cellDiffs = 0, statDiffs = 0, statVsCell = 0, statSheet = 0;
    std::vector<std::string> examples;
    std::set<std::string> faulty;
    auto example = [&](const std::string& text) {
      if (examples.size() < 12) examples.push_back(text);
    };
    for (const auto& id : all) {
      std::vector<const Cells*> cells;
      for (const auto& [name, s] : places) {
        auto it = s.trades.find(id);
        if (it == s.trades.end()) {
          ++missing;
          example("trade " + id + " missing on " + name);
          cells.push_back(nullptr);
        } else {
          cells.push_back(&it->second);
        }
      }
      for (size_t i = 1; i < places.size(); ++i) {
        if (!cells[0] || !cells[i]) continue;
        if (*cells[0] != *cells[i]) {
          ++cellDiffs;
          example("trade " + id + " cells: A net P&L " + cellOf(*cells[0]).dump() + ", " + places[i].first + " " +
                  cellOf(*cells[i]).dump() + (cellOf(*cells[0]) == cellOf(*cells[i]) ? " (other cells differ)" : ""));
        }
      }
      // Each place's statistics row: there, equal to the others', and its net P&L the cell's.
      std::vector<const Json*> rows;
      for (size_t i = 0; i < places.size(); ++i) {
        auto it = places[i].second.stats.find(id);
        rows.push_back(it == places[i].second.stats.end() ? nullptr : &it->second);
        if (!cells[i]) continue;
        if (!rows[i]) {
          ++statDiffs;
          example("trade " + id + ": no statistics row on " + places[i].first + " (cell " +
                  cellOf(*cells[i]).dump() + ")");
          continue;
        }
        const Json tradeSheet = places[i].second.sheets.at(id);
        // Not waited for: no later pull mends it.
        if (!quiet && (*rows[i])["_sheet"] != tradeSheet) {
          ++statSheet;
          example("trade " + id + " on " + places[i].first + ": statistics row's sheet " + (*rows[i])["_sheet"].dump() +
                  ", the trade's " + tradeSheet.dump());
        }
        if (!sameValue((*rows[i])["pnl_net"], cellOf(*cells[i]))) {
          ++statVsCell;
          faulty.insert(id);
          example("trade " + id + " on " + places[i].first + ": statistics pnl_net " + (*rows[i])["pnl_net"].dump() +
                  ", cell " + cellOf(*cells[i]).dump());
        }
      }
      for (size_t i = 1; i < places.size(); ++i) {
        if (!rows[0] || !rows[i]) continue;
        for (const auto& [key, value] : rows[0]->items()) {
          if (key.front() == '_') continue;
          const Json other = rows[i]->contains(key) ? (*rows[i])[key] : Json();
          if (!sameValue(value, other)) {
            ++statDiffs;
            example("trade " + id + " statistics " + key + ": A " + value.dump() + ", " + places[i].first + " " +
                    other.dump());
          }
        }
      }
    }
    // The same template columns everywhere.
    for (size_t i = 1; i < places.size(); ++i)
      if (places[i].second.columns != places[0].second.columns)
        fault(label + ": template columns: A " + std::to_string(places[0].second.columns.size()) + ", " +
                         places[i].first + " " + std::to_string(places[i].second.columns.size()));
    // Sums on each place.
    std::string sums;
    for (const auto& [name, s] : places) {
      double cellSum = 0, statSum = 0;
      for (const auto& [id, cells] : s.trades) {
        if (auto v = asNumber(cellOf(cells))) cellSum += *v;
        auto it = s.stats.find(id);
        if (it != s.stats.end())
          if (auto v = asNumber(it->second["pnl_net"])) statSum += *v;
      }
      char line[200];
      std::snprintf(line, sizeof line, "%s %zu trades / %zu stats rows, cells %.2f, statistics %.2f; ", name.c_str(),
                    s.trades.size(), s.stats.size(), cellSum, statSum);
      sums += line;
      if (std::fabs(cellSum - statSum) > 0.005) {
        char f[200];
        std::snprintf(f, sizeof f, "%s: sum of net P&L cells %.2f, sum of statistics %.2f (gap %.2f)", name.c_str(),
                      cellSum, statSum, cellSum - statSum);
        fault(label + ": " + f);
      }
    }
    note(label + ": " + sums);
    // The double edits went to the later edit in real time.
    for (const auto& [id, want] : doubleEdits)
      for (const auto& [name, s] : places) {
        auto it = s.trades.find(id);
        const Json got = it == s.trades.end() ? Json() : cellOf(it->second);
        if (!sameValue(got, Json(want))) {
          faulty.insert(id);
          fault(label + ": double edit of " + id + " on " + name + " holds " + got.dump() +
                           ", the later edit gave " + Json(want).dump());
        }
      }
    if (missing || cellDiffs || statDiffs || statVsCell || !faulty.empty()) {
      fault(label + ": " + std::to_string(missing) + " missing trades, " + std::to_string(cellDiffs) +
                       " cell differences, " + std::to_string(statDiffs) + " statistics differences, " +
                       std::to_string(statVsCell) + " statistics rows whose net P&L is not the cell's, " +
                       std::to_string(statSheet) + " statistics rows not on their trade's sheet");
      for (const auto& e : examples) note("    " + e);
      int shown = 0;
      for (const auto& id : faulty)
        if (!quiet && shown++ < 2) printAudit(id);
    }
    if (faultCount == 0) note(label + ": every trade equal on A, B and the cloud (cells and statistics rows)");
    return faultCount;
  }

  // The slice of `count` trade ids from `first`, joined.
  std::string idList(size_t first, size_t count) {
    std::string out;
    for (size_t i = first; i < first + count && i < ids.size(); ++i) out += (out.empty() ? "" : ",") + ids[i];
    return out;
  }
  std::string editCommand(const std::string& verb, double value, const std::string& list) {
    char v[64];
    std::snprintf(v, sizeof v, "%.2f", value);
    return verb + " " + pnlColumn + " " + v + " " + list;
  }

  // One trade edited on both devices while the server is away, `first` before `second` in
  // real time (whole seconds apart, the cloud's grain).
  void doubleEdit(size_t index, DeviceProcess& first, double firstValue, DeviceProcess& second, double secondValue) {
    const std::string id = ids[index];
    const Json e1 = first.ask(editCommand("edit", firstValue, id));
    turn(2500);
    const Json e2 = second.ask(editCommand("edit", secondValue, id));
    doubleEdits[id] = secondValue;
    findings().note("double edit of " + id + ": " + first.name() + " " + std::to_string(firstValue) +
                    " at its updated_at " + e1["updated_at"].dump() + ", then " + second.name() + " " +
                    std::to_string(secondValue) + " at its updated_at " + e2["updated_at"].dump() +
                    " (later in real time by " +
                    std::to_string((e2["realMs"].get<int64_t>() - e1["realMs"].get<int64_t>()) / 1000.0).substr(0, 4) +
                    " s)");
  }

  // A settle that fails is followed by "Sync now" on both devices and one more settle: the
  // findings then say whether the manual sync mends what the background sync did not.
  void settleOrSyncNow(const std::string& label, int timeoutMs) {
    if (settle(label, timeoutMs)) return;
    a->ask("syncnow", 300000);
    b->ask("syncnow", 300000);
    settle(label + " and \"Sync now\" on both", 60000);
  }

  int run() {
    const int n = full() ? 2000 : 200;
    const int e = full() ? 20 : 5;
    const int settleMs = full() ? 240000 : 90000;
    std::printf("two-device trial: %d trades, %d edits on each side per outage, B's clock 10 minutes behind (%s, %s "
                "UTC)\n",
                n, e, loadText().c_str(), utcStamp().c_str());
    installAudit();
    port = vp::test::freeLocalPort();
    startServer();
    url = server->baseUrl();
    a = std::make_unique<DeviceProcess>("A", root / "a", 0);
    b = std::make_unique<DeviceProcess>("B", root / "b", -10 * 60'000);
    a->start(url, user);
    b->start(url, user);
    // Both channels joined before anything is written (VP_TRIAL_IMPORT_AT_ONCE: at once, B's
    // start-up sync barely over).
    if (!std::getenv("VP_TRIAL_IMPORT_AT_ONCE")) turn(3000);

    // ---- the import
    QElapsedTimer phase;
    phase.start();
    const Json imported = a->ask("import " + std::to_string(n), 300000);
    pnlColumn = imported["pnlColumn"].get<std::string>();
    sheetId = imported["sheet"].get<std::string>();
    templateId = imported["template"].get<std::string>();
    for (const auto& id : imported["ids"]) ids.push_back(id.get<std::string>());
    findings().note("A imported " + imported["imported"].dump() + " trades (" + imported["failed"].dump() +
                    " failed) into sheet " + imported["sheet"].get<std::string>());
    if (int(ids.size()) != n) findings().fault("the import stored " + std::to_string(ids.size()) + " trades");
    settleOrSyncNow("after the import", settleMs);
    compare("after the import");

    // ---- outage 1: edits on both, a double edit, B restarted while the server is away
    std::printf("[%s] outage 1 (%s)\n", utcStamp().c_str(), loadText().c_str());
    stopServer();
    a->ask(editCommand("editfrom", 10000, idList(0, e)));
    b->ask(editCommand("editfrom", 20000, idList(e, e)));
    doubleEdit(ids.size() - 1, *a, 77777, *b, 88888);
    turn(3000);
    expectNotSynced("with the server away");
    b->quit();
    b->start(url, user);
    findings().note("B restarted while the server is away");
    b->ask(editCommand("editfrom", 21000, idList(2 * e, e)));
    // B has not seen the server's clock since its restart when it stamps this edit.
    doubleEdit(ids.size() - 4, *a, 11111, *b, 22222);
    expectNotSynced("after B's restart");
    startServer();
    std::printf("[%s] server started again\n", utcStamp().c_str());
    settleOrSyncNow("after outage 1", settleMs);
    compare("after outage 1");

    // ---- A killed mid-push
    std::printf("[%s] A killed mid-push (%s)\n", utcStamp().c_str(), loadText().c_str());
    const size_t bulk = std::min<size_t>(ids.size() - 4 * e - 4, full() ? 1500 : 150);
    a->ask(editCommand("editfrom", 500000, idList(4 * e, bulk)), 300000);
    auto& cloud = vp::test::CloudFixture::instance();
    const std::string arrived = "SELECT count(*) FROM public.trades WHERE user_id = '" + user.userId +
                                "' AND (data->>'" + pnlColumn + "')::numeric >= 500000";
    const std::string statsArrived = "SELECT count(*) FROM public.trade_stats_data WHERE user_id = '" + user.userId +
                                     "' AND pnl_net >= 500000";
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && cloud.sql(arrived).at(0) == "0") turn(5);
    a->kill();
    findings().note("A killed with " + cloud.sql(arrived).at(0) + " of " + std::to_string(bulk) +
                    " edited trades and " + cloud.sql(statsArrived).at(0) + " of their statistics rows in the cloud");
    a->start(url, user);
    settleOrSyncNow("after A's restart", settleMs);
    compare("after A's restart");

    // ---- outage 2: edits on both, two double edits, A restarted while the server is away
    std::printf("[%s] outage 2 (%s)\n", utcStamp().c_str(), loadText().c_str());
    stopServer();
    a->ask(editCommand("editfrom", 30000, idList(e / 2, e)));
    b->ask(editCommand("editfrom", 40000, idList(2 * e + e / 2, e)));
    a->ask("delete " + idList(4 * e - 2, 2));
    findings().note("A deleted 2 trades while the server is away");
    const Json column = a->ask("addcolumn " + templateId + " " + sheetId + " STYLE");
    const std::string styleColumn = column["column"].get<std::string>();
    a->ask("settext " + styleColumn + " Swing " + idList(ids.size() - 10, 3));
    findings().note("A added the column \"Style\" (" + column["added"].dump() + " added) and set it on 3 trades while "
                    "the server is away");
    a->quit();
    a->start(url, user);
    findings().note("A restarted while the server is away");
    doubleEdit(ids.size() - 2, *a, 55555, *b, 66666);
    doubleEdit(ids.size() - 3, *b, 33333, *a, 44444);
    turn(3000);
    expectNotSynced("with the server away again");
    startServer();
    std::printf("[%s] server started again\n", utcStamp().c_str());
    settleOrSyncNow("after outage 2", settleMs);
    compare("at the end");
    std::printf("trial took %.0f s (%s)\n", phase.elapsed() / 1000.0, loadText().c_str());
    a->quit();
    b->quit();
    return findings().faults.empty() ? 0 : 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--device") return deviceMain(argc, argv);
  QCoreApplication app(argc, argv);
  auto& cloud = vp::test::CloudFixture::instance();
  cloud.SetUp();
  if (!cloud.ready()) {
    std::fprintf(stderr, "the cloud cluster did not start\n");
    return 1;
  }
  int code = 0;
  Trial trial;
  std::random_device rd;
  trial.root = fs::temp_directory_path() / ("vp_two_device_trial_" + std::to_string(rd()));
  fs::create_directories(trial.root);
  try {
    trial.user = cloud.makeUser();
    code = trial.run();
  } catch (const std::exception& e) {
    findings().fault(std::string("the trial stopped: ") + e.what());
    code = 1;
  }
  std::printf("%zu faults; device logs in %s\n", findings().faults.size(), trial.root.string().c_str());
  for (const auto& f : findings().faults) std::printf("- %s\n", f.c_str());
  trial.a.reset();
  trial.b.reset();
  trial.server.reset();
  if (code == 0 && !std::getenv("VP_TRIAL_KEEP")) fs::remove_all(trial.root);
  cloud.TearDown();
  return code;
}
