// The mentor service against the real server, with a mentor and a mentee signed in on
// their own devices: invites and codes, the relationship lifecycle, sharing a sheet in a few
// requests before its share row (through a cut answer and a database outage, and from two
// devices at once), setup shares, and comments that outlive a server outage.
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "data/database/daos/mentoring_dao.h"
#include "data/database/tables/mentor_hidden_items.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/setups.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_images.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "domain/utils/log.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/mentor_service.h"
#include "support/exception_text.h"
#include "data/logging/sync_logger.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;
using MJson = MentorService::Json;

// Not owned: the device outlives the service.
template <class T>
std::shared_ptr<T> mentorBorrowed(T* p) {
  // The deleter does nothing, so dropping the last copy leaves the object to its real owner; a
  // default deleter would destroy the device's database or sync service a second time.
  return std::shared_ptr<T>(p, [](T*) {});
}

// Each test works with three stores: the mentor's local database, the mentee's local database and
// the server's tables, which are read directly with SQL. A service call is usually checked in the
// caller's own database and on the server, because the other device does not learn of the change
// just because the call succeeded.
class MentorServiceCloudTest : public ::testing::Test {
 protected:
  // One instance serves all tests, unlike the other members, which are new for each test because
  // gtest builds a fresh fixture object; that is why SetUp starts by resetting its data.
  CloudFixture& cloud = CloudFixture::instance();
  fs::path root;
  CloudSession mentorUser, menteeUser;
  // The devices are declared before the services that borrow their databases, so even the implicit
  // destruction, which runs in reverse order of declaration, ends the services first.
  std::unique_ptr<SyncCloudDevice> mentor, mentee;
  std::shared_ptr<MentorService> mentorSvc, menteeSvc;
  // Filled by the log sink while the test runs and printed only when the test has failed, so
  // passing runs stay quiet.
  std::vector<std::string> debugLines;

  void SetUp() override {
    cloud.resetData();
    // The random suffix keeps concurrent or aborted runs from meeting in one directory. The logs
    // and both device directories live below it, so one removal at the end clears them.
    root = fs::temp_directory_path() / ("vp_mentor_svc_" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    // The sink is in place before the devices sign in, so their debug lines are kept too. It
    // captures this fixture, so it has to be taken out again before the fixture is destroyed.
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    mentorUser = cloud.makeUser();
    menteeUser = cloud.makeUser();
    mentor = SyncCloudDevice::signedIn(mentorUser, root / "mentor", cloud.baseUrl());
    mentee = SyncCloudDevice::signedIn(menteeUser, root / "mentee", cloud.baseUrl());
    mentorSvc = serviceOf(*mentor);
    menteeSvc = serviceOf(*mentee);
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : debugLines) std::fprintf(stderr, "debug: %s\n", l.c_str());
    // From here on no line is written into this fixture's vector, neither while the services shut
    // down nor after the fixture has gone.
    setDebugLogSinkForTesting({});
    // The services go first because they hold bare pointers into the devices; the directory goes
    // last, once the devices using it are gone.
    mentorSvc.reset();
    menteeSvc.reset();
    mentor.reset();
    mentee.reset();
    fs::remove_all(root);
  }

  // An empty client means the device's own. A client passed in replaces only the service's
  // connection: the sync service is still the device's, with whatever client that has. With
  // withSync false the service gets a null sync pointer.
  static std::shared_ptr<MentorService> serviceOf(SyncCloudDevice& d, std::shared_ptr<backend::CloudClient> client = {},
                                                  bool withSync = true) {
    return std::make_shared<MentorService>(mentorBorrowed(d.db.get()), client ? client : d.client,
                                           withSync ? mentorBorrowed(d.sync.get()) : nullptr, nullptr);
  }

  // Gives the first element of the result, so it suits queries that yield one value; the tests
  // join several values into one string with "/" or use COUNT where no row may match.
  std::string cloudText(const std::string& sql) { return cloud.sql(sql).at(0); }

  // Runs an operation and waits for its handler; gives the error text ("" on success).
  std::string run(const std::function<void(MentorService::Done)>& start) {
    // The handler writes to these locals by reference, so this method must not return before the
    // handler has run. The error is stored before the flag, so a finished wait always finds the
    // text in place. An exception thrown by the start itself is not turned into text: it leaves
    // through this method.
    bool finished = false;
    std::string error;
    start([&](std::exception_ptr e) {
      error = exceptionText(e);
      finished = true;
    });
    cloud.waitUntil([&] { return finished; });
    return error;
  }
  // Like run, but for calls that also answer with JSON. Both parts are kept, so a caller can check
  // the error first and then read fields such as relationshipId.
  std::pair<MJson, std::string> runResponse(const std::function<void(MentorService::ResponseDone)>& start) {
    bool finished = false;
    std::pair<MJson, std::string> out;
    start([&](const MJson& response, std::exception_ptr e) {
      out = {response, exceptionText(e)};
      finished = true;
    });
    cloud.waitUntil([&] { return finished; });
    return out;
  }
  // EXPECT_EQ notes a failure without stopping, so after an error this still returns a default
  // InviteCode. Callers that depend on the code therefore check it themselves.
  db::InviteCode code(MentorService& svc) {
    bool finished = false;
    std::optional<db::InviteCode> out;
    std::string error;
    svc.getOrCreateCode([&](std::optional<db::InviteCode> c, std::exception_ptr e) {
      out = c;
      error = exceptionText(e);
      finished = true;
    });
    cloud.waitUntil([&] { return finished; });
    EXPECT_EQ(error, "");
    return out.value_or(db::InviteCode{});
  }

  // Writes the row with plain SQL, past the service, so a test can put a device into a state the
  // service did not produce, such as a relationship the server has never seen. Both timestamps get
  // the same value.
  static void localRelationship(SyncCloudDevice& d, const std::string& id, const std::string& mentorId,
                                const std::string& menteeId, const std::string& status, bool hideDollars = false,
                                int64_t createdAt = kSyncCloudT0) {
    d.conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, hide_dollars, "
                 "created_at, updated_at) VALUES (?, ?, ?, 'OLD', ?, ?, ?, ?)",
                 id, mentorId, menteeId, status, hideDollars ? 1 : 0, createdAt, createdAt);
  }
  // Puts one row in each of the three share tables, so sharesOf gives 3 afterwards and must give 0
  // once the relationship has been cleaned up. The prefixes "sh-", "ss-" and "st-" tie the row ids
  // to the relationship.
  static void localShares(SyncCloudDevice& d, const std::string& relationshipId) {
    d.conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) VALUES (?, ?, "
                 "'x', 1, 0)",
                 "sh-" + relationshipId, relationshipId);
    d.conn().run("INSERT INTO shared_setups (id, connection_id, setup_id, created_at) VALUES (?, ?, 'x', 0)",
                 "ss-" + relationshipId, relationshipId);
    d.conn().run("INSERT INTO shared_studies (id, connection_id, study_id, created_at) VALUES (?, ?, 'x', 0)",
                 "st-" + relationshipId, relationshipId);
  }
  // The numbered parameter ?1 is bound once and used in all three counts. A missing result becomes
  // -1, so it cannot pass for the 0 that the tests expect after a cleanup.
  int64_t sharesOf(SyncCloudDevice& d, const std::string& relationshipId) {
    return d.conn()
        .queryInt("SELECT (SELECT COUNT(*) FROM shared_trade_sheets WHERE connection_id = ?1) + (SELECT COUNT(*) FROM "
                  "shared_setups WHERE connection_id = ?1) + (SELECT COUNT(*) FROM shared_studies WHERE "
                  "connection_id = ?1)",
                  relationshipId)
        .value_or(-1);
  }

  // The mentee accepts a fresh code of the mentor through the service; the relationship id.
  std::string connect() {
    // The mentor's id is passed along, so the row is written on the mentee's device as well as on
    // the server. The mentor's device is not given one here; a test that needs it there plants it
    // with localRelationship. If the answer has no relationshipId the result is empty, which
    // callers assert against.
    const auto c = code(*mentorSvc);
    auto [response, error] = runResponse([&](auto done) { menteeSvc->acceptInvite(c.code, mentorUser.userId, done); });
    EXPECT_EQ(error, "");
    return response.value("relationshipId", std::string());
  }

  // The mentee's journal: a template with two columns, a sheet with `trades` trades, each
  // with its statistics row and (the first two) a screenshot already in the store. Another
  // sheet's trades take its id before theirs; the template is written once per device.
  void journal(int trades, const std::string& sheetId = "s1", SyncCloudDevice* device = nullptr) {
    // Without a device the journal goes to the mentee's first one. The rows belong to the mentee
    // in either case, and the ids depend only on the sheet, so two devices filled with the same
    // arguments hold rows with identical keys.
    auto& db = *(device ? device : mentee.get())->db;
    const std::string u = menteeUser.userId;
    // Sheet "s1" gets trades t0, t1 and images i0, i1; sheet "s2" gets s2t0, s2t1 and s2i0, s2i1.
    // Without the prefix the second sheet's rows would have the keys of the first.
    const std::string prefix = sheetId == "s1" ? "" : sheetId;
    // Asked of the target database rather than remembered in the fixture, so a second sheet on one
    // device reuses tpl1 while a second device still gets its own copy.
    const bool hasTemplate = db.connection().queryInt("SELECT COUNT(*) FROM table_templates WHERE id = 'tpl1'").value_or(0) > 0;
    // All rows are written in one transaction, parents before children: template, columns, sheet,
    // then each trade before its statistics row and image.
    db.transaction([&] {
      if (!hasTemplate) putRow(db, db::tableTemplatesTable(),
             db::TableTemplate{.id = "tpl1", .userId = u, .name = "Futures", .description = "d", .isSystem = false,
                               .isDefault = true, .isAutoGenerated = false, .createdAt = kSyncCloudT0,
                               .updatedAt = kSyncCloudT0});
      for (int i = 0; i < 2 && !hasTemplate; ++i)
        putRow(db, db::templateColumnsTable(),
               db::TemplateColumn{.id = "col" + std::to_string(i), .templateId = "tpl1",
                                  .displayName = "C" + std::to_string(i), .semanticType = i ? "TICKER" : "DIRECTION",
                                  .dataType = "text", .sortOrder = i, .isVisible = true, .isRequired = false,
                                  .width = 120, .isBrokerLocked = false, .createdAt = kSyncCloudT0,
                                  .updatedAt = kSyncCloudT0});
      putRow(db, db::sheetsTable(),
             db::Sheet{.id = sheetId, .userId = u, .templateId = "tpl1", .name = "Main", .type = "journal",
                       .icon = "book", .isDefault = true, .defaultCurrency = "USD", .createdAt = kSyncCloudT0,
                       .updatedAt = kSyncCloudT0});
      for (int i = 0; i < trades; ++i) {
        const std::string id = prefix + "t" + std::to_string(i);
        // Column col1 is the one with the TICKER type, so this cell agrees with the "ES" in the
        // statistics row. The creation times rise by one per trade, so no two trades of a sheet
        // share an instant.
        putRow(db, db::tradesTable(),
               db::Trade{.id = id, .userId = u, .sheetId = sheetId, .data = Json{{"col1", "ES"}}, .sortOrder = i,
                         .createdAt = kSyncCloudT0 + i, .updatedAt = kSyncCloudT0 + i, .context = "live",
                         .source = "manual"});
        putRow(db, db::tradeStatsDataTable(),
               db::TradeStatsDataData{.tradeId = id, .userId = u, .sheetId = sheetId, .entryAt = kSyncCloudT0 + i,
                                      .ticker = "ES", .direction = "Long", .rValue = 1.0, .usePlannedRisk = false,
                                      .pnlNet = 10.0});
        // At most two images, however many trades: journal(3) makes 3 trades, 3 statistics rows
        // and 2 images, which are the 8 rows counted by the progress check of the sheet share.
        if (i < 2)
          putRow(db, db::tradeImagesTable(),
                 db::TradeImage{.id = prefix + "i" + std::to_string(i), .tradeId = id, .userId = u,
                                .storagePath = "users/" + u + "/trades/" + id + "/a.png", .fileName = "a.png",
                                .fileSize = 10, .createdAt = kSyncCloudT0, .annotationsVisible = true});
      }
    });
  }
};

// Follows one code from its creation to its use. The second request must give the same id without
// adding a server row, and accepting must clear away just the older relationship of the same two
// people.
TEST_F(MentorServiceCloudTest, CodesAreMadeOnceAndAnAcceptedInviteReplacesTheOlderRelationship) {
  const auto first = code(*mentorSvc);
  ASSERT_FALSE(first.code.empty());
  EXPECT_EQ(first.usesCount, 0);
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.invite_codes"), "1");
  const auto again = code(*mentorSvc);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.invite_codes"), "1");  // no second create-code

  // This lookup turns a code into the mentor's id, which is what acceptInvite needs to write the
  // local row straight away.
  auto [info, infoError] = runResponse([&](auto done) { menteeSvc->getMentorInfo(first.code, done); });
  ASSERT_EQ(infoError, "");
  EXPECT_EQ(info.value("mentorId", std::string()), mentorUser.userId);

  // An older active relationship of the pair, with its shares, and one with someone else.
  localRelationship(*mentee, "OLD", mentorUser.userId, menteeUser.userId, "active");
  localShares(*mentee, "OLD");
  localRelationship(*mentee, "OTHER", "someone-else", menteeUser.userId, "active");
  std::string lower = first.code;
  // The code is sent in lower case to show that case does not matter; the stored row must still
  // hold the code as it was issued. The unsigned char parameter matters because tolower is
  // undefined for negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  auto [accepted, error] = runResponse([&](auto done) { menteeSvc->acceptInvite(lower, mentorUser.userId, done); });
  ASSERT_EQ(error, "");
  const std::string id = accepted.value("relationshipId", std::string());
  const auto row = mentee->db->mentoringDao().getRelationshipRaw(id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->inviteCode, first.code);
  EXPECT_EQ(row->status, "active");
  // A new relationship starts with nothing shared and dollars visible, but with real-time sync on;
  // sharing has to be switched on by a later call.
  EXPECT_FALSE(row->shareTrades || row->shareSetup || row->shareResearch || row->hideDollars);
  EXPECT_TRUE(row->realTimeSync);
  EXPECT_FALSE(mentee->db->mentoringDao().getRelationshipRaw("OLD"));
  EXPECT_EQ(sharesOf(*mentee, "OLD"), 0);
  // This row is active and has the same mentee, but another mentor, so it shows that the cleanup
  // goes by the pair and not by the mentee alone.
  EXPECT_TRUE(mentee->db->mentoringDao().getRelationshipRaw("OTHER"));
  EXPECT_EQ(cloudText("SELECT status FROM public.mentor_relationships WHERE id = '" + id + "'"), "active");

  // Without the mentor's id nothing is written here; the channel brings the row later.
  const auto before = mentee->count("SELECT COUNT(*) FROM mentor_relationships");
  // Both places have to be cleared to get a new code: a code in the local table would be returned
  // again, and an active one on the server would be adopted instead of a new one being made.
  mentor->conn().run("DELETE FROM invite_codes");
  cloud.sql("UPDATE public.invite_codes SET is_active = false");
  const auto fresh = code(*mentorSvc);
  ASSERT_NE(fresh.id, first.id);
  auto [blind, blindError] = runResponse([&](auto done) { menteeSvc->acceptInvite(fresh.code, std::nullopt, done); });
  EXPECT_EQ(blindError, "");
  EXPECT_TRUE(blind.contains("relationshipId"));
  EXPECT_EQ(mentee->count("SELECT COUNT(*) FROM mentor_relationships"), before);
}

// The inactive code C0 is dated a day later than the active C1, so a choice by newest date alone
// would pick the wrong one. The count staying at 2 shows that C1 was adopted and no third code was
// created.
TEST_F(MentorServiceCloudTest, AnActiveCloudCodeIsTakenAsItIs) {
  cloud.sql("INSERT INTO public.invite_codes (id, mentor_id, code, label, uses_count, max_uses, is_active, created_at) "
            "VALUES ('C0', '" + mentorUser.userId + "', 'OLDCODE1', NULL, 0, NULL, false, now() + interval '1 day'), "
            "('C1', '" + mentorUser.userId + "', 'ABCDEFGH', 'Desk', 3, 7, true, now())");
  const auto c = code(*mentorSvc);
  EXPECT_EQ(c.id, "C1");
  EXPECT_EQ(c.code, "ABCDEFGH");
  EXPECT_EQ(c.label, std::optional<std::string>("Desk"));
  EXPECT_EQ(c.usesCount, 3);
  EXPECT_EQ(c.maxUses, std::optional<int64_t>(7));
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.invite_codes"), "2");
}

// One pair goes through the whole cycle: active, disconnected, pending under a new id, active
// again, and finally the old id is deleted. Local rows are planted between the steps because each
// call changes only the caller's database, and a finished disconnect removes the row the next step
// needs.
TEST_F(MentorServiceCloudTest, DisconnectDeleteReconnectAndTheMenteesAcceptAgainstTheServer) {
  const std::string id = connect();
  ASSERT_FALSE(id.empty());
  // connect wrote the row on the mentee's device only; the mentor needs one too, so that his own
  // disconnect has something to remove.
  localRelationship(*mentor, id, mentorUser.userId, menteeUser.userId, "active", true);
  localShares(*mentee, id);

  // The mentee disconnects; the mentor's second disconnect meets "already disconnected".
  EXPECT_EQ(run([&](auto done) { menteeSvc->disconnect(id, done); }), "");
  EXPECT_FALSE(mentee->db->mentoringDao().getRelationshipRaw(id));
  EXPECT_EQ(sharesOf(*mentee, id), 0);
  // Disconnecting removes the caller's local row and its shares, while the server keeps its row
  // under a new status. That remaining row is what the later reconnect and delete work on.
  EXPECT_EQ(cloudText("SELECT status FROM public.mentor_relationships WHERE id = '" + id + "'"), "disconnected");
  EXPECT_EQ(run([&](auto done) { mentorSvc->disconnect(id, done); }), "");
  EXPECT_FALSE(mentor->db->mentoringDao().getRelationshipRaw(id));

  // A relationship the server does not know: 404 on disconnect fails and keeps the row.
  localRelationship(*mentor, "NOPE", mentorUser.userId, menteeUser.userId, "active");
  EXPECT_NE(run([&](auto done) { mentorSvc->disconnect("NOPE", done); }), "");
  EXPECT_TRUE(mentor->db->mentoringDao().getRelationshipRaw("NOPE"));

  // The mentor asks the mentee back: the old row stays, a pending one carries hideDollars.
  localRelationship(*mentor, id, mentorUser.userId, menteeUser.userId, "disconnected", true);
  auto [answer, error] = runResponse([&](auto done) { mentorSvc->reconnect(id, done); });
  ASSERT_EQ(error, "");
  const std::string pendingId = answer.value("relationshipId", std::string());
  // The request is stored under the id from the server's answer, not under the old id, so the
  // mentor holds two rows for the pair until the old one is deleted.
  const auto pending = mentor->db->mentoringDao().getRelationshipRaw(pendingId);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->status, "pending_mentor_reconnect");
  EXPECT_TRUE(pending->hideDollars);
  EXPECT_EQ(mentor->db->mentoringDao().getRelationshipRaw(id)->status, "disconnected");

  // The mentee accepts: another active local row of the pair and the pair's hidden items go.
  localRelationship(*mentee, pendingId, mentorUser.userId, menteeUser.userId, "pending_mentor_reconnect");
  // STALE stands for an active row left over on this device. Only one active relationship per pair
  // may remain after the accept, so this row and its three shares must go while the pending one
  // turns active.
  localRelationship(*mentee, "STALE", mentorUser.userId, menteeUser.userId, "active");
  localShares(*mentee, "STALE");
  mentee->conn().run("INSERT INTO mentor_hidden_items (id, mentor_id, mentee_id, item_type, item_id, hidden_at) "
                     "VALUES ('h1', ?, ?, 'trade', 't1', 0)",
                     mentorUser.userId, menteeUser.userId);
  EXPECT_EQ(run([&](auto done) { menteeSvc->acceptMentorReconnect(pendingId, done); }), "");
  EXPECT_EQ(mentee->db->mentoringDao().getRelationshipRaw(pendingId)->status, "active");
  EXPECT_FALSE(mentee->db->mentoringDao().getRelationshipRaw("STALE"));
  EXPECT_EQ(sharesOf(*mentee, "STALE"), 0);
  EXPECT_EQ(mentee->count("SELECT COUNT(*) FROM mentor_hidden_items"), 0);

  // Deleting the disconnected one, then again: "not found" counts as gone.
  EXPECT_EQ(run([&](auto done) { mentorSvc->deleteRelationship(id, done); }), "");
  EXPECT_FALSE(mentor->db->mentoringDao().getRelationshipRaw(id));
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.mentor_relationships WHERE id = '" + id + "'"), "0");
  // The first deletion removed the row both here and on the server. Planting it again locally
  // makes the second call meet a server that no longer has it, and the local row must still be
  // cleared.
  localRelationship(*mentor, id, mentorUser.userId, menteeUser.userId, "disconnected");
  EXPECT_EQ(run([&](auto done) { mentorSvc->deleteRelationship(id, done); }), "");
  EXPECT_FALSE(mentor->db->mentoringDao().getRelationshipRaw(id));

  // The mentor pulls the renewed connection: an object.
  auto [snapshot, pullError] = runResponse([&](auto done) { mentorSvc->pullMenteeData(pendingId, done); });
  EXPECT_EQ(pullError, "");
  EXPECT_TRUE(snapshot.is_object());
}

// The order of requests is the point: the share row makes the sheet visible to the mentor, so the
// rows it leads to must be on the server before it. The relay stands between this client and the
// server and records the request lines.
TEST_F(MentorServiceCloudTest, ASheetGoesOutOneRequestPerTableBeforeItsShareRowAndOnlyOnce) {
  const std::string id = connect();
  ASSERT_FALSE(id.empty());
  journal(3);
  CuttingRelay relay(portOf(cloud.baseUrl()));
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  auto client = makeClient(relay.baseUrl(), storage, false);
  client->initialize();
  ASSERT_TRUE(signIn(*client, menteeUser.email, menteeUser.password).session);
  // A second sync service over the mentee's database, using the relay's client. The device's own
  // would send the sheet's rows straight to the server, and the relay would not see them. It is
  // declared before the service that borrows it, so it is destroyed after it.
  SyncService sync(*mentee->db, client, std::nullopt, mentee->prefs);
  auto svc = std::make_shared<MentorService>(mentorBorrowed(mentee->db.get()), client, mentorBorrowed(&sync), nullptr);
  // Signing in has already gone through the relay, so the comparison starts behind those requests.
  const size_t before = relay.requestLines().size();

  EXPECT_EQ(run([&](auto done) { svc->setSheetSharing("share-1", id, "s1", done); }), "");
  std::vector<std::string> sent;
  for (size_t i = before; i < relay.requestLines().size(); ++i) {
    const std::string& line = relay.requestLines()[i];
    const auto start = line.find("/rest/v1/");
    if (start == std::string::npos) continue;
    // The 9 is the length of "/rest/v1/". A line such as "POST /rest/v1/trades?x HTTP/1.1" leaves
    // "trades?x HTTP/1.1", is cut at the question mark and becomes "POST trades". Requests to
    // other paths are skipped above.
    const std::string rest = line.substr(start + 9);
    sent.push_back(line.substr(0, line.find(' ')) + " " + rest.substr(0, rest.find_first_of("? ")));
  }
  // Each table's rows in one request, the share row last.
  const std::vector<std::string> want = {
      "POST table_templates", "POST template_columns", "POST sheets", "POST trades", "POST trade_stats_data",
      "POST trade_images", "PATCH mentor_relationships", "POST shared_trade_sheets"};
  // The whole list is compared, so a table sent in two requests, a repeated one or a changed order
  // fails. The PATCH just before the share row is the one that turns on share_trades.
  EXPECT_EQ(sent, want);
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.template_columns") + "/" +
                cloudText("SELECT COUNT(*) FROM public.trade_stats_data") + "/" +
                cloudText("SELECT COUNT(*) FROM public.trade_images"),
            "2/3/2");
  // Joined with ||, a boolean is cast to text and reads "true"; selected by itself, as in the next
  // check, it comes back as "t".
  EXPECT_EQ(cloudText("SELECT sheet_id || '/' || connection_id || '/' || is_shared FROM public.shared_trade_sheets "
                      "WHERE id = 'share-1'"),
            "s1/" + id + "/true");
  EXPECT_EQ(cloudText("SELECT share_trades FROM public.mentor_relationships WHERE id = '" + id + "'"), "t");
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.trades"), "3");

  // The same sheet under a new id fails locally, before anything is sent.
  const size_t sentBefore = relay.requestLines().size();
  EXPECT_NE(run([&](auto done) { svc->setSheetSharing("share-2", id, "s1", done); }), "");
  // Without a handler the conflict is thrown to the caller at once; with one, as in the line
  // above, it arrives as the handler's error. Neither way may add a request line.
  EXPECT_THROW(svc->setSheetSharing("share-3", id, "s1"), db::SheetShareConflictError);
  EXPECT_EQ(relay.requestLines().size(), sentBefore);
  EXPECT_FALSE(mentee->db->mentoringDao().getSharedTradeSheetRaw("share-2"));

  // A sheet deleted meanwhile: a clear error, nothing stored.
  EXPECT_EQ(run([&](auto done) { svc->setSheetSharing("share-4", id, "missing-sheet", done); }),
            "The sheet no longer exists");
  EXPECT_FALSE(mentee->db->mentoringDao().getSharedTradeSheetRaw("share-4"));

  // Withdrawing the last sheet share turns share_trades off here and on the server.
  EXPECT_EQ(run([&](auto done) { svc->removeSharedSheet("share-1", done); }), "");
  EXPECT_FALSE(mentee->db->mentoringDao().getRelationshipRaw(id)->shareTrades);
  // The handler's call is not taken as proof that the flag has reached the server, so the server
  // is polled for it. The local flag is already checked right after the handler.
  cloud.waitUntil([&] {
    return cloudText("SELECT share_trades FROM public.mentor_relationships WHERE id = '" + id + "'") == "f";
  });
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.shared_trade_sheets"), "0");
}

// Two kinds of failure on one path: a lost answer, which a retry must hide completely, and a
// database that stays away, which must end in an error without a share row on either side.
TEST_F(MentorServiceCloudTest, AShareCutShortIsSentAgainAndAnOutageIsReportedWithNothingVisible) {
  const std::string id = connect();
  ASSERT_FALSE(id.empty());
  journal(3);
  CuttingRelay relay(portOf(cloud.baseUrl()));
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  auto client = makeClient(relay.baseUrl(), storage, false);
  client->initialize();
  ASSERT_TRUE(signIn(*client, menteeUser.email, menteeUser.password).session);
  SyncService sync(*mentee->db, client, std::nullopt, mentee->prefs);
  auto svc = std::make_shared<MentorService>(mentorBorrowed(mentee->db.get()), client, mentorBorrowed(&sync), nullptr);

  // The answer to the trades breaks off (the server went down as it answered): sent again.
  relay.cutNextReplyTo("POST /rest/v1/trades");
  std::vector<std::pair<size_t, size_t>> progress;
  EXPECT_EQ(run([&](auto done) {
              svc->setSheetSharing("share-1", id, "s1", done, [&](size_t sent, size_t total) {
                progress.emplace_back(sent, total);
              });
            }),
            "");
  EXPECT_TRUE(relay.cutDone());
  // Two requests are the cut one and its repeat. The server may already have stored the rows when
  // the answer was lost, so the repeat has to be harmless: the count below must be 3 trades, not
  // 6.
  EXPECT_EQ(relay.countRequests("POST /rest/v1/trades"), 2);
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.trades") + "/" + cloudText("SELECT COUNT(*) FROM public.shared_trade_sheets"),
            "3/1");
  // The trades, their statistics rows, their screenshots: eight rows.
  EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{3, 8}, {6, 8}, {8, 8}}));

  // The database goes away after the first request of a second sheet's rows: retried, then
  // reported, and its share row is never written, so the mentor sees nothing half-shared.
  journal(2, "s2");
  bool stopped = false;
  const std::string error = run([&](auto done) {
    svc->setSheetSharing("share-2", id, "s2", done, [&](size_t, size_t) {
      // exchange returns the old value, so the database is stopped at the first progress report
      // only, even if more follow. By then some rows of the sheet have been sent but not the share
      // row, which is the state under test.
      if (!std::exchange(stopped, true)) cloud.stopPostgres();
    });
  });
  // Started again before anything is checked, because the checks below read the server through SQL
  // and later tests use the same instance.
  cloud.startPostgres();
  EXPECT_TRUE(stopped);
  EXPECT_NE(error, "");
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.shared_trade_sheets WHERE id = 'share-2'"), "0");
  // Nor is it shared here: the next share sends it again.
  EXPECT_FALSE(mentee->db->mentoringDao().getSharedTradeSheetRaw("share-2"));
}

// Both devices know nothing of the other's share, so neither can refuse locally; the clash is
// settled at the server. The device whose id loses must report success and take over the winning
// row.
TEST_F(MentorServiceCloudTest, TwoDevicesSharingOneSheetAtOnceEndWithOneShareBothKnow) {
  const std::string id = connect();
  ASSERT_FALSE(id.empty());
  journal(2);
  // The mentee's second device holds the same journal and relationship.
  auto second = SyncCloudDevice::signedIn(menteeUser, root / "second", cloud.baseUrl());
  journal(2, "s1", second.get());
  localRelationship(*second, id, mentorUser.userId, menteeUser.userId, "active");
  auto other = serviceOf(*second);

  // An empty text means success, so the start value has to be something else for the wait to tell
  // a finished call from one still running.
  std::string firstError = "pending", secondError = "pending";
  // Both calls are started before any wait, so they overlap. Going through run would finish the
  // first before the second began.
  menteeSvc->setSheetSharing("share-a", id, "s1", [&](std::exception_ptr e) { firstError = exceptionText(e); });
  other->setSheetSharing("share-b", id, "s1", [&](std::exception_ptr e) { secondError = exceptionText(e); });
  cloud.waitUntil([&] { return firstError != "pending" && secondError != "pending"; });
  EXPECT_EQ(firstError, "");
  EXPECT_EQ(secondError, "");
  // One share in the cloud, and each device's row is that one.
  const std::string cloudId = cloudText("SELECT string_agg(id, ',') FROM public.shared_trade_sheets");
  ASSERT_TRUE(cloudId == "share-a" || cloudId == "share-b") << cloudId;
  EXPECT_TRUE(mentee->db->mentoringDao().getSharedTradeSheetRaw(cloudId));
  EXPECT_TRUE(second->db->mentoringDao().getSharedTradeSheetRaw(cloudId));
  // Each device has the winning row by the two checks above, so a sum of 2 means that neither kept
  // its own losing row beside it.
  EXPECT_EQ(mentee->count("SELECT COUNT(*) FROM shared_trade_sheets") + second->count("SELECT COUNT(*) FROM shared_trade_sheets"), 2);
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.trades"), "2");
}

// A setup share counts its rows from the start to the end, as the sheet share does.
TEST_F(MentorServiceCloudTest, ASetupShareCountsItsRows) {
  const std::string id = connect();
  ASSERT_FALSE(id.empty());
  for (const std::string s : {"su1", "su2", "su3"})
    putRow(*mentee->db, db::setupsTable(),
           db::Setup{.id = s, .userId = menteeUser.userId, .identifier = s, .name = s, .sortOrder = 1,
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
  std::vector<std::pair<size_t, size_t>> counts;
  EXPECT_EQ(run([&](auto done) {
              menteeSvc->shareSetups(id, {"su1", "su2", "su3"}, done,
                                     [&](size_t sent, size_t total) { counts.emplace_back(sent, total); });
            }),
            "");
  // The first report is 0 of 3, then one follows for each setup, so a progress display has its
  // total from the start and ends full.
  const std::vector<std::pair<size_t, size_t>> expected = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.shared_setups"), "3");
}

// Covers what the rows of one call have in common and what the sync service adds: it brings the
// setups themselves to the server, while the share rows are sent without it.
TEST_F(MentorServiceCloudTest, TwoSetupsInOneCallShareOneInstantAndWithSyncOffTheShareRowsStillGoOut) {
  const std::string id = connect();
  ASSERT_FALSE(id.empty());
  for (const std::string s : {"su1", "su2"})
    putRow(*mentee->db, db::setupsTable(),
           db::Setup{.id = s, .userId = menteeUser.userId, .identifier = s, .name = s, .sortOrder = 1,
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
  EXPECT_EQ(run([&](auto done) { menteeSvc->shareSetups(id, {"su1", "su2"}, done); }), "");
  const auto local = mentee->db->mentoringDao().getSharedSetupsForConnection(id);
  ASSERT_EQ(local.size(), 2u);
  EXPECT_NE(local[0].id, local[1].id);
  EXPECT_EQ(local[0].createdAt, local[1].createdAt);
  // "2/1" reads as two share rows with one distinct creation time, so the shared instant survives
  // the way to the server.
  EXPECT_EQ(cloudText("SELECT COUNT(*) || '/' || COUNT(DISTINCT created_at) FROM public.shared_setups"), "2/1");
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.setups"), "2");

  // Without the sync service no setup row is pushed, but the share rows are sent.
  auto offline = serviceOf(*mentee, {}, false);
  // su3 exists only here and is never shared. The setup count staying at 2 below shows that the
  // call without sync pushes no waiting setup along.
  putRow(*mentee->db, db::setupsTable(),
         db::Setup{.id = "su3", .userId = menteeUser.userId, .identifier = "su3", .name = "su3", .sortOrder = 1,
                   .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
  // su1 is already shared, yet the call succeeds and the server count goes from 2 to 3: a repeated
  // setup share adds a row, where a repeated sheet share is refused as a conflict.
  EXPECT_EQ(run([&](auto done) { offline->shareSetups(id, {"su1"}, done); }), "");
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.shared_setups"), "3");
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.setups"), "2");

  // Removing one: gone here and there.
  EXPECT_EQ(run([&](auto done) { menteeSvc->removeSharedSetup(local[0].id, done); }), "");
  EXPECT_FALSE(mentee->db->mentoringDao().getSharedSetupRaw(local[0].id));
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.shared_setups WHERE id = '" + local[0].id + "'"), "0");
}

// Comments are written locally first and sent afterwards, so postComment returns an id at once and
// each check on the server has to wait. The test follows that path with the server present, then
// out of reach, and then for someone who is not the author.
TEST_F(MentorServiceCloudTest, ACommentOnATradeMissingHereOutlivesAnOutageAndOnlyItsAuthorEditsIt) {
  const std::string id = connect();
  ASSERT_FALSE(id.empty());
  journal(1);
  // Sharing the sheet first puts trade t0 on the server, where the mentor's comment refers to it.
  EXPECT_EQ(run([&](auto done) { menteeSvc->setSheetSharing("share-1", id, "s1", done); }), "");

  // The mentor comments on the mentee's trade, which the mentor's journal lacks.
  const std::string commentId = mentorSvc->postComment("t0", "Good entry");
  EXPECT_EQ(mentor->count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(mentor->db->mentoringDao().getCommentRaw(commentId)->content, "Good entry");
  // The comment was stored although its trade is missing in this database; this shows that foreign
  // keys are nevertheless enforced on the connection afterwards.
  EXPECT_EQ(mentor->conn().queryInt("PRAGMA foreign_keys"), 1);
  cloud.waitUntil([&] { return cloudText("SELECT COUNT(*) FROM public.trade_comments") == "1"; });

  // The longest comment there may be goes whole; one character more is refused before
  // anything is written or sent.
  const std::string longText(10'000, 'x');
  const std::string longId = mentorSvc->postComment("t0", longText);
  cloud.waitUntil([&] {
    return cloudText("SELECT COUNT(*) FROM public.trade_comments WHERE id = '" + longId + "'") == "1";
  });
  EXPECT_EQ(cloudText("SELECT length(content) FROM public.trade_comments WHERE id = '" + longId + "'"), "10000");
  const int64_t localComments = mentor->count("SELECT COUNT(*) FROM trade_comments");
  // The limit lies between 10,000 and 10,001 characters and is checked in both posting and
  // editing. The exception comes straight from the call, and the unchanged count and text below
  // show that nothing was written before it.
  EXPECT_THROW(mentorSvc->postComment("t0", std::string(10'001, 'x')), CommentTooLongError);
  EXPECT_THROW(mentorSvc->editComment(longId, std::string(10'001, 'x')), CommentTooLongError);
  EXPECT_EQ(mentor->count("SELECT COUNT(*) FROM trade_comments"), localComments);
  EXPECT_EQ(mentor->db->mentoringDao().getCommentRaw(longId)->content, longText);

  // With the server out of reach the comment stays here and waits in the outbox.
  QTcpServer probe;
  // Port 0 lets the system choose a free port. Closing the probe right after reading the number
  // leaves an address where nothing is listening, so connections to it fail.
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 deadPort = probe.serverPort();
  probe.close();
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  // The new client cannot sign in through a dead port, so it is given the mentor's current session
  // and picks it up in initialize. Without a signed-in user the comment would have no author.
  storage->write(backend::CloudClient::kSessionKey, mentor->client->currentSession()->toJson().dump());
  auto client = makeClient(QStringLiteral("http://127.0.0.1:%1").arg(deadPort), storage, false);
  client->initialize();
  ASSERT_TRUE(client->currentUserId());
  auto cut = serviceOf(*mentor, client);
  const std::string offlineId = cut->postComment("t0", "Seen while offline");
  // An outbox entry reads as table name, slash, row id. It is waited for because it need not be
  // there yet when postComment returns.
  cloud.waitUntil([&] {
    const auto box = mentor->outbox();
    return std::find(box.begin(), box.end(), "trade_comments/" + offlineId) != box.end();
  });
  EXPECT_TRUE(mentor->db->mentoringDao().getCommentRaw(offlineId));
  EXPECT_EQ(cloudText("SELECT COUNT(*) FROM public.trade_comments WHERE id = '" + offlineId + "'"), "0");
  bool pushed = false;
  // This is the device's own sync service with its working client. It shares the database with the
  // cut-off service, so it finds the waiting entry and delivers it. The handler's flag is not
  // checked; the text on the server is the proof.
  mentor->sync->push([&](bool) { pushed = true; });
  cloud.waitUntil([&] { return pushed; });
  EXPECT_EQ(cloudText("SELECT content FROM public.trade_comments WHERE id = '" + offlineId + "'"),
            "Seen while offline");

  // The mentee holds the mentor's comment and may not change it.
  mentee->db->mentoringDao().upsertComment(*mentor->db->mentoringDao().getCommentRaw(commentId));
  EXPECT_THROW(menteeSvc->editComment(commentId, "changed"), CommentAuthorError);
  EXPECT_THROW(menteeSvc->deleteComment(commentId), CommentAuthorError);
  EXPECT_EQ(mentee->db->mentoringDao().getCommentRaw(commentId)->content, "Good entry");

  // The mentor's own edit and deletion reach the server.
  mentorSvc->editComment(commentId, "Great entry");
  cloud.waitUntil([&] {
    return cloudText("SELECT content FROM public.trade_comments WHERE id = '" + commentId + "'") == "Great entry";
  });
  mentorSvc->deleteComment(commentId);
  cloud.waitUntil([&] {
    // Deleting marks the row with deleted_at instead of removing it, on the server as well as
    // here, so both checks look for the mark and not for an absent row.
    return cloudText("SELECT deleted_at IS NOT NULL FROM public.trade_comments WHERE id = '" + commentId + "'") == "t";
  });
  EXPECT_TRUE(mentor->db->mentoringDao().getCommentRaw(commentId)->deletedAt);
}

}  // namespace
}  // namespace vp::test
