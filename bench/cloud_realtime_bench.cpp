// 1,000 rows in ten statements reach each listening device on its "sync_" channel: for one
// user's two devices alone, and for 100 devices (50 users, two each) with every user's rows
// pushed in the same ten statements, so each of the 100 hears its 1,000. The time until every
// device heard every change, the changes delivered, and the row re-reads the server ran per
// notification; the crowded case reports its time per delivered change over the alone case's. A round in which a
// device missed a change fails the case.
#include "support/cloud_fixture.h"

#include "cloud_bench_socket.h"
#include "realtime_service.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace cloud_realtime_bench {
namespace {

using vp::test::CloudFixture;
using vp::test::CloudSession;
using Json = nlohmann::json;

constexpr int kUsers = 50;
constexpr int kRows = 1000;
constexpr int kStatements = 10;

// A device of the user on its "sync_" channel, for both tables.
class Device : public vp::bench::CloudDevice {
 public:
  Device(CloudFixture& cloud, const CloudSession& user)
      : CloudDevice(cloud, "sync_" + user.userId,
                    Json::array({{{"event", "*"}, {"schema", "public"}, {"table", "rt_bench_rows"},
                                  {"filter", "user_id=eq." + user.userId}},
                                 {{"event", "*"}, {"schema", "public"}, {"table", "rt_bench_links"}}}),
                    user.accessToken) {}
};

struct World {
  std::vector<CloudSession> users;
};

World& world() {
  static World* made = [] {
    CloudFixture& cloud = CloudFixture::instance();
    cloud.sql(R"SQL(
      drop table if exists public.rt_bench_rows, public.rt_bench_links;
      create table public.rt_bench_rows (id uuid primary key default gen_random_uuid(),
                                         user_id uuid not null, body text not null);
      create table public.rt_bench_links (id uuid primary key default gen_random_uuid(),
                                          a uuid not null, b uuid not null);
      alter table public.rt_bench_rows enable row level security;
      alter table public.rt_bench_links enable row level security;
      create policy owner on public.rt_bench_rows for all to authenticated
        using (user_id = auth.uid()) with check (user_id = auth.uid());
      create policy party on public.rt_bench_links for select to authenticated
        using (auth.uid() in (a, b));
      grant select, insert, update, delete on public.rt_bench_rows, public.rt_bench_links to authenticated;
      alter publication supabase_realtime add table public.rt_bench_rows, public.rt_bench_links;)SQL");
    auto* w = new World;
    for (int i = 0; i < kUsers; ++i) w->users.push_back(cloud.makeUser());
    return w;
  }();
  return *made;
}

double aloneSecondsPerChange = 0;

void BM_RealtimePush(benchmark::State& state) {
  CloudFixture& cloud = CloudFixture::instance();
  const World& w = world();
  const bool crowded = state.range(0) != 0;
  std::vector<std::unique_ptr<Device>> devices;
  for (int i = 0; i < (crowded ? kUsers : 1); ++i) {
    devices.push_back(std::make_unique<Device>(cloud, w.users[i]));
    devices.push_back(std::make_unique<Device>(cloud, w.users[i]));
  }
  if (!vp::bench::allJoined(cloud, devices)) state.SkipWithError("a device could not join");
  auto& counters = vp::cloud::realtime::realtimeCounters();
  const uint64_t notificationsBefore = counters.notifications;
  const uint64_t readsBefore = counters.reReadQueries;
  const int users = crowded ? kUsers : 1;
  std::string owners = "array[";
  for (int i = 0; i < users; ++i) owners += (i ? ",'" : "'") + w.users[i].userId + "'::uuid";
  owners += "]";
  const auto everyDevice = [&](int atLeast) {
    for (const auto& d : devices)
      if (d->heard < atLeast) return false;
    return true;
  };
  const auto deliveredSum = [&] {
    int64_t sum = 0;
    for (const auto& d : devices) sum += d->heard;
    return sum;
  };
  double total = 0;
  int64_t delivered = 0;
  for (auto _ : state) {
    for (const auto& d : devices) d->heard = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < kStatements; ++s) {
      cloud.sql("insert into public.rt_bench_rows (user_id, body) select o, 'row ' || g from unnest(" + owners +
                ") o, generate_series(1, " + std::to_string(kRows / kStatements) + ") g");
    }
    try {
      cloud.waitUntil([&] { return everyDevice(kRows); });
    } catch (const std::runtime_error&) {
      state.SkipWithError(("a minute on, " + std::to_string(deliveredSum()) + " changes of " +
                           std::to_string(static_cast<int64_t>(devices.size()) * kRows) + " were delivered")
                              .c_str());
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    delivered = deliveredSum();
    cloud.sql("delete from public.rt_bench_rows");
    // The deletes are heard too; wait for them so the next round starts clean.
    cloud.waitUntil([&] { return everyDevice(2 * kRows); });
    const int64_t expected = static_cast<int64_t>(devices.size()) * kRows;
    if (delivered != expected) {
      state.SkipWithError(("delivered " + std::to_string(delivered) + " changes of " + std::to_string(expected))
                              .c_str());
      break;
    }
  }
  state.counters["delivered"] = static_cast<double>(delivered);
  const double notifications = static_cast<double>(counters.notifications - notificationsBefore);
  state.counters["rereads_per_notification"] =
      notifications > 0 ? static_cast<double>(counters.reReadQueries - readsBefore) / notifications : 0;
  state.counters["subscribers"] = static_cast<double>(devices.size());
  const double mean = total / static_cast<double>(state.iterations());
  // The crowd delivers 50 times the changes, so the two compare by the time per change.
  const double perChange = delivered > 0 ? mean / static_cast<double>(delivered) : 0;
  state.counters["delivered_per_s"] = perChange > 0 ? 1 / perChange : 0;
  if (!crowded) {
    aloneSecondsPerChange = perChange;
  } else if (aloneSecondsPerChange > 0) {
    state.counters["vs_alone"] = perChange / aloneSecondsPerChange;  // target: at most 1.5
  }
}
// Alone first, so that the crowded case can report its ratio.
BENCHMARK(BM_RealtimePush)->Arg(0)->Arg(1)->ArgName("crowded")->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cloud_realtime_bench
