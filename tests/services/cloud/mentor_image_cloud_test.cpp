// A mentee's screenshots as the mentor loads them: through the storage function's presigned
// URL into memory, against the real server (the mentee's image, a dropped download) and
// against scripted servers for the failures the real one does not give.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <random>

#include "domain/utils/log.h"
#include "presentation/screens/mentoring/widgets/mentor_image_loader.h"
#include "presentation/screens/mentoring/widgets/mentor_image_views.h"
#include "presentation/screens/mentoring/widgets/mentor_screenshot_preview_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_trades_fullscreen.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "support/screens_dir.h"
#include "presentation/theme/app_theme.h"
#include "server/sync_test_support.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/live_session/live_session_controller.h"
#include "services/live_session/live_session_relay_service.h"
#include "presentation/widgets/annotation/annotation_side_toolbar.h"
#include "state/providers/live_session_provider.h"
#include "support/live_viewer.h"
#include "services/cloud/cloud_test_support.h"
#include "state/container/provider_container.h"
#include "state/providers/cloud_storage_provider.h"
#include "support/scripted_http_server.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Evaluated during static initialisation, so that an application object exists before a widget or
// an event loop is needed. A platform named in the environment is respected, and an application
// made elsewhere in the program is used as it is.
[[maybe_unused]] const bool kMentorImageGuiApp = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QApplication refers to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

// Makes a one-coloured PNG in memory. The tests give their pictures different sizes, so the size
// of a shown picture tells which file it came from.
QByteArray mentorImagePng(int w, int h, QColor color) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

// Runs the loader's answer to its end; counts every answer that came.
struct MentorImageAnswers {
  // Answers are appended and never removed, so a dropped answer shows as a count that stays put.
  std::vector<MentorImage> got;
  // The callback keeps this object's address, so the object must stay where it is while an answer
  // may still come.
  MentorImageLoader::Done handler() {
    return [this](const MentorImage& img) { got.push_back(img); };
  }
  // Waits until at least n answers have come in total. Tests that load twice with one object wait
  // for 2 the second time.
  void wait(size_t n = 1) { CloudFixture::instance().waitUntil([&] { return got.size() >= n; }); }
};

// A mentor connected to a mentee who shared one sheet with a trade holding screenshots.
class MentorImageCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  CloudSession mentor, mentee;
  // One trade on one shared sheet; the screenshots are added by each test through addShot().
  std::string sheet = "01JSHTIMGA000000000000001", tpl = "01JTPLIMGA000000000000001",
              trade = "01JTRDIMGA000000000000001";
  std::shared_ptr<backend::CloudClient> mentorClient;
  std::unique_ptr<state::ProviderContainer> container;
  // Collected so that a test can look for a log line with hasLine(), and printed if the test
  // fails.
  std::vector<std::string> debugLines;

  // Builds the relation that lets the mentor see the pictures: a code made by the mentor and
  // accepted by the mentee, then the mentee's template, sheet and trade, and the share that ties
  // the sheet to the connection. The mentor's client goes straight to the server; tests that need
  // a broken network replace it through useService().
  void SetUp() override {
    fixture.resetData();
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    mentor = fixture.makeUser();
    mentee = fixture.makeUser();
    const HttpReply code =
        mentorInvite(mentor, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
    // Without a code the steps below make no sense, so the set-up stops here.
    ASSERT_EQ(code.status, 200) << code.body.toStdString();
    const HttpReply accepted = mentorInvite(
        mentee, {{"action", "accept-invite"}, {"code", code.json()["code"]}, {"hideDollars", false}});
    ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
    const std::string connection = accepted.json().value("relationshipId", std::string());
    push(mentee, "table_templates", rowOf("table_templates", mentee, tpl));
    push(mentee, "sheets", rowOf("sheets", mentee, sheet, {{"template_id", tpl}}));
    push(mentee, "trades", rowOf("trades", mentee, trade, {{"sheet_id", sheet}, {"template_id", tpl}}));
    push(mentee, "shared_trade_sheets",
         Json{{"id", "S" + connection}, {"connection_id", connection}, {"sheet_id", sheet}, {"is_shared", true},
              {"created_at", "2025-03-01T00:00:00.000Z"}});
    mentorClient = signedInClient(fixture.baseUrl(), mentor);
    useService(std::make_shared<CloudStorageService>(mentorClient));
  }
  void TearDown() override {
    // Answers of loads the test let go of are still on their way: they end here, not in
    // the next suite's event loop.
    QElapsedTimer drain;
    // The events run for the full 1.5 s even if nothing is pending, while the container and the
    // log sink still exist.
    drain.start();
    while (drain.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (HasFailure())
      for (const auto& l : debugLines) std::fprintf(stderr, "debug: %s\n", l.c_str());
    setDebugLogSinkForTesting({});
    // Comes after the drain, because late answers may still use what the container holds.
    container.reset();
  }
  // Builds a new container and destroys the one before it. A widget or loader made with the old
  // container must not be used afterwards, so tests close their window first. A null service means
  // that nobody is signed in.
  void useService(std::shared_ptr<CloudStorageService> service) {
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{state::imageViewerCloudProvider.overrideWithValue(std::move(service))});
  }
  // The mentee's screenshot of the trade: its row in the cloud and its object in the store.
  std::string addShot(const std::string& id, const QByteArray& bytes) {
    // For example "users/<mentee>/trades/<trade>/<id>.png". The row and the file must agree on
    // this key.
    const std::string key = "users/" + mentee.userId + "/trades/" + trade + "/" + id + ".png";
    // The row is pushed as the mentee, who owns the trade. The mentor's access comes from the
    // share made in SetUp.
    push(mentee, "trade_images", rowOf("trade_images", mentee, id, {{"trade_id", trade}, {"storage_path", key}}));
    const fs::path file = fixture.serverConfig().dataDir.toStdString() + "/objects/" + key;
    // The key contains several directory levels that a fresh store does not have yet.
    fs::create_directories(file.parent_path());
    QFile out(QString::fromStdString(file.string()));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return key;
  }
  // Looks for a part of a line, so what is logged around it does not matter.
  bool hasLine(const std::string& part) const {
    for (const auto& l : debugLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(MentorImageCloud, TheMenteesScreenshotLoadsIntoMemoryForTheMentor) {
  const QByteArray png = mentorImagePng(640, 360, QColor(0x4D, 0x9C, 0x76));
  const std::string key = addShot("01JIMGIMGA000000000000001", png);
  MentorImageLoader loader(*container);
  MentorImageAnswers answers;
  loader.load(key, answers.handler());
  // load() has returned and no events have run since, so a caller can finish its own set-up before
  // its callback is called.
  EXPECT_TRUE(answers.got.empty()) << "the answer never comes inside load()";
  EXPECT_TRUE(loader.isLoading());
  answers.wait();
  ASSERT_EQ(answers.got.size(), 1u);
  const MentorImage& img = answers.got[0];
  ASSERT_TRUE(img.ok()) << img.errorText().toStdString();
  EXPECT_EQ(img.image.size(), QSize(640, 360));
  // The loader hands on the file as downloaded, not a picture encoded again.
  EXPECT_EQ(img.bytes, png);
  EXPECT_FALSE(loader.isLoading());

  // A tile asks for a small picture; the bytes stay whole.
  loader.load(key, answers.handler(), QSize(160, 160));
  answers.wait(2);
  // 640 x 360 has to fit into 160 x 160. The width decides with a factor of 0.25, which gives 160
  // x 90.
  EXPECT_EQ(answers.got[1].image.size(), QSize(160, 90));

  // Another user's key the mentor was never shown: the function refuses it.
  loader.load("users/" + mentor.userId + "x/a.png", answers.handler());
  answers.wait(3);
  EXPECT_EQ(answers.got[2].errorText(), "Storage service error");
  // The user sees a general text, while the log keeps the path and the status 403 for the
  // developer.
  EXPECT_TRUE(hasLine("[CloudImage] FunctionException for users/" + mentor.userId + "x/a.png: status=403 details="));
}

// Only the answer of the current load shows: moving on drops the earlier one, and so does
// cancel() or the loader's end.
TEST_F(MentorImageCloud, ALateAnswerForAnImageLeftBehindIsDropped) {
  // 40 x 30 against 20 x 10, so the surviving answer can be recognised by its size.
  const std::string first = addShot("01JIMGIMGA000000000000001", mentorImagePng(40, 30, Qt::red));
  const std::string second = addShot("01JIMGIMGA000000000000002", mentorImagePng(20, 10, Qt::blue));
  MentorImageLoader loader(*container);
  MentorImageAnswers answers;
  // No events run between the two calls, so the second load replaces the first while that is still
  // under way.
  const auto a = loader.load(first, answers.handler());
  const auto b = loader.load(second, answers.handler());
  EXPECT_NE(a, b);
  EXPECT_EQ(loader.currentToken(), b);
  answers.wait();
  // Both requests have ended by the time a third, quick one answers.
  MentorImageAnswers after;
  // A separate loader, so that its request does not replace the one being tested. Its answer marks
  // a moment by which a late first answer would have been seen.
  MentorImageLoader other(*container);
  other.load(first, after.handler());
  after.wait();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Two loads gave one answer, and its size is that of the second picture.
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].image.size(), QSize(20, 10));

  loader.load(first, answers.handler());
  // Cancelled before any event ran, so this callback must never be called.
  loader.cancel();
  auto gone = std::make_unique<MentorImageLoader>(*container);
  gone->load(first, answers.handler());
  // Destroying the loader has to have the same effect as cancel(): its download may still end, but
  // nobody is told.
  gone.reset();
  other.load(second, after.handler());
  after.wait(2);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Neither the cancelled load nor the one of the destroyed loader added an answer.
  EXPECT_EQ(answers.got.size(), 1u);
}

TEST_F(MentorImageCloud, NoPathAndNoSignedInUserAnswerWithoutAsking) {
  MentorImageLoader loader(*container);
  MentorImageAnswers answers;
  // An empty path is answered without a request, yet still through the callback after load() has
  // returned.
  loader.load("", answers.handler());
  answers.wait();
  EXPECT_EQ(answers.got[0].errorText(), "No image path");
  useService(nullptr);
  // A new loader, because useService() has replaced the container that the first one was built
  // with.
  MentorImageLoader signedOut(*container);
  signedOut.load("users/x/a.png", answers.handler());
  answers.wait(2);
  EXPECT_EQ(answers.got[1].errorText(), "Not signed in");
}

// The download itself cut short by the network.
TEST_F(MentorImageCloud, ADroppedDownloadIsAConnectionError) {
  const std::string key = addShot("01JIMGIMGA000000000000001", mentorImagePng(64, 64, Qt::green));
  // The service signs in through the relay, and the download passes it as well; cutDone() below
  // confirms that the cut really hit it.
  CuttingRelay relay(portOf(fixture.baseUrl()));
  useService(std::make_shared<CloudStorageService>(signedInClient(relay.baseUrl(), mentor)));
  // Applies to one reply only. The lookup of the URL goes through whole, and so does the download
  // of the retry.
  relay.cutNextReplyTo("GET /storage/v1/object/");
  MentorImageLoader loader(*container);
  MentorImageAnswers answers;
  loader.load(key, answers.handler());
  answers.wait();
  // Without this check the error text could come from a failure at some other step.
  EXPECT_TRUE(relay.cutDone());
  EXPECT_EQ(answers.got[0].errorText(), "Connection error");
  // A retry over the same network loads it.
  loader.load(key, answers.handler());
  answers.wait(2);
  EXPECT_TRUE(answers.got[1].ok());
}

// What the scripted server answers to the sign-in. Both scripted tests use it to get a client with
// a session.
const char* const kMentorImageSession =
    R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":"u1","email":"ann.lee@example.com"}})";

// What the storage function or the store answers, case by case.
TEST(MentorImageScripted, EachFailureEndsInItsText) {
  ScriptedHttpServer scripted;
  scripted.script["POST /auth/v1/token"] = ScriptedAnswer{200, kMentorImageSession};
  auto client = std::make_shared<backend::CloudClient>(backend::CloudClient::Options{
      scripted.baseUrl().toStdString(), "test-key",
      std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()), false});
  signIn(*client, "ann.lee@example.com", "pw");
  // The short time-outs let the case of the hanging URL end quickly instead of holding up the run.
  state::ProviderContainer container({state::imageViewerCloudProvider.overrideWithValue(
      std::make_shared<CloudStorageService>(client, CloudStorageTimeouts{milliseconds(2000), milliseconds(300)}))});
  // The address given out by the storage function leads back to the same scripted server, under
  // /file, so both steps can be scripted.
  const std::string url = R"({"url":")" + scripted.baseUrl().toStdString() + R"(/file"})";
  const std::string png = mentorImagePng(8, 8, Qt::white).toStdString();
  // Each case sets the two answers, of the function and of the store, and the text that the user
  // should read. An empty text marks the case that succeeds. A lookup answered with 200 but
  // without a URL counts as a missing image, not as a service failure.
  struct Case {
    const char* name;
    std::optional<ScriptedAnswer> function;
    std::optional<ScriptedAnswer> file;  // none: never answered
    QString text;
  } const cases[] = {
      {"the function fails", ScriptedAnswer{500, R"({"message":"down"})"}, ScriptedAnswer{200, png},
       "Storage service error"},
      {"no URL for the path", ScriptedAnswer{200, R"({"error":"Object not found"})"}, ScriptedAnswer{200, png},
       "Image not available"},
      {"the URL is refused", ScriptedAnswer{200, url}, ScriptedAnswer{403, "denied"}, "Image not available"},
      {"the URL hangs", ScriptedAnswer{200, url}, std::nullopt, "Connection error"},
      {"not a picture", ScriptedAnswer{200, url}, ScriptedAnswer{200, "<html>nope</html>"}, "Failed to load image"},
      {"a picture", ScriptedAnswer{200, url}, ScriptedAnswer{200, png}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both answers are replaced on every round, so nothing from the case before is left over.
    scripted.script["POST /functions/v1/storage-url"] = c.function;
    scripted.script["GET /file"] = c.file;
    // A fresh loader and a fresh list of answers for each case, so index 0 always belongs to the
    // case at hand.
    MentorImageLoader loader(container);
    MentorImageAnswers answers;
    loader.load("users/u1/a.png", answers.handler());
    answers.wait();
    EXPECT_EQ(answers.got[0].errorText(), c.text);
    // The picture must be missing exactly when there is an error text, so a caller can go by
    // either of them.
    EXPECT_EQ(answers.got[0].image.isNull(), !c.text.isEmpty());
  }
}

// Pictures are decoded within the asked size, turned as the file says; bytes that are not a
// picture give a null image.
TEST(MentorImageDecode, KeepsTheAspectWithinTheAskedSize) {
  // Four times as wide as high, so the width limits the result and a lost aspect ratio would be
  // noticed.
  const QByteArray png = mentorImagePng(1000, 250, Qt::black);
  EXPECT_EQ(decodeMentorImage(png, {}).size(), QSize(1000, 250));
  // The factor is 200 / 1000 = 0.2, which turns 1000 x 250 into 200 x 50.
  EXPECT_EQ(decodeMentorImage(png, QSize(200, 200)).size(), QSize(200, 50));
  // A larger bound does not enlarge the picture.
  EXPECT_EQ(decodeMentorImage(png, QSize(4000, 4000)).size(), QSize(1000, 250));
  // Starts like a GIF but has no valid content, so a recognised beginning is not taken for a
  // picture.
  EXPECT_TRUE(decodeMentorImage(QByteArray("GIF89a broken"), {}).isNull());
  EXPECT_TRUE(decodeMentorImage(QByteArray(), {}).isNull());
}

// ---- the preview and the viewer on the real server ----------------------------------------

std::shared_ptr<const std::vector<Json>> mentorImageList(std::vector<Json> images) {
  // The panels compare the list objects themselves, so each call here gives a list that counts as
  // new, even with equal rows.
  return std::make_shared<const std::vector<Json>>(std::move(images));
}

// Gives the size of the decoded picture on screen. Without a viewer, or with another child in it,
// the result is an invalid QSize, and the comparison fails instead of the test crashing.
QSize mentorShownSize(annotation::AnnotatableImageViewer* viewer) {
  auto* picture = viewer ? qobject_cast<annotation::ContainFitImage*>(viewer->child()) : nullptr;
  return picture ? picture->imageSize() : QSize();
}

// Adds a window for the widget under test. The widget reads the fixture's container by reference,
// so the window has to be destroyed before the container is replaced or dropped.
class MentorImagePanels : public MentorImageCloud {
 protected:
  std::unique_ptr<QWidget> window;
  void TearDown() override {
    // The base class drops the container, so the widget that reads it goes first.
    window.reset();
    MentorImageCloud::TearDown();
  }
  // Takes a widget made with new and gives it to the window, which then owns and deletes it. A
  // second call deletes the earlier window together with its widget, so the old pointer must no
  // longer be used.
  template <class W>
  W* host(W* w, QSize size = {720, 420}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    // The parent is set before the window is shown, so the widget appears together with it.
    w->setParent(window.get());
    w->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    return w;
  }
  // Waits for the end of the load and then runs a few rounds of events, so that the picture and
  // the buttons are in place before they are checked.
  void waitPanel(MentorScreenshotPreviewPanel* p) {
    fixture.waitUntil([p] { return !p->isLoading(); });
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void save(const char* name) { window->grab().save(screensDir() + "/" + name); }
};

TEST_F(MentorImagePanels, ThePreviewShowsTheScreenshotsOneAtATime) {
  // Three different sizes, so the picture shown can be told from its neighbours.
  const auto list = mentorImageList({Json{{"storage_path", addShot("01JIMGIMGA000000000000001", mentorImagePng(800, 450, QColor(0x1E, 0x88, 0xE5)))}},
                                     Json{{"storage_path", addShot("01JIMGIMGA000000000000002", mentorImagePng(640, 480, Qt::darkGreen))}},
                                     Json{{"storage_path", addShot("01JIMGIMGA000000000000003", mentorImagePng(500, 500, Qt::darkRed))}}});
  auto* panel = host(new MentorScreenshotPreviewPanel(*container, list));
  waitPanel(panel);
  ASSERT_FALSE(panel->hasError()) << panel->errorMessage().toStdString();
  EXPECT_EQ(mentorShownSize(panel->viewer()), QSize(800, 450));
  EXPECT_EQ(panel->counter()->text(), QStringLiteral("1 / 3"));
  // At the first image there is nothing to go back to; the button is hidden, not just disabled.
  EXPECT_FALSE(panel->previousButton()->isVisible());
  EXPECT_TRUE(panel->nextButton()->isVisible());
  save("mentor_preview_image.png");

  // Two quick steps: only the last image shows, whatever answers last.
  panel->navigate(+1);
  // The second step comes before the second image could answer, so two loads are open and the
  // older one must be ignored.
  panel->navigate(+1);
  waitPanel(panel);
  EXPECT_EQ(panel->currentIndex(), 2);
  // 500 x 500 is the third file. An answer for the second would have shown 640 x 480.
  EXPECT_EQ(mentorShownSize(panel->viewer()), QSize(500, 500));
  EXPECT_FALSE(panel->nextButton()->isVisible());
  EXPECT_EQ(panel->counter()->text(), QStringLiteral("3 / 3"));

  // The same list object keeps the place; another starts at its first image.
  panel->setImages(list);
  EXPECT_EQ(panel->currentIndex(), 2);
  // The row is one of the old list, but the list object is new, so the panel starts at index 0.
  // With one image it hides the counter and both buttons.
  panel->setImages(mentorImageList({(*list)[1]}));
  waitPanel(panel);
  EXPECT_EQ(panel->currentIndex(), 0);
  EXPECT_FALSE(panel->counter()->isVisible());
  EXPECT_FALSE(panel->previousButton()->isVisible());
  EXPECT_FALSE(panel->nextButton()->isVisible());

  // An empty list is a state of its own with its own text, not an error.
  panel->setImages(mentorImageList({}));
  EXPECT_TRUE(panel->showsNoScreenshots());
  save("mentor_preview_none.png");
}

// Each error state, as the panel draws it; a tap on the error retries the same image.
TEST_F(MentorImagePanels, ThePreviewsErrorsAndTheRetryTap) {
  const std::string key = addShot("01JIMGIMGA000000000000001", mentorImagePng(320, 200, Qt::darkCyan));
  // The row has a file name but no storage_path. This panel then says "Image not available", while
  // the full-screen viewer says "No image path" for such a row.
  auto* panel = host(new MentorScreenshotPreviewPanel(*container, mentorImageList({Json{{"file_name", "a.png"}}})));
  waitPanel(panel);
  EXPECT_EQ(panel->errorMessage(), QStringLiteral("Image not available"));
  save("mentor_preview_no_path.png");

  // A folder that is not the mentor's own, whose name only begins like it, so the storage function
  // refuses the lookup.
  panel->setImages(mentorImageList({Json{{"storage_path", "users/" + mentor.userId + "x/a.png"}}}));
  waitPanel(panel);
  EXPECT_EQ(panel->errorMessage(), QStringLiteral("Storage service error"));
  save("mentor_preview_storage_error.png");

  CuttingRelay relay(portOf(fixture.baseUrl()));
  window.reset();  // the panel goes before the scope it reads
  useService(std::make_shared<CloudStorageService>(signedInClient(relay.baseUrl(), mentor)));
  // Must be armed before the panel is built, because the panel starts to load at once.
  relay.cutNextReplyTo("GET /storage/v1/object/");
  panel = host(new MentorScreenshotPreviewPanel(*container, mentorImageList({Json{{"storage_path", key}}})));
  waitPanel(panel);
  EXPECT_EQ(panel->errorMessage(), QStringLiteral("Connection error"));
  save("mentor_preview_connection_error.png");
  // The click is sent to the middle of the error view and handled before the call returns, so
  // isLoading() is already true on the next line.
  QTest::mouseClick(panel->errorView(), Qt::LeftButton, {}, panel->errorView()->rect().center());
  EXPECT_TRUE(panel->isLoading());
  waitPanel(panel);
  EXPECT_FALSE(panel->hasError());
  // The cut applied to the first download only, so the retry shows the whole picture.
  EXPECT_EQ(mentorShownSize(panel->viewer()), QSize(320, 200));

  // Here too the panel goes before useService() destroys its container.
  window.reset();
  useService(nullptr);
  panel = host(new MentorScreenshotPreviewPanel(*container, mentorImageList({Json{{"storage_path", key}}})));
  waitPanel(panel);
  EXPECT_EQ(panel->errorMessage(), QStringLiteral("Not signed in"));
  save("mentor_preview_signed_out.png");
}

TEST_F(MentorImagePanels, TheViewerStepsThroughTheSheetsTradesAndRemembersWhatItResolved) {
  const std::string key = addShot("01JIMGIMGA000000000000001", mentorImagePng(960, 540, QColor(0x4D, 0x9C, 0x76)));
  // The three trades cover the viewer's three outcomes. A has a screenshot with a path, C has one
  // without a path, and B has no entry at all.
  auto shots = std::make_shared<MentorScreenshotsByTrade>();
  (*shots)["A"] = mentorImageList({Json{{"trade_id", "A"}, {"storage_path", key}}});
  (*shots)["C"] = mentorImageList({Json{{"trade_id", "C"}}});
  const state::JsonMapList columns{Json{{"id", "tic"}, {"display_name", "Ticker"}, {"data_type", "text"}},
                                   Json{{"id", "pnl"}, {"display_name", "Net P&L"}, {"data_type", "number"}}};
  // The order of this list is the order of paging.
  const state::JsonMapList trades{Json{{"id", "A"}, {"data", {{"tic", "ES"}, {"pnl", 250}}}},
                                  Json{{"id", "B"}, {"data", {{"tic", "NQ"}, {"pnl", -80}}}},
                                  Json{{"id", "C"}, {"data", {{"tic", "CL"}}}}};
  bool closed = false;
  auto* viewer = host(new MentorTradesFullscreenViewer(*container, columns, shots, "A", mentee.userId, trades,
                                                       [&] { closed = true; }),
                      {1200, 720});
  // The picture is ready after the URL, the download and the decoding; shown() alone turns to
  // image before the bytes have come.
  fixture.waitUntil([viewer] { return viewer->pictureReady(); });
  ASSERT_EQ(viewer->shown(), MentorTradesFullscreenViewer::Shown::image) << viewer->errorText().toStdString();
  EXPECT_EQ(mentorShownSize(viewer->viewer()), QSize(960, 540));
  viewer->toggleDataPanel();
  ASSERT_NE(viewer->dataPanel(), nullptr);
  EXPECT_EQ(viewer->dataPanel()->headerText(), QStringLiteral("Trade 1 of 3"));
  save("mentor_viewer_image.png");

  // Up on the first trade stays there and does not go round to the last.
  QTest::keyClick(viewer, Qt::Key_Up);
  EXPECT_EQ(viewer->currentTradeId(), "A") << "no wrap";
  QTest::keyClick(viewer, Qt::Key_Right);
  EXPECT_EQ(viewer->currentTradeId(), "B");
  EXPECT_EQ(viewer->shown(), MentorTradesFullscreenViewer::Shown::none) << "no screenshots, nothing asked";
  save("mentor_viewer_no_screenshots.png");
  QTest::keyClick(viewer, Qt::Key_Down);
  EXPECT_EQ(viewer->shown(), MentorTradesFullscreenViewer::Shown::error);
  EXPECT_EQ(viewer->errorText(), QStringLiteral("No image path"));
  save("mentor_viewer_no_path.png");
  QTest::keyClick(viewer, Qt::Key_Left);
  // From C over B back to A. No events are waited for, so the picture has to come from what the
  // viewer remembers.
  QTest::keyClick(viewer, Qt::Key_Left);
  EXPECT_EQ(viewer->shown(), MentorTradesFullscreenViewer::Shown::image) << "remembered while open";
  // B has no screenshot and C has no path, so A caused the only lookup, and returning to it added
  // none.
  EXPECT_EQ(viewer->urlLookups(), 1);
  EXPECT_EQ(viewer->downloadsStarted(), 1);
  // The click on an error forgets and asks again.
  viewer->retry();
  // The lookup is counted as soon as retry() returns: the remembered URL of A was dropped and
  // asked for again.
  EXPECT_EQ(viewer->urlLookups(), 2);
  QTest::keyClick(viewer, Qt::Key_Escape);
  EXPECT_TRUE(closed);
}


// ---- the viewer's downloads and its live session ------------------------------------------

class MentorViewerCloud : public MentorImagePanels {
 protected:
  const state::JsonMapList columns{Json{{"id", "tic"}, {"display_name", "Ticker"}, {"data_type", "text"}},
                                   Json{{"id", "pnl"}, {"display_name", "Net P&L"}, {"data_type", "number"},
                                        {"semantic_type", "PNL_NET"}}};
  const state::JsonMapList trades{Json{{"id", "A"}, {"data", {{"tic", "ES"}, {"pnl", 250}}}},
                                  Json{{"id", "B"}, {"data", {{"tic", "NQ"}, {"pnl", -80}}}},
                                  Json{{"id", "C"}, {"data", {{"tic", "CL"}}}}};
  // Shared with the viewer. It is filled by shoot(), which a test calls before open().
  std::shared_ptr<MentorScreenshotsByTrade> shots = std::make_shared<MentorScreenshotsByTrade>();
  // The object key of each trade's first screenshot, the one that the viewer shows.
  std::map<std::string, std::string> keys;

  // One screenshot (or several) of a trade, stored for the mentee.
  void shoot(const std::string& tradeId, std::vector<QByteArray> files) {
    // Stores the files in order as screenshots of one trade, each with a row and an object, and
    // replaces the list the trade had before.
    std::vector<Json> list;
    for (size_t i = 0; i < files.size(); ++i) {
      // The id is made of the trade, the index and a fixed filling, so it is unique within a test.
      // Trade A and index 0 give 9 + 1 + 1 + 15 = 26 characters.
      const std::string id = "01JIMGVWR" + tradeId + std::to_string(i) + std::string(15, '0');
      const std::string key = addShot(id, files[i]);
      if (i == 0) keys[tradeId] = key;
      list.push_back(Json{{"id", id}, {"trade_id", tradeId}, {"storage_path", key}});
    }
    (*shots)[tradeId] = mentorImageList(std::move(list));
  }
  // Each call builds a new viewer in a new window and so closes the one opened before.
  MentorTradesFullscreenViewer* open(const std::string& start) {
    return host(new MentorTradesFullscreenViewer(*container, columns, shots, start, mentee.userId, trades, nullptr),
                {1280, 760});
  }
  fs::path objectFile(const std::string& tradeId) const {
    return fs::path(fixture.serverConfig().dataDir.toStdString()) / "objects" / keys.at(tradeId);
  }
  // done is separate from the content, so a test can tell "no answer yet" from "answered with an
  // error".
  struct Bytes {
    bool done = false;
    std::optional<QByteArray> bytes;
    QString error;
  };
  // The callback writes through a reference, so the variable must live until the answer has come
  // or the viewer is gone.
  static MentorTradesFullscreenViewer::BytesDone into(Bytes& b) {
    return [&b](std::optional<QByteArray> bytes, QString error) {
      b = {true, std::move(bytes), std::move(error)};
    };
  }
};

TEST_F(MentorViewerCloud, OneDownloadPerTradeSharedByEveryCallerAndAFailureIsTriedAgain) {
  // Three screenshots of different sizes for one trade, to show that paging goes by trade and
  // opens the first one.
  const QByteArray first = mentorImagePng(960, 540, QColor(0x4D, 0x9C, 0x76));
  shoot("A", {first, mentorImagePng(300, 300, Qt::red), mentorImagePng(200, 100, Qt::blue)});
  shoot("B", {mentorImagePng(640, 400, Qt::darkCyan)});
  CuttingRelay relay(portOf(fixture.baseUrl()));
  useService(std::make_shared<CloudStorageService>(signedInClient(relay.baseUrl(), mentor)));
  // Counts the downloads as the network sees them, independently of the viewer's own
  // downloadsStarted().
  const auto gets = [&] { return relay.countRequests("GET /storage/v1/object/"); };

  auto* viewer = open("A");
  // Waits only until the URL is known. The bytes can still be under way then, so the two requests
  // that follow can join the running download.
  fixture.waitUntil([&] { return viewer->shown() == MentorTradesFullscreenViewer::Shown::image; });
  // The picture's download runs; two more callers join it.
  Bytes one, two;
  viewer->loadShareBytes("A", into(one));
  viewer->loadShareBytes("A", into(two));
  // Both callers and the picture itself are served before the downloads are counted.
  fixture.waitUntil([&] { return one.done && two.done && viewer->pictureReady(); });
  EXPECT_EQ(one.bytes, first);
  EXPECT_EQ(two.bytes, first);
  // Three users of the bytes and one GET.
  EXPECT_EQ(gets(), 1);
  EXPECT_EQ(viewer->downloadsStarted(), 1);
  EXPECT_EQ(mentorShownSize(viewer->viewer()), QSize(960, 540)) << "of three screenshots only the first";

  // A trade whose URL was never looked up has nothing to download yet.
  Bytes early;
  viewer->loadShareBytes("C", into(early));
  // Answered inside the call, as no events have run since. Asking for a trade not yet visited
  // starts no lookup.
  EXPECT_TRUE(early.done);
  EXPECT_EQ(early.error, QStringLiteral("Screenshot URL not ready"));
  EXPECT_EQ(gets(), 1);
  viewer->toggleDataPanel();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Opening the data panel changes the room left for the picture, so the picture is waited for
  // again before the screenshot is saved.
  fixture.waitUntil([&] { return viewer->pictureReady(); });
  save("mentor_viewer_with_data_panel.png");
}

TEST_F(MentorViewerCloud, UndecodableBytesAPathlessScreenshotAndSigningOut) {
  // The download succeeds and the decoding fails. The viewer treats this as a broken picture, not
  // as one of its lookup errors.
  shoot("A", {QByteArray("GIF89a but not really a picture")});
  (*shots)["B"] = mentorImageList({Json{{"id", "img-b"}, {"trade_id", "B"}}});
  auto* viewer = open("A");
  fixture.waitUntil([&] { return viewer->pictureReady(); });
  // pictureReady() also turns true when decoding has failed, so the wait ends and the two results
  // are told apart here.
  EXPECT_TRUE(viewer->pictureBroken());
  save("mentor_viewer_undecodable.png");
  QTest::keyClick(viewer, Qt::Key_Down);
  // Checked straight after the key: a row without a path needs no request to be recognised.
  EXPECT_EQ(viewer->shown(), MentorTradesFullscreenViewer::Shown::error);
  EXPECT_EQ(viewer->errorText(), QStringLiteral("No image path"));
  window.reset();

  useService(nullptr);
  viewer = open("A");
  // No wait is needed: the missing service is noticed when the viewer opens, before any lookup, so
  // the count below is 0.
  EXPECT_EQ(viewer->shown(), MentorTradesFullscreenViewer::Shown::error);
  EXPECT_EQ(viewer->errorText(), QStringLiteral("Not signed in"));
  EXPECT_EQ(viewer->urlLookups(), 0);
}

// A 40 MB screenshot (stored without compression, so its pixels make the size): downloaded
// once, decoded on a worker within 2560 x 1600, and the drawings keep the file's own pixels.
TEST_F(MentorViewerCloud, AFortyMegabyteScreenshotIsShownWithinTheBound) {
  // At three bytes per pixel this makes 4800 x 2800 x 3 = 40,320,000 bytes, just over the size
  // that is checked below.
  const QSize pixels(4800, 2800);
  QByteArray big;
  {
    QImage img(pixels, QImage::Format_RGB32);
    img.fill(QColor(0x1E, 0x22, 0x2A));
    QPainter p(&img);
    // Twelve bars rising to the right give the saved picture some content. The last one starts at
    // x = 4380 and ends at 4640, inside the 4800 pixels.
    for (int i = 0; i < 12; ++i)
      p.fillRect(QRect(200 + i * 380, 2600 - 180 * i, 260, 180 * i + 1), i % 3 ? QColor(0x4D, 0x9C, 0x76) : QColor(0xF0, 0x66, 0x66));
    p.end();
    QBuffer buffer(&big);
    buffer.open(QIODevice::WriteOnly);
    // For PNG, Qt takes quality 100 as "no compression". With the usual setting these plain areas
    // would shrink to a small file.
    ASSERT_TRUE(img.save(&buffer, "PNG", 100));
  }
  ASSERT_GE(big.size(), 40'000'000);
  shoot("A", {big});
  auto* viewer = open("A");
  // Up to 60 s, because the size makes both the download and the decoding slow.
  ASSERT_TRUE(runEventsUntil([&] { return viewer->pictureReady(); }, 60'000));
  ASSERT_FALSE(viewer->pictureBroken());
  // The width decides: 2560 / 4800 is smaller than 1600 / 2800, so the picture comes out as 2560 x
  // 1493.
  EXPECT_EQ(mentorShownSize(viewer->viewer()), pixels.scaled(QSize(2560, 1600), Qt::KeepAspectRatio));
  ASSERT_TRUE(runEventsUntil([&] { return viewer->viewer()->intrinsicSize().has_value(); }, 20'000));
  // The size that drawings refer to is that of the file, although the picture shown is smaller.
  // Otherwise strokes would land elsewhere for someone who sees the full file.
  EXPECT_EQ(*viewer->viewer()->intrinsicSize(), QSizeF(pixels));
  Bytes bytes;
  viewer->loadShareBytes("A", into(bytes));
  ASSERT_TRUE(runEventsUntil([&] { return bytes.done; }, 20'000));
  ASSERT_TRUE(bytes.bytes.has_value()) << bytes.error.toStdString();
  // Sharing gets the file as it was downloaded, not the reduced picture, and needs no second
  // download.
  EXPECT_EQ(bytes.bytes->size(), big.size());
  EXPECT_EQ(viewer->downloadsStarted(), 1);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  save("mentor_viewer_40mb.png");
}

// Scripted because a real store does not fail on demand. It goes through three states of the same
// address: refusing, delivering and silent.
TEST(MentorViewerScripted, A404IsTriedAgainASlowStoreHitsTheTimeOutAndAClosedViewerTakesNoAnswer) {
  ScriptedHttpServer scripted;
  scripted.script["POST /auth/v1/token"] = ScriptedAnswer{200, kMentorImageSession};
  scripted.script["POST /functions/v1/storage-url"] =
      ScriptedAnswer{200, R"({"url":")" + scripted.baseUrl().toStdString() + R"(/file"})"};
  scripted.script["GET /file"] = ScriptedAnswer{404, "gone"};
  auto client = std::make_shared<backend::CloudClient>(backend::CloudClient::Options{
      scripted.baseUrl().toStdString(), "test-key",
      std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()), false});
  signIn(*client, "ann.lee@example.com", "pw");
  state::ProviderContainer container({state::imageViewerCloudProvider.overrideWithValue(
      std::make_shared<CloudStorageService>(client, CloudStorageTimeouts{milliseconds(2000), milliseconds(300)}))});
  auto shots = std::make_shared<MentorScreenshotsByTrade>();
  (*shots)["A"] = mentorImageList({Json{{"id", "i1"}, {"trade_id", "A"}, {"storage_path", "users/u1/a.png"}}});
  (*shots)["B"] = mentorImageList({Json{{"id", "i2"}, {"trade_id", "B"}, {"storage_path", "users/u1/b.png"}}});
  const state::JsonMapList trades{Json{{"id", "A"}}, Json{{"id", "B"}}};
  // Held by a unique_ptr and without a parent, so the test can destroy it in the middle of a
  // request.
  auto viewer = std::make_unique<MentorTradesFullscreenViewer>(container, state::JsonMapList{}, shots, "A", "u1",
                                                               trades, nullptr);
  // Gives up after 10 s without reporting it, so the checks behind each wait have to notice when
  // the state was not reached.
  const auto waitFor = [](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  struct Answer {
    bool done = false;
    std::optional<QByteArray> bytes;
    QString error;
  };
  // The answer is shared with the callback, so a reply that comes after the wait has given up
  // still writes to memory that exists.
  const auto ask = [&](const std::string& tradeId) {
    auto a = std::make_shared<Answer>();
    viewer->loadShareBytes(tradeId, [a](std::optional<QByteArray> bytes, QString e) { *a = {true, bytes, e}; });
    waitFor([&] { return a->done; });
    return *a;
  };

  // The picture's download answers 404; it is forgotten, so each request opens a new GET
  // (the image viewer's own request for the picture's size among them).
  waitFor([&] { return viewer->pictureReady(); });
  EXPECT_TRUE(viewer->pictureBroken());
  // 600 ms is twice the 300 ms time-out. The viewer's own requests have ended by then and cannot
  // disturb the counts that follow.
  QElapsedTimer settleViewer;
  settleViewer.start();
  waitFor([&] { return settleViewer.elapsed() > 600; });
  EXPECT_GE(scripted.count("GET /file"), 1);
  // How many requests the viewer makes on opening is not fixed here, so the rest is counted from
  // this number.
  const int before = scripted.count("GET /file");
  EXPECT_EQ(ask("A").error, QStringLiteral("Screenshot download failed (HTTP 404)"));
  // A failed download is not remembered, so the question led to exactly one new GET.
  EXPECT_EQ(scripted.count("GET /file"), before + 1);
  const std::string png = mentorImagePng(48, 32, Qt::white).toStdString();
  scripted.script["GET /file"] = ScriptedAnswer{200, png};
  const Answer ok = ask("A");
  ASSERT_TRUE(ok.bytes.has_value()) << ok.error.toStdString();
  EXPECT_EQ(ok.bytes->toStdString(), png);
  // One GET that got 404 and one that got the picture.
  EXPECT_EQ(scripted.count("GET /file"), before + 2);
  // Now the bytes are kept. A third request is answered without the network.
  EXPECT_TRUE(ask("A").bytes.has_value());
  EXPECT_EQ(scripted.count("GET /file"), before + 2) << "kept once it came";

  // B's store never answers: the shortened time-out ends the wait, not the 30 s default.
  scripted.script["GET /file"] = std::nullopt;
  // B has a path of its own in its row, but the function gives out the same address for it, which
  // no longer answers.
  viewer->goNext();
  // The lookup must be finished first. Before that, loadShareBytes() would report that the URL is
  // not ready.
  waitFor([&] { return viewer->shown() == MentorTradesFullscreenViewer::Shown::image; });
  QElapsedTimer took;
  took.start();
  const Answer slow = ask("B");
  EXPECT_FALSE(slow.bytes.has_value());
  EXPECT_FALSE(slow.error.isEmpty());
  // A wide margin over the 300 ms time-out, yet far below the default, so a slow machine does not
  // fail the test.
  EXPECT_LT(took.elapsed(), 5'000);

  // A request still on its way when the viewer closes is dropped with it.
  bool late = false;
  // The callback writes to a local variable, which is still in scope throughout the drain below.
  viewer->loadShareBytes("B", [&](std::optional<QByteArray>, QString) { late = true; });
  viewer.reset();
  QElapsedTimer drain;
  drain.start();
  while (drain.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The 800 ms before this check are longer than the time-out, so an answer held back until then
  // would have arrived.
  EXPECT_FALSE(late);
}

// The viewer on a live room of the cloud server's relay, watched by a scripted viewer.
// The image viewer publishes its picture as it opens, in viewing mode; a trade whose picture
// had to be looked up comes in a new image viewer, while one already resolved keeps the
// image viewer and is published by the page.
TEST_F(MentorViewerCloud, PagingPublishesEachTradeAndHidingThePanelClearsIt) {
  // Different bytes and different sizes, so each transfer the watcher receives can be matched to
  // its trade.
  const QByteArray a = mentorImagePng(320, 180, Qt::darkGreen), b = mentorImagePng(200, 200, Qt::darkMagenta);
  shoot("A", {a});
  shoot("B", {b});
  // The relay's address is derived from the server's, so the room runs on the same server that
  // stores the pictures.
  const std::string base = live::relayBaseFromBackend(fixture.baseUrl().toStdString());
  // The controller calls this function to get its connection to a room. The inner function is
  // asked for the token when it is needed and reads the current session, so it does not hold on to
  // an old token; without a session it gives none.
  auto session = live::LiveSessionController::withTransport(
      [base, client = mentorClient](const std::string& participantId, const std::string& roomId) {
        // The host's socket carries the signed-in mentor's token, as the app's does.
        return std::make_shared<live::LiveSessionRelayService>(
            participantId, roomId, base, nullptr, [client]() -> std::optional<std::string> {
              if (!client->currentSession()) return std::nullopt;
              return client->currentSession()->accessToken;
            });
      });
  // Replaces the container from SetUp, because the viewer has to find the very controller that
  // hosts the room.
  container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::imageViewerCloudProvider.overrideWithValue(std::make_shared<CloudStorageService>(mentorClient)),
      state::liveSessionControllerProvider.overrideWithValue(session)});
  bool hosted = false;
  // A link in the answer means that the room is open; without one, hosting has failed and the wait
  // ends in "stage 1".
  session->startHosting("Mentor", [&](std::optional<live::SessionLink> link, std::string) { hosted = link.has_value(); });
  ASSERT_TRUE(runEventsUntil([&] { return hosted; }, 20000)) << "stage 1";
  ASSERT_TRUE(hosted);
  LiveViewer watcher(QString::fromStdString(base + "/rooms/" + *session->roomId()), "W1");
  ASSERT_TRUE(watcher.join("Maya"));
  // The host must know of the watcher before the viewer opens, so that the first trade is
  // published to someone.
  ASSERT_TRUE(runEventsUntil([&] { return session->otherPeerCount() == 1; }, 20000)) << "stage 2";

  // Counts the payloads received for one trade. Later steps compare the count to tell a repeated
  // sending from a single one.
  const auto sentTrades = [&](const std::string& id) {
    int n = 0;
    for (const auto& t : watcher.tradeData) n += t.tradeId == id;
    return n;
  };
  // The pictures the watcher has whole, in the order they came, with the size announced.
  struct Shot {
    QByteArray bytes;
    QSizeF size;
  };
  // Joins two kinds of events by their transfer id: the finished bytes and the announcement that
  // carried the size. A transfer still under way is left out. Without an announcement the size
  // stays invalid and the comparison fails.
  const auto shotsSeen = [&] {
    std::vector<Shot> out;
    for (const std::string& transfer : watcher.completedTransfers) {
      Shot shot{watcher.screenshots.at(transfer), {}};
      for (const auto& e : watcher.of("screenshot:set:meta")) {
        const auto* meta = static_cast<const live::ScreenshotSetMeta*>(e.get());
        if (meta->transferId == transfer) shot.size = QSizeF(meta->intrinsicWidth, meta->intrinsicHeight);
      }
      out.push_back(shot);
    }
    return out;
  };
  // Uses the toolbar button as a user would and waits, because the mode does not have to change
  // within the click.
  const auto enterDrawing = [&](MentorTradesFullscreenViewer* v) {
    QWidget* edit = v->toolbar()->part("draw");
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(runEventsUntil([&] { return v->drawing(); }, 5000));
  };

  auto* viewer = open("A");
  viewer->toggleDataPanel();
  ASSERT_TRUE(runEventsUntil([&] { return sentTrades("A") > 0 && viewer->pictureReady(); }, 20000))
      << "the first trade's data";
  EXPECT_EQ(sentTrades("A"), 1);
  ASSERT_FALSE(watcher.tradeData.empty());
  // The position is counted from 1, so A is 1 of the 3 trades, also counting those without a
  // screenshot.
  EXPECT_EQ(watcher.tradeData.back().header.indexInList, 1);
  EXPECT_EQ(watcher.tradeData.back().header.totalInList, 3);
  ASSERT_TRUE(runEventsUntil([&] { return shotsSeen().size() == 1; }, 20000)) << "A's screenshot, never drawing";
  EXPECT_EQ(shotsSeen()[0].bytes, a);
  // The announced size is that of the file, which the watcher needs to place drawings.
  EXPECT_EQ(shotsSeen()[0].size, QSizeF(320, 180));
  enterDrawing(viewer);
  // The condition is never true, so this simply runs events for 300 ms, time enough for a wrong
  // second announcement to arrive.
  runEventsUntil([] { return false; }, 300);
  EXPECT_EQ(watcher.of("screenshot:set:meta").size(), 1u) << "drawing mode publishes nothing more";

  // B's picture is looked up first: its image viewer is a new one, published as it opens.
  const int shotClears = watcher.screenshotClears;
  QTest::keyClick(viewer, Qt::Key_Down);
  // A's image viewer goes by a deferred delete, so its clear may follow B's data.
  ASSERT_TRUE(runEventsUntil(
      [&] { return sentTrades("B") > 0 && viewer->pictureReady() && watcher.screenshotClears > shotClears; }, 20000))
      << "the second trade's data and A's clear";
  EXPECT_EQ(sentTrades("B"), 1);
  // Exactly one more clear: the image viewer of A took back its own picture, and opening B added
  // none.
  EXPECT_EQ(watcher.screenshotClears, shotClears + 1) << "A's image viewer went with its picture";
  // Drawing was on for A. The new image viewer starts in viewing mode.
  EXPECT_FALSE(viewer->drawing());
  ASSERT_TRUE(runEventsUntil([&] { return shotsSeen().size() == 2; }, 20000)) << "B's screenshot";
  EXPECT_EQ(shotsSeen()[1].bytes, b);
  EXPECT_EQ(shotsSeen()[1].size, QSizeF(200, 200));

  // Back to A, already resolved: the same image viewer shows it, and the page publishes it.
  QTest::keyClick(viewer, Qt::Key_Up);
  ASSERT_TRUE(runEventsUntil([&] { return shotsSeen().size() == 3; }, 20000)) << "A's screenshot again";
  EXPECT_EQ(shotsSeen()[2].bytes, a);
  EXPECT_EQ(shotsSeen()[2].size, QSizeF(320, 180));
  // The count has not moved since A was first left, because no image viewer was destroyed on the
  // way back.
  EXPECT_EQ(watcher.screenshotClears, shotClears + 1);
  ASSERT_TRUE(runEventsUntil([&] { return sentTrades("A") > 1; }, 20000));
  QTest::keyClick(viewer, Qt::Key_Down);
  // B is resolved by now as well, so this step takes the same path as the return to A.
  ASSERT_TRUE(runEventsUntil([&] { return shotsSeen().size() == 4 && sentTrades("B") > 1; }, 20000))
      << "B's screenshot again";
  EXPECT_EQ(shotsSeen()[3].bytes, b);

  // The data panel hidden and shown: only the trade data goes and comes.
  const int clears = watcher.tradeDataClears;
  // Number of pictures announced so far. The panel must not change it in either direction.
  const size_t metas = watcher.of("screenshot:set:meta").size();
  QTest::mouseClick(viewer->toolbar()->part("dataPanel"), Qt::LeftButton);
  ASSERT_TRUE(runEventsUntil([&] { return watcher.tradeDataClears > clears; }, 20000)) << "stage 5";
  // Hiding the panel sends one clear for the trade data; the picture is not touched.
  EXPECT_EQ(watcher.tradeDataClears, clears + 1);
  QTest::mouseClick(viewer->toolbar()->part("dataPanel"), Qt::LeftButton);
  ASSERT_TRUE(runEventsUntil([&] { return sentTrades("B") > 2; }, 20000)) << "stage 6";
  // B's data was sent on the first visit, on the return to it and now, which makes three.
  EXPECT_EQ(sentTrades("B"), 3) << "shown again, the payload is sent again";
  EXPECT_EQ(watcher.of("screenshot:set:meta").size(), metas);
  EXPECT_EQ(watcher.screenshotClears, shotClears + 1);

  // The session ends while the mentor keeps paging: nothing more is sent, nothing breaks.
  bool left = false;
  session->leave([&] { left = true; });
  ASSERT_TRUE(runEventsUntil([&] { return left; }, 20000)) << "stage 7";
  // The watcher's side is awaited as well, so nothing from the ending session can be counted as
  // new below.
  ASSERT_TRUE(runEventsUntil([&] { return watcher.closed; }, 20000)) << "the watcher is told the session ended";
  EXPECT_EQ(watcher.closeReason, QStringLiteral("Session ended"));
  // Both numbers are taken after the end of the session. Trade data and all other events are
  // compared separately.
  const size_t before = watcher.tradeData.size(), eventsBefore = watcher.events.size();
  // Up to A and down to B, so the viewer ends on B and has passed twice through the code that
  // would publish.
  QTest::keyClick(viewer, Qt::Key_Up);
  QTest::keyClick(viewer, Qt::Key_Down);
  runEventsUntil([] { return false; }, 300);
  EXPECT_EQ(watcher.tradeData.size(), before);
  EXPECT_EQ(watcher.events.size(), eventsBefore) << "no screenshot either";
  EXPECT_EQ(viewer->currentTradeId(), "B");
  // The viewer is destroyed while the session and the watcher still exist, since both are locals
  // of this test and go when it returns.
  window.reset();
}

}  // namespace
}  // namespace vp::test::sync
