/*
 * Posts JSON to the broker-sync server and reports the outcome through a callback. Public calls
 * end in _post(), which starts itself again after a delay or a session refresh, carrying the
 * attempt number and the refreshed flag along. Because these steps are asynchronous, the callback
 * is moved from one to the next.
 */
#include "services/broker_adapters/broker_sync_api.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

#ifndef VP_BROKER_SYNC_URL
#define VP_BROKER_SYNC_URL ""
#endif

namespace vp {

BrokerSyncApi::BrokerSyncApi(QString baseUrl, std::shared_ptr<BrokerSyncSession> session, BrokerSyncRetryPolicy policy,
                             QObject* parent)
    : QObject(parent),
      _baseUrl(std::move(baseUrl)),
      _session(std::move(session)),
      _policy(policy),
      _network(new QNetworkAccessManager(this)) {
  while (_baseUrl.endsWith(QLatin1Char('/'))) _baseUrl.chop(1);
}

QString BrokerSyncApi::configuredBaseUrl() { return QStringLiteral(VP_BROKER_SYNC_URL); }

// With a base of 800, attempt 2 and jitter 150 the wait is 800 × 4 + 150 = 3350 ms; a Retry-After
// of 5 gives 5000 + 150 instead. A negative Retry-After is ignored. The exponent stops at 16,
// which bounds the shift.
int BrokerSyncApi::retryDelayMs(const BrokerSyncRetryPolicy& policy, int attempt, std::optional<int> retryAfterSeconds,
                                int jitter) {
  const int wait = retryAfterSeconds && *retryAfterSeconds >= 0 ? *retryAfterSeconds * 1000
                                                                : policy.baseDelayMs * (1 << std::min(attempt, 16));
  return wait + jitter;
}

void BrokerSyncApi::createShareCard(const std::string& tradeId, Done done) {
  const nlohmann::json body = {{"tradeId", tradeId}};
  _post(QStringLiteral("/api/broker-sync/share-card"), QByteArray::fromStdString(body.dump()), 0, false,
        std::move(done));
}

void BrokerSyncApi::_post(QString path, QByteArray body, int attempt, bool refreshed, Done done) {
  if (_baseUrl.isEmpty()) {
    done(std::nullopt, "no broker-sync server is configured");
    return;
  }
  // Read anew on each attempt, so a repeat after a refresh carries the renewed token.
  const auto token = _session ? _session->accessToken() : std::nullopt;
  if (!token || token->empty()) {
    done(std::nullopt, "not signed in to the broker-sync server");
    return;
  }
  QNetworkRequest request(QUrl(_baseUrl + path));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*token));
  request.setTransferTimeout(30000);
  QNetworkReply* reply = _network->post(request, body);
  // The refresh callback below may run after this object is gone; the pointer is null then and the
  // call ends without reaching `done`.
  QPointer<BrokerSyncApi> self(this);
  connect(reply, &QNetworkReply::finished, this, [=, this, done = std::move(done)]() mutable {
    reply->deleteLater();
    if (!self) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    // With maxRetries 4, attempts 0 to 3 may schedule another; at attempt 4 the status falls
    // through and is reported as an error.
    if ((status == 429 || status == 503) && attempt < _policy.maxRetries) {
      std::optional<int> retryAfter;
      bool ok = false;
      const int seconds = reply->rawHeader("Retry-After").trimmed().toInt(&ok);
      // A missing header, or one holding a date instead of a number, leaves this unset and the
      // doubled delay applies.
      if (ok) retryAfter = seconds;
      const int jitter = _policy.jitterMs > 0 ? static_cast<int>(QRandomGenerator::global()->bounded(_policy.jitterMs)) : 0;
      QTimer::singleShot(retryDelayMs(_policy, attempt, retryAfter, jitter), this,
                         [=, this, done = std::move(done)]() mutable { _post(path, body, attempt + 1, refreshed, std::move(done)); });
      return;
    }
    // `refreshed` limits this to one renewal per call, so a second 401 is reported instead of
    // looping.
    if (status == 401 && !refreshed && _session) {
      _session->refresh([=, this, done = std::move(done)](bool ok) mutable {
        if (!self) return;
        if (!ok) {
          done(std::nullopt, "the broker-sync session could not be renewed");
          return;
        }
        _post(path, body, attempt, true, std::move(done));
      });
      return;
    }
    // Without an HTTP status the attribute converts to 0, so the network error text is the useful
    // message.
    if (status == 0) {
      done(std::nullopt, reply->errorString().toStdString());
      return;
    }
    if (status < 200 || status >= 300) {
      done(std::nullopt, "broker-sync server answered " + std::to_string(status));
      return;
    }
    // Parsing without exceptions: bad JSON comes back as a discarded value, tested next.
    auto parsed = nlohmann::json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      done(std::nullopt, "the broker-sync server's answer is not a JSON object");
      return;
    }
    done(std::move(parsed), {});
  });
}

}  // namespace vp
