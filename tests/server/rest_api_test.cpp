/*
 * Drives the REST endpoint over HTTP and checks the status, error code, headers and rows of each
 * answer, then what is left in the database. Cases sit in tables and go through call(), which
 * percent-encodes the path and sends the request through the shared CloudFixture. Answers are
 * boiled down to short strings by ids() and errorCode(), while stored() reads rest_items back by
 * SQL, without going through the endpoint under test. The tests share one database: the schema is
 * made once, the rows are put back in SetUp, and Writes also reseeds between its cases.
 */
#include "support/cloud_fixture.h"

#include <QUrl>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using vp::test::CloudFixture;
using vp::test::HttpCall;
using vp::test::HttpReply;

using Query = std::vector<std::pair<std::string, std::string>>;
using Headers = QList<QPair<QByteArray, QByteArray>>;

// The std::string is converted by length, so a NUL inside the text survives and goes out as %00.
// Separators are encoded too, so a "&", "=" or "/" in a value can't split the path or the query.
QString encoded(const std::string& text) {
  return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(text)));
}

// Every piece percent-encoded, so the server sees exactly these names and values.
QString restPath(const std::string& table, const Query& query) {
  // The slash after "rpc" has to stay a real separator; encoding the whole string would make it
  // %2F. So "rpc/rest_add" gives /rest/v1/rpc/rest_add, and a hostile function name after the
  // prefix is still encoded.
  const bool rpc = table.rfind("rpc/", 0) == 0;
  QString path = QStringLiteral("/rest/v1/") + (rpc ? "rpc/" + encoded(table.substr(4)) : encoded(table));
  // Query is a list of pairs and not a map, so a repeated key keeps both entries in order: {id,
  // gt.1}, {id, lt.4} gives ?id=gt.1&id=lt.4.
  for (size_t i = 0; i < query.size(); ++i) {
    path += (i ? "&" : "?") + encoded(query[i].first) + "=" + encoded(query[i].second);
  }
  return path;
}

// The "id" of each row of a JSON array, comma separated; the body itself when it is not one.
std::string ids(const HttpReply& reply) {
  // [{"id":1},{"id":3}] becomes "1,3" and an empty array becomes "". A row without an "id" shows
  // as null. An object, such as an error, is dumped whole, so a mismatch prints what the server
  // said.
  nlohmann::json rows;
  try {
    rows = nlohmann::json::parse(reply.body.toStdString());
  } catch (const nlohmann::json::exception&) {
    // No expected value starts with this prefix, so a body that isn't JSON fails the comparison
    // and shows its text.
    return "not json: " + reply.body.toStdString();
  }
  if (!rows.is_array()) return rows.dump();
  std::string out;
  // dump() keeps the JSON form, so a number stays bare and an id sent as a string would show its
  // quotes and not match.
  for (const auto& row : rows) out += (out.empty() ? "" : ",") + row.value("id", nlohmann::json()).dump();
  return out;
}

std::string errorCode(const HttpReply& reply) {
  try {
    return nlohmann::json::parse(reply.body.toStdString()).value("code", std::string("<none>"));
  } catch (const nlohmann::json::exception&) {
    return "not json: " + reply.body.toStdString();
  }
}

// Googletest builds a new object of this class for each test, so whatever must outlive one test is
// in the database or in a static.
class RestApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // This has to come before the inserts below: rest_many gets the same primary keys, 1 to 1205,
    // in each SetUp and isn't truncated here, so rows left from the test before would collide.
    cloud.resetData();
    // The CREATE statements have no IF NOT EXISTS and would fail the second time, so a static that
    // outlives the fixture object remembers that they ran.
    static bool created = false;
    if (!created) {
      // The order counts: rest_items must exist before its policy and grants, and before the
      // functions that return its row type. The functions get no GRANT because Postgres lets
      // PUBLIC execute new functions by default. They also run with the caller's rights by
      // default, which is why rest_rows() is expected to leave out the hidden row.
      for (const char* statement : {
               R"(CREATE TABLE public.rest_items (id integer PRIMARY KEY, name text, score numeric,
                    flag boolean, note text, "it's ""q""" text))",
               "ALTER TABLE public.rest_items ENABLE ROW LEVEL SECURITY",
               // Rows noted "hidden" exist but no caller may see them.
               R"(CREATE POLICY rest_items_visible ON public.rest_items FOR ALL TO anon, authenticated
                    USING (note IS DISTINCT FROM 'hidden') WITH CHECK (true))",
               "GRANT SELECT, INSERT, UPDATE, DELETE ON public.rest_items TO anon, authenticated",
               "CREATE TABLE public.rest_many (id integer PRIMARY KEY)",
               "GRANT SELECT ON public.rest_many TO anon, authenticated",
               "CREATE FUNCTION public.rest_add(a integer, b integer DEFAULT 10) RETURNS integer "
               "LANGUAGE sql AS 'SELECT a + b'",
               // The spacing shows whether the text went through untouched.
               R"(CREATE FUNCTION public.rest_raw() RETURNS json LANGUAGE sql AS $$ SELECT '{"b":1,  "a":[2, 3]}'::json $$)",
               "CREATE FUNCTION public.rest_echo(t text) RETURNS text LANGUAGE sql AS 'SELECT t'",
               "CREATE FUNCTION public.rest_names(prefix text) RETURNS SETOF text LANGUAGE sql AS "
               "$$ SELECT prefix || n FROM generate_series(1, 2) n $$",
               "CREATE FUNCTION public.rest_rows() RETURNS SETOF public.rest_items LANGUAGE sql AS "
               "'SELECT * FROM public.rest_items ORDER BY id'",
               "CREATE FUNCTION public.rest_first() RETURNS public.rest_items LANGUAGE sql AS "
               "'SELECT * FROM public.rest_items ORDER BY id LIMIT 1'",
               "CREATE FUNCTION public.rest_void() RETURNS void LANGUAGE sql AS 'SELECT'",
               "CREATE FUNCTION public.rest_fail() RETURNS integer LANGUAGE plpgsql AS "
               "$$ BEGIN RAISE EXCEPTION 'no such luck'; END $$",
           }) {
        cloud.sql(statement);
      }
      created = true;
    }
    seedItems();
    // The count lies above the row cap of 1000 that the tests expect, and isn't a multiple of it:
    // paging gives one full page and a short one of 205.
    cloud.sql("INSERT INTO public.rest_many SELECT generate_series(1, 1205)");
  }

  // The rows are picked for the cases: row 3 has a null score and flag for is.null and null
  // ordering, rows 3 to 5 hold a comma, parentheses, quotes and a backslash that the filter syntax
  // must cope with, and row 6 is the one the policy hides. Changing a value here shifts the
  // expected strings in most of the tables below.
  void seedItems() {
    // Emptying the table first lets a test call this again at any point, as Writes does.
    cloud.sql("TRUNCATE public.rest_items");
    cloud.sql(R"(INSERT INTO public.rest_items (id, name, score, flag, note, "it's ""q""") VALUES
      (1, 'alpha', 1.5, true, NULL, 'v1'),
      (2, 'beta', 2.5, false, 'x', NULL),
      (3, 'Hebdon,John', NULL, NULL, 'y', NULL),
      (4, 'a(b)', 4, true, NULL, NULL),
      (5, 'say "hi"', 5, false, 'back\slash', NULL),
      (6, 'secret', 6, true, 'hidden', NULL))");
  }

  HttpReply call(QByteArray method, const std::string& table, const Query& query,
                 const Headers& headers = {}, const QByteArray& body = {}) {
    HttpCall request;
    request.method = std::move(method);
    request.path = restPath(table, query);
    request.headers = headers;
    request.body = body;
    // A request without a body goes out with no Content-Type from here, which is how the "empty
    // body" and "no body at all" cases are sent.
    if (!body.isEmpty()) request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return cloud.call(request);
  }

  // Gives id|name|score|flag|note for the matching rows, joined with ";" in id order, or "" when
  // none match. concat_ws skips nulls, so each nullable column is turned into '' first to keep its
  // place. rtrim then drops the bars at the end: a row with just id 11 and score 3 is "11||3||"
  // and comes out as "11||3". Null and empty text therefore look the same. The condition is pasted
  // into the SQL as it is, so pass constants from the test.
  std::string stored(const std::string& where) {
    const auto rows = cloud.sql(
        "SELECT coalesce(string_agg(rtrim(concat_ws('|', id, coalesce(name, ''), coalesce(score::text, ''), "
        "CASE flag WHEN true THEN 't' WHEN false THEN 'f' ELSE '' END, coalesce(note, '')), '|'), ';' ORDER BY id), '') "
        "FROM public.rest_items WHERE " + where);
    return rows.empty() ? "" : rows[0];
  }

  CloudFixture& cloud = CloudFixture::instance();
};

// The ids are compared when the status is below 400; an error case leaves them empty. A row that
// isn't listed under a visible id, such as 6, must not appear in any of them.
struct ReadCase {
  const char* name;
  Query query;
  Headers headers;
  int status;
  std::string ids;           // the rows' ids in order
  std::string contentRange;  // empty: not checked
};

TEST_F(RestApi, Reads) {
  const ReadCase cases[] = {
      {"all visible rows", {{"select", "id"}, {"order", "id"}}, {}, 200, "1,2,3,4,5", "0-4/*"},
      {"select star", {{"select", "*"}, {"id", "eq.1"}}, {}, 200, "1", "0-0/*"},
      {"eq", {{"id", "eq.2"}}, {}, 200, "2", ""},
      {"neq", {{"id", "neq.2"}, {"order", "id"}}, {}, 200, "1,3,4,5", ""},
      {"gt", {{"score", "gt.2.5"}, {"order", "id"}}, {}, 200, "4,5", ""},
      {"gte", {{"score", "gte.2.5"}, {"order", "id"}}, {}, 200, "2,4,5", ""},
      {"lt", {{"score", "lt.2.5"}, {"order", "id"}}, {}, 200, "1", ""},
      {"lte", {{"score", "lte.2.5"}, {"order", "id"}}, {}, 200, "1,2", ""},
      {"two filters on one column", {{"id", "gt.1"}, {"id", "lt.4"}, {"order", "id"}}, {}, 200, "2,3", ""},
      {"is null", {{"score", "is.null"}}, {}, 200, "3", ""},
      {"is true", {{"flag", "is.true"}, {"order", "id"}}, {}, 200, "1,4", ""},
      {"is false", {{"flag", "is.false"}, {"order", "id"}}, {}, 200, "2,5", ""},
      {"in", {{"id", "in.(1,3,99)"}, {"order", "id"}}, {}, 200, "1,3", ""},
      {"in empty", {{"id", "in.()"}}, {}, 200, "", "*/*"},
      {"in quoted comma and parentheses", {{"name", R"q(in.("Hebdon,John","a(b)"))q"}, {"order", "id"}}, {}, 200, "3,4", ""},
      {"in escaped quote", {{"name", R"(in.("say \"hi\""))"}}, {}, 200, "5", ""},
      {"in escaped backslash", {{"note", R"(in.("back\\slash"))"}}, {}, 200, "5", ""},
      {"eq takes quotes and backslashes as they are", {{"name", R"(eq.say "hi")"}}, {}, 200, "5", ""},
      {"eq backslash", {{"note", R"(eq.back\slash)"}}, {}, 200, "5", ""},
      {"eq with a comma", {{"name", "eq.Hebdon,John"}}, {}, 200, "3", ""},
      {"or", {{"or", "(id.eq.1,score.is.null)"}, {"order", "id"}}, {}, 200, "1,3", ""},
      {"or with quoted values", {{"or", R"q((name.eq."Hebdon,John",name.eq."a(b)"))q"}, {"order", "id"}}, {}, 200, "3,4", ""},
      {"or with in", {{"or", R"q((id.in.(1,2),name.in.("a(b)")))q"}, {"order", "id"}}, {}, 200, "1,2,4", ""},
      {"or with nested and", {{"or", "(id.eq.1,and(flag.is.false,score.gt.3))"}, {"order", "id"}}, {}, 200, "1,5", ""},
      {"and", {{"and", "(id.gt.1,id.lt.4)"}, {"order", "id"}}, {}, 200, "2,3", ""},
      {"or beside a filter", {{"or", "(id.eq.1,id.eq.2)"}, {"flag", "is.true"}}, {}, 200, "1", ""},
      {"order desc, nulls first by default", {{"order", "score.desc"}}, {}, 200, "3,5,4,2,1", ""},
      {"order desc nullslast", {{"order", "score.desc.nullslast"}}, {}, 200, "5,4,2,1,3", ""},
      {"order asc nullsfirst", {{"order", "score.asc.nullsfirst"}}, {}, 200, "3,1,2,4,5", ""},
      {"order by two", {{"order", "flag.asc,id.desc"}}, {}, 200, "5,2,4,1,3", ""},
      {"limit and offset", {{"order", "id"}, {"limit", "2"}, {"offset", "1"}}, {}, 200, "2,3", "1-2/*"},
      {"limit 0", {{"limit", "0"}}, {}, 200, "", "*/*"},
      {"range", {{"order", "id"}}, {{"Range", "1-3"}}, 200, "2,3,4", "1-3/*"},
      {"open range", {{"order", "id"}}, {{"Range", "3-"}}, 200, "4,5", "3-4/*"},
      {"range narrowed by limit", {{"order", "id"}, {"limit", "1"}}, {{"Range", "0-3"}}, 200, "1", "0-0/*"},
      {"exact count, part", {{"order", "id"}}, {{"Range", "0-1"}, {"Prefer", "count=exact"}}, 206, "1,2", "0-1/5"},
      {"exact count, all", {{"order", "id"}}, {{"Prefer", "count=exact"}}, 200, "1,2,3,4,5", "0-4/5"},
      {"exact count, none", {{"id", "eq.99"}}, {{"Prefer", "count=exact"}}, 200, "", "*/0"},
      {"offset past the end with a count", {{"offset", "10"}}, {{"Prefer", "count=exact"}}, 416, "", "*/5"},
      {"range upside down", {}, {{"Range", "5-2"}}, 416, "", ""},
      {"a row the policy hides", {{"id", "eq.6"}}, {}, 200, "", "*/*"},
      {"a quoted column", {{"select", R"(id,"it's \"q\"")"}, {"it's \"q\"", "eq.v1"}}, {}, 200, "1", ""},
      {"a value that looks like SQL", {{"name", "eq.'; DROP TABLE public.rest_items; --"}}, {}, 200, "", ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = call("GET", "rest_items", c.query, c.headers);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    if (c.status < 400) { EXPECT_EQ(ids(reply), c.ids); }
    // Both 416 cases, the offset past the end and the range upside down, must carry this same
    // code.
    if (c.status == 416) { EXPECT_EQ(errorCode(reply), "PGRST103"); }
    if (!c.contentRange.empty()) {
      EXPECT_EQ(reply.header("content-range").value_or("<none>").toStdString(), c.contentRange);
    }
  }
  // In the select list the column name is quoted and escaped, but the key of the answered object
  // must be the bare name, it's "q". The loop above looks at ids and would not notice a wrong key.
  const HttpReply quoted = call("GET", "rest_items", {{"select", R"("it's \"q\"")"}, {"id", "eq.1"}});
  EXPECT_EQ(quoted.json(), nlohmann::ordered_json::parse(R"([{"it's \"q\"":"v1"}])"));
  // The fixture's own SQL sees the hidden row, so the full count is 6. It shows that the filter
  // value with DROP TABLE in it was handled as text.
  EXPECT_EQ(cloud.sql("SELECT count(*) FROM public.rest_items")[0], "6");
}

TEST_F(RestApi, ReadsStopAtTheRowCapAndPageOnWithRange) {
  struct Case {
    const char* name;
    Query query;
    Headers headers;
    int status;
    int rows;
    std::string contentRange;
  };
  const Case cases[] = {
      {"no range", {}, {}, 200, 1000, "0-999/*"},
      {"limit above the cap", {{"limit", "5000"}}, {}, 200, 1000, "0-999/*"},
      {"range above the cap, counted", {}, {{"Range", "0-1999"}, {"Prefer", "count=exact"}}, 206, 1000, "0-999/1205"},
      {"second page", {}, {{"Range", "1000-1999"}}, 200, 205, "1000-1204/*"},
      {"second page counted", {}, {{"Range", "1000-1999"}, {"Prefer", "count=exact"}}, 206, 205, "1000-1204/1205"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Query query = c.query;
    // SQL promises no row order without ORDER BY, so a page would have no fixed content. The query
    // is copied first because the cases are const.
    query.push_back({"order", "id"});
    const HttpReply reply = call("GET", "rest_many", query, c.headers);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.json().size(), static_cast<size_t>(c.rows));
    EXPECT_EQ(reply.header("content-range").value_or("<none>").toStdString(), c.contentRange);
  }
  // A client paging by Range until a short page sees every row once.
  std::vector<int> seen;
  // The first request asks for 0-999 and gets 1000 rows, the second asks for 1000-1999 and gets
  // 205, which ends the loop. The step equals the server's cap; with a smaller cap the first page
  // would already look short and the size check below would fail.
  for (int first = 0;; first += 1000) {
    const HttpReply page = call("GET", "rest_many", {{"order", "id"}},
                                {{"Range", QByteArray::number(first) + "-" + QByteArray::number(first + 999)}});
    // This must stop the test: an error body is an object of strings, and reading row["id"] from
    // those would throw.
    ASSERT_EQ(page.status, 200);
    for (const auto& row : page.json()) seen.push_back(row["id"].get<int>());
    if (page.json().size() < 1000) break;
  }
  // The size is checked before the values. With ids 1 to 1205 in order, position i must hold i +
  // 1, which rules out gaps, repeats and swapped rows at page borders.
  ASSERT_EQ(seen.size(), 1205u);
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<int>(i + 1));
}

// How reply is read depends on the case: an error code from status 400 up, row ids when the Prefer
// header asks for the rows, and otherwise it is left empty and the body must be empty. where and
// after are checked for refused requests too, to show that nothing was written.
struct WriteCase {
  const char* name;
  QByteArray method;
  Query query;
  Headers headers;
  std::string body;
  int status;
  std::string reply;  // ids of the answered rows, or the error code
  std::string where;  // rows to look at afterwards
  std::string after;  // id|name|score|flag|note of those rows
};

TEST_F(RestApi, Writes) {
  const Headers representation = {{"Prefer", "return=representation"}};
  const Headers merge = {{"Prefer", "resolution=merge-duplicates"}};
  // Both preferences travel in one header, separated by a comma, so this also covers the splitting
  // of the list.
  const Headers mergeBack = {{"Prefer", "resolution=merge-duplicates,return=representation"}};
  // In the array upsert the keys of both objects together are id, flag and name. Row 2 therefore
  // loses its name, gets flag true and keeps score 2.5 and note x, since neither object sends
  // those: "2||2.5|t|x". Rows hidden by the policy are passed over without an error: patching row
  // 6 answers 200 with no rows, and deleting id gte.4 removes 4 and 5 and leaves 6. A DELETE whose
  // filter doesn't parse must be refused, as running it without the filter would empty the table.
  const WriteCase cases[] = {
      {"insert an object", "POST", {}, {}, R"({"id":10,"name":"ten"})", 201, "", "id = 10", "10|ten"},
      {"insert returns the row", "POST", {{"select", "id,name"}}, representation, R"({"id":10,"name":"ten"})", 201,
       "10", "id = 10", "10|ten"},
      {"insert an array, missing keys are null", "POST", {}, representation,
       R"([{"id":10,"name":"ten"},{"id":11,"score":3}])", 201, "10,11", "id IN (10, 11)", "10|ten;11||3"},
      {"insert with columns takes only those keys", "POST", {{"columns", "id,name"}}, {},
       R"([{"id":15,"name":"c","score":7,"extra":1}])", 201, "", "id = 15", "15|c"},
      {"insert an empty array", "POST", {}, representation, "[]", 201, "", "id >= 10", ""},
      {"text with quotes, backslashes and SQL", "POST", {}, {},
       R"({"id":12,"name":"it's \"x\" \\ '); DROP TABLE public.profiles; --"})", 201, "", "id = 12",
       R"(12|it's "x" \ '); DROP TABLE public.profiles; --)"},
      {"3.0 into an integer", "POST", {}, {}, R"({"id":3.0})", 400, "22P02", "id = 3", "3|Hebdon,John|||y"},
      {"a key that is not a column", "POST", {}, {}, R"({"id":13,"nope":1})", 400, "PGRST204", "id = 13", ""},
      {"a key with a quote", "POST", {}, {}, R"({"id":13,"a\"b":1})", 400, "PGRST204", "id = 13", ""},
      {"a taken key", "POST", {}, {}, R"({"id":1})", 409, "23505", "id = 1", "1|alpha|1.5|t"},
      {"malformed JSON", "POST", {}, {}, R"({"id":)", 400, "PGRST102", "id >= 10", ""},
      {"empty body", "POST", {}, {}, "", 400, "PGRST102", "id >= 10", ""},
      {"a number body", "POST", {}, {}, "5", 400, "PGRST102", "id >= 10", ""},
      {"an array of numbers", "POST", {}, {}, "[1]", 400, "PGRST102", "id >= 10", ""},
      {"a NUL in a value", "POST", {}, {}, R"({"id":14,"name":"a\u0000b"})", 400, "22P05", "id = 14", ""},
      {"upsert merges only the keys sent", "POST", {{"on_conflict", "id"}}, merge, R"({"id":1,"score":9})", 201, "",
       "id = 1", "1|alpha|9|t"},
      {"upsert answers the merged row", "POST", {{"on_conflict", "id"}}, mergeBack, R"({"id":1,"note":"n"})", 201,
       "1", "id = 1", "1|alpha|1.5|t|n"},
      // An array's keys are those of all its objects: what one object lacks is null.
      {"upsert of an array on the primary key", "POST", {}, merge,
       R"([{"id":2,"flag":true},{"id":20,"name":"new"}])", 201, "", "id IN (2, 20)", "2||2.5|t|x;20|new"},
      {"upsert ignoring duplicates", "POST", {{"on_conflict", "id"}}, {{"Prefer", "resolution=ignore-duplicates"}},
       R"({"id":1,"name":"zzz"})", 201, "", "id = 1", "1|alpha|1.5|t"},
      {"upsert on an unknown column", "POST", {{"on_conflict", "nope"}}, merge, R"({"id":1})", 400, "PGRST204", "id = 1",
       "1|alpha|1.5|t"},
      {"patch", "PATCH", {{"id", "eq.2"}}, {}, R"({"name":"B","score":null})", 204, "", "id IN (1, 2)",
       "1|alpha|1.5|t;2|B||f|x"},
      {"patch one column", "PATCH", {{"id", "in.(1,2)"}}, representation, R"({"flag":null})", 200, "1,2",
       "id IN (1, 2)", "1|alpha|1.5;2|beta|2.5||x"},
      {"patch with or", "PATCH", {{"or", R"q((name.eq."a(b)",id.eq.1))q"}}, {}, R"({"note":"o"})", 204, "", "note = 'o'",
       "1|alpha|1.5|t|o;4|a(b)|4|t|o"},
      {"patch a row the policy hides", "PATCH", {{"id", "eq.6"}}, representation, R"({"name":"found"})", 200, "",
       "id = 6", "6|secret|6|t|hidden"},
      {"patch an unknown column", "PATCH", {{"id", "eq.2"}}, {}, R"({"nope":1})", 400, "PGRST204", "id = 2",
       "2|beta|2.5|f|x"},
      {"patch with an array", "PATCH", {{"id", "eq.2"}}, {}, R"([{"name":"z"}])", 400, "PGRST102", "id = 2",
       "2|beta|2.5|f|x"},
      {"patch with a limit", "PATCH", {{"id", "eq.2"}, {"limit", "1"}}, {}, R"({"name":"z"})", 400, "PGRST100",
       "id = 2", "2|beta|2.5|f|x"},
      {"delete", "DELETE", {{"id", "eq.3"}}, {}, "", 204, "", "id = 3", ""},
      {"delete returns the rows", "DELETE", {{"id", "gte.4"}}, representation, "", 200, "4,5", "id >= 4",
       "6|secret|6|t|hidden"},
      {"delete on a filter that does not parse", "DELETE", {{"id", "gte"}}, {}, "", 400, "PGRST100", "id > 0",
       "1|alpha|1.5|t;2|beta|2.5|f|x;3|Hebdon,John|||y;4|a(b)|4|t;5|say \"hi\"|5|f|back\\slash;6|secret|6|t|hidden"},
      {"an unsupported method", "PUT", {{"id", "eq.1"}}, {}, R"({"id":1})", 405, "PGRST117", "id = 1", "1|alpha|1.5|t"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases reuse ids: the first two both insert id 10, and without fresh rows the second would
    // get 409 for a taken key.
    seedItems();
    const HttpReply reply = call(c.method, "rest_items", c.query, c.headers, QByteArray::fromStdString(c.body));
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    // Looks for the text inside the header value, so the combined merge and representation header
    // counts as well.
    const bool rowsWanted = std::any_of(c.headers.begin(), c.headers.end(),
                                        [](const auto& h) { return h.second.contains("return=representation"); });
    // Errors are sorted out first because they carry a body whether or not rows were asked for.
    if (c.status >= 400) {
      EXPECT_EQ(errorCode(reply), c.reply);
    } else if (rowsWanted) {
      EXPECT_EQ(ids(reply), c.reply);
    } else {
      EXPECT_TRUE(reply.body.isEmpty()) << reply.body.toStdString();
    }
    EXPECT_EQ(stored(c.where), c.after);
  }
}

TEST_F(RestApi, HostileNamesLeaveTheTablesIntact) {
  struct Case {
    const char* name;
    QByteArray method;
    std::string table;
    Query query;
    int status;
    std::string code;
  };
  // The code tells which step refused the request: PGRST205 for a table, PGRST204 for a column,
  // PGRST100 for text that doesn't parse, and the Postgres codes 22P02 and 22021 for a value.
  // Strings with a NUL give their length, since the constructor from a bare literal would stop at
  // the NUL: "eq.a", the NUL and "b" make 6.
  const Case cases[] = {
      {"an unknown table", "GET", "nope", {}, 404, "PGRST205"},
      {"a table with SQL in its name", "GET", "profiles;drop table profiles", {}, 404, "PGRST205"},
      {"a quoted table name", "GET", "rest_items\" ; DROP TABLE public.rest_items; --", {}, 404, "PGRST205"},
      {"a table of another schema", "GET", "auth.users", {}, 404, "PGRST205"},
      {"a NUL in the table name", "GET", std::string("rest_items\0x", 12), {}, 404, "PGRST205"},
      {"delete from a table with SQL in its name", "DELETE", "rest_items;drop table profiles", {}, 404, "PGRST205"},
      {"an unknown column", "GET", "rest_items", {{"nope", "eq.1"}}, 400, "PGRST204"},
      {"an unknown column in or", "GET", "rest_items", {{"or", "(id.eq.1,nope.eq.2)"}}, 400, "PGRST204"},
      {"a column with a quote", "GET", "rest_items", {{"id\"; DROP TABLE public.rest_items; --", "eq.1"}}, 400, "PGRST204"},
      {"select of an unknown column", "GET", "rest_items", {{"select", "id,nope"}}, 400, "PGRST204"},
      {"order by an unknown column", "GET", "rest_items", {{"order", "nope.desc"}}, 400, "PGRST204"},
      {"select that does not parse", "GET", "rest_items", {{"select", "id,rel(*)"}}, 400, "PGRST100"},
      {"filter that does not parse", "GET", "rest_items", {{"id", "like.1"}}, 400, "PGRST100"},
      {"or that does not parse", "GET", "rest_items", {{"or", "(id.eq.1"}}, 400, "PGRST100"},
      {"order that does not parse", "GET", "rest_items", {{"order", "id.sideways"}}, 400, "PGRST100"},
      {"a limit that is not a number", "GET", "rest_items", {{"limit", "1; DROP TABLE x"}}, 400, "PGRST100"},
      {"a value of the wrong type", "GET", "rest_items", {{"id", "eq.1 OR 1=1"}}, 400, "22P02"},
      {"a NUL in a value", "GET", "rest_items", {{"name", std::string("eq.a\0b", 6)}}, 400, "22021"},
      {"a NUL in an in list", "GET", "rest_items", {{"name", std::string("in.(a\0b)", 8)}}, 400, "22021"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = call(c.method, c.table, c.query);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    EXPECT_EQ(errorCode(reply), c.code);
    // The error is a body of the usual four keys.
    const auto body = nlohmann::json::parse(reply.body.toStdString(), nullptr, false);
    // With exceptions turned off, a body that doesn't parse becomes a discarded value, for which
    // contains() is false, so the check fails without throwing.
    for (const char* key : {"code", "message", "details", "hint"}) EXPECT_TRUE(body.contains(key)) << key;
  }
  EXPECT_EQ(cloud.sql("SELECT count(*) FROM public.rest_items")[0], "6");
  // to_regclass gives null for a missing table where a cast to regclass would raise an error, so a
  // lost table shows up as a failed comparison.
  EXPECT_EQ(cloud.sql("SELECT to_regclass('public.profiles') IS NOT NULL")[0], "t");
}

TEST_F(RestApi, NewTablesAreFoundWithoutARestart) {
  // Asking before the table exists matters: a server that remembered this miss, or read the schema
  // just once, would still answer 404 below.
  EXPECT_EQ(call("GET", "rest_later", {}).status, 404);
  cloud.sql("CREATE TABLE public.rest_later (id integer)");
  // Without the grant the read would be refused for lack of rights, and the test would say nothing
  // about finding the table.
  cloud.sql("GRANT SELECT ON public.rest_later TO anon");
  EXPECT_EQ(call("GET", "rest_later", {{"select", "id"}}).status, 200);
  // The same idea for a column: the server already knows the table by now and has to notice that
  // it changed.
  EXPECT_EQ(call("GET", "rest_later", {{"select", "added"}}).status, 400);
  cloud.sql("ALTER TABLE public.rest_later ADD COLUMN added text");
  EXPECT_EQ(call("GET", "rest_later", {{"select", "added"}}).status, 200);
  // The table is created without IF NOT EXISTS, so leaving it behind would break a repeated run on
  // the same database. The checks above are EXPECTs, which don't return early, so a mismatch still
  // reaches this line.
  cloud.sql("DROP TABLE public.rest_later");
}

TEST_F(RestApi, Rpc) {
  struct Case {
    const char* name;
    QByteArray method;
    std::string function;
    Query query;
    std::string body;
    int status;
    // The error code; "raw:" and the exact body; "ids:" and the rows' ids; or the JSON answered.
    std::string reply;
  };
  // rest_add shows how arguments are bound: {"a":1} takes the default for b and gives 1 + 10 = 11,
  // and {"a":"4"} is converted and gives 14. Functions are matched by argument names, so a missing
  // or unknown name is 404 with PGRST202, as for a function that doesn't exist, while a value of
  // the wrong type is 400. pg_sleep exists in Postgres but outside the public schema, and must
  // look unknown.
  const Case cases[] = {
      {"named arguments", "POST", "rest_add", {}, R"({"b":2,"a":1})", 200, "3"},
      {"a default argument", "POST", "rest_add", {}, R"({"a":1})", 200, "11"},
      {"arguments as text are converted", "POST", "rest_add", {}, R"({"a":"4"})", 200, "14"},
      {"a wrong type", "POST", "rest_add", {}, R"({"a":"four"})", 400, "22P02"},
      {"a missing argument", "POST", "rest_add", {}, R"({"b":1})", 404, "PGRST202"},
      {"an unknown argument", "POST", "rest_add", {}, R"({"a":1,"c":2})", 404, "PGRST202"},
      {"GET with query arguments", "GET", "rest_add", {{"a", "5"}, {"b", "6"}}, "", 200, "11"},
      {"JSON passes through as written", "POST", "rest_raw", {}, "{}", 200, R"(raw:{"b":1,  "a":[2, 3]})"},
      {"no body at all", "POST", "rest_raw", {}, "", 200, R"(raw:{"b":1,  "a":[2, 3]})"},
      {"text with quotes and backslashes", "POST", "rest_echo", {}, R"({"t":"a'b\"c\\d"})", 200, R"("a'b\"c\\d")"},
      {"a null argument", "POST", "rest_echo", {}, R"({"t":null})", 200, "null"},
      {"a set of text", "POST", "rest_names", {}, R"({"prefix":"x"})", 200, R"(["x1","x2"])"},
      {"a set of rows under the policy", "POST", "rest_rows", {}, "{}", 200, "ids:1,2,3,4,5"},
      {"one row", "POST", "rest_first", {}, "{}", 200, "ids:1"},
      {"void", "POST", "rest_void", {}, "{}", 204, ""},
      {"a raised exception", "POST", "rest_fail", {}, "{}", 400, "P0001"},
      {"an unknown function", "POST", "nope", {}, "{}", 404, "PGRST202"},
      {"a function name with SQL", "POST", "rest_void(); DROP TABLE public.rest_items; --", {}, "{}", 404, "PGRST202"},
      {"a function of another schema", "POST", "pg_sleep", {}, R"({"seconds":0})", 404, "PGRST202"},
      {"malformed JSON", "POST", "rest_add", {}, R"({"a":)", 400, "PGRST102"},
      {"an array body", "POST", "rest_add", {}, "[1]", 400, "PGRST102"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = call(c.method, "rpc/" + c.function, c.query, {}, QByteArray::fromStdString(c.body));
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    if (c.status >= 400) {
      EXPECT_EQ(errorCode(reply), c.reply);
    } else if (c.reply.rfind("raw:", 0) == 0) {
      // Compared byte for byte, since parsing would hide a change in spacing or key order.
      EXPECT_EQ(reply.body.toStdString(), c.reply.substr(4));
    } else if (c.reply.rfind("ids:", 0) == 0) {
      // A function returning one row answers an object and not an array. ids() would dump that
      // object whole, so its id is read directly.
      const bool object = reply.body.startsWith('{');
      EXPECT_EQ(object ? reply.json()["id"].dump() : ids(reply), c.reply.substr(4));
    } else if (c.status == 204) {
      EXPECT_TRUE(reply.body.isEmpty());
    } else {
      // Both sides are parsed, so the spacing of the answer doesn't matter here.
      EXPECT_EQ(reply.json(), nlohmann::ordered_json::parse(c.reply)) << reply.body.toStdString();
    }
  }
  EXPECT_EQ(cloud.sql("SELECT count(*) FROM public.rest_items")[0], "6");
}

}  // namespace
