#pragma once
// The broker-sync server's client: authenticated JSON calls that retry on 429 and 503 and
// refresh the session once on 401.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class QNetworkAccessManager;

namespace vp {

// The signed-in backend session the calls carry.
class BrokerSyncSession {
 public:
  virtual ~BrokerSyncSession() = default;
  // The bearer token; none when signed out.
  virtual std::optional<std::string> accessToken() = 0;
  // Renews the token; `done(true)` when a new one is ready.
  virtual void refresh(std::function<void(bool ok)> done) = 0;
};

struct BrokerSyncRetryPolicy {
  int maxRetries = 4;
  int baseDelayMs = 800;  // doubled per retry, unless the answer says Retry-After
  int jitterMs = 400;     // 0 to jitterMs - 1 added
};

class BrokerSyncApi : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void(std::optional<nlohmann::json> object, std::string error)>;

  // `baseUrl` empty: every call fails at once.
  BrokerSyncApi(QString baseUrl, std::shared_ptr<BrokerSyncSession> session, BrokerSyncRetryPolicy policy = {},
                QObject* parent = nullptr);
  // The server address of the build settings.
  static QString configuredBaseUrl();

  // POST {"tradeId": id} to "/api/broker-sync/share-card"; the decoded object.
  void createShareCard(const std::string& tradeId, Done done);

  // The wait before retry `attempt` (0-based): Retry-After seconds when given, else
  // base × 2^attempt; plus the jitter.
  static int retryDelayMs(const BrokerSyncRetryPolicy& policy, int attempt, std::optional<int> retryAfterSeconds,
                          int jitter);

 private:
  void _post(QString path, QByteArray body, int attempt, bool refreshed, Done done);

  QString _baseUrl;
  std::shared_ptr<BrokerSyncSession> _session;
  BrokerSyncRetryPolicy _policy;
  QNetworkAccessManager* _network;
};

}  // namespace vp
