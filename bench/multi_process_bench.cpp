// One, two and three server processes behind haproxy (the repository's configuration), a REST
// mix of N clients through the proxy: requests per second, and the CPU each side spent per
// request (PostgreSQL's backends from /proc, the server processes, haproxy). The last lines
// say which side held the most cores, that is where the bound is on this machine.
// VP_BENCH_CLIENTS (200) and VP_BENCH_SECONDS (4 per run) size it.
#include "support/cloud_fixture.h"

#include "cloud_bench_http.h"

#include <QUrl>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "selected_benchmarks.h"

namespace multi_process_bench {
namespace {

using vp::test::CloudFixture;

struct Setup {
  std::string apikey;
  std::vector<std::string> tokens;  // one per user
  long postmaster = 0;
  int clients = 200;
  double seconds = 4;
};
Setup setup;

int envInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

struct Line {
  int processes = 0;
  double rps = 0;
  double pgCores = 0;
  double serverCores = 0;
  double proxyCores = 0;
  double pgMsPerRequest = 0;
  double serverMsPerRequest = 0;
};
std::vector<Line> lines;

void BM_ProxyRestMix(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<vp::test::CloudServerProcess>> servers;
  QStringList urls;
  for (int i = 0; i < processes; ++i) {
    servers.push_back(std::make_unique<vp::test::CloudServerProcess>());
    servers.back()->start({QStringLiteral("--trusted-proxies"), QStringLiteral("127.0.0.2/32")});
    urls << servers.back()->baseUrl();
  }
  vp::test::HaproxyProcess proxy;
  proxy.start(urls, QStringLiteral("127.0.0.2"));
  const auto cpuOf = [&] {
    double total = 0;
    for (const auto& server : servers) total += vp::bench::processTimes(server->pid()).cpuSeconds;
    return total;
  };
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    std::vector<std::thread> clients;
    std::atomic<int> connected{0};
    for (int c = 0; c < setup.clients; ++c) {
      clients.emplace_back([&, c] {
        const std::string& token = setup.tokens[size_t(c) % setup.tokens.size()];
        std::unique_ptr<vp::bench::CloudHttpClient> client;
        try {
          client = std::make_unique<vp::bench::CloudHttpClient>(proxy.port(), setup.apikey, token);
        } catch (const std::exception&) {
          ++failed;
          ++connected;
          return;
        }
        ++connected;
        const std::string id = std::to_string(c + 1);
        long n = 0;
        while (!stop) {
          int status = 0;
          try {
            switch (n % 3) {
              case 0:
                status = client->send("GET", "/rest/v1/bench_rows?select=*&id=eq." + id, {});
                break;
              case 1:
                status = client->send("POST", "/rest/v1/bench_rows?on_conflict=id",
                                      nlohmann::json::array({{{"id", c + 1}, {"body", "mix"}, {"n", n}}}).dump(),
                                      "Content-Type: application/json\r\nPrefer: resolution=merge-duplicates\r\n");
                break;
              default:
                status = client->send("GET", "/rest/v1/bench_rows?select=id,n&order=id&limit=20", {});
            }
          } catch (const std::exception&) {
          }
          ++n;
          if (status >= 200 && status < 300) {
            ++done;
          } else {
            ++failed;
          }
        }
      });
    }
    while (connected < setup.clients) std::this_thread::yield();
    const double pg0 = vp::bench::clusterCpuSeconds(setup.postmaster);
    const double server0 = cpuOf();
    const double proxy0 = vp::bench::processTimes(proxy.pid()).cpuSeconds;
    const long done0 = done;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(setup.seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long requests = done - done0;
    const double pg = vp::bench::clusterCpuSeconds(setup.postmaster) - pg0;
    const double server = cpuOf() - server0;
    const double proxyCpu = vp::bench::processTimes(proxy.pid()).cpuSeconds - proxy0;
    stop = true;
    for (std::thread& t : clients) t.join();
    state.SetIterationTime(wall);
    Line line;
    line.processes = processes;
    line.rps = double(requests) / wall;
    line.pgCores = pg / wall;
    line.serverCores = server / wall;
    line.proxyCores = proxyCpu / wall;
    line.pgMsPerRequest = requests ? pg * 1000 / double(requests) : 0;
    line.serverMsPerRequest = requests ? server * 1000 / double(requests) : 0;
    lines.push_back(line);
    state.counters["req_per_s"] = line.rps;
    state.counters["pg_cpu_ms_per_req"] = line.pgMsPerRequest;
    state.counters["server_cpu_ms_per_req"] = line.serverMsPerRequest;
    state.counters["pg_cores"] = line.pgCores;
    state.counters["server_cores"] = line.serverCores;
    state.counters["proxy_cores"] = line.proxyCores;
    state.counters["failed"] = double(failed);
  }
}
BENCHMARK(BM_ProxyRestMix)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void prepare(CloudFixture& cloud) {
  setup.clients = envInt("VP_BENCH_CLIENTS", 200);
  setup.seconds = envInt("VP_BENCH_SECONDS", 4);
  cloud.sql(
      "CREATE TABLE IF NOT EXISTS public.bench_rows ("
      "  id int PRIMARY KEY, owner uuid NOT NULL DEFAULT auth.uid(), body text, n bigint);"
      "ALTER TABLE public.bench_rows ENABLE ROW LEVEL SECURITY;"
      "DROP POLICY IF EXISTS bench_rows_own ON public.bench_rows;"
      "CREATE POLICY bench_rows_own ON public.bench_rows FOR ALL TO authenticated "
      "  USING (owner = auth.uid()) WITH CHECK (owner = auth.uid());"
      "GRANT SELECT, INSERT, UPDATE ON public.bench_rows TO authenticated");
  // Callers take turns per account: twenty accounts keep every worker busy.
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    const vp::test::CloudSession user = cloud.makeUser();
    setup.tokens.push_back(user.accessToken);
    ids.push_back(user.userId);
  }
  std::string values;
  for (int c = 0; c < setup.clients; ++c) {
    values += (c ? ",(" : "(") + std::to_string(c + 1) + ",'" + ids[size_t(c) % ids.size()] + "','bench',0)";
  }
  cloud.sql("INSERT INTO public.bench_rows (id, owner, body, n) VALUES " + values +
            " ON CONFLICT (id) DO NOTHING");
  setup.apikey = cloud.publishableKey();
  const long backend = std::stol(cloud.sql("SELECT pg_backend_pid()").at(0));
  setup.postmaster = vp::bench::processTimes(backend).parent;
}

}  // namespace
}  // namespace multi_process_bench

int main(int argc, char** argv) {
  using namespace multi_process_bench;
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
    if (!vp::bench::runSelectedBenchmarks()) code = 1;
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("%u cores; %d clients\n", cores, setup.clients);
    for (const Line& l : lines) {
      const char* bound = "the server processes";
      if (l.pgCores >= l.serverCores && l.pgCores >= l.proxyCores) bound = "PostgreSQL";
      if (l.proxyCores > l.pgCores && l.proxyCores > l.serverCores) bound = "haproxy";
      std::printf("%d process(es): %.0f req/s; cores held: PostgreSQL %.2f, servers %.2f, haproxy %.2f; "
                  "CPU per request: PostgreSQL %.3f ms, servers %.3f ms; most CPU: %s\n",
                  l.processes, l.rps, l.pgCores, l.serverCores, l.proxyCores, l.pgMsPerRequest,
                  l.serverMsPerRequest, bound);
    }
    if (lines.size() >= 2 && lines.back().rps < lines.front().rps * 1.15) {
      std::printf("More processes did not raise the rate: the bound is not in the server processes "
                  "(PostgreSQL, or the machine's cores, which the clients share).\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  cloud.TearDown();
  return code;
}
