// The real program against the real server: a person signed in on this desktop, whose
// session was then ended from another device, starts the app again after the session's
// access token expired.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "data/preferences/preferences_store.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/fallback_credential_store.h"
#include "services/cloud/session_storage.h"
#include "state/providers/account_links_provider.h"

namespace vp::test::session_end_program {
namespace {

namespace fs = std::filesystem;
using backend::CloudClient;
using backend::ojson;
using backend::SessionStorage;

TEST(SessionEndedElsewhere, TheNextStartShowsTheSignInPageWithTheReasonAtOnce) {
  CloudFixture& cloud = CloudFixture::instance();
  cloud.resetData();
  std::random_device rd;
  const fs::path home = fs::temp_directory_path() / ("vp_session_end_" + std::to_string(rd()));
  const fs::path data = home / "support" / "Vorn Plix";
  fs::create_directories(data);
  const std::string url = cloud.baseUrl().toStdString();

  // Signed in as the app keeps it on a desktop without a credential store: the file in
  // the data folder, under the folder's and the server's scope.
  const auto user = cloud.makeUser();
  {
    const std::string scope = SessionStorage::scopeFor(data, url);
    auto prefs = std::make_shared<PreferencesStore>(data / "preferences.json");
    auto storage = std::make_shared<SessionStorage>(
        std::make_shared<backend::FallbackCredentialStore>(std::make_shared<RefusingStore>(), data, prefs, [] {}, scope),
        scope);
    auto client = makeClient(cloud.baseUrl(), storage, false);
    client->initialize();
    ASSERT_FALSE(signIn(*client, user.email, user.password).error);
    // Later: the access token has expired since.
    auto session = *client->currentSession();
    session.expiresAt = 1;
    ASSERT_TRUE(storage->write(CloudClient::kSessionKey, session.toJson().dump()));
  }
  // Another device ends every session of the account.
  HttpCall logout;
  logout.method = "POST";
  logout.path = QStringLiteral("/auth/v1/logout?scope=global");
  logout.bearer = user.accessToken;
  ASSERT_EQ(cloud.call(logout).status, 204);

  QProcess app;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VORN_PLIX_HOME", QString::fromStdString(home.string()));
  env.insert("VORN_PLIX_BACKEND_URL", cloud.baseUrl());
  env.insert("VORN_PLIX_BACKEND_KEY", QString::fromStdString(cloud.publishableKey()));
  env.insert("VORN_PLIX_DEBUG", "1");
  env.remove("DBUS_SESSION_BUS_ADDRESS");  // no credential store: the file above is used
  app.setProcessEnvironment(env);
  app.start(VP_APP_BINARY, {});
  ASSERT_TRUE(app.waitForStarted(5000));
  const QString said = QStringLiteral("[Auth] the sign-in page says: ") + QString::fromUtf8(state::kSessionEndedNotice);
  QString log;
  QElapsedTimer clock;
  clock.start();
  while (!log.contains(said) && clock.elapsed() < 5000 && app.state() == QProcess::Running) {
    app.waitForReadyRead(50);
    log += QString::fromUtf8(app.readAllStandardError());
  }
  EXPECT_TRUE(log.contains(said)) << log.toStdString();
  EXPECT_EQ(app.state(), QProcess::Running);
  // A termination signal ends it as its window's close does.
  ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
  EXPECT_TRUE(app.waitForFinished(15000));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(fs::exists(data / "vorn_plix.lock"));
  std::error_code ec;
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace vp::test::session_end_program
