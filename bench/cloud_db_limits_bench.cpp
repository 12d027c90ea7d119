// One-row reads of small users while other users run the slowest read the filters allow
// (2,000 or() terms with 10,000 in() values on a column without an index, over their own
// 250,000 rows): one user from eight clients at once, then four users from three clients
// each (each account's share of the workers), on a server with the default workers and
// limits, with 42 small clients. The small users' latency percentiles, and how the slow reads
// ended (the statement timeout). Without the slow users first, for comparison. Then a 2-row
// user's one-row GET among 50 busy clients reading pages back to back, alone and with four
// brand-new accounts whose every request holds a worker for 1 s. 6 s of load each by default
// (the slow reads then end at their timeout, up to 8 s later); VP_BENCH_FULL=1 runs 60 s
// each. Last, a small user's page of 50 rows in key order ("order=id&limit=50") over the
// million rows of the others.
// On the shared 15-core test machine (heavily loaded): no slow users p99 9.3 ms; one slow
// user p99 11.2 ms; four slow accounts p50 3.4 ms, p99 8.9 ms, with a longest read of 8 s in
// the first wave, before any of the four had finished a read and was known to be slow (an
// earlier measurement without the slow callers' share, on another machine: p50 411 ms,
// longest 5.5 s). The page in key order: p50 1.4 ms, p99 1.6 ms (before the owner indexes
// and rule, PostgreSQL's own timing of that plan was 374 ms: the key index walked through
// every foreign row).
// The 2-row user among 50 busy clients (loaded machine, load 10-12, side by side): before the
// short lane p50 13.7 ms, p99 31.3 ms; with four fresh slow accounts p99 34.5 ms and a longest
// read of 1,031 ms (their first wave held every worker for the whole hold). With the lane and
// the overdue marks: p50 9.9-12.5 ms, p99 20.0-34.3 ms; with the four fresh accounts
// p99 42.5-82.6 ms, longest 49-95 ms: no read waits for a hold. Timed stage by stage, the
// small GET then waited 10.8 ms (p50) for a worker with the four accounts, as long as any busy
// page: the short lane took whichever request had waited longest, since one that waited in
// the queue looked idle by the time a worker looked; without them about 4 ms went waiting for
// the HTTP thread's loop to send the answer out. With the pause judged when a request comes
// and answers sent at once, old and new run in turn four times each (load 6-11): before p50
// 8.0-10.3 ms, p99 11.5-20.4 ms, with the four accounts p50 14.1-21.1 ms, p99 44.4-66.4 ms;
// after p50 2.0-8.5 ms, p99 8.3-21.9 ms, with the four accounts p50 1.6-2.5 ms, p99 4.4-13.1
// ms; the busy clients read as many pages as before. What is left above 20 ms (once, at load
// 11) is the one HTTP thread's loop waiting for a core: about 80 us of its work a request,
// a third of one core at 4,000 requests a second.
#include "support/cloud_fixture.h"

#include "cloud_bench_http.h"

#include "server_config.h"

#include <QUrl>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cloud_db_limits_bench {
namespace {

using vp::test::CloudFixture;
using vp::test::CloudSession;
using Clock = std::chrono::steady_clock;

constexpr int kSlowClients = 8;
constexpr int kSlowAccounts = 4;
constexpr int kSmallClients = 42;
constexpr int kBigRows = 250'000;  // a million foreign rows in all
// A person's app does not send back to back; each small client waits this long between reads.
constexpr auto kThinkTime = std::chrono::milliseconds(10);

constexpr int kBusyClients = 50;
constexpr int kBusyRows = 100;

int loadSeconds() { return std::getenv("VP_BENCH_FULL") ? 60 : 6; }

struct World {
  uint16_t port = 0;
  std::string apikey;
  std::vector<CloudSession> big;  // each with kBigRows rows
  std::vector<CloudSession> small;
  std::vector<CloudSession> busy;  // each with kBusyRows rows
};

World& world() {
  static World* w = [] {
    CloudFixture& cloud = CloudFixture::instance();
    auto* made = new World;
    // Seeded without the tables' triggers (statistics rows, change notices): the rows only
    // need to be there, and a million of them through the triggers would take minutes.
    const std::string quiet = "SET session_replication_role = replica; ";
    const std::string loud = "; SET session_replication_role = DEFAULT";
    for (int i = 0; i < kSlowAccounts; ++i) {
      made->big.push_back(cloud.makeUser());
      cloud.sql(quiet + "INSERT INTO public.trades (id, user_id, data, created_at, updated_at) "
                "SELECT 'big" + std::to_string(i) + "-' || g, '" + made->big.back().userId +
                "', '{}', now(), now() FROM generate_series(1, " + std::to_string(kBigRows) + ") g" + loud);
    }
    for (int i = 0; i < kSmallClients; ++i) made->small.push_back(cloud.makeUser());
    std::string rows;
    for (const CloudSession& user : made->small) {
      for (int n = 1; n <= 2; ++n) {
        rows += std::string(rows.empty() ? "" : ", ") + "('" + user.userId.substr(0, 8) + "-" +
                std::to_string(n) + "', '" + user.userId + "', '{}', now(), now())";
      }
    }
    for (int i = 0; i < kBusyClients; ++i) {
      made->busy.push_back(cloud.makeUser());
      cloud.sql(quiet + "INSERT INTO public.trades (id, user_id, data, created_at, updated_at) "
                "SELECT 'busy" + std::to_string(i) + "-' || g, '" + made->busy.back().userId +
                "', '{}', now(), now() FROM generate_series(1, " + std::to_string(kBusyRows) + ") g" + loud);
    }
    cloud.sql(quiet + "INSERT INTO public.trades (id, user_id, data, created_at, updated_at) VALUES " + rows +
              loud + "; ANALYZE public.trades");
    // A statement that holds its worker without work: a slow account's request, at no CPU.
    cloud.sql("CREATE OR REPLACE FUNCTION public.bench_hold(seconds float8) RETURNS int "
              "LANGUAGE sql AS 'SELECT 1 FROM pg_sleep(seconds)';"
              "GRANT EXECUTE ON FUNCTION public.bench_hold(float8) TO authenticated");
    // The defaults of a deployed server: workers, statement timeout, caller limits.
    const QString base = cloud.startExtraServer([](vp::cloud::ServerConfig& config) {
      const vp::cloud::ServerConfig defaults;
      config.workerCount = defaults.workerCount;
      config.statementTimeoutMs = defaults.statementTimeoutMs;
    });
    made->port = static_cast<uint16_t>(QUrl(base).port());
    made->apikey = cloud.publishableKey();
    return made;
  }();
  return *w;
}

// A small user reading its one row until `stop`: each read's time in milliseconds.
std::vector<double> timeOneRowReads(const World& w, const CloudSession& user, const std::atomic<bool>& stop,
                                    const char* who) {
  vp::bench::CloudHttpClient client(w.port, w.apikey, user.accessToken);
  const std::string target = "/rest/v1/trades?select=*&id=eq." + user.userId.substr(0, 8) + "-1";
  std::vector<double> times;
  while (!stop) {
    const auto from = Clock::now();
    const int status = client.send("GET", target, {});
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
    if (status != 200 || client.body().size() < 10) {
      std::fprintf(stderr, "%s read answered %d: %s\n", who, status, client.body().c_str());
    }
    std::this_thread::sleep_for(kThinkTime);
  }
  return times;
}


// As much as the caps allow: 2,000 or() terms holding 10,000 in() values, on a column
// without an index, so that every row meets every value.
std::string slowTarget() {
  std::string list;
  for (int term = 0; term < 2000; ++term) {
    list += (term ? ",source.in.(" : "source.in.(");
    for (int v = 0; v < 5; ++v) list += (v ? ",x" : "x") + std::to_string(term * 5 + v);
    list += ")";
  }
  return "/rest/v1/trades?select=id&or=(" + list + ")";
}

double percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
  return values[at];
}

// range(0) slow clients, spread over range(1) accounts.
void BM_OneRowGetWhileOtherUsersRunTheSlowestRead(benchmark::State& state) {
  World& w = world();
  const int accounts = std::max<int>(1, static_cast<int>(state.range(1)));
  const std::string slow = slowTarget();
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> fastMs;
    std::vector<double> slowMs;
    std::map<std::string, int> slowEnds;  // "status code" -> count
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (int i = 0; i < state.range(0); ++i) {
      threads.emplace_back([&, i] {
        vp::bench::CloudHttpClient client(w.port, w.apikey, w.big[i % accounts].accessToken);
        while (!stop) {
          const auto from = Clock::now();
          const int status = client.send("GET", slow, {});
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - from).count();
          const auto body = nlohmann::json::parse(client.body(), nullptr, false);
          const std::string code = body.is_object() ? body.value("code", "") : std::string();
          std::lock_guard lock(mutex);
          slowMs.push_back(ms);
          ++slowEnds[std::to_string(status) + " " + code];
        }
      });
    }
    for (int i = 0; i < kSmallClients; ++i) {
      threads.emplace_back([&, i] {
        std::vector<double> mine = timeOneRowReads(w, w.small[i], stop, "a small user's");
        std::lock_guard lock(mutex);
        fastMs.insert(fastMs.end(), mine.begin(), mine.end());
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(loadSeconds()));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());

    const size_t reads = fastMs.size();
    state.counters["reads"] = static_cast<double>(reads);
    state.counters["p50_ms"] = percentile(fastMs, 0.50);
    state.counters["p99_ms"] = percentile(fastMs, 0.99);
    state.counters["max_ms"] = fastMs.empty() ? 0 : fastMs.back();
    state.counters["slow_reads"] = static_cast<double>(slowMs.size());
    state.counters["slow_p50_ms"] = percentile(slowMs, 0.50);
    std::string ends;
    for (const auto& [end, count] : slowEnds) ends += end + " x" + std::to_string(count) + "; ";
    std::printf("%d slow clients of %d accounts: small users' one-row GET: %zu reads, p50 %.2f ms, p99 %.2f ms, "
                "max %.2f ms\n",
                static_cast<int>(state.range(0)), accounts, reads, state.counters["p50_ms"].value,
                state.counters["p99_ms"].value, state.counters["max_ms"].value);
    std::printf("slowest reads: %zu, median %.0f ms, ended as %s\n", slowMs.size(),
                state.counters["slow_p50_ms"].value, ends.c_str());
  }
}
BENCHMARK(BM_OneRowGetWhileOtherUsersRunTheSlowestRead)
    ->ArgNames({"slow_clients", "accounts"})
    ->Args({0, 1})
    ->Args({kSlowClients, 1})
    ->Args({3 * kSlowAccounts, kSlowAccounts})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A 2-row user's one-row GET while 50 other users read pages of their 100 rows back to back;
// with range(0) brand-new accounts (three clients each) whose every request holds its worker
// for 1 s: their first wave starts before any of them is known to be slow.
void BM_TwoRowUsersGetUnderFiftyBusyClients(benchmark::State& state) {
  World& w = world();
  CloudFixture& cloud = CloudFixture::instance();
  std::vector<CloudSession> fresh;
  for (int i = 0; i < state.range(0); ++i) fresh.push_back(cloud.makeUser());
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> fastMs;
    std::vector<double> busyMs;
    int holds = 0;
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (size_t i = 0; i < 3 * fresh.size(); ++i) {
      threads.emplace_back([&, i] {
        vp::bench::CloudHttpClient client(w.port, w.apikey, fresh[i % fresh.size()].accessToken);
        while (!stop) {
          client.send("POST", "/rest/v1/rpc/bench_hold", R"({"seconds":1})", "Content-Type: application/json\r\n");
          std::lock_guard lock(mutex);
          ++holds;
        }
      });
    }
    for (int i = 0; i < kBusyClients; ++i) {
      threads.emplace_back([&, i] {
        vp::bench::CloudHttpClient client(w.port, w.apikey, w.busy[i].accessToken);
        std::vector<double> mine;
        while (!stop) {
          const auto from = Clock::now();
          client.send("GET", "/rest/v1/trades?select=*&limit=100", {});
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
        }
        std::lock_guard lock(mutex);
        busyMs.insert(busyMs.end(), mine.begin(), mine.end());
      });
    }
    threads.emplace_back([&] {
      std::vector<double> mine = timeOneRowReads(w, w.small[0], stop, "the 2-row user's");
      std::lock_guard lock(mutex);
      fastMs = std::move(mine);
    });
    std::this_thread::sleep_for(std::chrono::seconds(loadSeconds()));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    state.counters["reads"] = static_cast<double>(fastMs.size());
    state.counters["p50_ms"] = percentile(fastMs, 0.50);
    state.counters["p99_ms"] = percentile(fastMs, 0.99);
    state.counters["max_ms"] = fastMs.empty() ? 0 : fastMs.back();
    state.counters["busy_reads"] = static_cast<double>(busyMs.size());
    state.counters["busy_p50_ms"] = percentile(busyMs, 0.50);
    std::printf("%d busy clients, %d fresh slow accounts: the 2-row user's one-row GET: %zu reads, p50 %.2f ms, "
                "p99 %.2f ms, max %.2f ms; busy pages %zu, p50 %.2f ms; holds %d\n",
                kBusyClients, static_cast<int>(state.range(0)), fastMs.size(), state.counters["p50_ms"].value,
                state.counters["p99_ms"].value, state.counters["max_ms"].value, busyMs.size(),
                state.counters["busy_p50_ms"].value, holds);
  }
}
BENCHMARK(BM_TwoRowUsersGetUnderFiftyBusyClients)
    ->ArgNames({"fresh_slow_accounts"})
    ->Arg(0)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A small user's first page in key order, with a million rows of others in the table.
void BM_SmallUsersPageInKeyOrder(benchmark::State& state) {
  World& w = world();
  CloudFixture::instance().sql("ANALYZE public.trades");
  vp::bench::CloudHttpClient client(w.port, w.apikey, w.small[0].accessToken);
  const std::string target = "/rest/v1/trades?select=*&order=id&limit=50";
  std::vector<double> ms;
  for (auto _ : state) {
    const auto from = Clock::now();
    const int status = client.send("GET", target, {});
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
    if (status != 200) state.SkipWithError(("answered " + std::to_string(status)).c_str());
  }
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p99_ms"] = percentile(ms, 0.99);
  std::printf("small user's order=id&limit=50 over %d foreign rows: p50 %.2f ms, p99 %.2f ms\n",
              kBigRows * kSlowAccounts, state.counters["p50_ms"].value, state.counters["p99_ms"].value);
}
BENCHMARK(BM_SmallUsersPageInKeyOrder)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cloud_db_limits_bench
