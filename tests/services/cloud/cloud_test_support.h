#pragma once
// What the cloud client's tests share: a client over the fixture's server, a blocking wait
// for its answers, and a TCP relay in front of the server that counts requests and can cut
// one reply short.
#include <QByteArray>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/cloud/cloud_client.h"
#include "services/cloud/session_storage.h"
#include "services/platform/credential_store.h"
#include "support/cloud_fixture.h"

namespace vp::test {

// The relay: every connection goes on to the target; request lines are recorded.
class CuttingRelay : public QTcpServer {
 public:
  explicit CuttingRelay(quint16 targetPort);
  QString baseUrl() const;
  // The next reply to a request whose head holds `marker` is replaced by the start of a
  // reply, and the connection is closed.
  void cutNextReplyTo(const QByteArray& marker) { _cutMarker = marker; }
  bool cutDone() const { return _cutDone; }
  // Request lines seen ("PUT /auth/v1/user HTTP/1.1").
  const std::vector<std::string>& requestLines() const { return _lines; }
  int countRequests(const std::string& prefix) const;

 private:
  void _relay();
  quint16 _target;
  QByteArray _cutMarker;
  bool _cutDone = false;
  std::vector<std::string> _lines;
};

std::shared_ptr<backend::CloudClient> makeClient(const QString& baseUrl,
                                                 std::shared_ptr<backend::SessionStorage> storage,
                                                 bool autoRefresh = true);
// The auth answer, once the handler ran.
backend::AuthResponse signIn(backend::CloudClient& client, const std::string& email,
                             const std::string& password);
backend::CloudReply waitReply(const std::function<void(backend::CloudClient::ReplyHandler)>& start);
quint16 portOf(const QString& baseUrl);

// A store that refuses every write.
class RefusingStore final : public CredentialStore {
 public:
  std::optional<std::string> read(const std::string&) override { return std::nullopt; }
  bool write(const std::string&, const std::string&) override { return false; }
  bool remove(const std::string&) override { return true; }
};

}  // namespace vp::test
