// One change heard by 16 of many connected sockets: 8 sockets per user, every socket on a
// channel like the app's relationship binding (rows naming its user on either side), one row
// of users 0 and 1 updated. Reports the server's and PostgreSQL's CPU per change (goal: under
// 50 ms together with 4,000 sockets of 500 users, VP_BENCH_FULL=1; 400 of 50 by default) and
// the re-reads per change. The server runs in this process beside its 4,000 clients, whose
// sockets this (the main) thread serves: their CPU is the clients' and is counted apart
// (clients_ms_per_change), so cpu_ms_per_change is the server's other threads and PostgreSQL.
#include "support/cloud_fixture.h"

#include "realtime_service.h"
#include "server_config.h"

#include <QFile>
#include <QUrl>
#include <QWebSocket>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace cloud_realtime_fanout_bench {
namespace {

using vp::test::CloudFixture;
using vp::test::CloudSession;
using Json = nlohmann::json;

constexpr int kSocketsPerUser = 8;
constexpr int kChanges = 40;

bool full() { return std::getenv("VP_BENCH_FULL") != nullptr; }

int totalHeard = 0;  // over every socket: the wait reads one number, not thousands

struct Socket {
  QWebSocket socket;
  int heard = 0;
  bool answered = false;
  bool joined = false;
  Socket(const QString& base, const std::string& key) {
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
      if (text.contains(QLatin1StringView("\"event\":\"postgres_changes\""))) {
        ++heard;
        ++totalHeard;
      } else if (text.contains(QLatin1StringView("phx_reply"))) {
        answered = true;
        joined = text.contains(QLatin1StringView("\"status\":\"ok\""));
      }
    });
    QUrl url(base);
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/realtime/v1/websocket"));
    url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(QString::fromStdString(key)));
    socket.open(url);
  }
  void join(const CloudSession& user) {
      Json changes = Json::array();
      for (const char* side : {"a", "b"}) {
        changes.push_back({{"event", "*"}, {"schema", "public"}, {"table", "rt_fan_links"},
                           {"filter", std::string(side) + "=eq." + user.userId}});
      }
      const Json join = {{"topic", "realtime:sync_" + user.userId},
                         {"event", "phx_join"},
                         {"payload", {{"config", {{"postgres_changes", changes}}}, {"access_token", user.accessToken}}},
                         {"ref", "1"}};
      socket.sendTextMessage(QString::fromStdString(join.dump()));
  }
};

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of the given processes, in seconds.
double processCpuSeconds(const std::vector<std::string>& pids) {
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  for (const std::string& pid : pids) {
    QFile stat(QString::fromStdString("/proc/" + pid + "/stat"));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12) total += (fields[11].toDouble() + fields[12].toDouble()) / tick;
  }
  return total;
}

void BM_RealtimeChangeHeardBySixteen(benchmark::State& state) {
  CloudFixture& cloud = CloudFixture::instance();
  const int users = full() ? 500 : 50;
  cloud.sql(R"SQL(
    drop table if exists public.rt_fan_links;
    create table public.rt_fan_links (id uuid primary key default gen_random_uuid(),
                                      a uuid not null, b uuid not null, note text not null default '');
    alter table public.rt_fan_links enable row level security;
    create policy party on public.rt_fan_links for select to authenticated using (auth.uid() in (a, b));
    grant select on public.rt_fan_links to authenticated;
    alter publication supabase_realtime add table public.rt_fan_links;
    -- Both sides are announced with each change, as mentor_relationships' are, so filters on
    -- them are matched before any read.
    insert into realtime.party_columns (table_name, column_name)
      values ('rt_fan_links', 'a'), ('rt_fan_links', 'b') on conflict do nothing;)SQL");
  std::vector<CloudSession> people;
  for (int i = 0; i < users; ++i) people.push_back(cloud.makeUser());
  const std::string link = cloud.sql("insert into public.rt_fan_links (a, b) values ('" + people[0].userId + "', '" +
                                     people[1].userId + "') returning id")
                               .at(0);
  const QString base = cloud.startExtraServer([](vp::cloud::ServerConfig& config) {
    config.maxConnections = 10000;
    config.maxConnectionsPerAddress = 10000;
  });
  std::vector<std::unique_ptr<Socket>> sockets;
  for (int s = 0; s < kSocketsPerUser; ++s) {
    for (int u = 0; u < users; ++u) sockets.push_back(std::make_unique<Socket>(base, cloud.publishableKey()));
  }
  cloud.waitUntil([&] {
    for (const auto& s : sockets)
      if (s->socket.state() != QAbstractSocket::ConnectedState) return false;
    return true;
  });
  for (size_t i = 0; i < sockets.size(); ++i) sockets[i]->join(people[i % users]);
  try {
    cloud.waitUntil([&] {
      for (const auto& s : sockets)
        if (!s->answered) return false;
      return true;
    });
  } catch (const std::runtime_error&) {
    int open = 0, answered = 0;
    for (const auto& s : sockets) {
      open += s->socket.state() == QAbstractSocket::ConnectedState;
      answered += s->answered;
    }
    state.SkipWithError(("a minute on, " + std::to_string(open) + " sockets were open and " +
                         std::to_string(answered) + " joins answered of " + std::to_string(sockets.size()))
                            .c_str());
    return;
  }
  for (const auto& s : sockets) {
    if (!s->joined) {
      state.SkipWithError("a socket could not join");
      return;
    }
  }
  const std::vector<std::string> backends = cloud.sql("select pid::text from pg_stat_activity");
  auto& counters = vp::cloud::realtime::realtimeCounters();
  const auto heardBy = [] { return totalHeard; };
  double server = 0, clients = 0, postgres = 0;
  uint64_t reads = 0;
  int changes = 0;
  for (auto _ : state) {
    const uint64_t readsBefore = counters.reReadQueries.load();
    // The process's CPU counts threads that ended meanwhile too; this thread's is the clients'.
    const double processBefore = cpuSeconds(RUSAGE_SELF), clientsBefore = cpuSeconds(RUSAGE_THREAD);
    const double postgresBefore = processCpuSeconds(backends);
    for (int c = 0; c < kChanges; ++c) {
      const int target = heardBy() + 2 * kSocketsPerUser;
      cloud.sql("update public.rt_fan_links set note = '" + std::to_string(c) + "' where id = '" + link + "'");
      try {
        cloud.waitUntil([&] { return heardBy() >= target; });
      } catch (const std::runtime_error&) {
        state.SkipWithError(("a change was heard " + std::to_string(heardBy() - target + 2 * kSocketsPerUser) +
                             " times of 16 in a minute").c_str());
        return;
      }
    }
    const double clientsNow = cpuSeconds(RUSAGE_THREAD) - clientsBefore;
    clients += clientsNow;
    server += cpuSeconds(RUSAGE_SELF) - processBefore - clientsNow;
    postgres += processCpuSeconds(backends) - postgresBefore;
    reads += counters.reReadQueries.load() - readsBefore;
    changes += kChanges;
  }
  // Only users 0 and 1's sockets hear anything, each every change.
  for (size_t i = 0; i < sockets.size(); ++i) {
    const int expected = i % users < 2 ? changes : 0;
    if (sockets[i]->heard != expected) {
      state.SkipWithError("a socket heard changes that were not its user's, or missed its own");
      break;
    }
  }
  state.counters["sockets"] = static_cast<double>(sockets.size());
  const auto perChange = [&](double seconds) { return changes ? 1000 * seconds / changes : 0; };
  state.counters["cpu_ms_per_change"] = perChange(server + postgres);  // goal: under 50
  state.counters["server_ms_per_change"] = perChange(server);
  state.counters["postgres_ms_per_change"] = perChange(postgres);
  state.counters["clients_ms_per_change"] = perChange(clients);
  state.counters["rereads_per_change"] = changes ? static_cast<double>(reads) / changes : 0;
  // The server stays: other cases run on servers of their own started the same way.
  sockets.clear();
}
BENCHMARK(BM_RealtimeChangeHeardBySixteen)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace cloud_realtime_fanout_bench
