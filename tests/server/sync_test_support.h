#pragma once
// Helpers of the sync tables' tests: rows as the app sends them, upserts, RPCs and the pull
// through the server, and a connection that runs SQL as a signed-in user does per request.
#include <QDateTime>
#include <QFile>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pg_connection.h"
#include "support/cloud_fixture.h"
#include "support/test_paths.h"

namespace vp::test::sync {

using Json = nlohmann::ordered_json;

inline CloudFixture& cloud() { return CloudFixture::instance(); }

// The synced tables in the order the app merges them (parents first).
inline const std::vector<std::string>& syncTables() {
  static const std::vector<std::string> tables{"table_templates",
                                               "template_columns",
                                               "sheets",
                                               "broker_connections",
                                               "trades",
                                               "trade_fills",
                                               "trade_stats_data",
                                               "trade_images",
                                               "prop_settings",
                                               "csv_import_templates",
                                               "user_custom_columns",
                                               "setups",
                                               "setup_images",
                                               "trade_comments",
                                               "trade_privacy",
                                               "mentor_relationships",
                                               "invite_codes",
                                               "shared_trade_sheets",
                                               "shared_setups",
                                               "shared_studies",
                                               "research_groups",
                                               "research_studies",
                                               "research_entries"};
  return tables;
}

inline bool isShareTable(const std::string& table) { return table.rfind("shared_", 0) == 0; }

inline std::string keyOf(const std::string& table) {
  return table == "trade_stats_data" || table == "trade_privacy" ? "trade_id" : "id";
}

inline void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The row of tests/fixtures/cloud_rows/<table>.json, every key as the app writes it, owned by
// `user`; `other` is the second party of the relationship.
inline Json fixtureRow(const std::string& table, const std::string& user, const std::string& other) {
  QFile file(QString::fromUtf8(VP_TEST_FIXTURES) + "/cloud_rows/" + QString::fromStdString(table) + ".json");
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no fixture row for " + table);
  std::string text = file.readAll().toStdString();
  replaceAll(text, "$USER", user);
  replaceAll(text, "$OTHER", other);
  return Json::parse(text);
}

// A row of the table's fixture, owned by `as`, with its key and a few keys replaced.
inline Json rowOf(const std::string& table, const CloudSession& as, const std::string& key,
                  const Json& changes = Json::object()) {
  Json row = fixtureRow(table, as.userId, as.userId);
  row[keyOf(table)] = key;
  for (const auto& [name, value] : changes.items()) row[name] = value;
  return row;
}

inline HttpCall restCall(const CloudSession& as, QByteArray method, const std::string& path, const Json& body) {
  HttpCall call;
  call.method = std::move(method);
  call.path = QString::fromStdString(path);
  call.body = QByteArray::fromStdString(body.dump());
  call.headers = {{"Content-Type", "application/json"}};
  call.bearer = as.accessToken;
  return call;
}

// A call of the mentoring edge function as the app makes it.
inline HttpReply mentorInvite(const CloudSession& as, const Json& body) {
  return cloud().call(restCall(as, "POST", "/functions/v1/mentor-invite", body));
}

// The app's push: an upsert that merges on the table's key.
inline HttpCall upsertCall(const CloudSession& as, const std::string& table, const Json& rows) {
  HttpCall call = restCall(as, "POST", "/rest/v1/" + table + "?on_conflict=" + keyOf(table), rows);
  call.headers.append(qMakePair(QByteArray("Prefer"), QByteArray("resolution=merge-duplicates")));
  return call;
}

inline HttpReply upsert(const CloudSession& as, const std::string& table, const Json& rows) {
  return cloud().call(upsertCall(as, table, rows));
}

// An upsert that must succeed.
inline void push(const CloudSession& as, const std::string& table, const Json& rows) {
  const HttpReply reply = upsert(as, table, rows);
  ASSERT_EQ(reply.status, 201) << table << ": " << reply.body.toStdString();
}

// Relationships come from the server's own functions only; tests that need one as it is set
// it up behind the server, notes included.
inline void putRelationship(const Json& row) {
  cloud().sql("INSERT INTO public.mentor_relationships SELECT * FROM json_populate_record("
              "NULL::public.mentor_relationships, $vp$" + row.dump() + "$vp$)");
  if (row.value("mentor_notes", Json()).is_string()) {
    cloud().sql("INSERT INTO mentoring.relationship_notes (relationship_id, notes) VALUES ($vp$" +
                row["id"].get<std::string>() + "$vp$, $vp$" + row["mentor_notes"].get<std::string>() + "$vp$)");
  }
}

// The setup and the study that the fixture's share rows name, held by the student who shares
// them: a share may name only the sharer's own setup or study.
inline void pushShareTargets(const CloudSession& student) {
  push(student, "setups", rowOf("setups", student, "01JSET00000000000000000009"));
  push(student, "research_studies", rowOf("research_studies", student, "01JSTU00000000000000000009"));
}

inline HttpCall rpcCall(const CloudSession& as, const std::string& name, const Json& args) {
  return restCall(as, "POST", "/rest/v1/rpc/" + name, args);
}

inline HttpReply rpc(const CloudSession& as, const std::string& name, const Json& args) {
  return cloud().call(rpcCall(as, name, args));
}

inline std::string errorCode(const HttpReply& reply) {
  try {
    const Json body = reply.json();
    return body.is_object() && body.contains("code") && body["code"].is_string() ? body["code"].get<std::string>()
                                                                                 : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

inline Json pull(const CloudSession& as, const std::string& since = "1970-01-01T00:00:00Z") {
  const HttpReply reply = rpc(as, "sync_pull", {{"p_last_pulled_at", since}});
  if (reply.status != 200) throw std::runtime_error("sync_pull failed: " + reply.body.toStdString());
  return reply.json();
}

inline std::set<std::string> keysIn(const Json& pulled, const std::string& table) {
  std::set<std::string> keys;
  for (const auto& row : pulled.at(table)) keys.insert(row.at(keyOf(table)).get<std::string>());
  return keys;
}

inline Json claimsOf(const CloudSession& as) {
  return {{"sub", as.userId}, {"role", "authenticated"}, {"email", as.email}, {"aud", "authenticated"}};
}

// A libpq connection whose transactions run as the signed-in user, as the server runs a request.
class UserConnection {
 public:
  explicit UserConnection(const CloudSession& as) : _db(cloud().superuserConninfo()), _claims(claimsOf(as).dump()) {}

  void begin() {
    _db.execScript("BEGIN; SET LOCAL ROLE authenticated");
    _db.exec("SELECT set_config('request.jwt.claims', $1, true)", {_claims});
  }
  vp::cloud::PgResult exec(std::string_view sql, const std::vector<vp::cloud::PgParam>& params = {}) {
    return _db.exec(sql, params);
  }
  void commit() { _db.exec("COMMIT"); }
  void rollback() { _db.exec("ROLLBACK"); }
  // One statement in a transaction of its own; rolled back when it fails.
  vp::cloud::PgResult once(std::string_view sql, const std::vector<vp::cloud::PgParam>& params = {}) {
    begin();
    try {
      vp::cloud::PgResult result = _db.exec(sql, params);
      commit();
      return result;
    } catch (...) {
      rollback();
      throw;
    }
  }

 private:
  vp::cloud::PgConnection _db;
  std::string _claims;
};

// The answer of cleanup-cloud-data for a body (none: no body), or {"error": message}.
inline Json cleanupCloudData(const CloudSession& as, const std::optional<std::string>& body) {
  UserConnection db(as);
  try {
    const auto result = db.once("SELECT functions.cleanup_cloud_data($1::jsonb)::text", {body});
    return Json::parse(result.text(0, 0));
  } catch (const vp::cloud::PgException& e) {
    return {{"error", e.error().message}};
  }
}

inline int64_t countOf(const std::string& sql) { return std::stoll(cloud().sql(sql).at(0)); }

// A superuser transaction left open on purpose: a request that touches what it holds waits
// inside PostgreSQL, in the middle of its own transaction, until a fault strikes or it ends.
class HeldTransaction {
 public:
  HeldTransaction(std::string_view sql, const std::vector<vp::cloud::PgParam>& params)
      : _db(cloud().superuserConninfo()) {
    _pid = std::string(_db.exec("SELECT pg_backend_pid()::text").text(0, 0));
    _db.execScript("BEGIN");
    _db.exec(sql, params);
  }
  // Waits until a request waits on this transaction and `also` holds. Only a wait on this
  // very transaction counts: the requests of one user also queue briefly behind each other.
  void waitForWaiter(const std::function<bool()>& also = {}) {
    cloud().waitUntil([&] {
      return countOf("SELECT count(*) FROM pg_stat_activity WHERE " + _pid + " = ANY(pg_blocking_pids(pid))") > 0 &&
             (!also || also());
    });
  }
  void release() {
    try {
      _db.execScript("ROLLBACK");
    } catch (const vp::cloud::PgException&) {
      // A restart of the database took this connection too.
    }
  }

 private:
  vp::cloud::PgConnection _db;
  std::string _pid;  // the backend that holds the transaction
};

// Whether a pulled value stands for the value the app sent: date-times are the same instant
// (or the same wall time without a zone), whatever form the server writes them in.
inline bool sameValue(const Json& sent, const Json& pulled) {
  if (sent.is_string() && pulled.is_string()) {
    const std::string a = sent.get<std::string>();
    const std::string b = pulled.get<std::string>();
    if (a.size() > 10 && a[4] == '-' && a[10] == 'T') {
      const QDateTime x = QDateTime::fromString(QString::fromStdString(a), Qt::ISODateWithMs);
      const QDateTime y = QDateTime::fromString(QString::fromStdString(b), Qt::ISODateWithMs);
      return x.isValid() && y.isValid() && x == y && (x.timeSpec() == Qt::LocalTime) == (y.timeSpec() == Qt::LocalTime);
    }
  }
  // Objects are equal whatever the order of their keys.
  return nlohmann::json::parse(sent.dump()) == nlohmann::json::parse(pulled.dump());
}

}  // namespace vp::test::sync
