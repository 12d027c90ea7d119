#include "request_context.h"

#include <QLoggingCategory>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vp::cloud {

std::string RequestContext::claimsJson() const {
  return claims ? claims->payloadJson : std::string(R"({"role":"anon"})");
}

void inCallerTransaction(RequestContext& ctx, const std::function<void()>& fn) {
  // The role is spliced as one of two fixed statements, never from the token's text.
  const std::string role = ctx.role();
  const char* begin = nullptr;
  if (role == "anon") {
    begin = "BEGIN; SET LOCAL ROLE anon";
  } else if (role == "authenticated") {
    begin = "BEGIN; SET LOCAL ROLE authenticated";
  } else {
    throw std::logic_error("a request may only run as anon or authenticated");
  }
  ctx.db.execScript(begin);
  try {
    ctx.db.exec("SELECT set_config('request.jwt.claims', $1, true)", {ctx.claimsJson()});
    fn();
    ctx.db.exec("COMMIT");
  } catch (...) {
    if (ctx.db.isOpen()) {
      try {
        ctx.db.exec("ROLLBACK");
      } catch (const PgException&) {
        // The first error is the one the caller hears about.
      }
    }
    throw;
  }
}

namespace {

bool isUuid(const std::string& text) {
  return !QUuid::fromString(QAnyStringView(text.data(), qsizetype(text.size()))).isNull();
}

}  // namespace

bool sessionIsActive(PgConnection& db, const JwtClaims& claims) {
  if (claims.role != "authenticated") return true;
  if (!isUuid(claims.sessionId) || !isUuid(claims.sub)) return false;
  return db.exec("SELECT auth.session_active($1::uuid, $2::uuid)", {claims.sessionId, claims.sub})
             .text(0, 0) == "t";
}

std::vector<size_t> endedSessions(PgConnection& db,
                                  const std::vector<std::pair<std::string, std::string>>& sessions) {
  std::vector<size_t> ended;
  nlohmann::json pairs = nlohmann::json::array();
  std::vector<size_t> asked;
  for (size_t i = 0; i < sessions.size(); ++i) {
    if (!isUuid(sessions[i].first) || !isUuid(sessions[i].second)) {
      ended.push_back(i);
      continue;
    }
    pairs.push_back({sessions[i].first, sessions[i].second});
    asked.push_back(i);
  }
  if (asked.empty()) return ended;
  const PgResult result = db.exec(
      "SELECT (p.n - 1)::text FROM jsonb_array_elements($1::jsonb) WITH ORDINALITY AS p(v, n)"
      " WHERE NOT auth.session_active((p.v ->> 0)::uuid, (p.v ->> 1)::uuid)",
      {pairs.dump()});
  for (int row = 0; row < result.rows(); ++row) {
    ended.push_back(asked.at(std::stoul(std::string(result.text(row, 0)))));
  }
  return ended;
}

ApiResponse postgrestError(int status, const std::string& code, const std::string& message,
                           const std::string& details, const std::string& hint) {
  const nlohmann::ordered_json body = {
      {"code", code},
      {"details", details.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(details)},
      {"hint", hint.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(hint)},
      {"message", message}};
  return ApiResponse::json(status, QByteArray::fromStdString(body.dump()));
}

namespace {

Q_LOGGING_CATEGORY(lcRequest, "vp.cloud.request")

// What the caller is told in place of the database's own text for errors of the server's
// resources and internals, whose text names data files, folders and settings: a full disk, a
// file that cannot be read, an internal error. Null for errors the caller's request caused.
const char* plainTextForSqlstate(const std::string& state) {
  if (state == "53100") return "The database has no space left for this change";
  if (state == "53200") return "The database ran out of memory";
  const std::string cls = state.substr(0, 2);
  if (cls == "53") return "The database is short of resources";
  if (cls == "58" || cls == "XX" || cls == "F0") return "The database could not complete the request";
  return nullptr;
}

int statusForSqlstate(const std::string& state, bool signedIn) {
  if (state == "42501") return signedIn ? 403 : 401;
  if (state == "23503" || state == "23505") return 409;
  if (state == "25006") return 405;
  if (state == "P0001") return 400;
  if (state == "42883" || state == "42P01") return 404;
  if (state == "42P17") return 500;
  const std::string cls = state.substr(0, 2);
  if (cls == "08" || cls == "53") return 503;
  if (cls == "0L" || cls == "0P" || cls == "28") return 403;
  if (cls == "54") return 413;
  static const char* const serverSide[] = {"09", "25", "2D", "38", "39", "3B", "40", "55",
                                           "57", "58", "F0", "HV", "P0", "XX"};
  for (const char* prefix : serverSide) {
    if (cls == prefix) return 500;
  }
  return 400;
}

}  // namespace

ApiResponse pgErrorResponse(const PgException& error, bool signedIn) {
  const PgError& pg = error.error();
  if (error.connectionLost()) {
    // Could not connect at all, or the connection broke under the request. libpq's text
    // names hosts and socket paths: it stays in the server's log.
    const bool neverConnected = pg.sqlstate == "08001";
    return postgrestError(503, neverConnected ? "PGRST000" : "PGRST001",
                          neverConnected ? "Could not connect with the database"
                                         : "The connection to the database was lost");
  }
  const int status = statusForSqlstate(pg.sqlstate, signedIn);
  if (const char* plain = plainTextForSqlstate(pg.sqlstate)) {
    qCWarning(lcRequest, "database error %s: %s%s%s", pg.sqlstate.c_str(), pg.message.c_str(),
              pg.detail.empty() ? "" : " | ", pg.detail.c_str());
    return postgrestError(status, pg.sqlstate, plain);
  }
  return postgrestError(status, pg.sqlstate, pg.message, pg.detail, pg.hint);
}

}  // namespace vp::cloud
