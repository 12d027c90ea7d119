// A mentee's screenshots as the mentor loads them: through the storage function's presigned
// URL into memory, against the real server (the mentee's image, a dropped download) and
// against scripted servers for the failures the real one does not give.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <random>

#include "domain/utils/log.h"
#include "presentation/screens/mentoring/widgets/mentor_image_loader.h"
#include "presentation/theme/app_theme.h"
#include "server/sync_test_support.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/cloud_test_support.h"
#include "state/container/provider_container.h"
#include "state/providers/cloud_storage_provider.h"
#include "support/scripted_http_server.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

[[maybe_unused]] const bool kMentorImageGuiApp = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

QByteArray mentorImagePng(int w, int h, QColor color) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

HttpReply mentorImageInvite(const CloudSession& as, const Json& body) {
  HttpCall call;
  call.method = "POST";
  call.path = "/functions/v1/mentor-invite";
  call.body = QByteArray::fromStdString(body.dump());
  call.headers = {{"Content-Type", "application/json"}};
  call.bearer = as.accessToken;
  return cloud().call(call);
}

// Runs the loader's answer to its end; counts every answer that came.
struct MentorImageAnswers {
  std::vector<MentorImage> got;
  MentorImageLoader::Done handler() {
    return [this](const MentorImage& img) { got.push_back(img); };
  }
  void wait(size_t n = 1) { CloudFixture::instance().waitUntil([&] { return got.size() >= n; }); }
};

// A mentor connected to a mentee who shared one sheet with a trade holding screenshots.
class MentorImageCloud : public ::testing::Test {
 protected:
  CloudFixture& fixture = CloudFixture::instance();
  CloudSession mentor, mentee;
  std::string sheet = "01JSHTIMGA000000000000001", tpl = "01JTPLIMGA000000000000001",
              trade = "01JTRDIMGA000000000000001";
  std::shared_ptr<backend::CloudClient> mentorClient;
  std::unique_ptr<state::ProviderContainer> container;
  std::vector<std::string> debugLines;

  void SetUp() override {
    fixture.resetData();
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    mentor = fixture.makeUser();
    mentee = fixture.makeUser();
    const HttpReply code =
        mentorImageInvite(mentor, {{"action", "create-code"}, {"label", nullptr}, {"maxUses", nullptr}});
    ASSERT_EQ(code.status, 200) << code.body.toStdString();
    const HttpReply accepted = mentorImageInvite(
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
    if (HasFailure())
      for (const auto& l : debugLines) std::fprintf(stderr, "debug: %s\n", l.c_str());
    setDebugLogSinkForTesting({});
    container.reset();
  }
  void useService(std::shared_ptr<CloudStorageService> service) {
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{state::imageViewerCloudProvider.overrideWithValue(std::move(service))});
  }
  // The mentee's screenshot of the trade: its row in the cloud and its object in the store.
  std::string addShot(const std::string& id, const QByteArray& bytes) {
    const std::string key = "users/" + mentee.userId + "/trades/" + trade + "/" + id + ".png";
    push(mentee, "trade_images", rowOf("trade_images", mentee, id, {{"trade_id", trade}, {"storage_path", key}}));
    const fs::path file = fixture.serverConfig().dataDir.toStdString() + "/objects/" + key;
    fs::create_directories(file.parent_path());
    QFile out(QString::fromStdString(file.string()));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return key;
  }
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
  EXPECT_TRUE(answers.got.empty()) << "the answer never comes inside load()";
  EXPECT_TRUE(loader.isLoading());
  answers.wait();
  ASSERT_EQ(answers.got.size(), 1u);
  const MentorImage& img = answers.got[0];
  ASSERT_TRUE(img.ok()) << img.errorText().toStdString();
  EXPECT_EQ(img.image.size(), QSize(640, 360));
  EXPECT_EQ(img.bytes, png);
  EXPECT_FALSE(loader.isLoading());

  // A tile asks for a small picture; the bytes stay whole.
  loader.load(key, answers.handler(), QSize(160, 160));
  answers.wait(2);
  EXPECT_EQ(answers.got[1].image.size(), QSize(160, 90));

  // Another user's key the mentor was never shown: the function refuses it.
  loader.load("users/" + mentor.userId + "x/a.png", answers.handler());
  answers.wait(3);
  EXPECT_EQ(answers.got[2].errorText(), "Storage service error");
  EXPECT_TRUE(hasLine("[CloudImage] FunctionException for users/" + mentor.userId + "x/a.png: status=403 details="));
}

// Only the answer of the current load shows: moving on drops the earlier one, and so does
// cancel() or the loader's end.
TEST_F(MentorImageCloud, ALateAnswerForAnImageLeftBehindIsDropped) {
  const std::string first = addShot("01JIMGIMGA000000000000001", mentorImagePng(40, 30, Qt::red));
  const std::string second = addShot("01JIMGIMGA000000000000002", mentorImagePng(20, 10, Qt::blue));
  MentorImageLoader loader(*container);
  MentorImageAnswers answers;
  const auto a = loader.load(first, answers.handler());
  const auto b = loader.load(second, answers.handler());
  EXPECT_NE(a, b);
  EXPECT_EQ(loader.currentToken(), b);
  answers.wait();
  // Both requests have ended by the time a third, quick one answers.
  MentorImageAnswers after;
  MentorImageLoader other(*container);
  other.load(first, after.handler());
  after.wait();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].image.size(), QSize(20, 10));

  loader.load(first, answers.handler());
  loader.cancel();
  auto gone = std::make_unique<MentorImageLoader>(*container);
  gone->load(first, answers.handler());
  gone.reset();
  other.load(second, after.handler());
  after.wait(2);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(answers.got.size(), 1u);
}

TEST_F(MentorImageCloud, NoPathAndNoSignedInUserAnswerWithoutAsking) {
  MentorImageLoader loader(*container);
  MentorImageAnswers answers;
  loader.load("", answers.handler());
  answers.wait();
  EXPECT_EQ(answers.got[0].errorText(), "No image path");
  useService(nullptr);
  MentorImageLoader signedOut(*container);
  signedOut.load("users/x/a.png", answers.handler());
  answers.wait(2);
  EXPECT_EQ(answers.got[1].errorText(), "Not signed in");
}

// The download itself cut short by the network.
TEST_F(MentorImageCloud, ADroppedDownloadIsAConnectionError) {
  const std::string key = addShot("01JIMGIMGA000000000000001", mentorImagePng(64, 64, Qt::green));
  CuttingRelay relay(portOf(fixture.baseUrl()));
  useService(std::make_shared<CloudStorageService>(signedInClient(relay.baseUrl(), mentor)));
  relay.cutNextReplyTo("GET /storage/v1/object/");
  MentorImageLoader loader(*container);
  MentorImageAnswers answers;
  loader.load(key, answers.handler());
  answers.wait();
  EXPECT_TRUE(relay.cutDone());
  EXPECT_EQ(answers.got[0].errorText(), "Connection error");
  // A retry over the same network loads it.
  loader.load(key, answers.handler());
  answers.wait(2);
  EXPECT_TRUE(answers.got[1].ok());
}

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
  state::ProviderContainer container({state::imageViewerCloudProvider.overrideWithValue(
      std::make_shared<CloudStorageService>(client, CloudStorageTimeouts{milliseconds(2000), milliseconds(300)}))});
  const std::string url = R"({"url":")" + scripted.baseUrl().toStdString() + R"(/file"})";
  const std::string png = mentorImagePng(8, 8, Qt::white).toStdString();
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
    scripted.script["POST /functions/v1/storage-url"] = c.function;
    scripted.script["GET /file"] = c.file;
    MentorImageLoader loader(container);
    MentorImageAnswers answers;
    loader.load("users/u1/a.png", answers.handler());
    answers.wait();
    EXPECT_EQ(answers.got[0].errorText(), c.text);
    EXPECT_EQ(answers.got[0].image.isNull(), !c.text.isEmpty());
  }
}

// Pictures are decoded within the asked size, turned as the file says; bytes that are not a
// picture give a null image.
TEST(MentorImageDecode, KeepsTheAspectWithinTheAskedSize) {
  const QByteArray png = mentorImagePng(1000, 250, Qt::black);
  EXPECT_EQ(decodeMentorImage(png, {}).size(), QSize(1000, 250));
  EXPECT_EQ(decodeMentorImage(png, QSize(200, 200)).size(), QSize(200, 50));
  EXPECT_EQ(decodeMentorImage(png, QSize(4000, 4000)).size(), QSize(1000, 250));
  EXPECT_TRUE(decodeMentorImage(QByteArray("GIF89a broken"), {}).isNull());
  EXPECT_TRUE(decodeMentorImage(QByteArray(), {}).isNull());
}

}  // namespace
}  // namespace vp::test::sync
