// Mentoring on the server: who reads a mentee's rows, the invite and relationship actions, the
// mentor's private notes, comments with their notifications, and the mentor role.
#include <map>
#include <thread>

#include "realtime_test_support.h"
#include "sync_test_support.h"

// In the helpers' own namespace rather than using it: a using-directive at file scope
// would reach every file compiled in the same unity batch.
namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::HttpCall;
using vp::test::HttpReply;
using vp::test::realtime::RealtimeClient;

// Takes the body as text, not as Json, so that a test can send one the function must refuse, such
// as a list. The call is only built here, which lets a test hand several of them to callTogether
// or send the same one twice.
HttpCall functionCall(const CloudSession& as, const std::string& name, const std::string& body) {
  HttpCall call;
  call.method = "POST";
  call.path = QString::fromStdString("/functions/v1/" + name);
  call.body = QByteArray::fromStdString(body);
  call.headers = {{"Content-Type", "application/json"}};
  call.bearer = as.accessToken;
  return call;
}

HttpReply invite(const CloudSession& as, const Json& body) {
  return cloud().call(functionCall(as, "mentor-invite", body.dump()));
}

// An action that must succeed; gives its answer.
Json act(const CloudSession& as, const Json& body) {
  const HttpReply reply = invite(as, body);
  // Throwing ends the test at the step that failed, with the request and the answer in the
  // message. Tests that expect a refusal use functionCall directly and read the status themselves.
  if (reply.status != 200) throw std::runtime_error(body.dump() + ": " + reply.body.toStdString());
  return reply.json();
}

// With the default, maxUses goes out as null; the tests that need a code to run out pass 1.
std::string newCode(const CloudSession& mentor, const Json& maxUses = nullptr) {
  return act(mentor, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", maxUses}})["code"];
}

// The mentee accepts a new code of the mentor: the relationship's id.
std::string connect(const CloudSession& mentor, const CloudSession& mentee) {
  // A fresh code for each connection keeps one connect from depending on the uses left on
  // another's code, so the same pair can be connected repeatedly.
  return act(mentee, {{"action", "accept-invite"}, {"code", newCode(mentor)}, {"hideDollars", false}})["relationshipId"];
}

HttpReply get(const CloudSession& as, const std::string& path) {
  return cloud().call(restCall(as, "GET", path, {}));
}

Json mentorPull(const CloudSession& as, const std::string& connection) {
  // Pulling from 1970 on asks for the whole snapshot rather than for the latest changes. Any
  // status but 200 throws, so the tests of refused callers call the rpc themselves.
  const HttpReply reply = rpc(as, "mentor_pull", {{"p_connection_id", connection}, {"p_last_pulled_at", "1970-01-01T00:00:00Z"}});
  if (reply.status != 200) throw std::runtime_error("mentor_pull: " + reply.body.toStdString());
  return reply.json();
}

// The set drops order and duplicates, so comparisons tell which rows came, not how often or in
// what sequence. Rows without an id, such as those of trade_stats_data, need the key named, since
// at() throws on a missing one.
std::set<std::string> idsIn(const Json& rows, const std::string& key = "id") {
  std::set<std::string> ids;
  for (const auto& row : rows) ids.insert(row.at(key).get<std::string>());
  return ids;
}

// The mentee's journal: a shared sheet with a live and a soft-deleted trade (each with a fill,
// a statistics row and a screenshot), and an unshared sheet with one trade.
struct Journal {
  // Stays the first member: the tests build a Journal from one braced user, which fills this field
  // and leaves the ids below at their defaults.
  CloudSession mentee;
  std::string shared = "01JSHTSHARED", hidden = "01JSHTHIDDEN";
  std::string live = "01JTRDLIVE", gone = "01JTRDGONE", unshared = "01JTRDUNSHARED";
  std::string template_id = "01JTPL00000000000000000001";

  void write() {
    // The pushes go from parent to child, because each row names one written before it: the
    // columns and sheets name the template, the trades a sheet, the fills and images a trade.
    push(mentee, "table_templates", rowOf("table_templates", mentee, template_id));
    push(mentee, "template_columns", rowOf("template_columns", mentee, "01JCOLM1", {{"template_id", template_id}}));
    for (const std::string& sheet : {shared, hidden}) {
      push(mentee, "sheets", rowOf("sheets", mentee, sheet, {{"template_id", template_id}}));
    }
    const std::pair<std::string, std::string> trades[] = {{live, shared}, {gone, shared}, {unshared, hidden}};
    for (const auto& [trade, sheet] : trades) {
      // Of the three trades only gone carries a deletion time, but it gets a fill, a statistics
      // row and an image like the others. A reader that filters the trades and forgets their
      // children would show up through these.
      const Json deleted = trade == gone ? Json("2025-03-01T00:00:00.000Z") : Json(nullptr);
      push(mentee, "trades", rowOf("trades", mentee, trade, {{"sheet_id", sheet}, {"deleted_at", deleted}}));
      push(mentee, "trade_fills", rowOf("trade_fills", mentee, "F" + trade, {{"trade_id", trade}, {"sheet_id", sheet}}));
      push(mentee, "trade_stats_data", rowOf("trade_stats_data", mentee, trade, {{"sheet_id", sheet}}));
      push(mentee, "trade_images",
                 rowOf("trade_images", mentee, "I" + trade,
                       {{"trade_id", trade}, {"storage_path", imageKey(trade)}}));
    }
  }
  // The image row stores this path and the storage-url calls ask for it, so both have to be built
  // here to stay the same text.
  std::string imageKey(const std::string& trade) const { return "users/" + mentee.userId + "/trades/" + trade + ".png"; }
  // Shares the sheet on the connection; gives the share row's id.
  std::string share(const std::string& connection) const {
    // The id is derived from the connection, so shares on two connections are two rows, while
    // sharing twice on one connection writes the same id again.
    const std::string id = "S" + connection;
    push(mentee, "shared_trade_sheets",
               Json{{"id", id}, {"connection_id", connection}, {"sheet_id", shared}, {"is_shared", true},
                    {"created_at", "2025-03-01T00:00:00.000Z"}});
    return id;
  }
};

class Mentoring : public ::testing::Test {
 protected:
  // The journals use fixed ids such as 01JTRDLIVE and several tests count whole tables, so each
  // test has to start without the rows of the one before it.
  void SetUp() override { cloud().resetData(); }
};

// Every table a mentor could read a mentee through, by REST.
const char* const kMenteeTables[] = {"sheets", "trades", "trade_fills", "trade_stats_data", "trade_images",
                                     "table_templates", "template_columns", "trade_comments",
                                     "shared_trade_sheets", "mentor_relationships", "profiles"};

TEST_F(Mentoring, OnlyTheActiveMentorReadsTheSharedSheetAndNothingElse) {
  const CloudSession mentor = cloud().makeUser(), other = cloud().makeUser(), otherMentee = cloud().makeUser(),
                     former = cloud().makeUser(), stranger = cloud().makeUser();
  Journal journal{cloud().makeUser()};
  const CloudSession& mentee = journal.mentee;
  journal.write();
  // The former mentor is given the share before being disconnected, so a share row for that
  // connection still exists. What keeps this caller out must then be the state of the
  // relationship, not the lack of a share.
  const std::string formerConnection = connect(former, mentee);
  journal.share(formerConnection);
  act(former, {{"action", "disconnect"}, {"relationshipId", formerConnection}});
  const std::string connection = connect(mentor, mentee);
  const std::string shareId = journal.share(connection);
  // The other mentor needs an active mentee of its own; otherwise it would be just a second
  // stranger, and a rule that only asked whether the caller is a mentor would go unnoticed.
  connect(other, otherMentee);
  push(mentor, "trade_comments", rowOf("trade_comments", mentor, "C1", {{"trade_id", journal.live}}));

  // Those who are not the active mentor read nothing of the mentee, by any path.
  struct Caller {
    const char* name;
    const CloudSession& as;
  };
  for (const Caller& c : {Caller{"another mentee's mentor", other}, Caller{"a disconnected mentor", former},
                          Caller{"a stranger", stranger}}) {
    SCOPED_TRACE(c.name);
    for (const char* table : kMenteeTables) {
      const std::string owner = std::string(table) == "profiles" ? "id" : "user_id";
      // Each table is asked by the column that leads to this mentee's rows. Comments go by the
      // trade, since C1 was written by the mentor, and shares go by the connection. Relationships
      // are narrowed to active ones, because the disconnected mentor may still read its own old
      // row. The expected answer is 200 with an empty list: rows are filtered out, the request
      // itself is not refused.
      const std::string filter = std::string(table) == "trade_comments"        ? "trade_id=eq." + journal.live
                                 : std::string(table) == "shared_trade_sheets" ? "connection_id=eq." + connection
                                 : std::string(table) == "mentor_relationships" ? "student_id=eq." + mentee.userId +
                                                                                      "&status=eq.active"
                                                                                : owner + "=eq." + mentee.userId;
      const HttpReply reply = get(c.as, "/rest/v1/" + std::string(table) + "?select=*&" + filter);
      ASSERT_EQ(reply.status, 200) << table << ": " << reply.body.toStdString();
      // The disconnected mentor keeps their own old relationship row and the mentee's card.
      const bool ownPast = &c.as == &former && (std::string(table) == "profiles");
      EXPECT_TRUE(ownPast || reply.json().empty()) << table << ": " << reply.body.toStdString();
    }
    // A real connection, an ended one and one that does not exist must give the same answer, so a
    // caller cannot learn from it which ids are real. 42501 is PostgreSQL's code for insufficient
    // privilege.
    for (const std::string& id : {connection, formerConnection, std::string("no-such-connection")}) {
      const HttpReply pulled = rpc(c.as, "mentor_pull", {{"p_connection_id", id}, {"p_last_pulled_at", nullptr}});
      EXPECT_EQ(pulled.status, 403) << id << ": " << pulled.body.toStdString();
      EXPECT_EQ(errorCode(pulled), "42501");
    }
    const HttpReply url = cloud().call(functionCall(
        c.as, "storage-url", Json{{"action", "download"}, {"path", journal.imageKey(journal.live)}}.dump()));
    EXPECT_NE(url.status, 200) << url.body.toStdString();
  }

  // The mentor reads the shared sheet with its live trade, and nothing of the other sheet.
  EXPECT_EQ(idsIn(get(mentor, "/rest/v1/sheets?select=id").json()), std::set<std::string>{journal.shared});
  // REST returns the soft-deleted trade as well, with its deletion mark, whereas the snapshot
  // below holds the live trade alone, and the fill, statistics row and image of the live trade
  // alone.
  EXPECT_EQ(idsIn(get(mentor, "/rest/v1/trades?select=id").json()),
            (std::set<std::string>{journal.live, journal.gone}));
  const Json snapshot = mentorPull(mentor, connection);
  EXPECT_EQ(idsIn(snapshot["sheets"]), std::set<std::string>{journal.shared});
  EXPECT_EQ(idsIn(snapshot["trades"]), std::set<std::string>{journal.live});
  EXPECT_EQ(idsIn(snapshot["trade_fills"]), std::set<std::string>{"F" + journal.live});
  EXPECT_EQ(idsIn(snapshot["trade_stats_data"], "trade_id"), std::set<std::string>{journal.live});
  EXPECT_EQ(idsIn(snapshot["trade_images"]), std::set<std::string>{"I" + journal.live});
  EXPECT_EQ(idsIn(snapshot["template_columns"]), std::set<std::string>{"01JCOLM1"});
  EXPECT_EQ(idsIn(snapshot["trade_comments"]), std::set<std::string>{"C1"});
  // The data column must arrive as a JSON object and the order as an integer, not as texts holding
  // them.
  EXPECT_TRUE(snapshot["trades"][0]["data"].is_object());
  EXPECT_TRUE(snapshot["trades"][0]["sort_order"].is_number_integer());
  EXPECT_TRUE(snapshot["profile"].is_object());
  const HttpReply url = cloud().call(functionCall(
      mentor, "storage-url", Json{{"action", "download"}, {"path", journal.imageKey(journal.live)}}.dump()));
  EXPECT_EQ(url.status, 200) << url.body.toStdString();
  // The mentor writes none of the mentee's rows.
  EXPECT_EQ(upsert(mentor, "trades", rowOf("trades", mentee, journal.live, {{"sheet_id", journal.shared}})).status, 403);
  // The mentor's own journal never takes in the mentee's.
  EXPECT_TRUE(pull(mentor)["trades"].empty());

  // With the last share row gone the sheet is gone, although the relationship shares trades.
  UserConnection menteeDb(mentee);
  menteeDb.once("UPDATE public.mentor_relationships SET share_trades = true WHERE id = $1", {connection});
  ASSERT_EQ(cloud().call(restCall(mentee, "DELETE", "/rest/v1/shared_trade_sheets?id=eq." + shareId, {})).status, 204);
  // Makes sure the update above took effect. Without share_trades set, the empty results that
  // follow could be explained by the flag instead of the deleted share row.
  EXPECT_EQ(countOf("SELECT count(*) FROM public.mentor_relationships WHERE share_trades AND id = '" + connection + "'"), 1);
  const Json after = mentorPull(mentor, connection);
  EXPECT_TRUE(after["sheets"].empty()) << after["sheets"].dump();
  EXPECT_TRUE(after["trades"].empty());
  EXPECT_TRUE(get(mentor, "/rest/v1/trades?select=id").json().empty());
}

// The planner's picture of the tables comes from the last analyze, which may have seen none of
// a mentee's rows: one row a side, it once matched each statistics row against all the
// mentee's trades, and a 3,000-trade snapshot ran past the statement limit every time. The
// work is counted in buffers read, which do not depend on the machine's speed.
TEST_F(Mentoring, ASnapshotReadsInProportionToItsRowsThoughTheStatisticsHaveNotSeenThem) {
  constexpr int kTrades = 3000;
  const CloudSession mentor = cloud().makeUser(), earlier = cloud().makeUser(), mentee = cloud().makeUser();
  // What the last analyze saw: another trader's journal alone.
  const auto journalOf = [](const CloudSession& who, const std::string& prefix) {
    const std::string u = "'" + who.userId + "'", sheet = "'" + prefix + "SHEET'";
    return "INSERT INTO public.table_templates (id, user_id, name, created_at, updated_at) VALUES ('" + prefix +
           "TPL', " + u + ", 'T', now(), now());"
           "INSERT INTO public.sheets (id, user_id, template_id, name, created_at, updated_at) VALUES (" + sheet +
           ", " + u + ", '" + prefix + "TPL', 'S', now(), now());"
           "INSERT INTO public.trades (id, user_id, sheet_id, template_id, data, sort_order, created_at, updated_at)"
           " SELECT '" + prefix + "' || g, " + u + ", " + sheet + ", '" + prefix + "TPL', '{}', g, now(), now()"
           " FROM generate_series(1, " + std::to_string(kTrades) + ") g;"
           "INSERT INTO public.trade_stats_data (trade_id, user_id, sheet_id, ticker) SELECT '" + prefix +
           "' || g, " + u + ", " + sheet + ", 'ES' FROM generate_series(1, " + std::to_string(kTrades) + ") g;";
  };
  // The order of these two calls is what the test rests on. ANALYZE sees the first journal only;
  // the mentee's rows arrive afterwards, so the planner's statistics do not know that user.
  // Analyzing after both would give the planner good estimates and the test would no longer
  // exercise the case.
  cloud().sql(journalOf(earlier, "E") + "ANALYZE");
  cloud().sql(journalOf(mentee, "M"));
  const std::string connection = connect(mentor, mentee);
  // Written by SQL like the journal, because Journal::share names its own fixed sheet and not
  // MSHEET.
  cloud().sql("INSERT INTO public.shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) VALUES "
              "('MSHARE', '" + connection + "', 'MSHEET', true, now())");

  const Json snapshot = mentorPull(mentor, connection);
  EXPECT_EQ(snapshot["trades"].size(), size_t(kTrades));
  EXPECT_EQ(snapshot["trade_stats_data"].size(), size_t(kTrades));
  // Calls the function behind the snapshot directly, because the reply of mentor_pull carries no
  // plan. The buffers counted for the outer SELECT include those read inside the function. FORMAT
  // JSON gives a single row holding an array with one object, hence the size check and the [0].
  const std::vector<std::string> plan = cloud().sql(
      "EXPLAIN (ANALYZE, BUFFERS, FORMAT JSON) SELECT mentoring.snapshot_json('" + mentee.userId +
      "', '{MSHEET}', '{}', '{}', '-infinity', false, true, '{}', '{}', '{}')");
  ASSERT_EQ(plan.size(), 1u);
  const Json top = Json::parse(plan[0])[0]["Plan"];
  // A block counts as hit when it was in shared memory and as read when it was not; the sum does
  // not depend on what was cached. The bound is 30,000 blocks, ten for each trade, which leaves
  // room for growth but not for comparing each row with all the others.
  const int64_t blocks = top.value("Shared Hit Blocks", int64_t(0)) + top.value("Shared Read Blocks", int64_t(0));
  // Some 2,300 here; matching each row against all the trades read 5.5 million.
  EXPECT_LT(blocks, 10 * kTrades) << top.dump();
}

TEST_F(Mentoring, InviteActionsCheckTheirPartyStatusAndCode) {
  const CloudSession mentor = cloud().makeUser(), mentee = cloud().makeUser(), stranger = cloud().makeUser();
  // This code allows one use, which the accept below takes. That is what makes it the used-up code
  // of the first case in the table.
  const std::string code = newCode(mentor, 1);
  std::string lower = code;
  // The mentee types the code in small letters, and it has to be found all the same. The cast
  // comes first because tolower is undefined for a negative char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Json info = act(mentee, {{"action", "get-mentor-info"}, {"code", lower}});
  EXPECT_EQ(info["mentorId"], mentor.userId);
  EXPECT_EQ(act(mentor, {{"action", "create-code"}})["code"].get<std::string>().find_first_of("01IO"), std::string::npos);
  const std::string connection = act(mentee, {{"action", "accept-invite"}, {"code", lower}})["relationshipId"];
  // The relationship records the code as it was issued, in capitals, not as the mentee typed it.
  EXPECT_EQ(cloud().sql("SELECT invite_code || ' ' || status FROM public.mentor_relationships WHERE id = '" + connection + "'"),
            std::vector<std::string>{code + " active"});

  struct Case {
    const char* name;
    const CloudSession* as;
    std::string body;
    int status;
    std::string error;
  };
  const std::string rel = "\"relationshipId\": \"" + connection + "\"";
  // The cases run in order and share one relationship, so the rows at the end build on each other:
  // deleting while active gives 409, then the mentee disconnects, and only then can a second
  // disconnect meet a relationship that has already ended. The refusals before them must leave the
  // relationship active. An empty error text means that the status is checked and that some error
  // is present, but not its wording.
  const Case cases[] = {
      {"a used-up code", &stranger, R"({"action": "accept-invite", "code": ")" + code + "\"}", 400, "Invalid invite code"},
      {"an unknown code", &stranger, R"({"action": "accept-invite", "code": "ZZZZZZZZ"})", 400, "Invalid invite code"},
      {"a code with quotes", &stranger, R"({"action": "get-mentor-info", "code": "A'B\"C"})", 400, "Invalid invite code"},
      {"a huge code", &stranger, R"({"action": "get-mentor-info", "code": ")" + std::string(10000, 'A') + "\"}", 400,
       "Invalid invite code"},
      {"one's own code", &mentor, R"({"action": "accept-invite", "code": ")" + newCode(mentor) + "\"}", 400,
       "You cannot accept your own invite code"},
      {"the mentee's reconnect", &mentee, R"({"action": "reconnect", )" + rel + "}", 403, ""},
      {"a stranger's disconnect", &stranger, R"({"action": "disconnect", )" + rel + "}", 404, "Relationship not found"},
      {"an unknown relationship", &mentor, R"({"action": "disconnect", "relationshipId": "nope"})", 404,
       "Relationship not found"},
      {"a relationship id that is a number", &mentor, R"({"action": "disconnect", "relationshipId": 5})", 400, ""},
      {"no code", &mentee, R"({"action": "get-mentor-info"})", 400, ""},
      {"an unknown action", &mentor, R"({"action": "promote"})", 400, "Unknown action"},
      {"a body that is a list", &mentor, "[1]", 400, ""},
      {"delete while active", &mentor, R"({"action": "delete-relationship", )" + rel + "}", 409, ""},
      {"disconnect", &mentee, R"({"action": "disconnect", )" + rel + "}", 200, ""},
      {"disconnect again", &mentor, R"({"action": "disconnect", )" + rel + "}", 409, "Relationship already disconnected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = cloud().call(functionCall(*c.as, "mentor-invite", c.body));
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    if (c.status != 200) {
      EXPECT_TRUE(reply.json().contains("error")) << reply.body.toStdString();
    }
    if (!c.error.empty()) {
      EXPECT_EQ(reply.json().value("error", ""), c.error);
    }
  }

  // Reconnecting: the mentor asks, the mentee accepts; the old row stays as it was.
  const Json asked = act(mentor, {{"action", "reconnect"}, {"relationshipId", connection}});
  EXPECT_EQ(asked["menteeId"], mentee.userId);
  act(mentee, {{"action", "accept-mentor-reconnect"}, {"relationshipId", asked["relationshipId"]}});
  EXPECT_EQ(cloud().sql("SELECT status FROM public.mentor_relationships WHERE mentor_id = '" + mentor.userId +
                        "' ORDER BY status"),
            (std::vector<std::string>{"active", "disconnected"}));
  // The same action gave 409 while the relationship was active; now that it is disconnected the
  // row is removed.
  act(mentor, {{"action", "delete-relationship"}, {"relationshipId", connection}});
  EXPECT_EQ(countOf("SELECT count(*) FROM public.mentor_relationships WHERE id = '" + connection + "'"), 0);

  // A second accept of the same mentor leaves one active relationship.
  connect(mentor, mentee);
  // The pair was already connected through the reconnect, so the new accept has to end that
  // relationship in order to leave a single active one.
  EXPECT_EQ(countOf("SELECT count(*) FROM public.mentor_relationships WHERE status = 'active' AND mentor_id = '" +
                    mentor.userId + "'"),
            1);
}

TEST_F(Mentoring, TwoAcceptsAtOnceNeverPassMaxUses) {
  const CloudSession mentor = cloud().makeUser(), a = cloud().makeUser(), b = cloud().makeUser();
  const std::string code = newCode(mentor, 1);
  const std::string body = Json{{"action", "accept-invite"}, {"code", code}}.dump();
  // Both accepts are under way at once, so each may find the code unused before the other has
  // counted it. Which of the two wins is left open; the sum only demands exactly one.
  const auto replies = cloud().callTogether({functionCall(a, "mentor-invite", body), functionCall(b, "mentor-invite", body)});
  EXPECT_EQ((replies[0].status == 200) + (replies[1].status == 200), 1)
      << replies[0].body.toStdString() << " / " << replies[1].body.toStdString();
  // A count of 1 shows that the losing accept did not leave a use behind.
  EXPECT_EQ(cloud().sql("SELECT uses_count FROM public.invite_codes WHERE code = '" + code + "'"),
            std::vector<std::string>{"1"});
}

// An accept that has counted the code's use and is about to disconnect the pair's older
// relationship when PostgreSQL restarts: the caller hears of a failure, and nothing of it
// stays; the same accept afterwards goes through whole.
TEST_F(Mentoring, ADatabaseRestartInsideAnAcceptLeavesNothingHalfWritten) {
  const CloudSession mentor = cloud().makeUser(), mentee = cloud().makeUser();
  const std::string older = connect(mentor, mentee);
  const std::string code = newCode(mentor, 1);
  // Gives the code's use count and the statuses, oldest relationship first, as one text, so that
  // both halves of an accept are compared together. Before it the text is "0 active", after a
  // complete one "1 disconnected,active"; a mixture such as "1 active" would be a half-written
  // accept.
  const auto state = [&] {
    return cloud().sql("SELECT (SELECT uses_count FROM public.invite_codes WHERE code = '" + code + "') || ' ' ||"
                       " string_agg(status, ',' ORDER BY created_at, id) FROM public.mentor_relationships");
  };
  ASSERT_EQ(state(), std::vector<std::string>{"0 active"});
  const HttpCall accept = functionCall(mentee, "mentor-invite", Json{{"action", "accept-invite"}, {"code", code}}.dump());

  // Locks the older relationship's row from another transaction. The accept can count the code's
  // use but then has to wait when it comes to disconnect this row, which holds it at the point
  // where a restart would split its work.
  HeldTransaction blocker("SELECT 1 FROM public.mentor_relationships WHERE id = $1 FOR UPDATE", {older});
  const std::vector<HttpReply> replies = cloud().callTogether({accept}, [&] {
    // The accept waits on the older relationship holding its count of the code's use.
    blocker.waitForWaiter([] {
      // Looks for one backend that holds the lock an UPDATE takes on invite_codes and at the same
      // time waits for a lock it has not been granted. Waiting for any blocked backend would not
      // show that the use had already been counted.
      return countOf("SELECT count(*) FROM pg_locks l JOIN pg_locks w ON w.pid = l.pid AND NOT w.granted"
                     " WHERE l.relation = 'public.invite_codes'::regclass AND l.mode = 'RowExclusiveLock'") > 0;
    });
    cloud().restartPostgres();
    // Released after the restart, not before: an earlier release would let the accept finish and
    // leave nothing for the restart to interrupt.
    blocker.release();
  });
  // The shutdown signals its backends one by one: now and then the holder goes first and
  // the accept, woken, commits before its own signal lands. Then it is whole, never half.
  if (replies[0].status == 200) {
    EXPECT_EQ(state(), std::vector<std::string>{"1 disconnected,active"});
    return;
  }
  EXPECT_GE(replies[0].status, 500) << replies[0].body.toStdString();
  EXPECT_LT(replies[0].status, 600) << replies[0].body.toStdString();
  EXPECT_EQ(state(), std::vector<std::string>{"0 active"});

  // The code allows a single use, so this second attempt can succeed only if the interrupted one
  // did not keep its count.
  const HttpReply again = cloud().call(accept);
  ASSERT_EQ(again.status, 200) << again.body.toStdString();
  EXPECT_EQ(state(), std::vector<std::string>{"1 disconnected,active"});
}

TEST_F(Mentoring, NotesReachOnlyTheMentor) {
  const CloudSession mentor = cloud().makeUser(), mentee = cloud().makeUser();
  push(mentee, "trades", rowOf("trades", mentee, "01JTRDMINE"));
  const std::string connection = connect(mentor, mentee);
  const auto patch = [&](const CloudSession& as, const Json& body) {
    return cloud().call(restCall(as, "PATCH", "/rest/v1/mentor_relationships?id=eq." + connection, body)).status;
  };
  // Reads the first relationship in the caller's own pull, which is enough because this test has
  // just one.
  const auto notesIn = [&](const CloudSession& as) { return pull(as)["mentor_relationships"][0]["mentor_notes"]; };
  ASSERT_EQ(patch(mentor, {{"mentor_notes", "Cuts winners early"}, {"updated_at", "2025-03-01T00:00:00Z"}}), 204);

  // The mentor gets the notes through the pull. The mentee's pull shows null in their place, and
  // so does a plain read of the table for both parties, so the notes cannot be reached by
  // selecting the column.
  EXPECT_EQ(notesIn(mentor), "Cuts winners early");
  EXPECT_TRUE(notesIn(mentee).is_null());
  EXPECT_TRUE(get(mentee, "/rest/v1/mentor_relationships?select=*").json()[0]["mentor_notes"].is_null());
  EXPECT_TRUE(get(mentor, "/rest/v1/mentor_relationships?select=*").json()[0]["mentor_notes"].is_null())
      << "the column itself stores nothing";
  EXPECT_TRUE(pull(mentor)["trades"].empty());

  // The mentee's whole row pushed back (notes empty, status stale) changes neither.
  Json row = get(mentee, "/rest/v1/mentor_relationships?select=*").json()[0];
  row.erase("server_changed_at");
  // The pushed row mixes a field the mentee may not change this way with one it may. The stored
  // result is "active true": the status is ignored while share_setup is taken, so the push is not
  // simply dropped as a whole.
  row["status"] = "disconnected";
  row["share_setup"] = true;
  push(mentee, "mentor_relationships", row);
  EXPECT_EQ(notesIn(mentor), "Cuts winners early");
  EXPECT_EQ(cloud().sql("SELECT status || ' ' || share_setup FROM public.mentor_relationships"),
            std::vector<std::string>{"active true"});

  // The mentor's whole row replaces them; the mentor's null clears them.
  row["mentor_notes"] = "Sizes up after losses";
  // The row still says disconnected. The disconnect action further down succeeds, which it would
  // not on a relationship that had already ended, so the mentor's push does not change the status
  // either.
  push(mentor, "mentor_relationships", row);
  EXPECT_EQ(notesIn(mentor), "Sizes up after losses");
  ASSERT_EQ(patch(mentor, {{"updated_at", "2025-03-02T00:00:00Z"}}), 204);
  EXPECT_EQ(notesIn(mentor), "Sizes up after losses") << "an update that does not name them keeps them";
  // A null that is sent and a field that is left out differ: the update before this one did not
  // name the notes and kept them, this one names them with null and clears them.
  ASSERT_EQ(patch(mentor, {{"mentor_notes", nullptr}, {"updated_at", "2025-03-03T00:00:00Z"}}), 204);
  EXPECT_TRUE(notesIn(mentor).is_null());

  // A relationship a client holds after it was removed is not brought back.
  act(mentor, {{"action", "disconnect"}, {"relationshipId", connection}});
  act(mentor, {{"action", "delete-relationship"}, {"relationshipId", connection}});
  push(mentee, "mentor_relationships", row);
  EXPECT_EQ(countOf("SELECT count(*) FROM public.mentor_relationships"), 0);
}

TEST_F(Mentoring, CommentsAreWrittenByTheirAuthorAndNotifyTheOtherParty) {
  const CloudSession mentor = cloud().makeUser(), stranger = cloud().makeUser();
  Journal journal{cloud().makeUser()};
  const CloudSession& mentee = journal.mentee;
  journal.write();
  journal.share(connect(mentor, mentee));
  // Keeps the caller and the author named in the row apart, so that a test can send a comment as
  // one user in the name of another.
  const auto comment = [&](const CloudSession& as, const std::string& id, const std::string& author,
                           const std::string& trade) {
    return upsert(as, "trade_comments", rowOf("trade_comments", as, id, {{"author_id", author}, {"trade_id", trade}}));
  };

  // Three refusals, each for a different reason: the mentee names the mentor as author, the
  // stranger has no part in the trade, and the mentor writes on a trade whose sheet was not
  // shared. The fourth comment differs from the third only in its trade and goes through.
  EXPECT_EQ(comment(mentee, "CFORGED", mentor.userId, journal.live).status, 403) << "a forged author";
  EXPECT_EQ(comment(stranger, "CSTRANGER", stranger.userId, journal.live).status, 403);
  EXPECT_EQ(comment(mentor, "CUNSHARED", mentor.userId, journal.unshared).status, 403);
  ASSERT_EQ(comment(mentor, "CMENTOR", mentor.userId, journal.live).status, 201);

  // The mentee cannot edit the mentor's comment, nor delete it.
  cloud().call(restCall(mentee, "PATCH", "/rest/v1/trade_comments?id=eq.CMENTOR", {{"content", "edited"}}));
  cloud().call(restCall(mentee, "DELETE", "/rest/v1/trade_comments?id=eq.CMENTOR", {}));
  EXPECT_EQ(cloud().sql("SELECT content FROM public.trade_comments WHERE id = 'CMENTOR'"),
            std::vector<std::string>{fixtureRow("trade_comments", "", "")["content"].get<std::string>()});
  // The author's edit keeps what the comment is on.
  ASSERT_EQ(cloud().call(restCall(mentor, "PATCH", "/rest/v1/trade_comments?id=eq.CMENTOR",
                                  {{"content", "better"}, {"trade_id", journal.unshared}})).status, 204);
  // The edit asked for another trade as well as another text. It was accepted with 204, but the
  // comment stays on the live trade and only the text changes.
  EXPECT_EQ(cloud().sql("SELECT trade_id || ' ' || content FROM public.trade_comments WHERE id = 'CMENTOR'"),
            std::vector<std::string>{journal.live + " better"});

  // One notification, for the mentee alone.
  const auto notes = [&](const CloudSession& as) { return get(as, "/rest/v1/comment_notifications?select=*").json(); };
  // Exactly one: neither the three refused comments nor the author's edit added a notification.
  ASSERT_EQ(notes(mentee).size(), 1u);
  EXPECT_EQ(notes(mentee)[0]["comment_id"], "CMENTOR");
  EXPECT_EQ(notes(mentee)[0]["author_id"], mentor.userId);
  EXPECT_TRUE(notes(mentor).empty());
  EXPECT_TRUE(notes(stranger).empty());
  // The stranger's delete must leave the row where it is; the same delete by its recipient removes
  // it. Clearing it also gives the forged insert below a count of zero to be checked against.
  cloud().call(restCall(stranger, "DELETE", "/rest/v1/comment_notifications?comment_id=eq.CMENTOR", {}));
  EXPECT_EQ(countOf("SELECT count(*) FROM public.comment_notifications"), 1);
  cloud().call(restCall(mentee, "DELETE", "/rest/v1/comment_notifications?comment_id=eq.CMENTOR", {}));
  EXPECT_EQ(countOf("SELECT count(*) FROM public.comment_notifications"), 0);

  // Clients write no notifications of their own.
  const HttpReply forged = cloud().call(restCall(
      stranger, "POST", "/rest/v1/comment_notifications",
      {{"recipient_id", mentee.userId}, {"comment_id", "CX"}, {"trade_id", journal.live}, {"author_id", stranger.userId},
       {"content", "spam"}, {"created_at", "2025-03-01T00:00:00Z"}, {"updated_at", "2025-03-01T00:00:00Z"}}));
  EXPECT_EQ(forged.status, 403) << forged.body.toStdString();
  EXPECT_EQ(countOf("SELECT count(*) FROM public.comment_notifications"), 0);

  // The mentee's own comment goes to the mentor who reads the trade.
  ASSERT_EQ(comment(mentee, "CMENTEE", mentee.userId, journal.live).status, 201);
  ASSERT_EQ(notes(mentor).size(), 1u);
  EXPECT_EQ(notes(mentor)[0]["comment_id"], "CMENTEE");
}

TEST_F(Mentoring, ACommentPastTenThousandCharactersIsRefusedWithItsLength) {
  const CloudSession mentor = cloud().makeUser();
  Journal journal{cloud().makeUser()};
  journal.write();
  journal.share(connect(mentor, journal.mentee));
  const auto post = [&](const std::string& id, const std::string& content) {
    return upsert(mentor, "trade_comments",
                  rowOf("trade_comments", mentor, id, {{"trade_id", journal.live}, {"content", content}}));
  };
  // Characters, not bytes: ten thousand two-byte letters fit.
  std::string letters;
  // The two bytes are one letter in UTF-8, so the text is 10,000 characters in 20,000 bytes. A
  // limit counted in bytes would refuse it.
  for (int i = 0; i < 10'000; ++i) letters += "\xC3\xA9";
  EXPECT_EQ(post("CFITS", letters).status, 201);
  const HttpReply refused = post("CLONG", std::string(10'001, 'x'));
  EXPECT_EQ(refused.status, 400) << refused.body.toStdString();
  EXPECT_EQ(refused.json()["message"], "Comment is too long: 10,001 characters, at most 10,000 are allowed");
  EXPECT_EQ(countOf("SELECT count(*) FROM public.trade_comments WHERE id = 'CLONG'"), 0);
  // The rule holds for edits as well as for new comments, and a refused edit leaves the earlier
  // text whole, as the count of 10,000 characters below shows.
  const HttpReply edited = cloud().call(
      restCall(mentor, "PATCH", "/rest/v1/trade_comments?id=eq.CFITS", {{"content", std::string(218'800, 'x')}}));
  EXPECT_EQ(edited.status, 400) << edited.body.toStdString();
  EXPECT_EQ(countOf("SELECT count(*) FROM public.trade_comments WHERE id = 'CFITS' AND char_length(content) = 10000"), 1);

  // A comment stored before the rule is sent again unchanged, and deleted.
  cloud().sql("ALTER TABLE public.trade_comments DISABLE TRIGGER comment_length;"
              "UPDATE public.trade_comments SET content = repeat('y', 20000) WHERE id = 'CFITS';"
              "ALTER TABLE public.trade_comments ENABLE TRIGGER comment_length");
  const Json old = get(mentor, "/rest/v1/trade_comments?select=*&id=eq.CFITS").json().at(0);
  // The same text sent back is accepted although it is twice the limit, so the rule concerns a
  // text that changes. The update after it sets only the times and passes too; otherwise an old
  // long comment could not be deleted.
  EXPECT_EQ(upsert(mentor, "trade_comments", old).status, 201);
  EXPECT_EQ(cloud().call(restCall(mentor, "PATCH", "/rest/v1/trade_comments?id=eq.CFITS",
                                  {{"deleted_at", "2025-03-02T00:00:00Z"}, {"updated_at", "2030-03-02T00:00:00Z"}}))
                .status,
            204);
}

// Realtime routes a comment by the owner of its trade; that column is the server's, whatever a
// client writes into it, and follows the trade when it changes hands.
TEST_F(Mentoring, ACommentNamesItsTradesOwnerWhateverTheClientWrites) {
  const CloudSession mentor = cloud().makeUser(), stranger = cloud().makeUser();
  Journal journal{cloud().makeUser()};
  const CloudSession& mentee = journal.mentee;
  journal.write();
  journal.share(connect(mentor, mentee));
  // Turns a null owner into the text 'none', so that a missing owner appears as a readable
  // mismatch.
  const auto ownerOf = [](const std::string& comment) {
    return cloud().sql("SELECT coalesce(trade_owner_id::text, 'none') FROM public.trade_comments WHERE id = '" +
                       comment + "'");
  };
  struct Case {
    const char* name;
    const CloudSession& author;
    bool sends;  // whether the row carries the trade's owner
    Json owner;
  };
  const Case cases[] = {
      {"the mentor naming itself", mentor, true, mentor.userId},
      {"the mentee naming a stranger", mentee, true, stranger.userId},
      {"a null", mentor, true, nullptr},
      {"no owner at all", mentee, false, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "COWNER" + std::to_string(++n);
    Json row = rowOf("trade_comments", c.author, id, {{"author_id", c.author.userId}, {"trade_id", journal.live}});
    // A field left out and a field sent as null are different requests, so both are tried; the
    // last case adds no key at all.
    if (c.sends) row["trade_owner_id"] = c.owner;
    const HttpReply written = upsert(c.author, "trade_comments", row);
    ASSERT_EQ(written.status, 201) << c.name << ": " << written.body.toStdString();
    // Whoever writes and whatever is sent, the owner stored is the mentee, because the trade
    // belongs to that user.
    EXPECT_EQ(ownerOf(id), std::vector<std::string>{mentee.userId}) << c.name;
  }
  // An edit cannot move it either.
  ASSERT_EQ(cloud().call(restCall(mentor, "PATCH", "/rest/v1/trade_comments?id=eq.COWNER1",
                                  {{"trade_owner_id", stranger.userId}, {"content", "edited"}}))
                .status,
            204);
  EXPECT_EQ(ownerOf("COWNER1"), std::vector<std::string>{mentee.userId});
  // The trade changing hands takes its comments along.
  cloud().sql("UPDATE public.trades SET user_id = '" + stranger.userId + "' WHERE id = '" + journal.live + "'");
  for (const std::string id : {"COWNER1", "COWNER2", "COWNER3", "COWNER4"}) {
    EXPECT_EQ(ownerOf(id), std::vector<std::string>{stranger.userId}) << id;
  }
}

TEST_F(Mentoring, AnUnshareIsHeardByTheConnectionsMentorAlone) {
  const CloudSession mentor = cloud().makeUser(), other = cloud().makeUser();
  Journal journal{cloud().makeUser()};
  const CloudSession& mentee = journal.mentee;
  journal.write();
  const std::string connection = connect(mentor, mentee);
  connect(other, mentee);
  const std::string sheetShare = journal.share(connection);
  push(mentee, "setups", rowOf("setups", mentee, "01JSETUPU"));
  // The row names another mentor: the server puts the connection's own in its place.
  push(mentee, "shared_setups", Json{{"id", "SSGONE"}, {"connection_id", connection}, {"setup_id", "01JSETUPU"},
                                     {"created_at", "2025-03-01T00:00:00Z"}, {"mentor_id", other.userId}});
  EXPECT_EQ(cloud().sql("SELECT mentor_id::text FROM public.shared_setups WHERE id = 'SSGONE'"),
            std::vector<std::string>{mentor.userId});

  // Element 0 is the connection's mentor and element 1 the mentee's other mentor. Both ask for the
  // same tables without a filter, so any difference in what they hear comes from the server. They
  // have to join before the deletions, or there would be nothing to hear.
  std::vector<std::unique_ptr<RealtimeClient>> sockets;
  for (const CloudSession* as : {&mentor, &other}) {
    sockets.push_back(std::make_unique<RealtimeClient>());
    nlohmann::json changes = nlohmann::json::array();
    for (const char* table : {"shared_trade_sheets", "shared_setups", "shared_studies", "trades"})
      changes.push_back({{"event", "DELETE"}, {"schema", "public"}, {"table", table}});
    changes.push_back({{"event", "INSERT"}, {"schema", "public"}, {"table", "trades"}});
    const nlohmann::json reply = sockets.back()->join("mentee_shares_" + as->userId, changes, as->accessToken);
    ASSERT_EQ(reply["payload"]["status"], "ok") << reply.dump();
  }
  for (const std::string& path : {std::string("/rest/v1/shared_setups?id=eq.SSGONE"), "/rest/v1/shared_trade_sheets?id=eq." + sheetShare})
    ASSERT_EQ(cloud().call(restCall(mentee, "DELETE", path, {})).status, 204) << path;
  sockets[0]->waitForChanges(2);
  // The two deletions may arrive in either order, so they are looked up by table instead of by
  // position.
  std::map<std::string, nlohmann::json> old;
  for (const auto& c : sockets[0]->changes()) {
    EXPECT_EQ(c["data"]["type"], "DELETE");
    old[c["data"]["table"].get<std::string>()] = c["data"]["old_record"];
  }
  EXPECT_EQ(old["shared_setups"]["id"], "SSGONE");
  EXPECT_EQ(old["shared_setups"]["mentor_id"], mentor.userId);
  EXPECT_EQ(old["shared_trade_sheets"]["id"], sheetShare);

  // The other mentor of the mentee hears only a trade of its own.
  push(other, "trades", rowOf("trades", other, "01JTRDOTHER"));
  // Silence cannot be waited for, so this later event marks the end: once it has arrived, a count
  // of 1 shows that neither deletion was delivered to this socket.
  sockets[1]->waitForChanges(1);
  ASSERT_EQ(sockets[1]->changes().size(), 1u);
  EXPECT_EQ(sockets[1]->changes()[0]["data"]["table"], "trades");
}

TEST_F(Mentoring, TheRoleIsTheOperatorsAndRanksMentorsOnTheLeaderboard) {
  const CloudSession mentor = cloud().makeUser(), trader = cloud().makeUser();
  Journal journal{cloud().makeUser()};
  journal.write();
  journal.share(connect(mentor, journal.mentee));
  // The trader has a mentee too, so that its absence from the leaderboard comes from its role and
  // not from having nobody to mentor.
  connect(trader, cloud().makeUser());

  // Clients cannot make themselves mentors.
  cloud().call(restCall(trader, "POST", "/rest/v1/profiles", {{"id", trader.userId}, {"role", "mentor"}}));
  cloud().call(restCall(trader, "PATCH", "/rest/v1/profiles?id=eq." + trader.userId, {{"role", "mentor"}}));
  EXPECT_EQ(cloud().sql("SELECT coalesce(role, 'none') FROM public.profiles WHERE id = '" + trader.userId + "'"),
            std::vector<std::string>{"trader"});

  const auto board = [&] {
    const HttpReply reply = cloud().call(functionCall(trader, "mentor-stats", R"({"action": "leaderboard"})"));
    if (reply.status != 200) throw std::runtime_error(reply.body.toStdString());
    return reply.json()["leaderboard"];
  };
  // At this point two users have mentees, yet the board is empty: a relationship does not make
  // anyone a mentor there until the role has been set.
  EXPECT_TRUE(board().empty());
  cloud().setRole(mentor.email, "mentor");
  const Json entries = board();
  ASSERT_EQ(entries.size(), 1u) << entries.dump();
  EXPECT_EQ(entries[0]["menteeCount"], 1);
  // The journal has three statistics rows. One belongs to the soft-deleted trade and one to the
  // sheet that was not shared, which leaves 1.
  EXPECT_EQ(entries[0]["totalTrades"], 1) << "the live trade's row only";
  EXPECT_TRUE(entries[0]["totalRNet"].is_number());
  EXPECT_EQ(cloud().call(functionCall(trader, "mentor-stats", R"({"action": "other"})")).status, 400);
}

// The five mentoring channels, joined by the active mentor, another mentee's mentor, a former
// mentor and a stranger, while the mentee writes a trade, a comment and a share: only the
// mentor hears them. A relationship's removal reaches its two parties, with its key and
// parties only.
TEST_F(Mentoring, ChannelsCarryAMenteesChangesToTheActiveMentorOnly) {
  const CloudSession mentor = cloud().makeUser(), other = cloud().makeUser(), former = cloud().makeUser(),
                     stranger = cloud().makeUser();
  Journal journal{cloud().makeUser()};
  const CloudSession& mentee = journal.mentee;
  journal.write();
  const std::string formerConnection = connect(former, mentee);
  act(former, {{"action", "disconnect"}, {"relationshipId", formerConnection}});
  const std::string connection = connect(mentor, mentee);
  journal.share(connection);
  // Gives the other mentor an active relationship of its own, with a mentee whose rows play no
  // part in the test.
  connect(other, cloud().makeUser());

  const auto change = [](const char* event, const char* table, const std::string& filter = {}) {
    nlohmann::json c = {{"event", event}, {"schema", "public"}, {"table", table}};
    // The key is left out when there is no filter, so an unfiltered subscription does not send an
    // empty one.
    if (!filter.empty()) c["filter"] = filter;
    return c;
  };
  struct Listener {
    const CloudSession* as;
    std::unique_ptr<RealtimeClient> socket;
  };
  // The order of this list is used by index further down: 0 is the active mentor, 1 another
  // mentee's mentor, 2 the former mentor, 3 the stranger and 4 the mentee.
  std::vector<Listener> listeners;
  for (const CloudSession* as : {&mentor, &other, &former, &stranger, &mentee}) {
    Listener listener{as, std::make_unique<RealtimeClient>()};
    const std::string& uid = as->userId;
    // Only the notifications channel filters by the listener's own id. The others ask for whole
    // tables, so it is up to the server to leave out what the listener may not see. All five
    // channels share one socket, and its list of changes collects what any of them hears.
    const std::pair<std::string, nlohmann::json> channels[] = {
        {"mentor_relationships_", nlohmann::json::array({change("*", "mentor_relationships")})},
        {"trade_comments_", nlohmann::json::array({change("INSERT", "trade_comments")})},
        {"comment_notifications_",
         nlohmann::json::array({change("INSERT", "comment_notifications", "recipient_id=eq." + uid)})},
        {"mentee_shares_", nlohmann::json::array({change("INSERT", "shared_trade_sheets"),
                                                  change("INSERT", "shared_setups"),
                                                  change("INSERT", "shared_studies")})},
        {"mentee_trades_", nlohmann::json::array({change("INSERT", "trades"), change("UPDATE", "trades")})}};
    for (const auto& [prefix, changes] : channels) {
      const nlohmann::json reply = listener.socket->join(prefix + uid, changes, as->accessToken);
      ASSERT_EQ(reply["payload"]["status"], "ok") << prefix << ": " << reply.dump();
    }
    listeners.push_back(std::move(listener));
  }
  RealtimeClient& heard = *listeners[0].socket;

  push(mentee, "trades", rowOf("trades", mentee, "01JTRDNEW", {{"sheet_id", journal.shared}}));
  // The counts are totals since the join: 1 for the trade, 3 with the comment and its
  // notification, 4 with the shared setup. Waiting after each write lets a missing event fail at
  // the write that caused it.
  heard.waitForChanges(1);
  push(mentee, "trade_comments", rowOf("trade_comments", mentee, "CNEW", {{"trade_id", "01JTRDNEW"}}));
  heard.waitForChanges(3);  // the comment and its notification
  push(mentee, "setups", rowOf("setups", mentee, "01JSETUP"));  // a share names one's own setup
  push(mentee, "shared_setups",
       Json{{"id", "SSNEW"}, {"connection_id", connection}, {"setup_id", "01JSETUP"}, {"created_at", "2025-03-01T00:00:00Z"}});
  heard.waitForChanges(4);
  // A multiset keeps duplicates, so an event delivered twice would make the comparison fail.
  std::multiset<std::string> tables;
  for (const auto& c : heard.changes()) tables.insert(c["data"]["table"].get<std::string>());
  EXPECT_EQ(tables, (std::multiset<std::string>{"trades", "trade_comments", "comment_notifications", "shared_setups"}));

  // The former mentor removes the old relationship: both its parties hear it.
  act(former, {{"action", "delete-relationship"}, {"relationshipId", formerConnection}});
  // Element 2 is the former mentor and element 4 the mentee. The mentee also hears its own writes
  // from above, which is why the deletion is searched for rather than taken as the latest change.
  for (size_t i : {size_t(2), size_t(4)}) {
    RealtimeClient& party = *listeners[i].socket;
    // Channels of one socket are not ordered among themselves: look for the deletion.
    nlohmann::json removal;
    cloud().waitUntil([&] {
      for (const auto& c : party.changes()) {
        if (c["data"]["type"] == "DELETE") removal = c["data"];
      }
      return !removal.is_null();
    });
    EXPECT_EQ(removal["table"], "mentor_relationships");
    // Compared as a whole object, so any further column of the old row would fail here, not just a
    // wrong value in these three.
    EXPECT_EQ(removal["old_record"], (nlohmann::json{{"id", formerConnection}, {"mentor_id", former.userId},
                                              {"student_id", mentee.userId}}));
  }

  // Each of the others then writes a trade of their own: hearing it, and only it, shows that
  // none of the mentee's changes reached them.
  for (size_t i : {size_t(1), size_t(2), size_t(3)}) {
    SCOPED_TRACE(i);
    RealtimeClient& socket = *listeners[i].socket;
    // The count so far is taken before the write: the former mentor has already heard the removal,
    // the other two nothing. Waiting for one more therefore fits all three.
    const size_t before = socket.changes().size();
    push(*listeners[i].as, "trades", rowOf("trades", *listeners[i].as, "01JTRDOWN" + std::to_string(i)));
    socket.waitForChanges(before + 1);
    std::vector<std::string> seen;
    for (const auto& c : socket.changes()) seen.push_back(c["data"]["table"].get<std::string>() + " " +
                                                          c["data"]["type"].get<std::string>());
    // The former mentor's list has two entries, the removal first and then its own trade; the
    // others have their trade alone. Anything of the mentee's that had reached them would stand in
    // the list as an extra entry.
    const std::vector<std::string> expected = i == 2 ? std::vector<std::string>{"mentor_relationships DELETE", "trades INSERT"}
                                                     : std::vector<std::string>{"trades INSERT"};
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
}  // namespace vp::test::sync
