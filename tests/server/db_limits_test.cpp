// What one statement or one caller may take of the database: the statement timeout, the
// caps on filters, in() lists past the protocol's 65,535 values, the workers' turns, and
// errors that say nothing of how the server reaches PostgreSQL.
#include "support/cloud_fixture.h"

#include "server_config.h"

#include <QUrl>

#include <chrono>

namespace {

using vp::test::CloudFixture;
using vp::test::CloudSession;
using vp::test::HttpCall;
using vp::test::HttpReply;

class DbLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud.resetData();
    cloud.sql(
        "CREATE TABLE IF NOT EXISTS public.limits_gate (open boolean NOT NULL);"
        "CREATE TABLE IF NOT EXISTS public.limits_done (at timestamptz DEFAULT clock_timestamp());"
        "TRUNCATE public.limits_gate, public.limits_done;"
        "INSERT INTO public.limits_gate VALUES (false);"
        "GRANT SELECT ON public.limits_gate TO anon, authenticated;"
        "GRANT INSERT ON public.limits_done TO anon, authenticated;"
        // Holds its worker until the gate opens (at most 20 s), then says it finished.
        "CREATE OR REPLACE FUNCTION public.limits_hold() RETURNS int LANGUAGE plpgsql AS $$"
        " DECLARE started timestamptz := clock_timestamp(); BEGIN"
        "  LOOP EXIT WHEN (SELECT open FROM public.limits_gate)"
        "         OR clock_timestamp() > started + interval '20 s';"
        "    PERFORM pg_sleep(0.01); END LOOP;"
        "  INSERT INTO public.limits_done DEFAULT VALUES; RETURN 1; END $$;"
        "CREATE OR REPLACE FUNCTION public.limits_sleep(seconds float8) RETURNS int "
        "LANGUAGE sql AS 'SELECT 1 FROM pg_sleep(seconds)';"
        "GRANT EXECUTE ON FUNCTION public.limits_hold(), public.limits_sleep(float8) TO anon, authenticated;");
    small = cloud.makeUser();
    big = cloud.makeUser();
    cloud.sql("INSERT INTO public.trades (id, user_id, data, created_at, updated_at) VALUES "
              "('s1', '" + small.userId + "', '{}', now(), now()), "
              "('s2', '" + small.userId + "', '{}', now(), now())");
  }

  void seedBigUser(int rows) {
    cloud.sql("INSERT INTO public.trades (id, user_id, data, created_at, updated_at) "
              "SELECT 'big' || g, '" + big.userId + "', '{}', now(), now() "
              "FROM generate_series(1, " + std::to_string(rows) + ") g; ANALYZE public.trades");
  }

  static HttpCall get(const CloudSession& as, const std::string& pathAndQuery, QString baseUrl = {}) {
    HttpCall call;
    call.path = QString::fromStdString(pathAndQuery);
    call.bearer = as.accessToken;
    call.baseUrl = std::move(baseUrl);
    return call;
  }

  static HttpCall rpc(std::optional<std::string> bearer, const std::string& name,
                      const nlohmann::json& args, QString baseUrl = {}) {
    HttpCall call;
    call.method = "POST";
    call.path = QString::fromStdString("/rest/v1/rpc/" + name);
    call.body = QByteArray::fromStdString(args.dump());
    call.headers = {{"Content-Type", "application/json"}};
    call.bearer = std::move(bearer);
    call.baseUrl = std::move(baseUrl);
    return call;
  }

  // "(id.eq.x0,id.eq.x1,...,id.eq.<extra>...)" with count terms in all.
  static std::string orOfIds(int count, const std::string& prefix = "x",
                             const std::vector<std::string>& extra = {}, const std::string& column = "id") {
    std::string list = "(";
    for (int i = 0; i < count; ++i) {
      const std::string value = i < count - static_cast<int>(extra.size())
                                    ? prefix + std::to_string(i)
                                    : extra[i - (count - extra.size())];
      list += (i ? "," : "") + column + ".eq." + value;
    }
    return list + ")";
  }

  static std::string inList(int count) {
    std::string list = "in.(s1,s2";
    for (int i = 0; i < count - 2; ++i) list += "," + std::to_string(i);
    return list + ")";
  }

  static std::string code(const HttpReply& reply) { return reply.json().value("code", ""); }
  static std::string text(const HttpReply& reply, const char* key) {
    const auto body = reply.json();
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
  }

  CloudFixture& cloud = CloudFixture::instance();
  CloudSession small;
  CloudSession big;
};

TEST_F(DbLimits, AStatementPastTheTimeoutEndsWithAClearErrorAndTheServerGoesOn) {
  seedBigUser(100000);
  const QString url = cloud.startExtraServer([](vp::cloud::ServerConfig& config) {
    config.statementTimeoutMs = 500;
    config.workerCount = 1;  // the timed-out connection is the one that serves next
  });
  const std::vector<HttpCall> slow = {
      rpc(big.accessToken, "limits_sleep", {{"seconds", 5}}, url),
      // The slowest read the filters allow: 2,000 terms on a column without an index, over
      // the caller's 100,000 rows.
      get(big, "/rest/v1/trades?select=id&or=" + orOfIds(2000, "x", {}, "external_id"), url)};
  for (const HttpCall& call : slow) {
    const HttpReply reply = cloud.call(call);
    SCOPED_TRACE(call.path.left(60).toStdString());
    EXPECT_EQ(reply.status, 500) << reply.body.toStdString();
    EXPECT_EQ(code(reply), "57014") << reply.body.toStdString();
    EXPECT_NE(text(reply, "message").find("statement timeout"), std::string::npos) << reply.body.toStdString();
    EXPECT_FALSE(text(reply, "hint").empty()) << reply.body.toStdString();

    const HttpReply next = cloud.call(get(small, "/rest/v1/trades?select=id&id=eq.s1", url));
    EXPECT_EQ(next.status, 200) << next.body.toStdString();
    EXPECT_EQ(next.json().size(), 1u) << next.body.toStdString();
  }
}

TEST_F(DbLimits, FiltersPastTheCapsAre400AndAnInListPast65535ValuesIsAnswered) {
  std::string manyFilters;
  for (int i = 0; i < 2001; ++i) manyFilters += "&id=neq.x" + std::to_string(i);
  std::string nested = "(and" + orOfIds(1001, "a") + ",and" + orOfIds(1000, "b") + ")";
  struct Case {
    const char* name;
    std::string query;
    int status;
    const char* messagePart;
  };
  const std::vector<Case> cases = {
      {"an or() of 2,001 terms", "or=" + orOfIds(2001), 400, "too many filter conditions"},
      {"2,001 filters", manyFilters.substr(1), 400, "too many filter conditions"},
      {"2,001 terms in nested trees", "or=" + nested, 400, "too many filter conditions"},
      {"an in() of 10,001 values", "id=" + inList(10001), 400, "too many values"},
      // Past the cap on a request's head, before any filter is read.
      {"an in() of 70,000 values", "id=" + inList(70000), 431, "headers are larger"},
      {"an or() of 2,000 terms", "or=" + orOfIds(2000, "x", {"s1", "s2"}), 200, ""},
      {"an in() of 10,000 values", "id=" + inList(10000), 200, ""},
  };
  for (const Case& c : cases) {
    const HttpReply reply = cloud.call(get(small, "/rest/v1/trades?select=id&" + c.query));
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.left(300).toStdString();
    if (c.status == 400) {
      EXPECT_EQ(code(reply), "PGRST100") << c.name;
      EXPECT_NE(text(reply, "message").find(c.messagePart), std::string::npos) << c.name << ": " << reply.body.toStdString();
      EXPECT_FALSE(text(reply, "details").empty()) << c.name;
    } else if (c.status == 431) {
      EXPECT_NE(text(reply, "message").find(c.messagePart), std::string::npos) << c.name << ": " << reply.body.toStdString();
    } else {
      EXPECT_EQ(reply.json().size(), 2u) << c.name << ": " << reply.body.left(300).toStdString();
    }
  }

  // With the cap raised, 70,000 values are more than one statement can bind one by one.
  const QString url = cloud.startExtraServer(
      [](vp::cloud::ServerConfig& config) {
        config.maxInListValues = 100000;
        config.maxHeadBytes = 4 * 1024 * 1024;
      });
  const HttpReply wide = cloud.call(get(small, "/rest/v1/trades?select=id&order=id&id=" + inList(70000), url));
  EXPECT_EQ(wide.status, 200) << wide.body.left(300).toStdString();
  EXPECT_EQ(wide.json(), nlohmann::json::parse(R"([{"id":"s1"},{"id":"s2"}])")) << wide.body.left(300).toStdString();
  // Values that need quoting in an array keep their text.
  cloud.sql("INSERT INTO public.trades (id, user_id, data, created_at, updated_at) VALUES "
            "('a\"b\\c,d', '" + small.userId + "', '{}', now(), now()), "
            "('null', '" + small.userId + "', '{}', now(), now())");
  const QString quoted = QString::fromUtf8(QUrl::toPercentEncoding(R"(in.("a\"b\\c,d","null",s1))"));
  const HttpReply odd = cloud.call(get(small, "/rest/v1/trades?select=id&order=id&id=" + quoted.toStdString()));
  EXPECT_EQ(odd.status, 200) << odd.body.toStdString();
  EXPECT_EQ(odd.json(), nlohmann::json::parse(R"([{"id":"a\"b\\c,d"},{"id":"null"},{"id":"s1"}])"))
      << odd.body.toStdString();
}

TEST_F(DbLimits, ErrorsOfALostDatabaseNameNoSocketOrLibraryText) {
  const std::string conninfo = cloud.superuserConninfo();
  const std::string socketFolder = conninfo.substr(5, conninfo.find(' ') - 5);
  cloud.stopPostgres();
  std::vector<HttpReply> replies;
  for (int i = 0; i < 2; ++i) {  // the broken connection, then the refused one
    replies.push_back(cloud.call(get(small, "/rest/v1/trades?select=id")));
    replies.push_back(cloud.call(rpc(small.accessToken, "limits_sleep", {{"seconds", 0}})));
  }
  cloud.startPostgres();
  for (const HttpReply& reply : replies) {
    const std::string body = reply.body.toStdString();
    EXPECT_EQ(reply.status, 503) << body;
    for (const std::string& secret : {socketFolder, std::string(".s.PGSQL"), std::string("socket"),
                                      std::string("connection to server"), std::string("host=")}) {
      EXPECT_EQ(body.find(secret), std::string::npos) << secret << " in " << body;
    }
  }
  EXPECT_EQ(cloud.call(get(small, "/rest/v1/trades?select=id")).status, 200);
}

// Errors of the database's own resources and internals name its files; the caller gets a
// plain text with the code, and an error of the request keeps its own text.
TEST_F(DbLimits, ErrorsOfTheDatabasesResourcesNameNoFileOrFolder) {
  cloud.sql(
      "CREATE OR REPLACE FUNCTION public.limits_fail(state text, message text, detail text) RETURNS int "
      "LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION USING ERRCODE = state, MESSAGE = message, "
      "DETAIL = detail, HINT = 'Check free disk space.'; END $$;"
      "GRANT EXECUTE ON FUNCTION public.limits_fail(text, text, text) TO anon, authenticated;"
      "CREATE TABLE IF NOT EXISTS public.limits_full (id text PRIMARY KEY);"
      "GRANT INSERT, SELECT ON public.limits_full TO authenticated;"
      "CREATE OR REPLACE FUNCTION public.limits_full_write() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "RAISE EXCEPTION USING ERRCODE = '53100', "
      "MESSAGE = 'could not extend file \"base/16384/16402.7\": No space left on device', "
      "HINT = 'Check free disk space.'; END $$;"
      "DROP TRIGGER IF EXISTS limits_full_write ON public.limits_full;"
      "CREATE TRIGGER limits_full_write BEFORE INSERT ON public.limits_full "
      "FOR EACH ROW EXECUTE FUNCTION public.limits_full_write()");
  struct Case {
    const char* name;
    HttpCall call;
    int status;
    std::string code;
  };
  const auto fail = [&](const std::string& state, const std::string& message, const std::string& detail) {
    return rpc(small.accessToken, "limits_fail", {{"state", state}, {"message", message}, {"detail", detail}});
  };
  HttpCall write;
  write.method = "POST";
  write.path = QStringLiteral("/rest/v1/limits_full");
  write.body = R"({"id": "a"})";
  write.headers = {{"Content-Type", "application/json"}};
  write.bearer = small.accessToken;
  const Case cases[] = {
      {"a full disk under a write", write, 503, "53100"},
      {"a full disk", fail("53100", "could not write to file \"pg_wal/xlogtemp.123\": No space left on device", ""), 503,
       "53100"},
      {"a file that cannot be opened",
       fail("58P01", "could not open file \"/var/lib/postgresql/15/main/base/1/2\": No such file", ""), 500, "58P01"},
      {"an internal error", fail("XX000", "could not read block 7 in file \"base/16384/16402\"",
                                 "/var/lib/postgresql/15/main"), 500, "XX000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = cloud.call(c.call);
    const std::string body = reply.body.toStdString();
    EXPECT_EQ(reply.status, c.status) << body;
    EXPECT_EQ(code(reply), c.code) << body;
    EXPECT_FALSE(text(reply, "message").empty()) << body;
    for (const char* internal : {"base/", "pg_wal", "/var/lib", "file", "Check free disk space"}) {
      EXPECT_EQ(body.find(internal), std::string::npos) << internal << " in " << body;
    }
  }
  // The request's own error keeps its text.
  const HttpReply own = cloud.call(fail("P0001", "the sheet is locked", "sheet 7"));
  EXPECT_EQ(own.status, 400) << own.body.toStdString();
  EXPECT_EQ(text(own, "message"), "the sheet is locked");
  EXPECT_EQ(text(own, "details"), "sheet 7");
}

// One caller holds its share of the workers; another caller is answered meanwhile, and
// the first caller's requests past its queue get 429 at once.
TEST_F(DbLimits, OneCallerFloodingLeavesTheOthersServed) {
  const QString url = cloud.startExtraServer([](vp::cloud::ServerConfig& config) {
    config.workerCount = 2;
    config.callerConcurrency = 1;
    config.callerQueueLimit = 2;
    config.statementTimeoutMs = 30000;
  });
  struct Flooder {
    const char* name;
    std::optional<std::string> bearer;  // empty: signed out, one address
  };
  for (const Flooder& flooder : {Flooder{"an account", big.accessToken}, Flooder{"an address", std::nullopt}}) {
    SCOPED_TRACE(flooder.name);
    cloud.sql("UPDATE public.limits_gate SET open = false; TRUNCATE public.limits_done");
    // Five at once (the client's sixth connection stays free for the other caller): one
    // runs, up to two wait their turn, the rest are turned away.
    const std::vector<HttpCall> flood(5, rpc(flooder.bearer, "limits_hold", nlohmann::json::object(), url));
    HttpReply other;
    std::string finishedWhenAnswered;
    const std::vector<HttpReply> replies = cloud.callTogether(flood, [&] {
      cloud.waitUntil([&] {
        return cloud.sql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%limits_hold%' "
                         "AND state = 'active' AND backend_type = 'client backend' AND pid <> pg_backend_pid()")
                   .at(0) == "1";
      });
      other = cloud.call(get(small, "/rest/v1/trades?select=id", url));
      finishedWhenAnswered = cloud.sql("SELECT count(*) FROM public.limits_done").at(0);
      cloud.sql("UPDATE public.limits_gate SET open = true");
    });
    EXPECT_EQ(other.status, 200) << other.body.toStdString();
    EXPECT_EQ(other.json().size(), 2u) << other.body.toStdString();
    EXPECT_EQ(finishedWhenAnswered, "0") << "the other caller waited for the flood";
    int served = 0;
    int refused = 0;
    for (const HttpReply& reply : replies) {
      if (reply.status == 200) ++served;
      if (reply.status == 429) {
        ++refused;
        EXPECT_EQ(reply.header("retry-after").value_or(""), "1");
        EXPECT_FALSE(text(reply, "message").empty()) << reply.body.toStdString();
      }
    }
    // How many wait and how many are turned away depends on when each reached the server;
    // some are always turned away, and the rest are served.
    EXPECT_GE(served, 1);
    EXPECT_GE(refused, 1);
    EXPECT_EQ(served + refused, 5);
  }
}

// Accounts whose requests ran long share a part of the workers between all of them: four
// of them each holding a worker leave the other workers to a small user's read.
TEST_F(DbLimits, SlowCallersTogetherLeaveWorkersForSmallReads) {
  const QString url = cloud.startExtraServer([](vp::cloud::ServerConfig& config) {
    config.workerCount = 4;
    config.callerConcurrency = 1;
    config.statementTimeoutMs = 30000;
  });
  std::vector<CloudSession> slowOnes{big};
  for (int i = 0; i < 3; ++i) slowOnes.push_back(cloud.makeUser());
  // Each has been slow a moment ago.
  for (const CloudSession& account : slowOnes) {
    ASSERT_EQ(cloud.call(rpc(account.accessToken, "limits_sleep", {{"seconds", 0.1}}, url)).status, 200);
  }
  cloud.sql("UPDATE public.limits_gate SET open = false; TRUNCATE public.limits_done");
  std::vector<HttpCall> holds;
  for (const CloudSession& account : slowOnes) holds.push_back(rpc(account.accessToken, "limits_hold", nlohmann::json::object(), url));
  HttpReply other;
  std::string finishedWhenAnswered;
  const std::vector<HttpReply> replies = cloud.callTogether(holds, [&] {
    const auto holding = [&] {
      return std::stoi(cloud.sql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%limits_hold%' "
                                 "AND state = 'active' AND backend_type = 'client backend' "
                                 "AND pid <> pg_backend_pid()").at(0));
    };
    cloud.waitUntil([&] { return holding() >= 2; });
    // Time for the other holds to take a worker, if they may.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    cloud.waitUntil([&] { return std::chrono::steady_clock::now() >= settle; });
    EXPECT_EQ(holding(), 2) << "half of the workers for the slow accounts";
    other = cloud.call(get(small, "/rest/v1/trades?select=id&id=eq.s1", url));
    finishedWhenAnswered = cloud.sql("SELECT count(*) FROM public.limits_done").at(0);
    cloud.sql("UPDATE public.limits_gate SET open = true");
  });
  EXPECT_EQ(other.status, 200) << other.body.toStdString();
  EXPECT_EQ(other.json().size(), 1u) << other.body.toStdString();
  EXPECT_EQ(finishedWhenAnswered, "0") << "the small read waited for the slow ones";
  for (const HttpReply& reply : replies) EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

// Brand-new accounts are not known as slow until a request of theirs has run long: four of
// them whose first requests hold every worker still leave a small user's read a worker, and a
// further request of theirs, slow by now, does not take it.
TEST_F(DbLimits, FreshAccountsHoldingEveryWorkerLeaveOneForASmallRead) {
  const QString url = cloud.startExtraServer([](vp::cloud::ServerConfig& config) {
    config.workerCount = 4;
    config.statementTimeoutMs = 10000;
  });
  std::vector<CloudSession> fresh;
  for (int i = 0; i < 4; ++i) fresh.push_back(cloud.makeUser());
  cloud.sql("UPDATE public.limits_gate SET open = false; TRUNCATE public.limits_done");
  std::vector<HttpCall> holds;
  for (const CloudSession& account : fresh) holds.push_back(rpc(account.accessToken, "limits_hold", nlohmann::json::object(), url));
  holds.push_back(holds.front());
  const auto holding = [&] {
    return std::stoi(cloud.sql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%limits_hold%' "
                               "AND state = 'active' AND backend_type = 'client backend' "
                               "AND pid <> pg_backend_pid()").at(0));
  };
  HttpReply other;
  int holdingWhenAnswered = 0;
  std::string finishedWhenAnswered;
  const std::vector<HttpReply> replies = cloud.callTogether(holds, [&] {
    cloud.waitUntil([&] { return holding() >= 4; });
    other = cloud.call(get(small, "/rest/v1/trades?select=id&id=eq.s1", url));
    holdingWhenAnswered = holding();
    finishedWhenAnswered = cloud.sql("SELECT count(*) FROM public.limits_done").at(0);
    cloud.sql("UPDATE public.limits_gate SET open = true");
  });
  EXPECT_EQ(other.status, 200) << other.body.toStdString();
  EXPECT_EQ(other.json().size(), 1u) << other.body.toStdString();
  EXPECT_EQ(holdingWhenAnswered, 4) << "the small read waited for the slow ones";
  EXPECT_EQ(finishedWhenAnswered, "0") << "the small read waited for the slow ones";
  for (const HttpReply& reply : replies) EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

// A small user's read finds its rows through the owner index, however many rows others
// hold; the plan is PostgreSQL's, read as that user.
TEST_F(DbLimits, ASmallUsersReadUsesTheOwnerIndex) {
  seedBigUser(20000);
  const std::string claims = nlohmann::json{{"sub", small.userId}, {"role", "authenticated"}}.dump();
  const std::vector<std::string> plan = cloud.sql(
      "BEGIN; SET LOCAL ROLE authenticated; SELECT set_config('request.jwt.claims', '" + claims +
      "', true); EXPLAIN (FORMAT JSON) SELECT * FROM public.trades LIMIT 1000");
  cloud.sql("ROLLBACK");
  std::string text;
  for (const auto& line : plan) text += line + "\n";
  EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Index Cond\": \"((user_id"), std::string::npos) << text;
}

// A page in key order of a small user's rows, however many rows others hold: found through
// an owner index, never by walking the key index through everyone's rows.
TEST_F(DbLimits, ASmallUsersPageInKeyOrderCostsOnlyItsOwnRows) {
  seedBigUser(200000);
  struct Case {
    const char* name;
    std::string select;
    std::string index;  // the index the plan must use, or empty for any owner index
    bool sorted;        // whether the plan may sort
  };
  const Case cases[] = {
      {"order=id", "SELECT * FROM public.trades ORDER BY id ASC LIMIT 50 OFFSET 0", "", true},
      {"order=id.desc", "SELECT id FROM public.trades ORDER BY id DESC LIMIT 50 OFFSET 0", "", true},
      {"order=created_at", "SELECT * FROM public.trades ORDER BY created_at ASC LIMIT 50 OFFSET 0", "", true},
      // The app's own paged reads name the owner: the owner and key index gives the order.
      {"user_id=eq.<me>&order=id",
       "SELECT id, updated_at FROM public.trades WHERE user_id = '" + small.userId +
           "' AND deleted_at IS NULL ORDER BY id ASC LIMIT 1000 OFFSET 0",
       "trades_user_id_id_idx", false},
  };
  const std::string claims = nlohmann::json{{"sub", small.userId}, {"role", "authenticated"}}.dump();
  for (const Case& c : cases) {
    const std::vector<std::string> plan = cloud.sql(
        "BEGIN; SET LOCAL ROLE authenticated; SELECT set_config('request.jwt.claims', '" + claims +
        "', true); EXPLAIN (FORMAT JSON) " + c.select);
    cloud.sql("ROLLBACK");
    std::string text;
    for (const auto& line : plan) text += line + "\n";
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text.find("trades_pkey"), std::string::npos) << text;
    EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Index Cond\": \"((user_id"), std::string::npos) << text;
    if (!c.index.empty()) {
      EXPECT_NE(text.find("\"Index Name\": \"" + c.index + "\""), std::string::npos) << text;
    }
    if (!c.sorted) {
      EXPECT_EQ(text.find("\"Node Type\": \"Sort\""), std::string::npos) << text;
    }
  }
}

// Each table a client reads its own rows of has an index of the owner followed by the key.
TEST_F(DbLimits, EveryOwnerScopedTableHasAnIndexOfItsOwnerAndKey) {
  struct Case {
    const char* table;
    const char* owner;
    const char* key;
  };
  const Case cases[] = {
      {"table_templates", "user_id", "id"},   {"template_columns", "user_id", "id"},
      {"sheets", "user_id", "id"},            {"broker_connections", "user_id", "id"},
      {"trades", "user_id", "id"},            {"trade_fills", "user_id", "id"},
      {"trade_stats_data", "user_id", "trade_id"}, {"trade_images", "user_id", "id"},
      {"trade_privacy", "user_id", "trade_id"},    {"prop_settings", "user_id", "id"},
      {"csv_import_templates", "user_id", "id"},   {"user_custom_columns", "user_id", "id"},
      {"setups", "user_id", "id"},            {"setup_images", "user_id", "id"},
      {"research_groups", "user_id", "id"},   {"research_studies", "user_id", "id"},
      {"research_entries", "user_id", "id"},  {"invite_codes", "mentor_id", "id"},
      {"trade_comments", "author_id", "id"},  {"comment_notifications", "recipient_id", "id"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(cloud.sql(std::string("SELECT count(*) FROM pg_index i "
                                    "JOIN pg_attribute o ON o.attrelid = i.indrelid AND o.attnum = i.indkey[0] "
                                    "JOIN pg_attribute k ON k.attrelid = i.indrelid AND k.attnum = i.indkey[1] "
                                    "WHERE i.indrelid = 'public.") + c.table + "'::regclass AND o.attname = '" +
                        c.owner + "' AND k.attname = '" + c.key + "'")
                  .at(0),
              "0")
        << c.table << " (" << c.owner << ", " << c.key << ")";
  }
}

}  // namespace
