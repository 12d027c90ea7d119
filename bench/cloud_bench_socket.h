/*
 * Opens a websocket to the fixture's server, waits for the connection and sends one join; incoming
 * texts are then sorted into changes, which are counted, and replies, which are recorded. The
 * constructor returns with the join still unanswered, so several devices can be made first and
 * awaited together in allJoined. Messages arrive through Qt's event loop, so the counts stand
 * still unless the caller keeps it running.
 */
#pragma once
// A realtime device of the cloud benchmarks: one socket joined to one channel, counting the
// changes it hears.
#include "support/cloud_fixture.h"

#include <QUrl>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace vp::bench {

class CloudDevice {
 public:
  CloudDevice(vp::test::CloudFixture& cloud, const std::string& topic, const nlohmann::json& changes,
              const std::string& accessToken) {
    // Connected before the socket opens, so no message is missed. The handler holds `this`, so the
    // device must stay at one address.
    QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
      if (text.contains(QLatin1StringView("\"postgres_changes\",\"payload\""))) {
        ++heard;
      } else if (text.contains(QLatin1StringView("phx_reply"))) {
        joined = text.contains(QLatin1StringView("\"status\":\"ok\""));
        answered = true;
      }
    });
    QUrl url(cloud.baseUrl());
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/realtime/v1/websocket"));
    url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(QString::fromStdString(cloud.publishableKey())));
    _socket.open(url);
    cloud.waitUntil([this] { return _socket.state() == QAbstractSocket::ConnectedState; });
    const nlohmann::json join = {{"topic", "realtime:" + topic},
                                 {"event", "phx_join"},
                                 {"payload", {{"config", {{"postgres_changes", changes}}}, {"access_token", accessToken}}},
                                 {"ref", "1"}};
    _socket.sendTextMessage(QString::fromStdString(join.dump()));
  }

  int heard = 0;
  bool joined = false;
  bool answered = false;

 private:
  QWebSocket _socket;
};

// Waits for every device's join to be answered; whether all were accepted.
template <typename Device>
bool allJoined(vp::test::CloudFixture& cloud, const std::vector<std::unique_ptr<Device>>& devices) {
  // Waits for an answer and not for acceptance, so a refused join ends the wait too. An empty list
  // gives true.
  cloud.waitUntil([&] {
    for (const auto& d : devices) {
      if (!d->answered) return false;
    }
    return true;
  });
  for (const auto& d : devices) {
    if (!d->joined) return false;
  }
  return true;
}

}  // namespace vp::bench
