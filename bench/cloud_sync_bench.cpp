// The app's sync against the cloud server.
// Push: trade rows as single-row upserts through the server by 1 and 8 clients, against the
// same statement in single-row transactions straight over libpq, and against all rows in one
// transaction (targets with 8 clients: at most 2x the single-row transactions, 10x the one).
// Pull: sync_pull of 50,000 changed trades with 2 kB of data each through the server (a
// program of its own, so that its peak memory is its own), against the same rows as one
// json_agg straight over libpq (target: at most 1.5x).
// By default the push sends 1,000 rows and the pull reads 4,000 trades, so that the run ends
// within a minute on a busy machine; VP_BENCH_FULL=1 pushes 10,000 and pulls 50,000.
#include "support/cloud_fixture.h"

#include "cloud_bench_http.h"
#include "server_config.h"

#include <QFile>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace cloud_sync_bench {
namespace {

using vp::test::CloudFixture;
using vp::test::CloudSession;
using Clock = std::chrono::steady_clock;

bool full() { return std::getenv("VP_BENCH_FULL") != nullptr; }
int pulledTrades() { return full() ? 50'000 : 4'000; }

struct User {
  CloudSession session;
  std::string claims;
};

User benchUser() {
  User user{CloudFixture::instance().makeUser(), {}};
  user.claims = vp::bench::tokenClaims(user.session.accessToken);
  return user;
}

uint16_t portOf(const QString& baseUrl) { return static_cast<uint16_t>(QUrl(baseUrl).port()); }

// The statement the server runs for a merging upsert of the trades' pushed keys.
const std::string& upsertStatement() {
  static const std::string statement = [] {
    const std::vector<std::string> keys{"id", "user_id", "sheet_id", "data", "sort_order", "created_at", "updated_at"};
    std::string columns, updates;
    for (const auto& key : keys) {
      columns += (columns.empty() ? "" : ", ") + key;
      updates += (updates.empty() ? "" : ", ") + key + " = EXCLUDED." + key;
    }
    return "INSERT INTO public.trades (" + columns + ") SELECT " + columns +
           " FROM json_populate_recordset(NULL::public.trades, $1::json) ORDER BY id"
           " ON CONFLICT (id) DO UPDATE SET " + updates;
  }();
  return statement;
}

nlohmann::json tradeRow(const User& user, int i) {
  return {{"id", "01JBENCHPUSH" + std::to_string(i)},
          {"user_id", user.session.userId},
          {"sheet_id", "01JBENCHSHEET"},
          {"data", {{"col_ticker", "ES"}, {"col_pnl", i * 1.25}, {"col_note", "bench row"}}},
          {"sort_order", i},
          {"created_at", "2025-01-31T10:15:02.000Z"},
          {"updated_at", "2025-02-01T08:00:00.000Z"}};
}

// Seconds for `clients` threads to send rows [0, rows) between them, one call per row.
double timedPush(int clients, int rows, const std::function<void(int client, int row)>& sendRow,
                 const std::function<void(int client)>& open) {
  for (int c = 0; c < clients; ++c) open(c);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      for (int row = c; row < rows; row += clients) sendRow(c, row);
    });
  }
  for (auto& thread : threads) thread.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int64_t tradesOf(const User& user) {
  return std::stoll(CloudFixture::instance()
                        .sql("SELECT count(*) FROM public.trades WHERE user_id = '" + user.session.userId + "'")
                        .at(0));
}

void clearTrades(const User& user) {
  CloudFixture::instance().sql("DELETE FROM public.trades WHERE user_id = '" + user.session.userId + "'");
}

void BM_SyncPush(benchmark::State& state) {
  static const User user = benchUser();
  CloudFixture& cloud = CloudFixture::instance();
  const int clients = static_cast<int>(state.range(0));
  const int rows = full() ? 10'000 : 1'000;
  const std::string conninfo = cloud.serverConfig().conninfo;
  const std::string target = "/rest/v1/trades?on_conflict=id";
  const std::string headers = "Content-Type: application/json\r\nPrefer: resolution=merge-duplicates\r\n";
  std::vector<std::string> bodies;
  for (int i = 0; i < rows; ++i) bodies.push_back(nlohmann::json::array({tradeRow(user, i)}).dump());

  std::vector<std::unique_ptr<vp::bench::CloudHttpClient>> http(clients);
  std::vector<std::unique_ptr<vp::bench::CloudDirectClient>> direct(clients);
  bool failed = false;
  double serverSeconds = 0, singleSeconds = 0, oneSeconds = 0;
  for (auto _ : state) {
    clearTrades(user);
    const double server = timedPush(
        clients, rows,
        [&](int c, int row) {
          if (http[c]->send("POST", target, bodies[row], headers) != 201) failed = true;
        },
        [&](int c) {
          http[c] = std::make_unique<vp::bench::CloudHttpClient>(portOf(cloud.baseUrl()), cloud.publishableKey(),
                                                                 user.session.accessToken);
        });
    if (failed || tradesOf(user) != rows) {
      state.SkipWithError("the server did not store every row");
      break;
    }
    clearTrades(user);
    singleSeconds += timedPush(
        clients, rows, [&](int c, int row) { direct[c]->run(upsertStatement(), bodies[row]); },
        [&](int c) { direct[c] = std::make_unique<vp::bench::CloudDirectClient>(conninfo, user.claims); });

    clearTrades(user);
    nlohmann::json all = nlohmann::json::array();
    for (int i = 0; i < rows; ++i) all.push_back(tradeRow(user, i));
    const std::string allText = all.dump();
    vp::bench::CloudDirectClient one(conninfo, user.claims);
    const auto start = Clock::now();
    one.run(upsertStatement(), allText);
    oneSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (tradesOf(user) != rows) {
      state.SkipWithError("the direct insert did not store every row");
      break;
    }
    state.SetIterationTime(server);
    serverSeconds += server;
  }
  clearTrades(user);
  if (serverSeconds <= 0) return;
  const double iterations = static_cast<double>(state.iterations());
  state.counters["rows"] = rows;
  state.counters["rows_per_s"] = rows * iterations / serverSeconds;
  state.counters["vs_libpq_single"] = serverSeconds / singleSeconds;  // target: at most 2
  state.counters["vs_one_transaction"] = serverSeconds / oneSeconds;  // target: at most 10 with 8 clients
  // The floor under the previous ratio: the same single-row commits without the server.
  state.counters["libpq_single_vs_one"] = singleSeconds / oneSeconds;
}
BENCHMARK(BM_SyncPush)->ArgName("clients")->Arg(1)->Arg(8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

using vp::bench::peakMegabytes;

void BM_SyncPull(benchmark::State& state) {
  static const User user = [] {
    User made = benchUser();
    CloudFixture::instance().sql(
        "INSERT INTO public.trades (id, user_id, sheet_id, data, created_at, updated_at)"
        " SELECT '01JBENCHPULL' || g, '" + made.session.userId + "', '01JBENCHSHEET',"
        " jsonb_build_object('col_note', repeat(md5(g::text), 62), 'col_pnl', g),"
        " now(), now() FROM generate_series(1, " + std::to_string(pulledTrades()) + ") g");
    return made;
  }();
  vp::test::CloudServerProcess server;
  server.start();
  vp::bench::CloudHttpClient http(portOf(server.baseUrl()), CloudFixture::instance().publishableKey(),
                                  user.session.accessToken);
  vp::bench::CloudDirectClient direct(CloudFixture::instance().serverConfig().conninfo, user.claims);
  const std::string body = R"({"p_last_pulled_at": "1970-01-01T00:00:00Z"})";
  // A warm call: the worker's connection and the catalogue are ready before the clock runs.
  http.send("POST", "/rest/v1/rpc/sync_pull", R"({"p_last_pulled_at": "2999-01-01T00:00:00Z"})",
            "Content-Type: application/json\r\n");
  const double idlePeak = peakMegabytes(server.pid());
  const size_t minimumBytes = size_t(pulledTrades()) * 2000;

  const long postmaster = direct.postmaster();
  // CPU of the cluster, the server's process and this one (the client's reads).
  const auto serverCpu = [&] {
    return vp::bench::clusterCpuSeconds(postmaster) + vp::bench::processTimes(server.pid()).cpuSeconds +
           vp::bench::ownCpuSeconds();
  };
  const auto directCpu = [&] { return vp::bench::clusterCpuSeconds(postmaster) + vp::bench::ownCpuSeconds(); };

  double serverSeconds = 0, directSeconds = 0, serverCpuSeconds = 0, directCpuSeconds = 0;
  for (auto _ : state) {
    double cpu = serverCpu();
    auto start = Clock::now();
    const int status = http.send("POST", "/rest/v1/rpc/sync_pull", body, "Content-Type: application/json\r\n");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    serverCpuSeconds += serverCpu() - cpu;
    if (status != 200 || http.body().size() < minimumBytes) {
      state.SkipWithError("the pull did not bring every row");
      break;
    }
    state.SetIterationTime(seconds);
    serverSeconds += seconds;

    cpu = directCpu();
    start = Clock::now();
    const vp::cloud::PgResult rows = direct.run(
        "SELECT coalesce(json_agg(x), '[]')::text FROM public.trades x"
        " WHERE x.user_id = auth.uid() AND x.server_changed_at > $1::timestamptz",
        "1970-01-01T00:00:00Z");
    directSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    directCpuSeconds += directCpu() - cpu;
    if (rows.text(0, 0).size() < minimumBytes) {
      state.SkipWithError("the direct select did not bring every row");
      break;
    }
  }
  if (serverSeconds <= 0) return;
  state.counters["trades"] = pulledTrades();
  state.counters["body_mb"] = static_cast<double>(http.body().size()) / (1024.0 * 1024.0);
  state.counters["vs_libpq"] = serverSeconds / directSeconds;  // target: at most 1.5
  state.counters["cpu_vs_libpq"] = serverCpuSeconds / directCpuSeconds;
  state.counters["server_peak_mb"] = peakMegabytes(server.pid());
  state.counters["server_idle_peak_mb"] = idlePeak;
}
BENCHMARK(BM_SyncPull)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cloud_sync_bench
