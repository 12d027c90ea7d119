/*
 * Turns a caller's right to an object into a signed URL and later serves the request made with
 * that URL. handleStorageUrl checks who may do what and signs an ObjectGrant; planObjectRoute
 * rebuilds the same grant from the request's method, path and query, and the signature decides.
 * Its plan is a finished answer, an open file with a byte window, or an upload key with its
 * length, and handleObjectRoute carries it out in memory. Nothing is remembered between the two
 * requests: the signing key and the clock tie them together.
 */
#include "storage_api.h"

#include "functions_api.h"
#include "storage_objects.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <charconv>
#include <optional>

namespace vp::cloud {

namespace {

Q_LOGGING_CATEGORY(lcStorage, "vp.cloud.storage")

using nlohmann::json;
using storage::ObjectGrant;

int64_t storageApiNowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Where the caller reached this server, so that the URLs work from there too. A TLS proxy in
// front says so with X-Forwarded-Proto.
std::optional<QString> baseUrlOf(const ApiRequest& request) {
  const QByteArray host = request.header("host").value_or(QByteArray());
  if (host.isEmpty()) return std::nullopt;
  // The header ends up inside a URL handed back to the client, so it may hold only what a host
  // name, an IPv4 or bracketed IPv6 address and a port need. A slash, an @ or a space gives
  // nothing, which the caller answers with 400.
  for (const char c : host) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
                         c == '[' || c == ']';
    if (!allowed) return std::nullopt;
  }
  const bool tls = request.header("x-forwarded-proto").value_or(QByteArray()) == "https";
  return QString::fromLatin1((tls ? "https://" : "http://") + host);
}

// The whole text must be one number: from_chars skips no spaces and takes no plus sign, and the
// check against end refuses leftovers. "12" and "-5" pass; "", "+5", "12a" and values past int64_t
// give nothing, so callers check the sign themselves.
std::optional<int64_t> toInt(QStringView text) {
  const QByteArray latin = text.toLatin1();
  int64_t value = 0;
  const char* end = latin.constData() + latin.size();
  const auto [at, error] = std::from_chars(latin.constData(), end, value);
  if (latin.isEmpty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

// Both ends are inclusive, so a range holds last - first + 1 bytes.
struct ByteRange {
  int64_t first = 0;
  int64_t last = 0;
};

// bytes=a-b, a- or -n over an object of size bytes. Nothing: serve it whole (no header, or
// one that does not parse, which HTTP says to ignore). An unsatisfiable range is first > last.
std::optional<ByteRange> rangeOf(const std::optional<QByteArray>& header, int64_t size) {
  if (!header || !header->startsWith("bytes=")) return std::nullopt;
  const QByteArray spec = header->mid(6).trimmed();
  const qsizetype dash = spec.indexOf('-');
  if (dash < 0 || spec.contains(',')) return std::nullopt;
  const auto first = toInt(QString::fromLatin1(spec.left(dash)));
  const auto last = toInt(QString::fromLatin1(spec.mid(dash + 1)));
  // The suffix form asks for the last n bytes. Of 1000 bytes, -200 gives 800 to 999, and -5000 is
  // cut to 0 to 999.
  if (dash == 0) {
    if (!last || *last < 0) return std::nullopt;
    if (*last == 0 || size == 0) return ByteRange{1, 0};
    return ByteRange{std::max<int64_t>(0, size - *last), size - 1};
  }
  if (!first || *first < 0) return std::nullopt;
  // A character after the dash tells a-b from the open a-. Of 1000 bytes, 900- and 900-5000 both
  // give 900 to 999, 5-2 is ignored, and 1000- is unsatisfiable, as is every start in an empty
  // object.
  if (dash + 1 < spec.size() && (!last || *last < *first)) return std::nullopt;
  if (*first >= size) return ByteRange{1, 0};
  return ByteRange{*first, dash + 1 < spec.size() ? std::min(*last, size - 1) : size - 1};
}

ApiResponse plain(int status, QByteArray body = {}) {
  ApiResponse response;
  response.status = status;
  response.body = std::move(body);
  if (!response.body.isEmpty()) response.setHeader("Content-Type", "text/plain; charset=utf-8");
  return response;
}

// Sets plan.file only when there is an object to serve; after a 404 or 416 it stays null, and that
// is how callers know the answer is already complete.
void planDownload(ObjectRoutePlan& plan, const ApiRequest& request,
                  const storage::ObjectStore& store, const std::string& key) {
  const auto path = store.fileOf(key);
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing, so a folder, a
  // missing file and a key outside the store all end in the same 404.
  auto file = path && std::filesystem::is_regular_file(*path, error)
                  ? std::make_shared<QFile>(QString::fromStdString(path->native()))
                  : nullptr;
  if (!file || !file->open(QIODevice::ReadOnly)) {
    plan.answer = plain(404, "Object not found");
    return;
  }
  const int64_t size = file->size();
  ApiResponse& response = plan.answer;
  response.setHeader("Content-Type", QByteArray::fromStdString(storage::contentTypeOf(key)));
  response.setHeader("Accept-Ranges", "bytes");
  const auto range = rangeOf(request.header("range"), size);
  if (range && range->first > range->last) {
    response.status = 416;
    response.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
    return;
  }
  plan.file = std::move(file);
  plan.offset = range ? range->first : 0;
  // A request for bytes 0 to 499 gives offset 0 and length 500.
  plan.length = range ? range->last - range->first + 1 : size;
  if (!range) return;
  response.status = 206;
  response.setHeader("Content-Range", "bytes " + QByteArray::number(range->first) + '-' +
                                          QByteArray::number(range->last) + '/' +
                                          QByteArray::number(size));
}

}  // namespace

// Deletes at once, but for uploads and downloads only signs a URL. The sign-in check has to stay
// first, because the ownership test reads ctx.claims.
ApiResponse handleStorageUrl(RequestContext& ctx, const json& body) {
  if (!ctx.signedIn()) return functionError(401, "Not signed in");
  const auto action = body.find("action");
  if (action == body.end() || !action->is_string()) return functionError(400, "action is required");
  if (*action == "ping") return functionReply(200, {{"ok", true}});
  if (*action != "upload" && *action != "download" && *action != "delete") {
    return functionError(400, "Unknown action");
  }
  const auto path = body.find("path");
  if (path == body.end() || !path->is_string()) return functionError(400, "path is required");
  const std::string key = path->get<std::string>();
  if (const auto problem = storage::keyProblem(key)) return functionError(400, *problem);
  const storage::ObjectStore store(ctx.config.dataDir);
  // A key whose text is in order can still lead out of the store through a link on disk; fileOf
  // finds that out.
  if (!store.fileOf(key)) return functionError(400, "Invalid path");
  const bool owned = storage::ownedBy(key, ctx.claims->sub);

  // Deleting needs no URL, so it is done before the Host header is looked at. An object that was
  // never there also counts as deleted.
  if (*action == "delete") {
    if (!owned) return functionError(403, "Not allowed");
    if (!store.remove(key)) return functionError(500, "Internal error");
    return functionReply(200, {{"success", true}});
  }

  const auto base = baseUrlOf(ctx.request);
  if (!base) return functionError(400, "Missing or malformed Host header");
  ObjectGrant grant;
  grant.key = key;
  // This is the furthest expiry grantHolds accepts: signed at second 1000, the URL lasts through
  // second 1600.
  grant.expires = storageApiNowSeconds() + storage::kUrlLifetimeSeconds;

  if (*action == "upload") {
    if (!owned) return functionError(403, "Not allowed");
    const auto length = body.find("contentLength");
    // The length becomes part of the signature, so the URL admits only a body of that size. Zero
    // is allowed; 10.5 and "10" are not integers in JSON and are refused.
    if (length == body.end() || !length->is_number_integer() || length->get<int64_t>() < 0) {
      return functionError(400, "contentLength must be a whole number of bytes");
    }
    grant.method = "PUT";
    grant.length = length->get<int64_t>();
    return functionReply(200, {{"url", grantUrl(*base, grant, ctx.secrets.objectSigningKey)
                                           .toStdString()}});
  }

  // Beyond the own prefix, the policies behind can_read_object decide.
  bool readable = owned;
  // Owners skip the database. For others, PostgreSQL writes a true boolean as "t", and any other
  // text leaves the object unreadable.
  if (!readable) {
    inCallerTransaction(ctx, [&] {
      readable = ctx.db.exec("select storage.can_read_object($1)", {key}).text(0, 0) == "t";
    });
  }
  if (!readable) return functionError(403, "Not allowed");
  // Existence is looked up only after the right to read, so a caller without it gets 403 whether
  // or not the object is there.
  if (!store.exists(key)) return functionReply(200, {{"error", "Object not found"}});
  grant.method = "GET";
  return functionReply(200, {{"url", grantUrl(*base, grant, ctx.secrets.objectSigningKey)
                                         .toStdString()}});
}

// Settles everything the head can tell, and opens the store only once the signature holds.
ObjectRoutePlan planObjectRoute(const ApiRequest& request, const ServerConfig& config,
                                const ServerSecrets& secrets) {
  ObjectRoutePlan plan;
  // Returns a copy of the plan with neither file nor uploadKey set, which marks it as a finished
  // answer.
  const auto refuse = [&plan](int status, const char* text) {
    plan.answer = plain(status, text);
    return plan;
  };
  if (request.method != "GET" && request.method != "PUT" && request.method != "HEAD") {
    return refuse(405, "Method not allowed");
  }
  // The path must already begin with the route's prefix: mid drops that many characters without
  // comparing them.
  const std::string key = request.path.mid(kObjectRoutePrefix.size()).toStdString();
  if (storage::keyProblem(key)) return refuse(400, "Invalid path");

  ObjectGrant grant;
  // HEAD is checked as GET, so a download URL serves both, and an upload URL serves neither.
  grant.method = request.method == "PUT" ? "PUT" : "GET";
  grant.key = key;
  const auto expires = toInt(request.queryValue(QStringLiteral("expires")).value_or(QString()));
  const auto signature = request.queryValue(QStringLiteral("signature"));
  if (!expires || !signature) return refuse(403, "Missing signature");
  grant.expires = *expires;
  if (grant.method == "PUT") {
    // The length is part of the signed text, so a changed one breaks the signature. A length in a
    // GET's query is not read.
    const auto length = toInt(request.queryValue(QStringLiteral("length")).value_or(QString()));
    if (!length) return refuse(403, "Missing length");
    grant.length = *length;
  }
  if (!grantHolds(grant, signature->toStdString(), secrets.objectSigningKey, storageApiNowSeconds())) {
    return refuse(403, "Signature does not match or has expired");
  }

  const storage::ObjectStore store(config.dataDir);
  if (grant.method == "GET") {
    planDownload(plan, request, store, key);
    return plan;
  }
  const auto announced = toInt(QString::fromLatin1(request.header("content-length").value_or("")));
  // With 500 signed, a Content-Length of 501 or none at all is refused. Transfer-Encoding is
  // refused too, since the body would then not be delimited by Content-Length.
  if (!announced || *announced != *grant.length || request.header("transfer-encoding")) {
    return refuse(403, "Content-Length does not match the signed length");
  }
  plan.uploadKey = key;
  plan.uploadLength = *grant.length;
  return plan;
}

ApiResponse handleObjectRoute(const ApiRequest& request, const ServerConfig& config,
                              const ServerSecrets& secrets) {
  ObjectRoutePlan plan = planObjectRoute(request, config, secrets);
  if (plan.file) {
    // HEAD keeps the status and headers of the plan and gets no body.
    if (request.method != "HEAD" && plan.file->seek(plan.offset)) {
      plan.answer.body = plan.file->read(plan.length);
    }
    return plan.answer;
  }
  if (!plan.uploadKey) return plan.answer;
  // The plan compared only the announced length; here the bytes that came are counted.
  if (request.body.size() != plan.uploadLength) {
    return plain(403, "Content-Length does not match the signed length");
  }
  try {
    storage::ObjectStore(config.dataDir).write(*plan.uploadKey, request.body);
  } catch (const std::exception& e) {
    // Paths and system errors only; the body never reaches the log.
    qCWarning(lcStorage, "storing an object failed: %s", e.what());
    return plain(500, "Internal error");
  }
  return plain(200);
}

}  // namespace vp::cloud
