// A burst of 1,000 comments heard on the comment channels: each one checked, written with
// foreign-key checks off and its comment state invalidated (events per second).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentoring_realtime_provider.h"

namespace mentor_comments_bench {
namespace {

namespace state = vp::state;
constexpr int kBurst = 1'000;

void HandleCommentBurst(benchmark::State& st) {
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // static like the application itself. Being static also keeps it to one application if the
  // benchmark function is entered again.
  static int argc = 1;
  static char* argv[] = {const_cast<char*>("mentor_comments_bench"), nullptr};
  static QCoreApplication app(argc, argv);
  const auto dir = std::filesystem::temp_directory_path() / ("vp_comments_bench_" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(dir);
  {
    auto db = std::make_shared<vp::db::AppDatabase>([dir] { return dir; });
    state::ProviderContainer c({state::databaseProvider.overrideWithValue(db)});
    const std::string user = c.read(state::currentUserIdProvider);
    // The 100 trades that the comments refer to go in under one transaction, before timing starts.
    db->transaction([&] {
      for (int t = 0; t < 100; ++t)
        db->connection().run("INSERT INTO trades (id, user_id, data, sort_order, created_at, updated_at) VALUES (?, ?, '{}', 0, 0, 0)",
                             "T" + std::to_string(t), user);
    });
    // Runs on across the passes, so no comment id comes twice: three bursts give C0 to C2999, 30
    // for each trade.
    int64_t next = 0;
    for (auto _ : st) {
      for (int i = 0; i < kBurst; ++i, ++next)
        state::handleCommentEvent(c, "C" + std::to_string(next), "T" + std::to_string(next % 100), "mentor-1",
                                  "a comment of ordinary length, a line or two of advice", "2025-03-01T10:00:00.000Z",
                                  "2025-03-01T10:00:00.000Z");
      // Runs the events the burst has posted inside the timed pass, so their cost counts with the
      // burst that caused it.
      QCoreApplication::processEvents();
    }
    st.SetItemsProcessed(st.iterations() * kBurst);
    st.counters["stored"] = double(db->connection().queryInt("SELECT COUNT(*) FROM trade_comments").value_or(0));
    db->close();
  }
  // The block has ended by now, so the database is closed and the container gone before their
  // folder is deleted.
  std::filesystem::remove_all(dir);
}
BENCHMARK(HandleCommentBurst)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace mentor_comments_bench
