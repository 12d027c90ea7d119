// The viewer page the cloud server serves at <web base>/live, opened at the app's viewer link
// in Debian's headless Chromium (driven through its DevTools protocol) while the app's
// live-session controller hosts; and the host's room across a restart of the relay.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "domain/annotation/annotation_model.h"
#include "services/annotation/annotation_controller.h"
#include "services/live_session/live_session_controller.h"
#include "services/live_session/live_session_relay_service.h"
#include "support/cloud_fixture.h"
#include "support/live_viewer.h"
#include "support/screens_dir.h"

namespace vp::test {
namespace {

using live::LiveRelayState;
using live::LiveSessionController;
using live::LiveSessionRelayService;

// Debian's Chromium without a window, spoken to over its DevTools socket.
class HeadlessChromium {
 public:
  // The process is killed and waited for here because the members go in reverse order: the profile
  // directory, declared first, is removed last, when the browser should no longer be writing to
  // it.
  ~HeadlessChromium() {
    _socket.abort();
    if (_process.state() != QProcess::NotRunning) {
      _process.kill();
      _process.waitForFinished(10'000);
    }
  }
  // Empty when chromium is not on the PATH, which the page test checks before anything else.
  static QString binary() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

  // Starts it and connects to the browser; false (with what it printed) when it did not come up.
  bool start(std::string* why) {
    if (!_profile.isValid()) return false;
    // Port 0 lets the browser pick a free one, so the real address has to be read from its output
    // below. The temporary profile keeps the run apart from any other Chromium's settings and
    // locks.
    QStringList args = {QStringLiteral("--headless"), QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                        QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                        QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                        QStringLiteral("--user-data-dir=") + _profile.path(),
                        QStringLiteral("--remote-debugging-address=127.0.0.1"),
                        QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--window-size=1280,800"),
                        QStringLiteral("about:blank")};
    // Chromium refuses to run as root with its sandbox on, and root is usual in containers.
    if (::geteuid() == 0) args.prepend(QStringLiteral("--no-sandbox"));
    // Chromium prints the DevTools address on stderr; merging the channels lets one readAll()
    // collect it together with any error text for `why`.
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(binary(), args);
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("DevTools listening on (ws://\\S+)"));
    QString address;
    // Output may come in pieces, so it is gathered and searched again on each pass. The wait also
    // ends when the process exits, so a failed launch is reported at once and not after 30
    // seconds.
    runEventsUntil([&] {
      out += _process.readAll();
      const auto m = listening.match(QString::fromUtf8(out));
      if (m.hasMatch()) address = m.captured(1);
      return !address.isEmpty() || _process.state() == QProcess::NotRunning;
    }, 30'000);
    if (address.isEmpty()) {
      *why = "chromium did not start: " + out.toStdString();
      return false;
    }
    // Replies carry the id of their command and are filed under it for call() to pick up. Protocol
    // events have no id and are dropped.
    QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
      const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
      if (message.contains(QStringLiteral("id"))) _answers[message.value(QStringLiteral("id")).toInt()] = message;
    });
    // A screenshot comes back as one base64 message, so the limit is raised to 256 MiB, that is
    // 268,435,456 bytes.
    _socket.setMaxAllowedIncomingMessageSize(256 * 1024 * 1024);
    _socket.open(QUrl(address));
    if (!runEventsUntil([&] { return _socket.state() == QAbstractSocket::ConnectedState; }, 10'000)) {
      *why = "the DevTools socket did not open";
      return false;
    }
    return true;
  }

  // One command, with the page's session unless `browser`; its "result", or an empty object.
  QJsonObject call(const QString& method, const QJsonObject& params = {}, bool browser = false) {
    // Ids count up from 1 and are never reused, so a reply that comes after its call gave up
    // cannot be taken for the answer to a later one.
    const int id = ++_lastId;
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    // All tabs share one socket; the session id in the message is what sends a command to the
    // attached tab. Commands to the browser itself, such as creating a tab, go without it.
    if (!browser) message.insert(QStringLiteral("sessionId"), _session);
    _socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    runEventsUntil([&] { return _answers.count(id) > 0; }, 30'000);
    // After a timeout the index operator puts in an empty object, which the erase then removes. A
    // timeout and a protocol error, which has no "result", therefore both reach the caller as an
    // empty object.
    const QJsonObject answer = _answers[id];
    _answers.erase(id);
    return answer.value(QStringLiteral("result")).toObject();
  }

  // A new tab at `url`, which later calls speak to.
  bool open(const QString& url) {
    // Takes two steps: creating the tab gives a target id, and attaching to that target gives the
    // session id call() needs. It returns without waiting for the page to load, so callers follow
    // it with waitFor(). Earlier tabs stay open but are no longer spoken to.
    const QString target = call(QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), url}}, true)
                               .value(QStringLiteral("targetId"))
                               .toString();
    if (target.isEmpty()) return false;
    _session = call(QStringLiteral("Target.attachToTarget"),
                    {{QStringLiteral("targetId"), target}, {QStringLiteral("flatten"), true}}, true)
                   .value(QStringLiteral("sessionId"))
                   .toString();
    return !_session.isEmpty();
  }

  // The text of a JavaScript expression evaluated in the page.
  QString eval(const QString& expression) {
    // returnByValue asks for the value itself and not a handle to it. call() has already taken off
    // the outer "result"; the inner one describes the value. A number 2 becomes "2", and a missing
    // value becomes an empty string.
    const QJsonObject result = call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), expression},
                                                                         {QStringLiteral("returnByValue"), true}});
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toVariant().toString();
  }
  // Waits until the expression gives `expected`; gives what it gave last.
  QString waitFor(const QString& expression, const QString& expected, int timeoutMs = 20'000) {
    QString last;
    // Each pass evaluates once, then runs events for 100 ms. That pause limits the polling and
    // also lets the host's controller, which lives in this process, go on serving the page.
    // timeoutMs bounds the polling; a single eval() has its own limit of 30 seconds.
    runEventsUntil([&] {
      last = eval(expression);
      if (last == expected) return true;
      runEventsUntil([] { return false; }, 100);
      return false;
    }, timeoutMs);
    return last;
  }
  bool screenshot(const QString& path) {
    const QByteArray png = QByteArray::fromBase64(
        call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), QStringLiteral("png")}})
            .value(QStringLiteral("data"))
            .toString()
            .toLatin1());
    QFile file(path);
    // A failed capture leaves `png` empty, and the check comes before the open, so no empty file
    // is created.
    return !png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
  }

 private:
  // Declared before the process so that it is destroyed after it.
  QTemporaryDir _profile;
  QProcess _process;
  QWebSocket _socket;
  int _lastId = 0;
  std::map<int, QJsonObject> _answers;
  // Empty until open() succeeds; page commands need a tab first.
  QString _session;
};

QByteArray chartPng() {
  QImage img(800, 450, QImage::Format_RGB32);
  img.fill(QColor(0x13, 0x15, 0x19));
  for (int x = 0; x < 800; ++x) {
    // The wave swings 120 rows about the middle row, 225: x = 0 gives 225 and x = 94 gives 344.
    // With the two rows added on either side it stays inside the 450-row picture, so the clamp
    // only guards against changed numbers.
    const int y = 225 + static_cast<int>(120 * std::sin(x / 60.0));
    for (int dy = -2; dy <= 2; ++dy) img.setPixelColor(x, std::clamp(y + dy, 0, 449), QColor(0x4D, 0x9C, 0x76));
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return out;
}

class LiveViewerPageTest : public ::testing::Test {
 protected:
  // Rooms are cleared by a statement of their own, so none is left from an earlier test. The
  // account is made last, after the reset, and its token is the one every host in these tests
  // uses.
  void SetUp() override {
    CloudFixture::instance().resetData();
    CloudFixture::instance().sql("DELETE FROM relay.live_rooms");
    token = CloudFixture::instance().makeUser().accessToken;
  }
  // Relay base and web base both come from the one server address, so the controller and its
  // viewer link point at the same server. The token is read from the fixture whenever the service
  // asks for it; the lambdas hold `this`, so the controller must not outlive the fixture.
  std::shared_ptr<LiveSessionController> controllerOn(const QString& serverUrl) {
    const std::string base = live::relayBaseFromBackend(serverUrl.toStdString());
    auto session = LiveSessionController::withTransport([this, base](const std::string& participantId,
                                                                     const std::string& roomId) {
      return std::make_shared<LiveSessionRelayService>(participantId, roomId, base, nullptr,
                                                       [this]() -> std::optional<std::string> { return token; });
    });
    session->setWebBase(live::webBaseFromBackend(serverUrl.toStdString()));
    return session;
  }
  static bool host(LiveSessionController& session, const std::string& name) {
    std::string error = "pending";
    session.startHosting(name, [&](std::optional<live::SessionLink>, std::string e) { error = e; });
    // The order matters: first an answer, then no error, then the connection. A refused start
    // returns false at once and does not wait for a connection that will not come.
    return runEventsUntil([&] { return error != "pending"; }) && error.empty() &&
           runEventsUntil([&] { return session.relayState() == LiveRelayState::connected; });
  }
  std::string token;
};

TEST_F(LiveViewerPageTest, TheLinkOpensAPageThatShowsTheScreenshotDrawingsParticipantsAndTheEnd) {
  ASSERT_FALSE(HeadlessChromium::binary().isEmpty()) << "chromium is not installed (bash scripts/setup.sh)";
  annotation::AnnotationController editor;  // outlives the session attached to it
  auto session = controllerOn(CloudFixture::instance().baseUrl());
  ASSERT_TRUE(host(*session, "Ann"));
  session->attachViewer(&editor, "editor");
  session->setActiveScreenshot(QSizeF(800, 450), std::make_shared<live::LiveScreenshotSourceBytes>(chartPng(), 800, 450),
                               "editor");
  live::TradeDataPayload trade;
  trade.tradeId = "t1";
  // The position is shown as given, with nothing added: 3 and 12 must read "3 of 12" on the page.
  trade.header.indexInList = 3;
  trade.header.totalInList = 12;
  live::TradeDataRow pnl;
  // The ampersand must reach the page as plain text. textContent joins label and value with no
  // space, hence the expected "Net p&l1,234.5".
  pnl.label = "Net p&l";
  pnl.kind = "number";
  pnl.display = "1,234.5";
  pnl.valueColor = 0xFF4D9C76u;
  trade.rows.push_back(pnl);
  session->setTradeData(trade);

  // The room id sits after the "#", a part browsers do not send to the server, so the page's own
  // script has to read it.
  const QString link = QString::fromStdString(session->viewerLink());
  ASSERT_EQ(link, CloudFixture::instance().baseUrl() + "/live#" + QString::fromStdString(*session->roomId()));
  HeadlessChromium chromium;
  std::string why;
  ASSERT_TRUE(chromium.start(&why)) << why;
  ASSERT_TRUE(chromium.open(link));
  // The host sees the page join; the page counts the host and itself.
  ASSERT_TRUE(runEventsUntil([&] { return session->otherPeerCount() == 1; }, 20'000));
  // waitFor() returns the last value seen, so comparing it again makes a failure print what the
  // page really showed.
  EXPECT_EQ(chromium.waitFor(QStringLiteral("document.getElementById('participant-count').textContent"),
                             QStringLiteral("2")), QStringLiteral("2"));
  EXPECT_EQ(chromium.waitFor(QStringLiteral("document.body.dataset.screenshot || ''"), QStringLiteral("shown")),
            QStringLiteral("shown"));
  EXPECT_EQ(chromium.waitFor(QStringLiteral("document.getElementById('trade-rows').textContent"),
                             QStringLiteral("Net p&l1,234.5")), QStringLiteral("Net p&l1,234.5"));
  // Read once without waiting, because the position belongs to the same trade data as the rows
  // that have just appeared.
  EXPECT_EQ(chromium.eval(QStringLiteral("document.getElementById('trade-position').textContent")),
            QStringLiteral("3 of 12"));

  // A drawing as the host commits it, and the laser.
  annotation::DrawingBase b;
  b.id = "box";
  b.color = 0xFFF5B945u;
  b.lineWidth = 5;
  // Coordinates are in the 800 by 450 space of the screenshot set above; (400, 225) is its middle.
  editor.addDrawing(std::make_shared<annotation::RectangleDrawing>(b, 400, 225, 300, 160));
  // The base is reused with a new id, which makes the arrow a second drawing; the page must then
  // count 2.
  b.id = "arrow";
  b.color = 0xFF3B82F6u;
  editor.addDrawing(std::make_shared<annotation::ArrowDrawing>(b, annotation::Offset{120, 380}, annotation::Offset{330, 260}));
  EXPECT_EQ(chromium.waitFor(QStringLiteral("document.body.dataset.drawings || '0'"), QStringLiteral("2")),
            QStringLiteral("2"));
  EXPECT_TRUE(chromium.screenshot(screensDir() + "/live_viewer_page.png"));

  // The host ends the session: the page says so.
  bool left = false;
  session->leave([&] { left = true; });
  // No events have run since leave(), so the callback must have been called within it.
  ASSERT_TRUE(left);
  EXPECT_EQ(chromium.waitFor(QStringLiteral("document.getElementById('status').textContent"),
                             QStringLiteral("Session ended")), QStringLiteral("Session ended"));
  EXPECT_TRUE(chromium.screenshot(screensDir() + "/live_viewer_page_ended.png"));

  // Opened afterwards, the same link says the session ended; a link without a room id says
  // it is not one and opens no socket.
  ASSERT_TRUE(chromium.open(link));
  EXPECT_EQ(chromium.waitFor(QStringLiteral("document.getElementById('notice-text').textContent"),
                             QStringLiteral("This live session ended before you opened the link.")),
            QStringLiteral("This live session ended before you opened the link."));
  // The cases are no fragment, a short one, one whose percent escapes stand for angle brackets
  // around a "b", and one with parent-directory steps. The page must turn all of them down in the
  // same way.
  for (const QString& fragment : {QStringLiteral(""), QStringLiteral("#short"), QStringLiteral("#abcdefghij%3Cb%3E"),
                                  QStringLiteral("#../../etc1234")}) {
    SCOPED_TRACE(fragment.toStdString());
    ASSERT_TRUE(chromium.open(CloudFixture::instance().baseUrl() + "/live" + fragment));
    EXPECT_EQ(chromium.waitFor(QStringLiteral("document.body.dataset.badLink || ''"), QStringLiteral("true")),
              QStringLiteral("true"));
    EXPECT_EQ(chromium.eval(QStringLiteral("document.getElementById('notice-title').textContent")),
              QStringLiteral("This is not a live session link"));
  }
  EXPECT_TRUE(chromium.screenshot(screensDir() + "/live_viewer_page_bad_link.png"));
}

TEST_F(LiveViewerPageTest, ThePageAndItsFilesAreServedWithoutAKeyAndNothingElseUnderLive) {
  // Every request goes without the API key, as a browser that follows a link has none to send.
  auto get = [](const QString& path, QByteArray method = "GET") {
    HttpCall call;
    call.method = std::move(method);
    call.path = path;
    call.withApiKey = false;
    return CloudFixture::instance().call(call);
  };
  const HttpReply page = get(QStringLiteral("/live"));
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("live/viewer.js"));
  EXPECT_EQ(page.header("content-type").value_or(""), "text/html; charset=utf-8");
  // With this policy the browser runs scripts from the page's own origin and refuses inline ones,
  // so the page depends on viewer.js being served.
  EXPECT_TRUE(page.header("content-security-policy").value_or("").contains("script-src 'self'"));
  for (const char* path : {"/live/viewer.js", "/live/viewer.css"}) EXPECT_EQ(get(QString::fromLatin1(path)).status, 200) << path;
  // The font is a build product and may be absent, so it is checked only when the file is there.
  if (QFile::exists(QString::fromUtf8(VP_SOURCE_DIR) + "/build/fonts/Geist-Regular.ttf")) {
    const HttpReply font = get(QStringLiteral("/live/fonts/Geist-Regular.ttf"));
    EXPECT_EQ(font.status, 200);
    EXPECT_EQ(font.header("content-type").value_or(""), "font/ttf");
  }
  // Near misses: a trailing slash, the file's own name, parent steps both plain and with %2e for
  // the dot, an unlisted font, and "/lives", which a match by prefix alone would let through.
  for (const char* path : {"/live/", "/live/index.html", "/live/../server_config.h", "/live/%2e%2e/migrations",
                           "/live/fonts/Geist-Black.ttf", "/live/fonts/../../secrets.json", "/lives"}) {
    EXPECT_EQ(get(QString::fromLatin1(path)).status, 404) << path;
  }
  // 405 and not 404: the path is known, only the method is refused.
  EXPECT_EQ(get(QStringLiteral("/live"), "POST").status, 405);
  // Opened five hundred times, the page is the same every time.
  for (int i = 0; i < 500; ++i) {
    const HttpReply again = get(QStringLiteral("/live"));
    // ASSERT stops at the first reply that differs and prints its number, where EXPECT could
    // repeat the failure 500 times.
    ASSERT_EQ(again.status, 200) << i;
    ASSERT_EQ(again.body, page.body) << i;
  }
}

TEST_F(LiveViewerPageTest, AfterARelayRestartOnlyTheHostsAccountTakesItsRoomBack) {
  // This test kills its server, so it starts one of its own and leaves the fixture's shared one
  // running.
  CloudServerProcess server;
  server.start();
  const QString url = server.baseUrl();
  auto session = controllerOn(url);
  ASSERT_TRUE(host(*session, "Ann"));
  const QString room = QString::fromStdString(live::relayBaseFromBackend(url.toStdString()) + "/rooms/" +
                                              *session->roomId());
  // Copied now because the strangers below claim this id as theirs.
  const std::string hostId = *session->participantId();
  {
    // The relay has taken the host's hello (and bound the room) once a viewer hears it.
    LiveViewer probe(room, "PROBE");
    // The probe lives only in this block, so it has left before the server is killed and plays no
    // part in what follows.
    ASSERT_TRUE(probe.join("Probe"));
    ASSERT_TRUE(runEventsUntil([&] { return !probe.of("peer:hello").empty(); }));
    EXPECT_EQ(probe.of("peer:hello")[0]->sender, hostId);
  }

  server.kill();
  ASSERT_TRUE(runEventsUntil([&] { return session->relayState() == LiveRelayState::reconnecting; }));
  // The host keeps retrying its old address, so the port must be the same.
  server.start({QStringLiteral("--port"), QString::number(QUrl(url).port())});
  // Strangers come first: without a token, with another account's, or under the host's id as
  // a viewer; none of them becomes the host.
  const std::string stranger = CloudFixture::instance().makeUser().accessToken;
  // One attempt to enter: an empty query means joining as a viewer, an empty bearer means no
  // token, and `id` is the participant id used in the hello.
  struct Case {
    const char* name;
    QString query;
    std::string bearer;
    std::string id;
    const char* reason;
  };
  // The reasons tell the refusals apart. Without a token, even the host's id gets only the sign-in
  // reason. With another account's token, knowing the host's id is not enough, as the room already
  // has a host. As a viewer, that id counts as taken.
  const Case cases[] = {{"no token", QStringLiteral("?role=host"), {}, "STRANGER", "Sign in to host a live session"},
                        {"no token, host's id", QStringLiteral("?role=host"), {}, hostId, "Sign in to host a live session"},
                        {"another account", QStringLiteral("?role=host"), stranger, hostId, "Room has a host"},
                        {"the host's id as a viewer", QString(), {}, hostId, "Participant id taken"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveViewer v(room + c.query, c.id);
    v.bearer = c.bearer;
    // A socket refused before its hello may already be closed when it would say it.
    if (v.open()) v.hello(c.id, "trader", 1);
    // Each stranger is closed before the next one starts, so no case can affect another's reason.
    ASSERT_TRUE(v.waitClosed());
    // 1008 is the WebSocket close code for a policy violation, which sets a refusal apart from a
    // dropped connection.
    EXPECT_EQ(v.closeCode, 1008);
    EXPECT_EQ(v.closeReason, QString::fromLatin1(c.reason));
  }
  // The real host resumes; a viewer that joins now hears the host's hello, under its name.
  ASSERT_TRUE(runEventsUntil([&] { return session->relayState() == LiveRelayState::connected; }, 20'000));
  LiveViewer late(room, "LATE");
  ASSERT_TRUE(late.join("Late"));
  // The snapshot is awaited before the hellos are counted. Exactly one hello then means that the
  // host is the only other participant and no stranger stayed in the room.
  ASSERT_TRUE(runEventsUntil([&] { return late.snapshot != nullptr; }));
  const auto hellos = late.of("peer:hello");
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_EQ(hellos[0]->sender, hostId);
  // The cast is to a reference, so a message of the wrong type throws and fails the test; there is
  // no null pointer to check.
  EXPECT_EQ(dynamic_cast<const live::PeerHello&>(*hellos[0]).name, "Ann");
  // Checked last, after every attempt: the host is still connected and has itself been refused
  // nothing.
  EXPECT_EQ(session->relayState(), LiveRelayState::connected);
  EXPECT_TRUE(session->refusalText().empty());
  session->leave({});
}

}  // namespace
}  // namespace vp::test
