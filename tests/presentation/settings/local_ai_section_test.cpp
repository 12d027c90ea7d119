// The local-AI section over a real endpoint on 127.0.0.1 and client files in a home folder
// of the test's own: consent on every "On", the cards and their marks, the guide's install
// and removal, and the token that is masked on screen but copied whole.
#include <gtest/gtest.h>

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "data/database/app_database.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/settings/local_ai_section.h"
#include "presentation/screens/settings/widgets/accordion_item.h"
#include "presentation/screens/settings/widgets/seg_button.h"
#include "services/platform/clipboard.h"
#include "services/platform/url_launcher.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/mcp_connection_service_provider.h"
#include "state/providers/url_launcher_provider.h"

namespace vp {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so files can be compared exactly. A missing file reads
// as an empty string.
std::string readLocalAiFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the section against a real connection service, with the home folder, database and
// preferences placed in a temporary folder. Most tests follow one path: prepare client files,
// open() the section, switchOn() through the consent dialog, waitForMarks(), then work with tiles
// or their detail dialogs. The clipboard and URL launcher are kept in memory, so a test can read
// what was copied or opened.
class LocalAiSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    root = fs::path(temp.path().toStdString());
    home = root / "home";
    fs::create_directories(home);
    savedHome = qgetenv("HOME");
    savedAppData = qgetenv("APPDATA");
    // Set before the service and the section are built, so that client files are looked for under
    // the test's home and never in the real one. APPDATA is removed because it is another place
    // where client files could be looked for.
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    qunsetenv("APPDATA");
    database = std::make_shared<db::AppDatabase>([dir = root] { return dir; });
    mcp::McpConnectionOptions options;
    options.handshakeFile = root / "mcp.json";
    // Port 0 lets the system choose a free one, so the test does not collide with a server already
    // running. The number is therefore unknown, and the tests compare only the text before it.
    options.defaultPort = 0;
    service = std::make_shared<mcp::McpConnectionService>(
        database, [] { return std::optional<std::string>(); }, std::make_shared<PreferencesStore>(root / "prefs.json"),
        options);
    // The fixture keeps its own pointers to these three objects, so a test can inspect the same
    // service, clipboard and launcher that the section uses.
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::mcpConnectionServiceProvider.overrideWithValue(service),
        state::clipboardProvider.overrideWithValue(std::shared_ptr<Clipboard>(clipboard)),
        state::urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(launcher)),
    });
    window.resize(560, 900);
    window.setObjectName(QStringLiteral("localAiWindow"));
    window.setStyleSheet(QStringLiteral("#localAiWindow { background: #131519; }"));
    auto* column = new QVBoxLayout(&window);
    section = new LocalAiAccordion(*container, &window);
    column->addWidget(section);
    column->addStretch(1);
    window.show();
    test::settle();
  }
  void TearDown() override {
    // The widgets go first because they work on the container and the service, which are taken
    // down after them. Only direct children are listed: deleting one also deletes its descendants,
    // and a list with nested widgets would then hold dangling pointers.
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    test::settle();
    service->stop();
    service.reset();
    container.reset();
    database.reset();
    qputenv("HOME", savedHome);
    // A null byte array means that the variable was not set at all, which differs from set but
    // empty, so it is removed again instead of being written back as empty text.
    if (savedAppData.isNull()) qunsetenv("APPDATA");
    else qputenv("APPDATA", savedAppData);
  }
  // Here and in the other void helpers a failed ASSERT returns from the helper only. The failure
  // is recorded, but the calling test carries on.
  void tapWidget(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    test::settle();
  }
  void tap(const QString& name) { tapWidget(window.findChild<QWidget*>(name)); }
  // Segment 0 is off and segment 1 is on.
  void tapSegment(int index) { tapWidget(section->body()->switchRow()->buttons()[index]); }
  bool consentShown() { return window.findChild<QWidget*>(QStringLiteral("localAiConsentDialog")) != nullptr; }
  void answerConsent(bool enable) {
    ASSERT_TRUE(consentShown());
    tap(enable ? QStringLiteral("localAiConsentEnable") : QStringLiteral("localAiConsentCancel"));
    // Gives the dialog time to close. It is looked up by object name, so one that is still on its
    // way out could be taken for an open one.
    QTest::qWait(300);
    test::settle();
  }
  // Ends with a server that is really running; endpoint() and token() are read only after this. If
  // the start fails, the service's own error becomes the failure message.
  void switchOn() {
    tapSegment(1);
    answerConsent(true);
    ASSERT_EQ(service->status().state, mcp::McpRunState::running) << service->status().error.value_or("");
  }
  // This is a toggle, so a second call would fold the section again. The wait lets it finish
  // unfolding before anything inside is clicked.
  void open() {
    section->item()->toggle();
    QTest::qWait(380);
    test::settle();
  }
  // Look the tile up again after switching off and on, because the tiles are then built anew and
  // an old pointer is no longer valid.
  AiClientTile* tile(const std::string& id) {
    for (auto* t : section->body()->tiles())
      if (t->config().id == id) return t;
    return nullptr;
  }
  // The marks depend on files that are read in the background. This starts a load of its own and
  // waits for its callback, so client files written before the call are reflected afterwards.
  void waitForMarks() {
    bool loaded = false;
    section->body()->_loadInstalled([&] { loaded = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
    test::settle();
  }
  // Needs the section open and the server on, since there are no tiles otherwise. It returns null
  // with a recorded failure when the tile is missing, so callers check the result before using it.
  AiClientDetailDialog* openDetail(const std::string& id) {
    AiClientTile* t = tile(id);
    EXPECT_NE(t, nullptr) << id;
    if (!t) return nullptr;
    tapWidget(t);
    QTest::qWait(300);
    test::settle();
    return window.findChild<AiClientDetailDialog*>();
  }
  void closeDetail() {
    tap(QStringLiteral("aiClientClose"));
    QTest::qWait(300);
    test::settle();
  }
  // Opens a session the way an AI client does, naming itself `name`.
  void connectClient(const std::string& name) {
    QNetworkAccessManager network;
    // Both the endpoint and the token are optional values and are read here without a check, so
    // the server must already be running.
    QNetworkRequest request(QUrl(QString::fromStdString(*service->endpoint())));
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(*service->token()));
    request.setRawHeader("Content-Type", "application/json");
    // The HTTP transport of MCP expects a client to accept a plain JSON answer as well as an event
    // stream.
    request.setRawHeader("Accept", "application/json, text/event-stream");
    // "initialize" is the first message of an MCP session. The name under clientInfo is the one
    // that later appears in connectedClients and decides which card is marked.
    const Json body = {{"jsonrpc", "2.0"},
                       {"id", 0},
                       {"method", "initialize"},
                       {"params",
                        {{"protocolVersion", "2025-06-18"},
                         {"capabilities", Json::object()},
                         {"clientInfo", {{"name", name}, {"version", "1"}}}}}};
    QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body.dump()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    reply->deleteLater();
    // The reply can arrive before the status has been updated, so the name is awaited separately.
    // Cards would otherwise be checked too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->status().connectedClients.count(name) > 0; }, 5000));
    test::settle();
  }

  // Declared first and therefore destroyed last, so the folder outlives the objects below that
  // keep files in it.
  QTemporaryDir temp;
  fs::path root, home;
  QByteArray savedHome, savedAppData;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<mcp::McpConnectionService> service;
  std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
  std::shared_ptr<MemoryUrlLauncher> launcher = std::make_shared<MemoryUrlLauncher>();
  std::unique_ptr<state::ProviderContainer> container;
  QWidget window;
  LocalAiAccordion* section = nullptr;
};

TEST(LocalAiRules, SummaryAliasesAndMasks) {
  auto status = [](bool enabled, mcp::McpRunState state, std::optional<int> port) {
    mcp::McpServerStatus s;
    s.enabled = enabled;
    s.state = state;
    s.port = port;
    return s;
  };
  using S = mcp::McpRunState;
  // `enabled` comes before the run state: the same stopped server reads "Off" when disabled and
  // "Stopped" when enabled.
  EXPECT_EQ(localAiSummary(status(false, S::stopped, {})), QStringLiteral("Off"));
  EXPECT_EQ(localAiSummary(status(true, S::stopped, {})), QStringLiteral("Stopped"));
  EXPECT_EQ(localAiSummary(status(true, S::starting, {})), QStringLiteral("Starting…"));
  EXPECT_EQ(localAiSummary(status(true, S::running, 51763)), QStringLiteral("Active · port 51763"));
  // A running server without a port leaves the number blank instead of failing or showing a zero.
  EXPECT_EQ(localAiSummary(status(true, S::running, {})), QStringLiteral("Active · port "));
  EXPECT_EQ(localAiSummary(status(true, S::error, {})), QStringLiteral("Error"));

  struct Case {
    const char* id;
    std::set<std::string> names;
    bool live;
  };
  // Names are matched loosely, since clients add versions and use their own capitals and spaces.
  // Some go by another name: "claude-ai" and anything through mcp-remote count as claude-desktop,
  // but not as claude-code, and Codeium counts as windsurf. An id outside the known clients is not
  // live even when a session carries exactly that name.
  const Case cases[] = {
      {"cursor", {"Cursor 1.4"}, true},
      {"claude-desktop", {"mcp-remote-fallback-test (via mcp-remote 0.1.29)"}, true},
      {"claude-desktop", {"claude-ai"}, true},
      {"claude-code", {"claude-ai"}, false},
      {"claude-code", {"Claude Code"}, true},
      {"lm-studio", {"LM Studio 0.3"}, true},
      {"windsurf", {"Codeium IDE"}, true},
      {"gemini-cli", {"gemini-cli-mcp-client"}, true},
      {"cursor", {}, false},
      {"unknown-client", {"unknown-client"}, false},
      {"cursor", {"probe", "windsurf"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalAiBody::_isClientLive(c.id, c.names), c.live) << c.id;

  // One bullet stands for each character, so the mask keeps the length.
  EXPECT_EQ(maskedToken(QStringLiteral("abc")), QStringLiteral("•••"));
  // Only the value after "Bearer " is replaced, six characters by six bullets; the closing quote
  // stays, so the command still reads correctly.
  EXPECT_EQ(maskedSnippet(QStringLiteral("x --header \"Authorization: Bearer s3cr3t\"")),
            QStringLiteral("x --header \"Authorization: Bearer ••••••\""));
}

TEST_F(LocalAiSectionTest, ConsentIsAskedOnEveryOnAndCancelChangesNothing) {
  open();
  EXPECT_EQ(section->item()->subtitle(), QStringLiteral("Off"));
  tapSegment(1);
  // An open question is not yet work in progress. The section becomes busy only after the answer,
  // so a cancel has nothing to undo.
  EXPECT_FALSE(section->body()->busy());
  answerConsent(false);
  EXPECT_FALSE(service->status().enabled);
  EXPECT_FALSE(section->body()->busy());
  // The cards belong to a server that is on, so a cancelled consent leaves none behind.
  EXPECT_TRUE(section->body()->tiles().empty());

  switchOn();
  EXPECT_TRUE(section->body()->switchRow()->buttons()[1]->isSelected());
  EXPECT_TRUE(section->item()->subtitle().startsWith(QStringLiteral("Active · port ")));
  tapSegment(1);  // on again: asked again
  EXPECT_TRUE(consentShown());
  // Agreeing while the server is already running must leave it running.
  answerConsent(true);
  EXPECT_EQ(service->status().state, mcp::McpRunState::running);

  tapSegment(0);  // off asks nothing
  EXPECT_FALSE(consentShown());
  EXPECT_FALSE(service->status().enabled);
  EXPECT_EQ(section->item()->subtitle(), QStringLiteral("Off"));
  EXPECT_TRUE(section->body()->tiles().empty());
}

TEST_F(LocalAiSectionTest, CardsInRankOrderMarkedByFileAndConnection) {
  open();
  switchOn();
  waitForMarks();
  std::vector<std::string> ids;
  for (auto* t : section->body()->tiles()) ids.push_back(t->config().id);
  // The order is fixed by rank and does not follow the alphabet or what is installed.
  const std::vector<std::string> expected = {"claude-desktop", "claude-code", "cursor", "lm-studio", "windsurf", "gemini-cli"};
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(tile("lm-studio")->subtitleLines(),
            (QStringList{QStringLiteral("Fully local"), QStringLiteral("free"), QStringLiteral("offline")}));
  // The home folder is empty and no session is open, so neither source of a mark applies yet.
  for (auto* t : section->body()->tiles()) EXPECT_EQ(t->markText(), QString()) << t->config().id;

  connectClient("Cursor 1.4");
  EXPECT_EQ(tile("cursor")->markText(), QStringLiteral("Connected"));
  EXPECT_EQ(tile("claude-desktop")->markText(), QString());
  // One session marks one card; "Cursor 1.4" must not spill over to the others.
  EXPECT_EQ(tile("claude-code")->markText(), QString());
  test::hover(tile("windsurf"));
  QTest::qWait(200);
  window.grab().save(test::screensDir() + "/settings_local_ai_cards.png");
  test::unhover(tile("windsurf"));
}

TEST_F(LocalAiSectionTest, RequestsLeaveTheCardsStandingAndOnlyMoveTheMarks) {
  open();
  switchOn();
  waitForMarks();
  const std::vector<AiClientTile*> before = section->body()->tiles();
  ASSERT_EQ(before.size(), 6u);
  // Comparing raw pointers is not enough, because a new tile could be given the address of a
  // deleted one. A QPointer turns null when its tile is destroyed and so tells the two cases
  // apart.
  std::vector<QPointer<AiClientTile>> kept(before.begin(), before.end());
  // Each authorised request moves the status's request time; a new client also its names.
  connectClient("Cursor 1.4");
  // The same client again adds no name and only moves the request time, the change most likely to
  // cause a needless rebuild.
  connectClient("Cursor 1.4");
  connectClient("LM Studio 0.3");
  test::settle();
  EXPECT_EQ(section->body()->tiles(), before);
  for (const auto& t : kept) EXPECT_FALSE(t.isNull());
  EXPECT_EQ(tile("cursor")->markText(), QStringLiteral("Connected"));
  EXPECT_EQ(tile("lm-studio")->markText(), QStringLiteral("Connected"));
  // Switching off and on builds them anew.
  tapSegment(0);
  switchOn();
  test::settle();
  EXPECT_EQ(section->body()->tiles().size(), 6u);
  // The old tiles are gone, so the raw pointers in `before` must not be used from here on.
  EXPECT_TRUE(kept.front().isNull());
}

TEST_F(LocalAiSectionTest, InstallWritesTheFileWithABackupThenOffersRemove) {
  fs::create_directories(home / ".cursor");
  // Another server's entry is already in the file, and the install has to keep it.
  const std::string before = R"({"mcpServers": {"other": {"url": "http://x"}}})";
  // The unnamed stream is closed at the end of the statement, so the whole text is on disk before
  // the section reads it.
  std::ofstream(home / ".cursor" / "mcp.json") << before;
  open();
  switchOn();
  waitForMarks();
  AiClientDetailDialog* dialog = openDetail("cursor");
  ASSERT_NE(dialog, nullptr);
  // The file exists but has no entry for this app yet, so there is nothing to remove. The button
  // depends on the entry, not on the file.
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("aiClientRemove")), nullptr);
  EXPECT_EQ(dialog->stepTexts().value(1), QStringLiteral("Add the connection — we can write the config file for you."));
  window.grab().save(test::screensDir() + "/settings_local_ai_detail_cursor.png");

  bool done = false;
  // The file is written in the background; the callback is the signal that both the file and the
  // dialog's state can be checked.
  dialog->_install([&] { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  test::settle();
  EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Config written. Now fully restart Cursor."));
  EXPECT_TRUE(dialog->installed());
  EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("aiClientRemove")), nullptr);
  // The backup must equal the old text byte for byte. The new file is parsed instead, because its
  // layout may differ while its content is right.
  EXPECT_EQ(readLocalAiFile(home / ".cursor" / "mcp.json.vorn-backup"), before);
  const Json written = Json::parse(readLocalAiFile(home / ".cursor" / "mcp.json"));
  EXPECT_TRUE(written["mcpServers"].contains("other"));
  EXPECT_EQ(written["mcpServers"]["vorn-plix"]["url"], *service->endpoint());
  // The entry is in the file but Cursor has opened no session, so the card says "Set up" and not
  // "Connected".
  EXPECT_EQ(tile("cursor")->markText(), QStringLiteral("Set up"));

  // The flag is still true from the install and would end the next wait at once.
  done = false;
  dialog->_remove([&] { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  test::settle();
  EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Removed — Cursor no longer points to Vorn Plix."));
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("aiClientRemove")), nullptr);
  // Just the app's own key is checked here; the file itself stays in place and remains valid JSON.
  EXPECT_FALSE(Json::parse(readLocalAiFile(home / ".cursor" / "mcp.json"))["mcpServers"].contains("vorn-plix"));
  EXPECT_EQ(tile("cursor")->markText(), QString());
  closeDetail();
}

TEST_F(LocalAiSectionTest, BadConfigFilesAreLeftAsTheyAreAndTheUserIsTold) {
  // Gemini's file is not JSON.
  fs::create_directories(home / ".gemini");
  std::ofstream(home / ".gemini" / "settings.json") << "not json {";
  // Windsurf's folder cannot be made: a plain file stands where it goes.
  std::ofstream(home / ".codeium") << "x";
  // Cursor's file is a link into the user's own dotfiles, which already list the server.
  const fs::path dotfile = home / "dotfiles" / "cursor-mcp.json";
  // The server is already listed in the file behind the link, so Cursor counts as installed from
  // the start. That makes it possible to try a removal as well as an install on the link.
  const std::string linked = R"({"mcpServers": {"vorn-plix": {"url": "http://127.0.0.1:1/mcp"}}})";
  fs::create_directories(dotfile.parent_path());
  std::ofstream(dotfile) << linked;
  fs::create_directories(home / ".cursor");
  fs::create_symlink(dotfile, home / ".cursor" / "mcp.json");
  open();
  switchOn();
  waitForMarks();
  const std::string gemini = (home / ".gemini" / "settings.json").string();
  const std::string cursor = (home / ".cursor" / "mcp.json").string();
  // `status` is only the beginning of the expected message. For Windsurf the rest comes from the
  // failed folder creation and is not compared.
  struct Case {
    const char* id;
    bool remove;
    std::string status;
  };
  const Case cases[] = {
      {"gemini-cli", false,
       "Could not write config: " + gemini +
           " is not a valid JSON object, so Vorn Plix left it as it is. Fix or delete that file and press Install "
           "again, or use \u201cCopy instead\u201d."},
      {"windsurf", false, "Could not write config: "},
      {"cursor", false,
       "Could not write config: " + cursor +
           " is a symbolic link, so Vorn Plix left it as it is. Use \u201cCopy instead\u201d and add the config to the "
           "file the link points to yourself."},
      {"cursor", true,
       "Could not remove the entry: " + cursor +
           " is a symbolic link, so Vorn Plix left it as it is. Remove the \u201cvorn-plix\u201d entry from the file "
           "the link points to yourself."},
  };
  // Each case opens and closes its own dialog, so a message or failure state cannot carry over to
  // the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.remove ? " remove" : " install"));
    AiClientDetailDialog* dialog = openDetail(c.id);
    ASSERT_NE(dialog, nullptr);
    // Remembered because the right value differs by client: true for Cursor through its link,
    // false for the other two. A failed action must change neither.
    const bool installedBefore = dialog->installed();
    bool done = false;
    if (c.remove) dialog->_remove([&] { done = true; });
    else dialog->_install([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    test::settle();
    EXPECT_TRUE(dialog->statusMessage().startsWith(QString::fromStdString(c.status))) << dialog->statusMessage().toStdString();
    EXPECT_TRUE(dialog->statusIsFailure());
    EXPECT_EQ(dialog->installed(), installedBefore);
    if (c.remove) window.grab().save(test::screensDir() + "/settings_local_ai_link_left_alone.png");
    closeDetail();
  }
  EXPECT_EQ(readLocalAiFile(home / ".gemini" / "settings.json"), "not json {");
  // The refusal has to come before the backup is made, or a failed install would leave a stray
  // file behind.
  EXPECT_FALSE(fs::exists(home / ".gemini" / "settings.json.vorn-backup"));
  // symlink_status describes the link itself; a check that followed it would also pass if the link
  // had been replaced by a regular file. The line below shows that the target was not written
  // through the link either.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(home / ".cursor" / "mcp.json")));
  EXPECT_EQ(readLocalAiFile(dotfile), linked);
  EXPECT_EQ(tile("gemini-cli")->markText(), QString());
  EXPECT_EQ(tile("windsurf")->markText(), QString());
  EXPECT_EQ(tile("cursor")->markText(), QStringLiteral("Set up"));
}

TEST_F(LocalAiSectionTest, TheTokenIsMaskedOnScreenAndCopiedWhole) {
  open();
  switchOn();
  waitForMarks();
  const QString token = QString::fromStdString(*service->token());
  ASSERT_FALSE(token.isEmpty());

  AiClientDetailDialog* lm = openDetail("lm-studio");
  ASSERT_NE(lm, nullptr);
  // This client is set up by copying values by hand, so there is no file entry that could be
  // removed.
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("aiClientRemove")), nullptr);
  // Object names are built from the field's label, including its space, so renaming a label breaks
  // these lookups.
  auto* shown = window.findChild<QLabel*>(QStringLiteral("copyFieldValue_Access token"));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), maskedToken(token));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("copyFieldValue_Server URL"))->text(),
            QString::fromStdString(*service->endpoint()));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("copyFieldValue_Name"))->text(), QStringLiteral("Vorn Plix"));
  // Goes through every label in the window, not just the token field, so that the token would also
  // be caught in a step text or a snippet.
  for (auto* label : window.findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains(token)) << label->objectName().toStdString();
  window.grab().save(test::screensDir() + "/settings_local_ai_detail_lm_studio.png");
  tap(QStringLiteral("copyField_Access token"));
  // The copy comes from the real value and not from the label, which holds only bullets.
  EXPECT_EQ(clipboard->text(), token.toStdString());
  EXPECT_EQ(lm->statusMessage(), QStringLiteral("Access token copied."));
  tap(QStringLiteral("aiStepAction_Get LM Studio"));
  // The launcher only records the request, so no browser opens during the test.
  EXPECT_EQ(launcher->opened.size(), 1u);
  closeDetail();

  AiClientDetailDialog* code = openDetail("claude-code");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("aiClientRemove")), nullptr);
  auto* snippet = window.findChild<QLabel*>(QStringLiteral("aiClientSnippet"));
  ASSERT_NE(snippet, nullptr);
  EXPECT_FALSE(snippet->text().contains(token));
  // Besides the missing token, the mask must be present; a snippet that had lost its header
  // altogether would pass the first check alone.
  EXPECT_TRUE(snippet->text().contains(maskedToken(token)));
  tap(QStringLiteral("aiClientSnippetCopy"));
  // The dialog's config keeps the full snippet and only the label is masked, so what is pasted
  // into a terminal works as it is.
  EXPECT_EQ(clipboard->text(), code->config().snippet);
  EXPECT_NE(clipboard->text()->find(token.toStdString()), std::string::npos);
  EXPECT_EQ(code->statusMessage(), QStringLiteral("Copied to clipboard."));
  window.grab().save(test::screensDir() + "/settings_local_ai_detail_claude_code.png");
  closeDetail();

  // Clients without a file never count as set up.
  waitForMarks();
  EXPECT_EQ(tile("lm-studio")->markText(), QString());
  EXPECT_EQ(tile("claude-code")->markText(), QString());
}

}  // namespace
}  // namespace vp
