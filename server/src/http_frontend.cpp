#include "http_frontend.h"

#include "dispatcher.h"
#include "storage_api.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace vp::cloud {

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
  }
}

// Form decoding as PostgREST applies it: '+' is a space, %XX is a byte, and the split on '&'
// and '=' happens before decoding so that encoded ones stay inside a value.
QString decodeComponent(QByteArray part) {
  part.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// One caller has as many requests waiting as it may: the others' turns come first.
ApiResponse callerBusy() {
  ApiResponse response = ApiResponse::json(
      429, QByteArray::fromStdString(nlohmann::json{
          {"message", "Too many requests at once from this account or address; try again in a moment"}}
                                         .dump()));
  response.setHeader("Retry-After", "1");
  return response;
}

ApiResponse tooLarge() {
  return ApiResponse::json(
      413, QByteArray::fromStdString(
               nlohmann::json{{"message", "The request body is larger than this server takes"}}
                   .dump()));
}

}  // namespace

ApiRequest toApiRequest(const QHttpServerRequest& request) {
  ApiRequest out;
  out.method = methodName(request.method());
  const QUrl url = request.url();
  out.path = url.path(QUrl::FullyDecoded);
  const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
  if (!query.isEmpty()) {
    for (const QByteArray& item : query.split('&')) {
      if (item.isEmpty()) continue;
      const qsizetype eq = item.indexOf('=');
      if (eq < 0) {
        out.query.append({decodeComponent(item), QString()});
      } else {
        out.query.append({decodeComponent(item.left(eq)), decodeComponent(item.mid(eq + 1))});
      }
    }
  }
  for (const auto& [name, value] : request.headers()) {
    const QByteArray lower = name.toLower();
    if (!out.header(lower)) out.headers.append({lower, value});
  }
  out.body = request.body();
  out.peer = request.remoteAddress();
  return out;
}

HttpFrontend::HttpFrontend(const ServerConfig& config, const ServerSecrets& secrets,
                           WorkerPool& pool)
    : _config(config), _secrets(secrets), _pool(pool) {}

bool HttpFrontend::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  // Qt upgrades a WebSocket request once it is taken here, and hands the socket to the
  // realtime service; an answer written here would land inside its frames.
  if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) return true;
  const quint64 id = _nextId++;
  Pending pending{makeResponder(request, socket), QPointer<QTcpSocket>(socket),
                  request.method() == QHttpServerRequest::Method::Head};
  // An object's size is bounded by its signed URL, which its route checks.
  if (request.body().size() > _config.maxBodyBytes &&
      !request.url().path().startsWith(kObjectRoutePrefix)) {
    write(pending, tooLarge());
    return true;
  }
  ApiRequest apiRequest = toApiRequest(request);
  const std::string caller = callerOf(apiRequest, _secrets);
  const bool queued = _pool.post(caller, [this, id, apiRequest = std::move(apiRequest)](PgConnection& db) {
    ApiResponse response = dispatchRequest(apiRequest, db, _config, _secrets);
    QMetaObject::invokeMethod(
        this, [this, id, response = std::move(response)] { answer(id, response); },
        Qt::QueuedConnection);
  });
  if (!queued) {
    write(pending, callerBusy());
    return true;
  }
  _pending.emplace(id, std::move(pending));
  return true;
}

void HttpFrontend::missingHandler(const QHttpServerRequest&, QTcpSocket*) {
  // handleRequest takes every request.
}

void HttpFrontend::answer(quint64 id, const ApiResponse& response) {
  const auto found = _pending.find(id);
  if (found == _pending.end()) return;
  write(found->second, response);
  _pending.erase(found);
}

void HttpFrontend::write(Pending& pending, const ApiResponse& response) {
  if (!pending.socket || pending.socket->state() != QAbstractSocket::ConnectedState) return;
  using Status = QHttpServerResponder::StatusCode;
  // Qt's responder knows the reason phrase of the statuses it lists, and only those.
  const bool known = QMetaEnum::fromType<Status>().valueToKey(response.status) != nullptr;
  QHttpServerResponder& out = pending.responder;
  out.writeStatusLine(known ? static_cast<Status>(response.status) : Status::InternalServerError);
  for (const auto& [name, value] : response.headers) out.writeHeader(name, value);
  out.writeHeader("Content-Length", QByteArray::number(response.body.size()));
  out.writeBody(QByteArray());  // the end of the head
  // The body goes to the socket as the array it is: its buffer holds a shallow copy of a
  // large one instead of copying it (pulls answer a hundred megabytes).
  if (!pending.head) pending.socket->write(response.body);
}

}  // namespace vp::cloud
