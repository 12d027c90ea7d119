// The team-admin "list" of a team of 2,000 members and 50 groups of 100 ids, against a plain
// select of the same rows under the owner's rights straight over libpq (target: at most 3x).
#include "support/cloud_fixture.h"

#include "cloud_bench_http.h"
#include "server_config.h"

#include <QUrl>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace cloud_team_bench {
namespace {

using vp::test::CloudFixture;
using vp::test::CloudSession;
using Clock = std::chrono::steady_clock;

// The seeding inserts this many members, the member picks of the groups wrap around at it, and the
// loop requires exactly this many in the reply.
constexpr int kMembers = 2'000;

struct Team {
  CloudSession owner;
  std::string id;
};

// The team is made on the first call and kept behind a static pointer that is never deleted, so
// the benchmark function can be entered more than once without seeding again. Nothing here removes
// the rows afterwards.
const Team& team() {
  static Team* made = [] {
    CloudFixture& cloud = CloudFixture::instance();
    auto* t = new Team{cloud.makeUser(), {}};
    t->id = cloud.makeTeam(t->owner.userId, "Bench team");
    const std::string team = "'" + t->id + "'";
    // The order matters: profiles and members find the new users by the email pattern, and the
    // last insert joins the members and groups made before it. A group numbered n from 0 takes
    // members (n * 37 + k * 20) % 2000 for k from 0 to 99: group 1 gets 37, 57 and so on to 1997,
    // then 2017 % 2000 = 17. The steps never meet within a group, so it has 100 different members,
    // 10 of them mentors (k % 10 = 0). ANALYZE comes last so that the planner's statistics cover
    // these rows.
    cloud.sql(
        "INSERT INTO auth.users (email) SELECT 'team-bench-' || g || '@example.com' FROM generate_series(1, " +
        std::to_string(kMembers) + ") g;"
        "INSERT INTO public.profiles (id, display_name) SELECT id, split_part(email, '@', 1) FROM auth.users"
        " WHERE email LIKE 'team-bench-%';"
        "INSERT INTO public.team_members (team_id, user_id, role, access_until, status)"
        " SELECT " + team + ", id, CASE WHEN random() < 0.1 THEN 'mentor' ELSE 'trader' END,"
        " now() + interval '30 days', 'active' FROM auth.users WHERE email LIKE 'team-bench-%' ORDER BY email;"
        "INSERT INTO public.team_groups (team_id, name, kind, position)"
        " SELECT " + team + ", 'Group ' || g, CASE WHEN g % 3 = 0 THEN 'access' ELSE 'mentorship' END, g"
        " FROM generate_series(1, 50) g;"
        "WITH m AS (SELECT user_id, row_number() OVER (ORDER BY position) - 1 AS n FROM public.team_members"
        "           WHERE team_id = " + team + "),"
        "     g AS (SELECT id, row_number() OVER (ORDER BY position) - 1 AS n FROM public.team_groups"
        "           WHERE team_id = " + team + ")"
        " INSERT INTO public.team_group_users (group_id, user_id, role, position)"
        " SELECT g.id, m.user_id, CASE WHEN k % 10 = 0 THEN 'mentor' ELSE 'trader' END, k"
        " FROM g CROSS JOIN generate_series(0, 99) k JOIN m ON m.n = (g.n * 37 + k * 20) % " +
        std::to_string(kMembers) + " ON CONFLICT DO NOTHING;"
        "ANALYZE");
    return t;
  }();
  return *made;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_TeamAdminList(benchmark::State& state) {
  const Team& t = team();
  CloudFixture& cloud = CloudFixture::instance();
  vp::bench::CloudHttpClient http(static_cast<uint16_t>(QUrl(cloud.baseUrl()).port()), cloud.publishableKey(),
                                  t.owner.accessToken);
  // Takes its claims from the same access token the HTTP client sends, so both sides query as the
  // same owner.
  vp::bench::CloudDirectClient direct(cloud.serverConfig().conninfo, vp::bench::tokenClaims(t.owner.accessToken));
  // The rows the list is made of, as they are stored.
  const std::string sameRows =
      "SELECT json_build_object("
      " 'members', (SELECT json_agg(m) FROM public.team_members m WHERE m.team_id = $1::uuid),"
      " 'groups', (SELECT json_agg(g) FROM public.team_groups g WHERE g.team_id = $1::uuid),"
      " 'group_users', (SELECT json_agg(x) FROM public.team_group_users x"
      "                 JOIN public.team_groups g ON g.id = x.group_id WHERE g.team_id = $1::uuid))::text";
  const std::string body = R"({"action":"list"})";
  const std::string headers = "Content-Type: application/json\r\n";
  http.send("POST", "/functions/v1/team-admin", body, headers);  // connection and catalogue warm
  // The direct side gets its untimed first run too, so neither side has a cold start in the ratio.
  benchmark::DoNotOptimize(direct.run(sameRows, t.id));

  double serverSeconds = 0, directSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const int status = http.send("POST", "/functions/v1/team-admin", body, headers);
    const double seconds = secondsSince(start);
    // The status is tested first, so an error reply is never parsed as JSON. The parse itself
    // comes after the clock was read and is not part of the measured time.
    if (status != 200 || nlohmann::json::parse(http.body())["members"].size() != size_t(kMembers)) {
      state.SkipWithError("the list did not bring every member");
      break;
    }
    // With UseManualTime only this value is reported, so the direct select below can share the
    // iteration without adding to it.
    state.SetIterationTime(seconds);
    serverSeconds += seconds;
    start = Clock::now();
    benchmark::DoNotOptimize(direct.run(sameRows, t.id));
    directSeconds += secondsSince(start);
  }
  // Nothing was measured if the first pass failed; returning here keeps the ratio below from
  // dividing zero by zero. Otherwise both sums cover the same number of passes.
  if (serverSeconds <= 0) return;
  state.counters["body_kb"] = static_cast<double>(http.body().size()) / 1024.0;
  state.counters["vs_plain_select"] = serverSeconds / directSeconds;  // target: at most 3
}
BENCHMARK(BM_TeamAdminList)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cloud_team_bench
