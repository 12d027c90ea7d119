// A mentor's reads of a mentee through the cloud server.
// - mentor_pull of 20,000 shared trades (2,000 by default, so that the run ends within a
//   minute; VP_BENCH_FULL=1 for all) (3 fills, a statistics row and a screenshot each, 500
//   comments) against the mentee's own select of the same rows straight over libpq (targets:
//   under 3x and 1.5 s);
// - a REST page of 1,000 trades read by the mentor against the same page read by the mentee
//   (target: under 1.5x);
// - the mentee writes 1,000 trades while 100 sockets listen on their trades channel: the
//   mentor's socket hears every one, the 99 others none; changes per second reported.
#include "support/cloud_fixture.h"

#include "cloud_bench_http.h"
#include "cloud_bench_socket.h"
#include "server_config.h"

#include <QUrl>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace cloud_mentor_bench {
namespace {

using vp::test::CloudFixture;
using vp::test::CloudSession;
using Clock = std::chrono::steady_clock;

int sharedTrades() { return std::getenv("VP_BENCH_FULL") ? 20'000 : 2'000; }
constexpr int kComments = 500;
constexpr int kSockets = 100;
constexpr int kStrangers = 11;  // nine sockets each
constexpr int kPushed = 1'000;

struct World {
  CloudSession mentor;
  CloudSession mentee;
  std::vector<CloudSession> strangers;
  const std::string connection = "01JBENCHMREL";
  const std::string sheet = "01JBENCHMSHEET";
};

World& world() {
  static World* made = [] {
    CloudFixture& cloud = CloudFixture::instance();
    auto* w = new World{cloud.makeUser(), cloud.makeUser(), {}};
    for (int i = 0; i < kStrangers; ++i) w->strangers.push_back(cloud.makeUser());
    const std::string m = "'" + w->mentor.userId + "'", t = "'" + w->mentee.userId + "'";
    const std::string n = std::to_string(sharedTrades());
    cloud.sql(
        "INSERT INTO public.mentor_relationships (id, mentor_id, student_id, invite_code, status, created_at, updated_at)"
        " VALUES ('" + w->connection + "', " + m + ", " + t + ", 'BENCHCODE', 'active', now(), now());"
        "INSERT INTO public.table_templates (id, user_id, name, created_at, updated_at)"
        " VALUES ('01JBENCHMTPL', " + t + ", 'Bench', now(), now());"
        "INSERT INTO public.sheets (id, user_id, template_id, name, created_at, updated_at)"
        " VALUES ('" + w->sheet + "', " + t + ", '01JBENCHMTPL', 'Bench', now(), now());"
        "INSERT INTO public.shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at)"
        " VALUES ('01JBENCHMSHARE', '" + w->connection + "', '" + w->sheet + "', true, now());"
        "INSERT INTO public.trades (id, user_id, sheet_id, template_id, data, sort_order, created_at, updated_at)"
        " SELECT 'T' || g, " + t + ", '" + w->sheet + "', '01JBENCHMTPL',"
        " jsonb_build_object('col_ticker', 'ES', 'col_pnl', g, 'col_note', repeat('n', 200)), g, now(), now()"
        " FROM generate_series(1, " + n + ") g;"
        "INSERT INTO public.trade_fills (id, trade_id, user_id, sheet_id, fill_time, side, price, quantity,"
        " source, created_at, updated_at)"
        " SELECT 'F' || g || '-' || k, 'T' || g, " + t + ", '" + w->sheet + "', now(), 'BUY', 100 + k, 1,"
        " 'manual', now(), now() FROM generate_series(1, " + n + ") g, generate_series(1, 3) k;"
        "INSERT INTO public.trade_stats_data (trade_id, user_id, sheet_id, ticker, r_value, r_value_net)"
        " SELECT 'T' || g, " + t + ", '" + w->sheet + "', 'ES', (g % 7) - 3, (g % 7) - 3.1"
        " FROM generate_series(1, " + n + ") g;"
        "INSERT INTO public.trade_images (id, trade_id, user_id, storage_path, file_name, created_at)"
        " SELECT 'I' || g, 'T' || g, " + t + ", 'users/' || " + t + " || '/trades/T' || g || '.png', 'a.png', now()"
        " FROM generate_series(1, " + n + ") g;"
        "INSERT INTO public.trade_comments (id, trade_id, author_id, content, created_at, updated_at)"
        " SELECT 'C' || g, 'T' || g, " + m + ", 'Nice entry', now(), now()"
        " FROM generate_series(1, " + std::to_string(kComments) + ") g;"
        "ANALYZE");
    return w;
  }();
  return *made;
}

uint16_t port() { return static_cast<uint16_t>(QUrl(CloudFixture::instance().baseUrl()).port()); }

vp::bench::CloudHttpClient clientOf(const CloudSession& as) {
  return vp::bench::CloudHttpClient(port(), CloudFixture::instance().publishableKey(), as.accessToken);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_MentorPull(benchmark::State& state) {
  const World& w = world();
  vp::bench::CloudHttpClient http(port(), CloudFixture::instance().publishableKey(), w.mentor.accessToken);
  vp::bench::CloudDirectClient direct(CloudFixture::instance().serverConfig().conninfo,
                                      vp::bench::tokenClaims(w.mentee.accessToken));
  const std::string body = nlohmann::json{{"p_connection_id", w.connection}, {"p_last_pulled_at", "1970-01-01T00:00:00Z"}}.dump();
  const std::string sameRows =
      "SELECT json_build_object("
      " 'trades', (SELECT json_agg(x) FROM public.trades x WHERE x.sheet_id = $1 AND x.deleted_at IS NULL),"
      " 'trade_fills', (SELECT json_agg(x) FROM public.trade_fills x WHERE x.sheet_id = $1),"
      " 'trade_stats_data', (SELECT json_agg(x) FROM public.trade_stats_data x WHERE x.sheet_id = $1),"
      " 'trade_images', (SELECT json_agg(x) FROM public.trade_images x"
      "                   WHERE x.trade_id IN (SELECT id FROM public.trades WHERE sheet_id = $1)),"
      " 'trade_comments', (SELECT json_agg(x) FROM public.trade_comments x"
      "                     WHERE x.trade_id IN (SELECT id FROM public.trades WHERE sheet_id = $1)))::text";
  const std::string headers = "Content-Type: application/json\r\n";
  http.send("POST", "/rest/v1/rpc/mentor_pull", body, headers);  // connection and catalogue warm

  // The server runs in this process: CPU of the cluster and this process on both sides.
  const long postmaster = direct.postmaster();
  const auto cpuNow = [&] { return vp::bench::clusterCpuSeconds(postmaster) + vp::bench::ownCpuSeconds(); };
  double serverSeconds = 0, directSeconds = 0, serverCpuSeconds = 0, directCpuSeconds = 0;
  for (auto _ : state) {
    double cpu = cpuNow();
    auto start = Clock::now();
    const int status = http.send("POST", "/rest/v1/rpc/mentor_pull", body, headers);
    const double seconds = secondsSince(start);
    serverCpuSeconds += cpuNow() - cpu;
    if (status != 200 || nlohmann::json::parse(http.body())["trades"].size() != size_t(sharedTrades())) {
      state.SkipWithError("the pull did not bring every trade");
      break;
    }
    state.SetIterationTime(seconds);
    serverSeconds += seconds;
    cpu = cpuNow();
    start = Clock::now();
    benchmark::DoNotOptimize(direct.run(sameRows, w.sheet));
    directSeconds += secondsSince(start);
    directCpuSeconds += cpuNow() - cpu;
  }
  if (serverSeconds <= 0) return;
  state.counters["body_mb"] = static_cast<double>(http.body().size()) / (1024.0 * 1024.0);
  state.counters["vs_owner_select"] = serverSeconds / directSeconds;  // target: under 3, and 1.5 s
  state.counters["cpu_vs_owner_select"] = serverCpuSeconds / directCpuSeconds;
}
BENCHMARK(BM_MentorPull)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_MentorRestPage(benchmark::State& state) {
  const World& w = world();
  vp::bench::CloudHttpClient asMentor = clientOf(w.mentor);
  vp::bench::CloudHttpClient asMentee = clientOf(w.mentee);
  const std::string page = "/rest/v1/trades?select=*&sheet_id=eq." + w.sheet + "&order=id&limit=1000";
  double mentorSeconds = 0, menteeSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const int seen = asMentor.send("GET", page, {});
    const double seconds = secondsSince(start);
    const size_t bytes = asMentor.body().size();
    start = Clock::now();
    const int own = asMentee.send("GET", page, {});
    menteeSeconds += secondsSince(start);
    if (seen != 200 || own != 200 || bytes != asMentee.body().size()) {
      state.SkipWithError("the mentor's page is not the mentee's");
      break;
    }
    state.SetIterationTime(seconds);
    mentorSeconds += seconds;
  }
  if (menteeSeconds > 0) state.counters["vs_mentee"] = mentorSeconds / menteeSeconds;  // target: under 1.5
}
BENCHMARK(BM_MentorRestPage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_MentorHearsMenteeTrades(benchmark::State& state) {
  CloudFixture& cloud = CloudFixture::instance();
  const World& w = world();
  const auto trades = nlohmann::json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", "trades"}}});
  std::vector<std::unique_ptr<vp::bench::CloudDevice>> devices;
  devices.push_back(std::make_unique<vp::bench::CloudDevice>(cloud, "mentee_trades_" + w.mentor.userId, trades,
                                                             w.mentor.accessToken));
  for (int i = 1; i < kSockets; ++i) {
    const CloudSession& stranger = w.strangers[i % kStrangers];
    devices.push_back(std::make_unique<vp::bench::CloudDevice>(cloud, "mentee_trades_" + stranger.userId, trades,
                                                               stranger.accessToken));
  }
  if (!vp::bench::allJoined(cloud, devices)) state.SkipWithError("a socket could not join");
  const std::string t = "'" + w.mentee.userId + "'";
  double total = 0;
  int round = 0;
  for (auto _ : state) {
    const int before = devices[0]->heard;
    const auto start = Clock::now();
    for (int s = 0; s < 10; ++s) {
      cloud.sql("INSERT INTO public.trades (id, user_id, sheet_id, data, created_at, updated_at)"
                " SELECT 'P" + std::to_string(round) + "-" + std::to_string(s) + "-' || g, " + t + ", '" + w.sheet +
                "', '{}', now(), now() FROM generate_series(1, " + std::to_string(kPushed / 10) + ") g");
    }
    cloud.waitUntil([&] { return devices[0]->heard - before >= kPushed; });
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    total += seconds;
    ++round;
  }
  // Whatever was sent to others went out with the mentor's; a moment more lets it arrive.
  const auto settle = Clock::now();
  cloud.waitUntil([&] { return secondsSince(settle) > 0.3; });
  int strayed = 0;
  for (size_t i = 1; i < devices.size(); ++i) strayed += devices[i]->heard;
  if (strayed > 0) state.SkipWithError("a stranger heard the mentee's trades");
  cloud.sql("DELETE FROM public.trades WHERE id LIKE 'P%'");
  state.counters["sockets"] = static_cast<double>(devices.size());
  if (total > 0) state.counters["changes_per_s"] = kPushed * static_cast<double>(state.iterations()) / total;
}
BENCHMARK(BM_MentorHearsMenteeTrades)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cloud_mentor_bench
