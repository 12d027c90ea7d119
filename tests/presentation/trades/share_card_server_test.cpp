/*
 * Sends share-card requests over real HTTP to a loopback server in the same process and checks how
 * the client retries, refreshes its token and reports errors. The server plays back scripted
 * answers and records request bodies and authorization headers, while a fake session supplies the
 * token and counts refreshes. The last test puts the same client behind the share dialog to see
 * what a good or bad answer does to saving. Client and server both depend on the Qt event loop, so
 * tests wait with qWaitFor instead of blocking.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QtHttpServer/QHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponse>

#include <deque>

#include "presentation/screens/trades/widgets/share_trade_dialog.h"
#include "services/broker_adapters/broker_sync_api.h"

namespace vp {
namespace {

class FakeSession : public BrokerSyncSession {
 public:
  std::optional<std::string> accessToken() override { return token; }
  // Replaces the token before calling done, and calls it synchronously, so a resend started from
  // the callback already reads "fresh".
  void refresh(std::function<void(bool)> done) override {
    ++refreshes;
    token = "fresh";
    done(true);
  }
  std::optional<std::string> token = "stale";
  int refreshes = 0;
};

struct Answer {
  int status;
  QByteArray body;
};

// A loopback broker-sync server answering from a script, then with the last answer.
class ScriptedServer {
 public:
  // The script must hold at least one answer, as the handler takes front() or back() unchecked.
  // The handler also captures this, so the object has to stay where it was built.
  explicit ScriptedServer(std::deque<Answer> script) : _script(std::move(script)) {
    _server.route("/api/broker-sync/share-card", QHttpServerRequest::Method::Post,
                  [this](const QHttpServerRequest& request) {
                    bodies.push_back(request.body());
                    auths.push_back(request.value("Authorization"));
                    // The final answer is kept rather than popped, so a script with a single 503
                    // answers every attempt with 503.
                    Answer a = _script.size() > 1 ? _script.front() : _script.back();
                    if (_script.size() > 1) _script.pop_front();
                    QHttpServerResponse r("application/json", a.body,
                                          static_cast<QHttpServerResponse::StatusCode>(a.status));
                    return r;
                  });
    // Port 0 lets the system pick a free port, and listen returns the one chosen.
    port = _server.listen(QHostAddress::LocalHost, 0);
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
  std::vector<QByteArray> bodies;
  std::vector<QByteArray> auths;
  quint16 port = 0;

 private:
  QHttpServer _server;
  std::deque<Answer> _script;
};

struct Result {
  std::optional<nlohmann::json> object;
  std::string error;
};

// Turns the callback into a return value by running the event loop for up to 30 seconds. On a
// timeout it records a failure and returns an empty Result; EXPECT is used because ASSERT cannot
// be used in a function that returns a value.
Result call(BrokerSyncApi& api) {
  std::optional<Result> out;
  api.createShareCard("t-9", [&](std::optional<nlohmann::json> o, std::string e) { out = Result{std::move(o), e}; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 30000));
  return out.value_or(Result{});
}

// The first value allows four retries after the first attempt, which is why the 503 case ends at
// five calls.
const BrokerSyncRetryPolicy kFast{4, 1, 0};

TEST(BrokerSyncApi, RetriesRefreshesAndDecodes) {
  const QByteArray ok = R"({"url":"https://verify.example.test/x"})";
  struct Case {
    std::deque<Answer> script;
    bool succeeds;
    size_t calls;
    int refreshes;
  };
  // A 429 or 503 is simply tried again, while a 401 first refreshes the token. A 200 with a body
  // that is not JSON fails at the first call, without a retry.
  const std::vector<Case> cases = {
      {{{200, ok}}, true, 1, 0},
      {{{429, "{}"}, {200, ok}}, true, 2, 0},
      {{{401, "{}"}, {200, ok}}, true, 2, 1},
      {{{503, "{}"}}, false, 5, 0},           // four retries, then the failure
      {{{401, "{}"}, {401, "{}"}}, false, 2, 1},  // refreshed once only
      {{{200, "not json"}}, false, 1, 0},
  };
  for (const auto& c : cases) {
    ScriptedServer server(c.script);
    // A new server and session for each case let the counts start from zero.
    auto session = std::make_shared<FakeSession>();
    BrokerSyncApi api(server.url(), session, kFast);
    const auto r = call(api);
    EXPECT_EQ(r.object.has_value(), c.succeeds) << r.error;
    EXPECT_EQ(server.bodies.size(), c.calls);
    EXPECT_EQ(session->refreshes, c.refreshes);
    if (c.succeeds) { EXPECT_EQ((*r.object)["url"], "https://verify.example.test/x"); }
    EXPECT_EQ(nlohmann::json::parse(server.bodies.front().toStdString()), nlohmann::json({{"tradeId", "t-9"}}));
    // The first request carries the token as it stood; the refresh comes only in response to a
    // 401.
    EXPECT_EQ(server.auths.front(), "Bearer stale");
  }
}

TEST(BrokerSyncApi, FailsAtOnceWithoutServerOrSession) {
  // This session has a token, so the error can only come from the empty address. The second client
  // has an address but no token.
  BrokerSyncApi noServer(QString(), std::make_shared<FakeSession>(), kFast);
  EXPECT_EQ(call(noServer).error, "no broker-sync server is configured");
  auto signedOut = std::make_shared<FakeSession>();
  signedOut->token.reset();
  BrokerSyncApi noSession(QStringLiteral("http://127.0.0.1:9"), signedOut, kFast);
  EXPECT_EQ(call(noSession).error, "not signed in to the broker-sync server");
}

TEST(BrokerSyncApi, RetryDelays) {
  const BrokerSyncRetryPolicy policy;
  // The delay doubles per attempt and the last argument is added on top: 800 × 2^3 + 399 = 6799
  // for attempt 3. With a wait of 5 seconds given, the result is 5 × 1000 + 10 rather than 800 ×
  // 2^2 + 10.
  EXPECT_EQ(BrokerSyncApi::retryDelayMs(policy, 0, std::nullopt, 0), 800);
  EXPECT_EQ(BrokerSyncApi::retryDelayMs(policy, 3, std::nullopt, 399), 6400 + 399);
  EXPECT_EQ(BrokerSyncApi::retryDelayMs(policy, 2, 5, 10), 5010);
}

TEST(VerifiedCardFromServer, BadUrlAnswersLeaveNoStamp) {
  // Every answer has status 200, so the body alone decides: the url must be present and must be a
  // string.
  const std::vector<std::pair<QByteArray, bool>> cases = {
      {R"({"url":"https://verify.example.test/ok"})", true},
      {R"({"nourl":1})", false},
      {R"({"url":5})", false},
      {"oops", false},
  };
  for (const auto& [body, succeeds] : cases) {
    ScriptedServer server({{200, body}});
    auto api = std::make_shared<BrokerSyncApi>(server.url(), std::make_shared<FakeSession>(), kFast);
    QTemporaryDir dir;
    auto save = std::make_shared<ScriptedSaveFileDialog>(dir.filePath(QStringLiteral("v.png")).toStdString());
    ShareTradeDialogInputs in;
    in.trade.id = "t-9";
    in.status = TradeVerificationStatus::verified;
    ShareTradeDialog dialog(in, save, shareCardUrlIssuer(api), [] {});
    dialog.show();
    dialog.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 30000));
    // The file prompt is reached only once the card has been issued, so a bad answer leaves no
    // save request.
    EXPECT_EQ(save->requests.size(), succeeds ? 1u : 0u) << body.toStdString();
    // Holds after a success as well: the url does not stay on the dialog's card once saving is
    // done.
    EXPECT_TRUE(dialog.card()->inputs().verificationUrl.isEmpty());
    EXPECT_EQ(dialog.lastError().startsWith("Failed to create verified card: "), !succeeds);
  }
}

}  // namespace
}  // namespace vp
