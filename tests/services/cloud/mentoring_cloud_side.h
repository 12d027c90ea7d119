#pragma once
// One signed-in side of the mentoring cloud tests: a device over the fixture's server, its
// mentor service, its own socket and a state container over them.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/mentor_service.h"
#include "services/platform/timer_clock.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"
#include "support/cloud_fixture.h"

namespace vp::test {

// A shared pointer that does not own what it points at.
template <class T>
std::shared_ptr<T> mentoringBorrowed(T* p) {
  return std::shared_ptr<T>(p, [](T*) {});
}

// How one side is built.
struct MentoringSideSetup {
  // The side's mentor service; when empty, one over the device's sync and no image sync.
  std::function<std::shared_ptr<MentorService>(SyncCloudDevice&)> service{};
  bool offerService = true;  // false: the container yields no mentor service
  bool socket = true;        // a realtime client of its own, with cloud sync on
  // Put before the side's own, so that they win over them.
  std::vector<state::Override> extra;
  QString baseUrl{};  // empty: the fixture's server
};

struct MentoringCloudSide {
  CloudSession user;
  std::unique_ptr<SyncCloudDevice> device;
  std::shared_ptr<MentorService> service;
  std::shared_ptr<ManualTimerClock> socketClock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<backend::RealtimeClient> realtime;
  std::unique_ptr<state::ProviderContainer> c;
  std::vector<state::Subscription> kept;

  void start(const CloudSession& u, const std::filesystem::path& dir, MentoringSideSetup setup = {}) {
    user = u;
    device = SyncCloudDevice::signedIn(u, dir, setup.baseUrl.isEmpty() ? CloudFixture::instance().baseUrl() : setup.baseUrl);
    service = setup.service ? setup.service(*device)
                            : std::make_shared<MentorService>(mentoringBorrowed(device->db.get()), device->client,
                                                              mentoringBorrowed(device->sync.get()), nullptr);
    std::vector<state::Override> overrides = std::move(setup.extra);
    overrides.insert(
        overrides.end(),
        {state::databaseProvider.overrideWithValue(mentoringBorrowed(device->db.get())),
         state::preferencesStoreProvider.overrideWithValue(device->prefs),
         state::supabaseClientProvider.overrideWithValue(device->client),
         state::syncServiceProvider.overrideWithValue(mentoringBorrowed(device->sync.get())),
         state::authStateProvider.overrideWithValue(state::AsyncValue<state::AuthStatus>::data(state::AuthStatus::authenticated)),
         state::mentorServiceProvider.overrideWithValue(setup.offerService ? service : std::shared_ptr<MentorService>()),
         state::mentorCloudEnabledProvider.overrideWithValue(true)});
    if (setup.socket) {
      realtime = std::shared_ptr<backend::RealtimeClient>(
          backend::RealtimeClient::forCloud(*device->client, CloudFixture::instance().publishableKey(), socketClock)
              .release());
      overrides.push_back(state::realtimeClientProvider.overrideWithValue(realtime));
      // The relationship channel opens only with cloud sync on.
      overrides.push_back(state::cloudSyncEnabledProvider.overrideWithValue(true));
    }
    c = std::make_unique<state::ProviderContainer>(std::move(overrides));
  }
  void stop() {
    kept.clear();
    c.reset();
    realtime.reset();
    service.reset();
    device.reset();
  }
  int64_t count(const std::string& sql) { return device->count(sql); }
  // Whether every channel of the side's socket is joined (and there is one at least).
  bool channelsJoined() const {
    if (!realtime) return false;
    const auto all = realtime->channels();
    return !all.empty() && std::all_of(all.begin(), all.end(), [](const auto& ch) { return ch->joined(); });
  }
};

// A journal of `trades` trades with their statistics rows on one sheet ("Big journal") of
// the mentee's own device, and its active relationship `relationshipId` with `mentorId`,
// shares off. `tag` (three letters) tells the ids of one test's journal from another's;
// the sheet's id.
inline std::string putLargeMenteeJournal(db::AppDatabase& db, const std::string& menteeId, const std::string& mentorId,
                                         const std::string& relationshipId, const std::string& tag, int trades) {
  const std::string templateId = "01JTPL" + tag + "0000000000000001";
  const std::string sheetId = "01JSHT" + tag + "0000000000000001";
  std::string prefix = tag;
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::tolower(c); });
  db.connection().run(
      "INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, share_trades, created_at, "
      "updated_at) VALUES (?, ?, ?, 'CODE', 'active', 0, 0, 0)",
      relationshipId, mentorId, menteeId);
  db.transaction([&] {
    putRow(db, db::tableTemplatesTable(),
           db::TableTemplate{.id = templateId, .userId = menteeId, .name = "Futures", .isSystem = false,
                             .isDefault = true, .isAutoGenerated = false, .createdAt = kSyncCloudT0,
                             .updatedAt = kSyncCloudT0});
    putRow(db, db::sheetsTable(),
           db::Sheet{.id = sheetId, .userId = menteeId, .templateId = templateId, .name = "Big journal",
                     .type = "journal", .icon = "book", .isDefault = true, .defaultCurrency = "USD",
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    for (int i = 0; i < trades; ++i) {
      const std::string id = prefix + "-t" + std::to_string(i);
      putRow(db, db::tradesTable(),
             db::Trade{.id = id, .userId = menteeId, .sheetId = sheetId, .data = Json{{"col1", "ES"}}, .sortOrder = i,
                       .createdAt = kSyncCloudT0 + i, .updatedAt = kSyncCloudT0 + i, .context = "live",
                       .source = "manual"});
      putRow(db, db::tradeStatsDataTable(),
             db::TradeStatsDataData{.tradeId = id, .userId = menteeId, .sheetId = sheetId, .entryAt = kSyncCloudT0 + i,
                                    .ticker = "ES", .direction = "Long", .rValue = 1.0, .usePlannedRisk = false,
                                    .pnlNet = 10.0});
    }
  });
  return sheetId;
}

}  // namespace vp::test
