#include "functions_api.h"

#include <cctype>
#include <chrono>
#include <thread>

#include "auth_api.h"
#include "json_limits.h"
#include "storage_api.h"
#include "storage_objects.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace vp::cloud {

namespace {

Q_LOGGING_CATEGORY(lcFunctions, "vp.cloud.functions")

using nlohmann::json;

// SQL functions may answer with keys of objects their deletions orphaned; the server removes
// those under the caller's own prefix and leaves the member out of the answer.
constexpr const char* kObjectKeysToRemove = "objectKeysToRemove";
constexpr const char* kSetPasswordMailFor = "setPasswordMailFor";

void removeOrphanedObjects(const RequestContext& ctx, const json& keys) {
  if (!keys.is_array() || !ctx.claims) return;
  const storage::ObjectStore store(ctx.config.dataDir);
  for (const json& key : keys) {
    if (!key.is_string()) continue;
    const std::string text = key.get<std::string>();
    if (storage::keyProblem(text) || !storage::ownedBy(text, ctx.claims->sub)) continue;
    if (!store.remove(text)) qCWarning(lcFunctions, "an orphaned object could not be removed");
  }
}

// Runs fn in the caller's transaction. A deadlock or a serialization failure rolls the
// transaction back whole through no fault of the request: it runs again, a moment later so
// that the other side can finish, a few times before the failure reaches the caller.
void inRetriedCallerTransaction(RequestContext& ctx, const QString& name, const std::function<void()>& fn) {
  constexpr int kAttempts = 4;
  for (int attempt = 1;; ++attempt) {
    try {
      inCallerTransaction(ctx, fn);
      return;
    } catch (const PgException& e) {
      const std::string& state = e.error().sqlstate;
      if (e.connectionLost() || (state != "40P01" && state != "40001") || attempt == kAttempts) throw;
      qCInfo(lcFunctions, "function %s runs again after %s", qPrintable(name), state.c_str());
      std::this_thread::sleep_for(
          std::chrono::milliseconds(QRandomGenerator::global()->bounded(5 * attempt, 20 * attempt)));
    }
  }
}

ApiResponse callSqlFunction(RequestContext& ctx, const QString& name,
                            const std::optional<std::string>& body) {
  // The name is checked before it reaches SQL, and then found in the catalogue.
  static const QRegularExpression kName(QStringLiteral("^[a-z0-9][a-z0-9-]{0,62}$"));
  if (!kName.match(name).hasMatch()) return functionError(404, "Function not found");
  const std::string sqlName = QString(name).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();

  enum class Found { no, forbidden, yes } found = Found::no;
  std::string answer;
  inRetriedCallerTransaction(ctx, name, [&] {
    found = Found::no;
    const PgResult proc = ctx.db.exec(
        "select pg_catalog.has_function_privilege(p.oid, 'execute')"
        "  from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace"
        " where n.nspname = 'functions' and p.proname = $1 and p.pronargs = 1"
        "   and p.proargtypes[0] = 'jsonb'::regtype and p.prorettype = 'jsonb'::regtype",
        {sqlName});
    if (proc.rows() == 0) return;
    if (proc.text(0, 0) != "t") {
      found = Found::forbidden;
      return;
    }
    found = Found::yes;
    answer = std::string(
        ctx.db.exec("select functions.\"" + sqlName + "\"($1::jsonb)::text", {body}).text(0, 0));
  });
  if (found == Found::no) return functionError(404, "Function not found");
  if (found == Found::forbidden) {
    return ctx.signedIn() ? functionError(403, "Not allowed") : functionError(401, "Not signed in");
  }

  // The function may echo what the caller sent; the same limits hold for its answer.
  json parsed = parseOuterJson(answer, {std::string::npos, kMaxJsonDepth}).value;
  // team-admin names an account it has just provisioned: its set-password mail goes out now
  // (the link needs this server's address, which SQL does not know).
  if (name == QLatin1StringView("team-admin") && parsed.is_object() && parsed.contains(kSetPasswordMailFor)) {
    const json who = parsed[kSetPasswordMailFor];
    parsed.erase(kSetPasswordMailFor);
    if (who.is_string()) sendSetPasswordMail(ctx, who.get<std::string>());
    return functionReply(200, parsed);
  }
  if (parsed.is_object() && parsed.contains(kObjectKeysToRemove)) {
    removeOrphanedObjects(ctx, parsed[kObjectKeysToRemove]);
    parsed.erase(kObjectKeysToRemove);
    return functionReply(200, parsed);
  }
  ApiResponse response = ApiResponse::json(200, QByteArray::fromStdString(answer));
  return response;
}

}  // namespace

ApiResponse functionReply(int status, const json& body) {
  return ApiResponse::json(status, QByteArray::fromStdString(body.dump()));
}

ApiResponse functionError(int status, const std::string& text) {
  return functionReply(status, {{"error", text}});
}

ApiResponse handleFunctions(RequestContext& ctx) {
  const ApiRequest& request = ctx.request;
  if (!request.path.startsWith(kFunctionsPrefix)) return functionError(404, "Function not found");
  const QString name = request.path.mid(kFunctionsPrefix.size());
  if (request.method != "POST") return functionError(405, "Method not allowed");

  // No body is the SQL null; anything else must be one JSON object.
  std::optional<std::string> text;
  json body = json::object();
  if (!request.body.trimmed().isEmpty()) {
    OuterJson parsed = parseOuterJson(viewOf(request.body));
    if (parsed.refusal == JsonRefusal::tooDeep || parsed.refusal == JsonRefusal::tooLarge) {
      // Shaped as PostgREST's errors, with the functions' own "error" beside.
      ApiResponse refused = jsonRefusalResponse(parsed);
      json shaped = json::parse(viewOf(refused.body));
      shaped["error"] = parsed.message;
      return functionReply(400, shaped);
    }
    body = std::move(parsed.value);
    if (!body.is_object()) return functionError(400, "The body must be a JSON object");
    text = body.dump();
  }

  try {
    if (name == QLatin1StringView("storage-url")) return handleStorageUrl(ctx, body);
    if (name == QLatin1StringView("account-recovery")) {
      if (auto refused = limitAccountRecovery(ctx, body)) return *refused;
    }
    return callSqlFunction(ctx, name, text);
  } catch (const PgException& e) {
    const PgError& pg = e.error();
    if (pg.sqlstate == "P0001") return functionError(400, pg.message);
    // A function chooses its status with SQLSTATE PTnnn (4xx only).
    if (pg.sqlstate.size() == 5 && pg.sqlstate.compare(0, 3, "PT4") == 0 &&
        std::isdigit(static_cast<unsigned char>(pg.sqlstate[3])) &&
        std::isdigit(static_cast<unsigned char>(pg.sqlstate[4]))) {
      return functionError(std::stoi(pg.sqlstate.substr(2)), pg.message);
    }
    if (e.connectionLost()) return functionError(503, "The database is not reachable");
    // What went wrong stays in the server's log; a caller learns only that it failed.
    qCWarning(lcFunctions, "function %s failed: %s %s", qPrintable(name), pg.sqlstate.c_str(),
              pg.message.c_str());
    return functionError(500, "Internal error");
  } catch (const std::exception& e) {
    qCWarning(lcFunctions, "function %s failed: %s", qPrintable(name), e.what());
    return functionError(500, "Internal error");
  }
}

}  // namespace vp::cloud
