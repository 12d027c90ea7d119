// A mentor's periodic pass over 10 mentees against the local cloud server: the connections
// pulled one after the other as the 180 s timer pulls them (the RPC, then the parse and the
// views' lists on the worker, then the swap on the UI thread), while each mentee's trade
// table and statistics listen. Reports the pass's total time and the longest UI-thread
// turn (wall and the thread's CPU time) while it runs. Mentees of 2,000 trades; of 20,000
// with VP_BENCH_FULL=1 (the upload alone runs past a minute).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/table.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/mentor_service.h"
#include "services/platform/timer_clock.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "support/cloud_fixture.h"
#include "selected_benchmarks.h"

namespace mentee_pass_bench {
namespace {

namespace fs = std::filesystem;
namespace state = vp::state;
using vp::Json;
using vp::test::CloudFixture;
using vp::test::CloudSession;

constexpr int kMentees = 10;

struct Mentee {
  CloudSession user;
  std::string connection;
};

struct World {
  fs::path root;
  CloudSession mentor;
  std::vector<Mentee> mentees;
  std::unique_ptr<vp::test::SyncCloudDevice> device;
  std::shared_ptr<vp::MentorService> service;
  std::unique_ptr<state::ProviderContainer> c;
  std::vector<state::Subscription> views;
  int trades = 0;
};
World& world() {
  static World w;
  return w;
}

template <class T>
std::shared_ptr<T> passBorrowed(T* p) {
  return std::shared_ptr<T>(p, [](T*) {});
}

void replaceAllIn(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The row of tests/fixtures/cloud_rows/<table>.json owned by `user`, a few keys replaced.
Json fixtureRow(const std::string& table, const std::string& user, const Json& changes) {
  QFile file(QString::fromUtf8(VP_BENCH_FIXTURES) + "/cloud_rows/" + QString::fromStdString(table) + ".json");
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no fixture row for " + table);
  std::string text = file.readAll().toStdString();
  replaceAllIn(text, "$USER", user);
  replaceAllIn(text, "$OTHER", user);
  Json row = Json::parse(text);
  for (const auto& [k, v] : changes.items()) row[k] = v;
  return row;
}

vp::test::HttpReply postAs(const CloudSession& as, const std::string& path, const Json& body,
                           bool upsert = false) {
  vp::test::HttpCall call;
  call.method = "POST";
  call.path = QString::fromStdString(path);
  call.body = QByteArray::fromStdString(body.dump());
  call.headers = {{"Content-Type", "application/json"}};
  if (upsert) call.headers.append(qMakePair(QByteArray("Prefer"), QByteArray("resolution=merge-duplicates")));
  call.bearer = as.accessToken;
  return CloudFixture::instance().call(call);
}

void pushRows(const CloudSession& as, const std::string& table, const Json& rows) {
  const auto reply = postAs(as, "/rest/v1/" + table + "?on_conflict=id", rows, true);
  if (reply.status != 201) throw std::runtime_error(table + ": " + reply.body.toStdString());
}

std::string entryAt(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2025-%02d-%02dT%02d:%02d:00.000Z", 1 + (i / 600) % 12, 1 + (i / 24) % 28, i % 24,
                i % 60);
  return buf;
}

Mentee connectMentee(int index, int trades) {
  CloudFixture& cloud = CloudFixture::instance();
  World& w = world();
  Mentee m{cloud.makeUser(), {}};
  const auto code = postAs(w.mentor, "/functions/v1/mentor-invite",
                           {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
  if (code.status != 200) throw std::runtime_error("create-code: " + code.body.toStdString());
  const auto accepted = postAs(m.user, "/functions/v1/mentor-invite",
                               {{"action", "accept-invite"}, {"code", code.json()["code"]}, {"hideDollars", false}});
  if (accepted.status != 200) throw std::runtime_error("accept-invite: " + accepted.body.toStdString());
  m.connection = accepted.json().value("relationshipId", std::string());

  const std::string u = m.user.userId, n = std::to_string(index);
  const std::string tpl = "01JTPLPASS0000000000000" + std::string(3 - n.size(), '0') + n;
  const std::string sheet = "01JSHTPASS0000000000000" + std::string(3 - n.size(), '0') + n;
  pushRows(m.user, "table_templates", Json::array({fixtureRow("table_templates", u, {{"id", tpl}})}));
  Json columns = Json::array();
  const char* kinds[][3] = {{"col_ticker", "text", "TICKER"}, {"col_pnl", "number", "PNL_NET"},
                            {"col_tags", "multiselect", "MISTAKE_TAGS"}, {"col_note", "longtext", "NOTES"},
                            {"col_entry", "datetime", "ENTRY_DATETIME"}};
  for (int k = 0; k < 5; ++k)
    columns.push_back(fixtureRow("template_columns", u,
                                 {{"id", kinds[k][0] + std::string("_") + n}, {"template_id", tpl},
                                  {"display_name", kinds[k][0]}, {"data_type", kinds[k][1]},
                                  {"semantic_type", kinds[k][2]}, {"sort_order", k}}));
  pushRows(m.user, "template_columns", columns);
  pushRows(m.user, "sheets", Json::array({fixtureRow("sheets", u, {{"id", sheet}, {"template_id", tpl}})}));
  const Json base = fixtureRow("trades", u, {{"sheet_id", sheet}, {"template_id", tpl}});
  for (int from = 0; from < trades; from += 2000) {
    Json rows = Json::array();
    for (int i = from; i < std::min(trades, from + 2000); ++i) {
      Json row = base;
      row["id"] = "T" + n + "-" + std::to_string(100000 + i);
      row["sort_order"] = i;
      row["data"] = {{"col_ticker_" + n, i % 2 ? "ES" : "NQ"},
                     {"col_pnl_" + n, (i % 7) * 45.5 - 120},
                     {"col_tags_" + n, Json::array({"fomo", "late"})},
                     {"col_note_" + n, "Entered after the first pullback; scaled out into the close."},
                     {"col_entry_" + n, entryAt(i)}};
      rows.push_back(std::move(row));
    }
    pushRows(m.user, "trades", rows);
  }
  pushRows(m.user, "shared_trade_sheets",
           Json::array({{{"id", "S" + m.connection}, {"connection_id", m.connection}, {"sheet_id", sheet},
                         {"is_shared", true}, {"created_at", "2025-03-01T00:00:00.000Z"}}}));
  return m;
}

const state::NotifierProvider<state::ValueNotifier<state::AsyncValue<state::AuthStatus>>> passBenchAuth(
    "passBenchAuth", [](state::Ref&) {
      return std::make_shared<state::ValueNotifier<state::AsyncValue<state::AuthStatus>>>(
          state::AsyncValue<state::AuthStatus>::data(state::AuthStatus::authenticated));
    });

void prepare() {
  CloudFixture& cloud = CloudFixture::instance();
  World& w = world();
  cloud.resetData();
  w.trades = std::getenv("VP_BENCH_FULL") ? 20'000 : 2'000;
  w.root = fs::temp_directory_path() / ("vp_mentee_pass_" + std::to_string(std::random_device()()));
  fs::create_directories(w.root);
  w.mentor = cloud.makeUser();
  for (int i = 0; i < kMentees; ++i) w.mentees.push_back(connectMentee(i, w.trades));
  w.device = vp::test::SyncCloudDevice::signedIn(w.mentor, w.root / "mentor", cloud.baseUrl());
  for (int i = 0; i < kMentees; ++i)
    w.device->conn().run(
        "INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, hide_dollars, created_at, "
        "updated_at) VALUES (?, ?, ?, 'CODE', 'active', 0, ?, ?)",
        w.mentees[i].connection, w.mentor.userId, w.mentees[i].user.userId, int64_t(1'700'000'000 + i),
        int64_t(1'700'000'000 + i));
  w.service = std::make_shared<vp::MentorService>(passBorrowed(w.device->db.get()), w.device->client, nullptr, nullptr);
  w.c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(passBorrowed(w.device->db.get())),
      state::supabaseClientProvider.overrideWithValue(w.device->client),
      state::authStateProvider.overrideWith([](state::Ref& ref) { return ref.watch(passBenchAuth); }),
      state::mentorServiceProvider.overrideWithValue(w.service),
      state::mentorCloudEnabledProvider.overrideWithValue(true),
      state::menteeSnapshotClockProvider.overrideWithValue(
          std::shared_ptr<vp::TimerClock>(std::make_shared<vp::ManualTimerClock>())),
  });
  for (const auto& m : w.mentees) {
    w.views.push_back(w.c->listen(state::menteeTradesBySheetProvider(m.user.userId), [](const auto&) {}));
    w.views.push_back(w.c->listen(state::menteeDomainTradeStatsProvider(m.user.userId), [](const auto&) {}));
  }
  // The relationships reach the mentor's providers through the database's stream.
  cloud.waitUntil([&] {
    return state::_resolveConnectionId(*w.c, w.mentees.back().user.userId).has_value();
  });
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_PeriodicPass(benchmark::State& st) {
  World& w = world();
  std::vector<std::string> ids;
  for (const auto& m : w.mentees) ids.push_back(m.connection);
  const auto& scheduler = w.c->read(state::menteeSnapshotSchedulerProvider);
  double longestMs = 0, longestCpuMs = 0;
  int failures = 0;
  for (auto _ : st) {
    bool done = false;
    const auto started = std::chrono::steady_clock::now();
    scheduler->pass(
        ids,
        [&failures](const std::string& id, const std::string& error) {
          ++failures;
          return "mentorPeriodicPull: " + id + " failed: " + error;
        },
        [&done] { done = true; });
    while (!done) {
      const auto turn = std::chrono::steady_clock::now();
      const double cpu = threadCpuMs();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      longestCpuMs = std::max(longestCpuMs, threadCpuMs() - cpu);
      longestMs = std::max(longestMs,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - turn).count());
      QThread::usleep(200);
    }
    st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  size_t records = 0, pulled = 0;
  for (const auto& m : w.mentees) {
    records += w.c->read(state::menteeDomainTradeStatsProvider(m.user.userId))->size();
    if (const auto s = w.c->read(state::menteeDataProvider(m.connection))) pulled += s->list("trades").size();
  }
  st.counters["trades_pulled"] = double(pulled);
  st.counters["mentees"] = kMentees;
  st.counters["trades_each"] = w.trades;
  st.counters["records"] = double(records);
  st.counters["failures"] = failures;
  st.counters["longest_turn_ms"] = longestMs;
  st.counters["longest_turn_cpu_ms"] = longestCpuMs;
}
BENCHMARK(BM_PeriodicPass)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mentee_pass_bench

int main(int argc, char** argv) {
  using namespace mentee_pass_bench;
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
    prepare();
    if (!vp::bench::runSelectedBenchmarks()) code = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    code = 1;
  }
  World& w = world();
  w.views.clear();
  w.c.reset();
  w.service.reset();
  w.device.reset();
  if (!w.root.empty()) fs::remove_all(w.root);
  cloud.TearDown();
  benchmark::Shutdown();
  return code;
}
