// The desktop browser sign-in (the binary's application runs the event loop): the redirect handed over by a second copy of the program,
// foreign or stray callbacks ignored, the give-up time, and the scheme's desktop entry.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "services/platform/desktop_web_auth_helper.h"

namespace vp {
namespace {

using Outcome = backend::WebAuthHelper::Outcome;

class DesktopWebAuthTest : public ::testing::Test {
 protected:
  // The process id keeps test programs running at the same time from reaching each other's
  // listener.
  QString name = QStringLiteral("vp-test-login-%1").arg(QCoreApplication::applicationPid());
  std::vector<QString> opened;
  int registered = 0;
  // Builds a helper that touches neither a real browser nor the desktop's settings: the first
  // callback records the URL and reports opens as the launch result, the second only counts
  // registrations.
  std::unique_ptr<DesktopWebAuthHelper> helper(int timeoutMs = 60'000, bool opens = true) {
    return std::make_unique<DesktopWebAuthHelper>(
        name, timeoutMs,
        [this, opens](const QString& url) {
          opened.push_back(url);
          return opens;
        },
        [this](const QString&) { ++registered; });
  }
  static std::optional<Outcome> waitOutcome(std::optional<Outcome>& out, int ms = 3000) {
    // Waits in steps of 10 ms, at most 300 of them by default. qWait keeps the event loop running,
    // without which neither the redirect nor the timeout could arrive.
    for (int i = 0; i < ms / 10 && !out; ++i) QTest::qWait(10);
    return out;
  }
};

TEST_F(DesktopWebAuthTest, TheSecondCopyHandsTheRedirectOver) {
  auto h = helper();
  std::optional<Outcome> out;
  h->authenticate("https://auth.example/authorize?x=1", "io.supabase.vornplix", [&](const Outcome& o) { out = o; });
  // Checked without any waiting, so the browser is opened and the scheme registered within
  // authenticate itself.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://auth.example/authorize?x=1");
  EXPECT_EQ(registered, 1);
  // A stray address of another scheme is no answer.
  ASSERT_TRUE(forwardWebAuthCallback(name, "https://evil.example/?code=steal"));
  // The stray address has been handed over, so the event loop gets 100 ms to deliver it; without
  // this pause the check below would prove nothing. The flow stays open and still takes the right
  // redirect afterwards.
  QTest::qWait(100);
  EXPECT_FALSE(out);
  ASSERT_TRUE(forwardWebAuthCallback(name, "io.supabase.vornplix://login-callback?code=abc"));
  ASSERT_TRUE(waitOutcome(out));
  EXPECT_EQ(out->callbackUrl, "io.supabase.vornplix://login-callback?code=abc");
}

TEST_F(DesktopWebAuthTest, FlowsEndAsCanceledTimedOutOrUnlaunched) {
  struct Case {
    const char* name;
    int timeoutMs;
    bool opens;
    bool secondFlow;
    const char* code;
  };
  // The 60 s limits lie far beyond the 3 s that waitOutcome allows, so those flows can only end
  // for the reason named. The 50 ms limit lies well within it.
  const Case cases[] = {
      {"another flow closes the first", 60'000, true, true, "CANCELED"},
      {"gives up", 50, true, false, "TIMEOUT"},
      {"no browser", 60'000, false, false, "LAUNCH_FAILED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = helper(c.timeoutMs, c.opens);
    std::optional<Outcome> out;
    h->authenticate("https://a/", "io.supabase.vornplix", [&](const Outcome& o) { out = o; });
    // The second flow starts on the same helper with a handler that does nothing, so out can only
    // be filled by the first flow's end.
    if (c.secondFlow) h->authenticate("https://b/", "io.supabase.vornplix", [](const Outcome&) {});
    ASSERT_TRUE(waitOutcome(out));
    EXPECT_FALSE(out->callbackUrl);
    EXPECT_EQ(out->errorCode, c.code);
  }
  // Closing the helper closes its flow.
  std::optional<Outcome> out;
  auto h = helper();
  h->authenticate("https://a/", "io.supabase.vornplix", [&](const Outcome& o) { out = o; });
  // The outcome is checked right after the reset with no event loop in between, so the handler has
  // to be called during destruction. out is declared before the helper and outlives it.
  h.reset();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->errorCode, "CANCELED");
  EXPECT_FALSE(forwardWebAuthCallback(name, "io.supabase.vornplix://login-callback?code=late", 200))
      << "nobody listens any more";
}

TEST_F(DesktopWebAuthTest, CallbackArgumentIsFoundAmongTheArguments) {
  EXPECT_EQ(webAuthCallbackArgument({"vorn-plix", "io.supabase.vornplix://login-callback?code=1"}),
            QStringLiteral("io.supabase.vornplix://login-callback?code=1"));
  // The first argument is skipped even when it looks like a callback, as that place holds the
  // program's name.
  EXPECT_EQ(webAuthCallbackArgument({"io.supabase.vornplix://x"}), std::nullopt) << "not the program's own name";
  EXPECT_EQ(webAuthCallbackArgument({"vorn-plix", "--kit-gallery"}), std::nullopt);
}

TEST_F(DesktopWebAuthTest, RegistersTheSchemeKeepingOtherHandlers) {
  QTemporaryDir dir;
  const QString apps = dir.filePath("applications");
  const QString list = dir.filePath("config/mimeapps.list");
  // QFile creates no folders, so config is made here for the seed file. The applications folder is
  // left for the registration to create.
  QDir().mkpath(dir.filePath("config"));
  QFile seed(list);
  ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
  // The seed already names another handler for the scheme and has unrelated entries before and
  // after it, so both replacing and keeping are tested.
  seed.write("[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/io.supabase.vornplix=old.desktop\n"
             "[Added Associations]\nimage/png=viewer.desktop\n");
  seed.close();
  ASSERT_TRUE(registerUrlSchemeHandler(apps, list, "/opt/Vorn Plix/vorn-plix", "io.supabase.vornplix"));
  // Registering a second time must change nothing: the expected list below holds the handler line
  // once.
  ASSERT_TRUE(registerUrlSchemeHandler(apps, list, "/opt/Vorn Plix/vorn-plix", "io.supabase.vornplix"));
  QFile entry(apps + "/vorn-plix-url-handler.desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // The program's path contains a space, so it has to be quoted in Exec to stay one argument. The
  // %u after it is where the desktop puts the URL.
  EXPECT_TRUE(text.contains("Exec=\"/opt/Vorn Plix/vorn-plix\" %u"));
  EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/io.supabase.vornplix;"));
  QFile result(list);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  // The whole text is compared, which also fixes the order: old.desktop is replaced in its place,
  // while the text/html entry and the second group stay as they were.
  EXPECT_EQ(QString::fromUtf8(result.readAll()),
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/io.supabase.vornplix=vorn-plix-url-handler.desktop\n"
            "[Added Associations]\nimage/png=viewer.desktop\n");
}

}  // namespace
}  // namespace vp
