// The team state's recomputation of every member's shown group and the reading of a list
// answer, for 2,000 members and 50 groups of 100 ids each (target: under 5 ms each).
#include <benchmark/benchmark.h>

#include "domain/teams/team_roster.h"

namespace team_roster_bench {
namespace {

using namespace vp::teams;

// Builds one synthetic list answer as JSON and times two stages on it. mapList() turns that answer
// into a TeamState, and recomputeMemberGroups() then works on the members and groups of such a
// state. Both benchmarks make their input before the timing loop, so generating the JSON stays out
// of the figures.
constexpr int kMembers = 2'000;
constexpr int kGroups = 50;
constexpr int kIdsPerGroup = 100;

// The twelve digits fill the last block of the UUID: member 7 ends in 100000000007.
std::string userId(int i) { return "0b9f3c4e-0000-4000-8000-" + std::to_string(100000000000 + i); }

Json listAnswer() {
  Json members = Json::array();
  for (int i = 0; i < kMembers; ++i) {
    members.push_back({{"user_id", userId(i)}, {"display_name", "Member " + std::to_string(i)},
                       {"email", "member" + std::to_string(i) + "@example.com"}, {"role", i % 10 ? "trader" : "mentor"},
                       {"group_id", nullptr}, {"group_name", nullptr}, {"mentor_user_id", userId(i % 7)},
                       {"mentor_name", "Member"}, {"access_until", "2026-03-01T10:00:00.123456+00:00"},
                       {"status", i % 13 ? "active" : "expired"}});
  }
  Json groups = Json::array();
  for (int g = 0; g < kGroups; ++g) {
    Json traders = Json::array(), mentors = Json::array();
    for (int k = 0; k < kIdsPerGroup; ++k) {
      // Steps of 11 stay below 1,100 within a group, so its 100 ids are distinct. Groups do
      // overlap: member 407 is a trader in group 0 (k = 37) and a mentor in group 11 (k = 0).
      const int who = (g * 37 + k * 11) % kMembers;
      (k % 10 ? traders : mentors).push_back(userId(who));
    }
    groups.push_back({{"id", "group-" + std::to_string(g)}, {"name", "Group " + std::to_string(g)},
                      {"description", nullptr}, {"kind", g % 3 ? "mentorship" : "access"},
                      {"trader_user_ids", traders}, {"mentor_user_ids", mentors},
                      {"access_start", "2026-01-01T00:00:00Z"}, {"access_end", nullptr}, {"disabled", false}});
  }
  return Json{{"members", members}, {"groups", groups}};
}

void BM_TeamRecomputeMemberGroups(benchmark::State& state) {
  const TeamState roster = mapList(listAnswer());
  // The recomputation writes into its argument, so it gets a copy. From the second pass on, the
  // members start with what the pass before left in them.
  std::vector<TeamMember> members = roster.members;
  for (auto _ : state) {
    recomputeMemberGroups(members, roster.groups);
    benchmark::DoNotOptimize(members.data());
  }
}
BENCHMARK(BM_TeamRecomputeMemberGroups)->Unit(benchmark::kMillisecond);

void BM_TeamMapList(benchmark::State& state) {
  const Json answer = listAnswer();
  for (auto _ : state) benchmark::DoNotOptimize(mapList(answer));
}
BENCHMARK(BM_TeamMapList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace team_roster_bench
