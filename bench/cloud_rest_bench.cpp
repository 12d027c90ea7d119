// One-row reads and upserts through the cloud server, against the same transaction sent
// straight over libpq (SET LOCAL ROLE, the caller's claims, the statement), with 1 and 8
// clients. The last lines give the server's time over libpq's for each pair.
#include "support/cloud_fixture.h"

#include "cloud_bench_http.h"

#include "server_config.h"

#include <QUrl>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include "selected_benchmarks.h"

namespace cloud_rest_bench {
namespace {

using vp::test::CloudFixture;

struct Setup {
  uint16_t port = 0;
  std::string apikey;
  std::string token;
  std::string claims;
  std::string conninfo;
};
Setup setup;

class HttpClient : public vp::bench::CloudHttpClient {
 public:
  HttpClient() : CloudHttpClient(setup.port, setup.apikey, setup.token) {}
};

class DirectClient : public vp::bench::CloudDirectClient {
 public:
  DirectClient() : CloudDirectClient(setup.conninfo, setup.claims) {}
};

void check(int status, int expected, benchmark::State& state) {
  if (status != expected) state.SkipWithError(("status " + std::to_string(status)).c_str());
}

int rowId(const benchmark::State& state) { return state.thread_index() + 1; }

std::string upsertBody(int id, int64_t n) {
  return nlohmann::json::array({{{"id", id}, {"body", "bench"}, {"n", n}}}).dump();
}

void BM_ServerGetOneRow(benchmark::State& state) {
  HttpClient client;
  const std::string target = "/rest/v1/bench_rows?select=*&id=eq." + std::to_string(rowId(state));
  for (auto _ : state) check(client.send("GET", target, {}), 200, state);
}

// utime + stime of the cluster's processes now, in seconds.
double postgresCpuSeconds() {
  static const std::vector<std::string> pids = CloudFixture::instance().sql("SELECT pid::text FROM pg_stat_activity");
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  for (const std::string& pid : pids) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
      if (i == 11 || i == 12) ticks += std::stod(field);
    }
    total += ticks / tick;
  }
  return total;
}

// One caller alone: PostgreSQL's CPU per 1-row GET (goal: under 0.7 ms).
void BM_ServerGetOneRowPostgresCpu(benchmark::State& state) {
  HttpClient client;
  const std::string target = "/rest/v1/bench_rows?select=*&id=eq.1";
  const double before = postgresCpuSeconds();
  for (auto _ : state) check(client.send("GET", target, {}), 200, state);
  state.counters["pg_cpu_ms_per_get"] =
      1000 * (postgresCpuSeconds() - before) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

// A 42 KB answer on a kept-alive connection: without no-delay its last segment waits for the
// client's delayed ACK, about 40 ms (goal: under 10 ms).
void BM_ServerGetKeptAlive42KB(benchmark::State& state) {
  HttpClient client;
  const std::string target = "/rest/v1/bench_rows?select=*&id=gte.100&id=lt.142";
  for (auto _ : state) {
    check(client.send("GET", target, {}), 200, state);
    if (client.body().size() < 40000) state.SkipWithError("the answer is smaller than 40 KB");
  }
  state.counters["answer_kb"] = static_cast<double>(client.body().size()) / 1024;
}

void BM_DirectGetOneRow(benchmark::State& state) {
  DirectClient client;
  const std::string id = std::to_string(rowId(state));
  for (auto _ : state) {
    client.run("SELECT coalesce(json_agg(t), '[]')::text FROM "
               "(SELECT * FROM public.bench_rows WHERE id = $1) t",
               id);
  }
}

void BM_ServerUpsertOneRow(benchmark::State& state) {
  HttpClient client;
  int64_t n = 0;
  for (auto _ : state) {
    check(client.send("POST", "/rest/v1/bench_rows?on_conflict=id", upsertBody(rowId(state), ++n),
                      "Content-Type: application/json\r\n"
                      "Prefer: resolution=merge-duplicates\r\n"),
          201, state);
  }
}

void BM_DirectUpsertOneRow(benchmark::State& state) {
  DirectClient client;
  int64_t n = 0;
  for (auto _ : state) {
    client.run("INSERT INTO public.bench_rows (id, body, n) "
               "SELECT id, body, n FROM json_populate_recordset(null::public.bench_rows, $1) "
               "ON CONFLICT (id) DO UPDATE SET body = excluded.body, n = excluded.n",
               upsertBody(rowId(state), ++n));
  }
}

BENCHMARK(BM_ServerGetOneRow)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ServerGetOneRowPostgresCpu)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_ServerGetKeptAlive42KB)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGetOneRow)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ServerUpsertOneRow)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_DirectUpsertOneRow)->Threads(1)->Threads(8)->UseRealTime();

// Keeps each run's time per request so that main can put the pairs side by side.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void prepare(CloudFixture& cloud) {
  cloud.sql(
      "CREATE TABLE IF NOT EXISTS public.bench_rows ("
      "  id int PRIMARY KEY, owner uuid NOT NULL DEFAULT auth.uid(), body text, n bigint);"
      "ALTER TABLE public.bench_rows ENABLE ROW LEVEL SECURITY;"
      "DROP POLICY IF EXISTS bench_rows_own ON public.bench_rows;"
      "CREATE POLICY bench_rows_own ON public.bench_rows FOR ALL TO authenticated "
      "  USING (owner = auth.uid()) WITH CHECK (owner = auth.uid());"
      "GRANT SELECT, INSERT, UPDATE ON public.bench_rows TO authenticated");
  const vp::test::CloudSession user = cloud.makeUser();
  cloud.sql("INSERT INTO public.bench_rows (id, owner, body, n) SELECT g, '" + user.userId +
            "', 'bench', 0 FROM generate_series(1, 8) g");
  // 42 rows of about 1 KB: one answer of 42 KB.
  cloud.sql("INSERT INTO public.bench_rows (id, owner, body, n) SELECT g, '" + user.userId +
            "', repeat('x', 1000), 0 FROM generate_series(100, 141) g ON CONFLICT DO NOTHING");
  // The fixture's own server runs fewer workers than a deployed one; measure the default.
  const QString base = cloud.startExtraServer(
      [](vp::cloud::ServerConfig& config) { config.workerCount = vp::cloud::ServerConfig{}.workerCount; });
  setup.port = static_cast<uint16_t>(QUrl(base).port());
  setup.apikey = cloud.publishableKey();
  setup.token = user.accessToken;
  setup.claims = vp::bench::tokenClaims(setup.token);
  setup.conninfo = cloud.serverConfig().conninfo;
  // Every worker opens its connection and reads the catalogue before the clock runs.
  std::vector<std::thread> warm;
  for (int i = 0; i < 16; ++i) {
    warm.emplace_back([] {
      HttpClient client;
      for (int round = 0; round < 4; ++round) client.send("GET", "/rest/v1/bench_rows?select=*&id=eq.1", {});
    });
  }
  for (std::thread& thread : warm) thread.join();
}

}  // namespace
}  // namespace cloud_rest_bench

int main(int argc, char** argv) {
  using namespace cloud_rest_bench;
  benchmark::Initialize(&argc, argv);
  CloudFixture& cloud = CloudFixture::instance();
  cloud.SetUp();
  if (!cloud.ready()) {
    std::fprintf(stderr, "the cloud cluster did not start\n");
    return 1;
  }
  int code = 0;
  try {
    prepare(cloud);
    RatioReporter reporter;
    if (!vp::bench::runSelectedBenchmarks(&reporter)) code = 1;
    for (const char* op : {"Get", "Upsert"}) {
      for (const char* threads : {"1", "8"}) {
        const std::string suffix = std::string("OneRow/real_time/threads:") + threads;
        const auto server = reporter.times.find(std::string("BM_Server") + op + suffix);
        const auto direct = reporter.times.find(std::string("BM_Direct") + op + suffix);
        if (server == reporter.times.end() || direct == reporter.times.end()) continue;
        std::printf("%s, %s client(s): server / libpq = %.2f\n", op, threads,
                    server->second / direct->second);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  cloud.TearDown();
  return code;
}
