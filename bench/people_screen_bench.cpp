// The people screen of a team of 2,000 members in 50 groups: the rebuild that one member's
// change brings (the notifier's change, the filters, the sort and the table's new rows), and
// painting a screenful after it. Target: a rebuild under 16 ms.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPixmap>

#include <chrono>
#include <string>
#include <vector>

#include "offscreen_app.h"
#include "presentation/screens/people/people_screen.h"
#include "state/providers/team_provider.h"

namespace people_screen_bench {
namespace {

using vp::teams::TeamGroupKind;
using vp::teams::TeamRole;

struct BigTeam {
  vp::state::ProviderContainer container;
  std::vector<std::string> userIds;
  BigTeam(int members, int groups) {
    auto& n = container.notifier(vp::state::teamProvider);
    const auto now = vp::teams::teamNow();
    for (int i = 0; i < members; ++i) {
      const auto r = n.addByEmail("person" + std::to_string(i) + "@example.com", "Person " + std::to_string(i),
                                  i % 20 == 0 ? TeamRole::mentor : TeamRole::trader);
      userIds.push_back(r.member.userId);
      if (i % 5 == 0) n.extendAccess(r.member.userId, now + std::chrono::hours(24 * (3 + i % 200)));
    }
    for (int g = 0; g < groups; ++g) {
      std::vector<std::string> traders, mentors;
      for (int i = g; i < members; i += groups) (i % 20 == 0 ? mentors : traders).push_back(userIds[i]);
      n.createGroup("Group " + std::to_string(g), std::nullopt, g % 3 ? TeamGroupKind::mentorship : TeamGroupKind::access,
                    traders, mentors, std::nullopt, std::nullopt);
    }
  }
};

void BM_RebuildAfterOneMemberChange(benchmark::State& state) {
  vp::bench::offscreenApp("people_screen_bench");
  BigTeam team(int(state.range(0)), int(state.range(1)));
  QWidget window;
  window.resize(1280, 860);
  auto* screen = new vp::PeopleScreen(team.container, &window);
  screen->setGeometry(window.rect());
  window.show();
  auto& n = team.container.notifier(vp::state::teamProvider);
  const auto base = vp::teams::teamNow() + std::chrono::hours(24 * 40);
  int i = 0;
  for (auto _ : state) {
    // One member's access end changes; the screen rebuilds from the listener at once.
    n.extendAccess(team.userIds[size_t(i++ * 37) % team.userIds.size()], base + std::chrono::minutes(i));
    benchmark::DoNotOptimize(screen->table()->rowCount());
  }
  state.counters["rows"] = screen->table()->rowCount();
}
BENCHMARK(BM_RebuildAfterOneMemberChange)->Args({2000, 50})->Unit(benchmark::kMillisecond);

void BM_PaintAScreenful(benchmark::State& state) {
  vp::bench::offscreenApp("people_screen_bench");
  BigTeam team(2000, 50);
  QWidget window;
  window.resize(1280, 860);
  auto* screen = new vp::PeopleScreen(team.container, &window);
  screen->setGeometry(window.rect());
  window.show();
  QPixmap target(window.size());
  for (auto _ : state) {
    // The table drops its painted cells on every rebuild; paint as after one.
    screen->rebuild();
    window.render(&target);
  }
}
BENCHMARK(BM_PaintAScreenful)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace people_screen_bench
