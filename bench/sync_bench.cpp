// The sync engine against the real server (the tests' cluster and server):
// - a push of an outbox of trades, against the same rows sent by a bare loop of upserts
//   over the same client, and against the same rows in one upsert over the same client, one
//   transaction on the server (target: at most 10x that one);
// - a full pull of trades with statistics rows and 2 kB of cells, against the server's own
//   answer time for the same pull (target at most 3x), with the rows counted on arrival and
//   the longest time the event loop's thread was blocked meanwhile while it reads the
//   journal as the screens do (target under 50 ms); the same rows inserted straight into
//   SQLite in one transaction for reference;
// - an outbox of 5,000 entries (VP_BENCH_FULL: 200,000): queued, drained to the cloud, every
//   row counted there, and the process's peak memory.
// - the orphan scans of trades and statistics rows over 10,000 trades against the cloud's
//   paged maps (a tenth of the trades newer here, a tenth of the statistics rows missing
//   there), in ms.
// The server runs as its own program, as it does for a real device.
// Defaults push 1,000 entries and pull 5,000 trades so the binary ends within a minute;
// VP_BENCH_FULL=1 pushes 10,000 and pulls 50,000 (and drains 200,000).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/preferences/preferences_store.h"
#include "cloud_bench_http.h"
#include "event_loop_wait.h"
#include "server_config.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/session_storage.h"
#include "services/platform/credential_store.h"
#include "services/sync_helpers.h"
#include "services/sync_service.h"
#include "support/cloud_fixture.h"
#include "selected_benchmarks.h"

namespace {

namespace fs = std::filesystem;
using vp::Json;
using vp::test::CloudFixture;

bool full() { return std::getenv("VP_BENCH_FULL") != nullptr; }
int pushCount() { return full() ? 10000 : 1000; }
int pullCount() { return full() ? 50000 : 5000; }
int outboxCount() { return full() ? 200000 : 5000; }

// The process's peak resident memory so far, in MB (VmHWM).
double peakMb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double mb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) mb = std::strtod(line + 6, nullptr) / 1024.0;
  std::fclose(f);
  return mb;
}
constexpr int64_t kT0 = 1'767'225'600;

struct Device {
  fs::path dir;
  std::unique_ptr<vp::db::AppDatabase> db;
  std::shared_ptr<vp::PreferencesStore> prefs;
  std::shared_ptr<vp::backend::CloudClient> client;
  std::unique_ptr<vp::SyncService> sync;
};

struct State {
  vp::test::CloudSession user;
  fs::path root;
  std::map<std::string, double> seconds;  // the last run of each case
  int64_t longestBlockMs = 0;
  int64_t idleBlockMs = 0;
  double outboxPeakMb = 0, outboxPeakBeforeMb = 0;
  // The server as a program of its own, so that its work is not done on this thread.
  std::unique_ptr<vp::test::CloudServerProcess> server;
};
State& state() {
  static State s;
  return s;
}

std::unique_ptr<Device> makeDevice(const std::string& name) {
  auto d = std::make_unique<Device>();
  d->dir = state().root / name;
  fs::remove_all(d->dir);
  fs::create_directories(d->dir);
  d->db = std::make_unique<vp::db::AppDatabase>([dir = d->dir] { return dir; });
  d->prefs = std::make_shared<vp::PreferencesStore>(d->dir / "prefs.json");
  auto storage = std::make_shared<vp::backend::SessionStorage>(std::make_shared<vp::MemoryCredentialStore>());
  d->client = std::make_shared<vp::backend::CloudClient>(
      vp::backend::CloudClient::Options{state().server->baseUrl().toStdString(),
                                        CloudFixture::instance().publishableKey(), storage, false});
  d->client->initialize();
  bool signedIn = false;
  d->client->signInWithPassword(state().user.email, state().user.password,
                                [&](const vp::backend::AuthResponse&) { signedIn = true; });
  vp::bench::waitUntil([&] { return signedIn; });
  // The namespaces of Full Cloud, as the app builds its service.
  d->sync = std::make_unique<vp::SyncService>(*d->db, d->client,
                                              vp::SyncService::Namespaces{"mentor", "broker", "general"}, d->prefs);
  return d;
}

std::string cells(int i) {
  return "{\"note\":\"" + std::string(2000, char('a' + i % 26)) + "\",\"n\":" + std::to_string(i) + "}";
}

void seedJournal(vp::db::AppDatabase& db, int trades) {
  const std::string u = state().user.userId;
  auto& conn = db.connection();
  conn.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', ?, 'T', 0, 0)", u);
  conn.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) VALUES ('s', ?, 'tpl', 'S', 0, 0)",
           u);
  db.transaction([&] {
    for (int i = 0; i < trades; ++i)
      conn.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, ?, 's', ?, ?, ?)",
               "bt" + std::to_string(i), u, cells(i), kT0 + i, kT0 + i);
  });
}

void clearCloud() { CloudFixture::instance().sql("TRUNCATE public.trades, public.trade_stats_data"); }

void BM_PushOutbox(benchmark::State& st) {
  auto d = makeDevice("push");
  seedJournal(*d->db, pushCount());
  for (auto _ : st) {
    st.PauseTiming();
    clearCloud();
    d->db->connection().run("DELETE FROM sync_queue");
    d->db->transaction([&] {
      for (int i = 0; i < pushCount(); ++i) d->sync->_enqueue("trades", "bt" + std::to_string(i), kT0, true);
    });
    st.ResumeTiming();
    QElapsedTimer t;
    t.start();
    for (;;) {
      std::optional<bool> taken;
      d->sync->push([&](bool v) { taken = v; });
      vp::bench::waitUntil([&] { return taken.has_value(); }, 600000);
      if (!*taken) break;
    }
    state().seconds["push"] = t.elapsed() / 1000.0;
  }
  st.counters["entries/s"] = benchmark::Counter(pushCount(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareUpserts(benchmark::State& st) {
  auto d = makeDevice("bare");
  seedJournal(*d->db, pushCount());
  std::vector<Json> rows;
  for (int i = 0; i < pushCount(); ++i) rows.push_back(*d->sync->_readLocalRecord("trades", "bt" + std::to_string(i)));
  for (auto _ : st) {
    st.PauseTiming();
    clearCloud();
    st.ResumeTiming();
    QElapsedTimer t;
    t.start();
    for (const auto& row : rows) {
      bool done = false;
      d->client->insert(vp::backend::RestQuery("trades").onConflict("id"), row,
                        [&](const vp::backend::CloudReply&) { done = true; }, true);
      vp::bench::waitUntil([&] { return done; }, 600000);
    }
    state().seconds["bare"] = t.elapsed() / 1000.0;
  }
  st.counters["entries/s"] = benchmark::Counter(pushCount(), benchmark::Counter::kIsIterationInvariantRate);
}

// The same rows in one transaction: the server's own upsert statement of the push, run once
// over all of them straight over libpq under the user's claims (a body of 10,000 trades is
// past what one request may carry).
void BM_OneTransaction(benchmark::State& st) {
  auto d = makeDevice("one");
  seedJournal(*d->db, pushCount());
  Json rows = Json::array();
  for (int i = 0; i < pushCount(); ++i) rows.push_back(*d->sync->_readLocalRecord("trades", "bt" + std::to_string(i)));
  std::string columns, updates;
  for (const auto& [key, value] : rows.front().items()) {
    columns += (columns.empty() ? "\"" : ", \"") + key + "\"";
    updates += (updates.empty() ? "\"" : ", \"") + key + "\" = EXCLUDED.\"" + key + "\"";
  }
  const std::string statement = "INSERT INTO public.trades (" + columns + ") SELECT " + columns +
                                " FROM json_populate_recordset(NULL::public.trades, $1::json) ORDER BY \"id\""
                                " ON CONFLICT (\"id\") DO UPDATE SET " + updates;
  const std::string body = rows.dump();
  vp::bench::CloudDirectClient direct(CloudFixture::instance().serverConfig().conninfo,
                                      vp::bench::tokenClaims(d->client->currentSession()->accessToken));
  for (auto _ : st) {
    st.PauseTiming();
    clearCloud();
    st.ResumeTiming();
    QElapsedTimer t;
    t.start();
    direct.run(statement, body);
    state().seconds["one"] = t.elapsed() / 1000.0;
  }
  const auto stored = CloudFixture::instance().sql("SELECT count(*) FROM public.trades").at(0);
  if (std::stoi(stored) != pushCount()) st.SkipWithError("the one transaction did not store every row");
  clearCloud();
}

// An outbox of many entries: queued in one transaction, then drained batch after batch.
void BM_OutboxDrain(benchmark::State& st) {
  const double before = peakMb();
  auto d = makeDevice("outbox");
  const std::string u = state().user.userId;
  auto& conn = d->db->connection();
  conn.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', ?, 'T', 0, 0)", u);
  conn.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) VALUES ('s', ?, 'tpl', 'S', 0, 0)",
           u);
  d->db->transaction([&] {
    for (int i = 0; i < outboxCount(); ++i)
      conn.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, ?, 's', ?, ?, ?)",
               "ob" + std::to_string(i), u, "{\"n\":" + std::to_string(i) + "}", kT0, kT0);
  });
  for (auto _ : st) {
    st.PauseTiming();
    clearCloud();
    conn.run("DELETE FROM sync_queue");
    st.ResumeTiming();
    QElapsedTimer t;
    t.start();
    d->db->transaction([&] {
      for (int i = 0; i < outboxCount(); ++i) d->sync->_enqueue("trades", "ob" + std::to_string(i), kT0, true);
    });
    state().seconds["outbox_enqueue"] = t.elapsed() / 1000.0;
    t.restart();
    for (;;) {
      std::optional<bool> taken;
      d->sync->push([&](bool v) { taken = v; });
      vp::bench::waitUntil([&] { return taken.has_value(); }, 600000);
      if (!*taken) break;
    }
    state().seconds["outbox_drain"] = t.elapsed() / 1000.0;
  }
  const int64_t left = conn.queryInt("SELECT COUNT(*) FROM sync_queue").value_or(-1);
  const int stored = std::stoi(CloudFixture::instance().sql("SELECT count(*) FROM public.trades").at(0));
  state().outboxPeakMb = peakMb();
  state().outboxPeakBeforeMb = before;
  st.counters["entries"] = outboxCount();
  st.counters["left"] = double(left);
  st.counters["peak_mb"] = state().outboxPeakMb;
  if (left != 0 || stored != outboxCount()) st.SkipWithError("the outbox did not drain into the cloud whole");
  clearCloud();
}

// The cloud journal of the pull cases: written once, behind the server.
void seedCloud() {
  const std::string u = state().user.userId;
  CloudFixture::instance().sql(
      "TRUNCATE public.trades, public.trade_stats_data, public.sheets, public.table_templates;"
      "INSERT INTO public.table_templates (id, user_id, name, is_system, is_default, is_auto_generated, created_at, "
      "updated_at) VALUES ('tpl', '" + u + "', 'T', false, true, false, now(), now());"
      "INSERT INTO public.sheets (id, user_id, template_id, name, is_default, use_planned_risk, created_at, updated_at) "
      "VALUES ('s', '" + u + "', 'tpl', 'S', true, false, now(), now());"
      "INSERT INTO public.trades (id, user_id, template_id, sheet_id, data, created_at, updated_at, context, source, "
      "is_edited) SELECT 'pt' || g, '" + u + "', 'tpl', 's', jsonb_build_object('note', repeat('x', 2000), 'n', g), "
      "now(), now(), 'live', 'manual', false FROM generate_series(1, " + std::to_string(pullCount()) + ") g;"
      "INSERT INTO public.trade_stats_data (trade_id, user_id, sheet_id, ticker, direction, r_value, pnl_net, "
      "use_planned_risk) SELECT 'pt' || g, '" + u + "', 's', 'ES', 'Long', 1.5, 100, false FROM generate_series(1, " +
      std::to_string(pullCount()) + ") g;");
}

// The server's answer to the same full pull, received whole: the floor under the app's pull.
void BM_ServerAnswer(benchmark::State& st) {
  auto d = makeDevice("server-answer");
  for (auto _ : st) {
    std::optional<std::string> raw;
    QElapsedTimer t;
    t.start();
    d->client->rpcRaw("sync_pull", Json{{"p_last_pulled_at", "1970-01-01T00:00:00Z"}},
                      [&](const vp::backend::CloudReply& r) { raw = r.ok() ? r.raw : std::string(); });
    vp::bench::waitUntil([&] { return raw.has_value(); }, 600000);
    state().seconds["answer"] = t.elapsed() / 1000.0;
    if (!raw || raw->size() < size_t(pullCount()) * 2000) st.SkipWithError("the answer did not hold every row");
  }
}

void BM_FullPull(benchmark::State& st) {
  seedCloud();
  for (auto _ : st) {
    st.PauseTiming();
    auto d = makeDevice("pull");
    // The journal is opened (and its schema made) before the clock runs, as the app has it open.
    d->db->connection().queryInt("SELECT COUNT(*) FROM sheets");
    st.ResumeTiming();
    // The longest gap between two turns of a 1 ms timer while the pull runs.
    QElapsedTimer gap;
    gap.start();
    int64_t longest = 0;
    // Each turn also reads the journal, as a screen's query does on this thread: a merge that
    // held the database for long would block it here.
    QTimer ticker;
    int64_t longestRead = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      QElapsedTimer read;
      read.start();
      d->db->connection().queryInt("SELECT COUNT(*) FROM sheets");
      longestRead = std::max<int64_t>(longestRead, read.elapsed());
      longest = std::max<int64_t>(longest, gap.restart());
    });
    ticker.start(1);
    QElapsedTimer t;
    t.start();
    std::optional<bool> ok;
    d->sync->pull([&](bool v) { ok = v; });
    vp::bench::waitUntil([&] { return ok.has_value(); }, 600000);
    ticker.stop();
    state().seconds["pull"] = t.elapsed() / 1000.0;
    state().longestBlockMs = std::max(state().longestBlockMs, longest);
    if (!*ok) st.SkipWithError("the pull failed");
    const int64_t arrived = d->db->connection().queryInt("SELECT COUNT(*) FROM trades").value_or(-1);
    const int64_t statsArrived = d->db->connection().queryInt("SELECT COUNT(*) FROM trade_stats_data").value_or(-1);
    st.counters["trades_arrived"] = double(arrived);
    st.counters["longest_read_ms"] = double(longestRead);
    if (arrived != pullCount() || statsArrived != pullCount()) st.SkipWithError("the pull did not bring every row");
    st.PauseTiming();
    d.reset();
    st.ResumeTiming();
  }
  st.counters["longest_block_ms"] = double(state().longestBlockMs);
}

// The longest gap of the same timer with nothing to do: what the machine's load alone costs.
void BM_IdleLoop(benchmark::State& st) {
  for (auto _ : st) {
    QElapsedTimer gap;
    gap.start();
    int64_t longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max<int64_t>(longest, gap.restart()); });
    ticker.start(1);
    QElapsedTimer t;
    t.start();
    vp::bench::waitUntil([&] { return t.elapsed() > 5000; }, 10000);
    st.counters["longest_block_ms"] = double(longest);
    state().idleBlockMs = longest;
  }
}

// The same rows, read from the same answer, written straight in one transaction.
void BM_StraightInsert(benchmark::State& st) {
  auto d = makeDevice("answer");
  std::optional<std::string> raw;
  QElapsedTimer rpc;
  rpc.start();
  d->client->rpcRaw("sync_pull", Json{{"p_last_pulled_at", "1970-01-01T00:00:00Z"}},
                    [&](const vp::backend::CloudReply& r) { raw = r.raw; });
  vp::bench::waitUntil([&] { return raw.has_value(); }, 600000);
  state().seconds["rpc"] = rpc.elapsed() / 1000.0;
  const Json answer = Json::parse(*raw);
  std::vector<vp::db::TradesCompanion> trades;
  std::vector<vp::db::TradeStatsDataCompanion> stats;
  for (const auto& row : answer["trades"]) trades.push_back(vp::deserializeTrade(row));
  for (const auto& row : answer["trade_stats_data"]) stats.push_back(vp::deserializeTradeStats(row));
  for (auto _ : st) {
    st.PauseTiming();
    auto target = makeDevice("straight");
    auto& conn = target->db->connection();
    conn.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', ?, 'T', 0, 0)",
             state().user.userId);
    conn.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) VALUES ('s', ?, 'tpl', 'S', 0, 0)",
             state().user.userId);
    st.ResumeTiming();
    QElapsedTimer t;
    t.start();
    target->db->transaction([&] {
      for (const auto& c : trades) vp::db::tradesTable().insert(conn, c);
      for (const auto& c : stats) vp::db::tradeStatsDataTable().insert(conn, c);
    });
    state().seconds["straight"] = t.elapsed() / 1000.0;
    st.PauseTiming();
    target.reset();
    st.ResumeTiming();
  }
}

constexpr int kOrphanTrades = 10000;

// Local trades with statistics rows; the cloud holds the same trades, a tenth of them
// older, and the statistics rows but a tenth.
void seedOrphans(vp::db::AppDatabase& db) {
  const std::string u = state().user.userId;
  auto& conn = db.connection();
  conn.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', ?, 'T', 0, 0)", u);
  conn.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) VALUES ('s', ?, 'tpl', 'S', 0, 0)",
           u);
  db.transaction([&] {
    for (int i = 0; i < kOrphanTrades; ++i) {
      const std::string id = "ot" + std::to_string(i);
      conn.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, ?, 's', '{}', ?, ?)",
               id, u, kT0, kT0 + (i % 10 == 0 ? 1 : 0));
      conn.run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id) VALUES (?, ?, 's')", id, u);
    }
  });
  const std::string n = std::to_string(kOrphanTrades - 1);
  CloudFixture::instance().sql(
      "TRUNCATE public.trades, public.trade_stats_data;"
      "INSERT INTO public.trades (id, user_id, sheet_id, created_at, updated_at) SELECT 'ot' || g, '" + u +
      "', 's', to_timestamp(" + std::to_string(kT0) + "), to_timestamp(" + std::to_string(kT0) +
      ") FROM generate_series(0, " + n + ") g;"
      "INSERT INTO public.trade_stats_data (trade_id, user_id) SELECT 'ot' || g, '" + u +
      "' FROM generate_series(0, " + n + ") g WHERE g % 10 <> 5;");
}

void BM_OrphanScans(benchmark::State& st) {
  auto d = makeDevice("orphans");
  seedOrphans(*d->db);
  int64_t queued = 0;
  for (auto _ : st) {
    st.PauseTiming();
    d->db->connection().run("DELETE FROM sync_queue");
    st.ResumeTiming();
    QElapsedTimer t;
    t.start();
    bool trades = false;
    d->sync->enqueueOrphanTrades([&] { trades = true; });
    vp::bench::waitUntil([&] { return trades; }, 600000);
    state().seconds["orphan_trades"] = t.elapsed() / 1000.0;
    t.restart();
    bool stats = false;
    d->sync->enqueueOrphanStats([&] { stats = true; });
    vp::bench::waitUntil([&] { return stats; }, 600000);
    state().seconds["orphan_stats"] = t.elapsed() / 1000.0;
    st.PauseTiming();
    queued = d->db->connection().queryInt("SELECT COUNT(*) FROM sync_queue").value_or(-1);
    st.ResumeTiming();
  }
  // 1,000 stale trades with their statistics rows, then the 1,000 rows the cloud lacks.
  st.counters["queued"] = double(queued);
  if (queued != 3000) st.SkipWithError("the scans queued an unexpected number of entries");
}

BENCHMARK(BM_OutboxDrain)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PushOutbox)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BareUpserts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OneTransaction)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FullPull)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ServerAnswer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StraightInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OrphanScans)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdleLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  CloudFixture& cloud = CloudFixture::instance();
  cloud.SetUp();
  if (!cloud.ready()) {
    std::fprintf(stderr, "the cloud cluster did not start\n");
    return 1;
  }
  int code = 0;
  try {
    std::random_device rd;
    state().root = fs::temp_directory_path() / ("vp_sync_bench_" + std::to_string(rd()));
    state().user = cloud.makeUser();
    state().server = std::make_unique<vp::test::CloudServerProcess>();
    state().server->start();
    if (!vp::bench::runSelectedBenchmarks()) code = 1;
    auto& s = state().seconds;
    if (s.count("push") && s.count("bare"))
      std::printf("push %d entries: %.2f s, bare upserts %.2f s: %.2fx\n", pushCount(), s["push"], s["bare"],
                  s["push"] / s["bare"]);
    if (s.count("push") && s.count("one"))
      std::printf("push %d entries: %.2f s, one transaction of the same rows %.2f s: %.2fx (target 10x)\n",
                  pushCount(), s["push"], s["one"], s["push"] / s["one"]);
    if (s.count("pull") && s.count("answer"))
      std::printf("pull %d trades: %.2f s, the server's answer %.2f s: %.2fx (target 3x); longest block %lld ms "
                  "(target under 50)\n",
                  pullCount(), s["pull"], s["answer"], s["pull"] / s["answer"], (long long)state().longestBlockMs);
    if (s.count("pull") && s.count("straight"))
      std::printf("pull %d trades: straight inserts of the same rows %.2f s\n", pullCount(), s["straight"]);
    if (s.count("outbox_drain"))
      std::printf("outbox of %d entries: queued in %.2f s, drained in %.2f s (%.0f entries/s); peak memory %.0f MB "
                  "(%.0f MB before)\n",
                  outboxCount(), s["outbox_enqueue"], s["outbox_drain"], outboxCount() / s["outbox_drain"],
                  state().outboxPeakMb, state().outboxPeakBeforeMb);
    if (s.count("orphan_trades") && s.count("orphan_stats"))
      std::printf("orphan scans over %d trades: trades %.0f ms, statistics rows %.0f ms\n", kOrphanTrades,
                  s["orphan_trades"] * 1000, s["orphan_stats"] * 1000);
    if (s.count("rpc"))
      std::printf("of which the RPC alone (server, transfer) %.2f s; longest idle gap of the loop %lld ms\n", s["rpc"],
                  (long long)state().idleBlockMs);
    fs::remove_all(state().root);
    state().server.reset();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  cloud.TearDown();
  return code;
}
