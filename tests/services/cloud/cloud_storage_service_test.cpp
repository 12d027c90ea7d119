// The object store's client against the cloud server, and against scripted servers where the
// store or the function misbehaves.
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/image_cloud_support.h"
#include "support/scripted_http_server.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The token reply that signs the scripted client in. Its user id u1 is the one that starts the
// users/u1/ keys in the tests below.
const char* const kSession =
    R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":"u1","email":"ann.lee@example.com"}})";

// Turns a call with a completion handler into a plain bool. The operation may still be running
// when start returns, so the wait has to come before values is read.
bool run(const std::function<void(CloudStorageService::Done)>& start) {
  Awaited<bool> result;
  start(result.handler());
  result.wait();
  return std::get<0>(result.values);
}

class CloudStorageServiceTest : public ::testing::Test {
 protected:
  // The cloud fixture is one instance shared by the tests, so its data is reset before each of
  // them; the scripted server, the folder and the captured lines are members and start anew.
  void SetUp() override { cloud.resetData(); }
  void TearDown() override { fs::remove_all(folder); }

  // A client signed in to the scripted server.
  std::shared_ptr<backend::CloudClient> scriptedClient() {
    // The route has to be scripted before signIn posts to it. The same answer stays in place for
    // later refreshes, so a refresh in these tests succeeds.
    scripted.script["POST /auth/v1/token"] = ScriptedAnswer{200, kSession};
    // The last option switches the automatic refresh off, so that it adds nothing to the token
    // requests the tests count.
    auto client = std::make_shared<backend::CloudClient>(backend::CloudClient::Options{
        scripted.baseUrl().toStdString(), "test-key",
        std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()), false});
    signIn(*client, "ann.lee@example.com", "pw");
    return client;
  }
  std::string scriptedUrl(const std::string& path) const { return scripted.baseUrl().toStdString() + path; }

  CloudFixture& cloud = CloudFixture::instance();
  ScriptedHttpServer scripted;
  fs::path folder = freshFolder("storage");
  LineCapture lines;
};

TEST_F(CloudStorageServiceTest, AFileGoesUpAndComesBackWhole) {
  const auto user = cloud.makeUser();
  auto client = signedInClient(cloud.baseUrl(), user);
  CloudStorageService storage(client);
  // 3 MiB and 7 bytes, 3145735 in all, so the size is no multiple of a power-of-two buffer and the
  // last piece is a partial one.
  std::string bytes(3 * 1024 * 1024 + 7, '\0');
  // With i * 31 alone the bytes would repeat every 256 places. The i / 5 term stretches that to
  // 320, which divides no power of two, so a lost or repeated block of such a size shows up: byte
  // 0 is 0, but byte 256 is (7936 + 51) & 0xff = 51.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + i / 5) & 0xff);
  writeBytes(folder / "up.png", bytes);
  // The key has to start with the signed-in user's own id; the server answers 403 for another one,
  // as the foreign key below shows.
  const std::string key = "users/" + user.userId + "/trades/t1/a.png";

  EXPECT_TRUE(run([&](auto done) { storage.uploadFile(folder / "up.png", key, done); }));
  EXPECT_FALSE(lines.has("[CloudStorage] Verify")) << "the ranged read after the upload succeeds silently";
  // Neither down nor deeper exists yet, so the download also has to create the parent folders.
  const fs::path target = folder / "down" / "deeper" / "a.png";
  EXPECT_TRUE(run([&](auto done) { storage.downloadFile(key, target, done); }));
  // The strings are compared inside EXPECT_TRUE, because EXPECT_EQ would print both 3 MiB values
  // on a mismatch.
  EXPECT_TRUE(readBytes(target) == bytes);

  // Another user's key is refused by the server and logged.
  const std::string foreign = "users/someone-else/trades/t1/a.png";
  EXPECT_FALSE(run([&](auto done) { storage.uploadFile(folder / "up.png", foreign, done); }));
  EXPECT_NE(lines.syncLog().find("CloudStorage uploadFile " + foreign + ": HTTP 403"), std::string::npos);
  EXPECT_TRUE(run([&](auto done) { storage.deleteFile(key, done); }));
  // With the object deleted, the download already fails when it asks for its URL, so the target
  // file must not appear, not even empty.
  EXPECT_FALSE(run([&](auto done) { storage.downloadFile(key, folder / "gone.png", done); }));
  EXPECT_TRUE(lines.has("[CloudStorage] Presigned URL error for " + key + ": Object not found"));
  EXPECT_FALSE(fs::exists(folder / "gone.png"));
}

// A screen recording sized file: it streams both ways and comes back byte for byte (the
// memory it takes on this side is measured by the image sync benchmark).
TEST_F(CloudStorageServiceTest, AHundredMegabyteFileGoesUpAndComesBackWhole) {
  const auto user = cloud.makeUser();
  auto client = signedInClient(cloud.baseUrl(), user);
  CloudStorageService storage(client);
  constexpr size_t kSize = 100u << 20;
  {
    // The inner block closes the stream, which writes out what is still buffered before the upload
    // reads the file.
    std::ofstream out(folder / "big.png", std::ios::binary);
    // One 1 MiB block is refilled and written 100 times, so the test never holds the whole file in
    // memory.
    std::string block(1 << 20, '\0');
    for (size_t b = 0; b < kSize / block.size(); ++b) {
      // The b * 13 term gives each block its own start: block 0 begins with 0, block 1 with 13. As
      // 13 is odd, the starts repeat only after 256 blocks, more than the 100 written, so swapped
      // blocks are noticed.
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + b * 13) & 0xff);
      out.write(block.data(), std::streamsize(block.size()));
    }
  }
  const std::string key = "users/" + user.userId + "/trades/t1/big.png";
  EXPECT_TRUE(run([&](auto done) { storage.uploadFile(folder / "big.png", key, done); }));
  const fs::path target = folder / "down" / "big.png";
  EXPECT_TRUE(run([&](auto done) { storage.downloadFile(key, target, done); }));
  // The size has to be asserted first. The three-iterator std::equal below has no end for the
  // second file and would read past it if the download were shorter.
  ASSERT_EQ(fs::file_size(target), kSize);
  std::ifstream a(folder / "big.png", std::ios::binary), b(target, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                         std::istreambuf_iterator<char>(b)));
}

TEST_F(CloudStorageServiceTest, UploadFailuresAreFalseWithTheirSyncLogLine) {
  auto client = scriptedClient();
  // The second limit is the one for the store's answer: 300 ms is the 0.3 s in the last case's log
  // line, and it keeps that case short.
  CloudStorageService storage(client, {milliseconds(2000), milliseconds(300)});
  writeBytes(folder / "a.png", "pixels");
  // An upload first asks the function for a URL, then puts the file there. The first two cases
  // script a PUT that would succeed, so their failure can only come from the URL step. The others
  // get a valid URL and fail at the store, where even 201 and 204 are failures because only 200
  // counts.
  struct Case {
    const char* name;
    std::optional<ScriptedAnswer> function;  // storage-url
    std::optional<ScriptedAnswer> put;       // none: never answered
    std::string logged;
  } const cases[] = {
      {"no url", ScriptedAnswer{200, R"({"other":1})"}, ScriptedAnswer{200, ""},
       "CloudStorage uploadFile users/u1/a.png: edge function no URL, response={\"other\":1}"},
      {"function error", ScriptedAnswer{500, "boom"}, ScriptedAnswer{200, ""},
       "CloudStorage uploadFile users/u1/a.png: HTTP 500: boom"},
      {"201 from the store", ScriptedAnswer{200, R"({"url":")" + scriptedUrl("/put") + R"("})"},
       ScriptedAnswer{201, ""}, "CloudStorage uploadFile users/u1/a.png: HTTP 201 from R2 PUT"},
      {"204 from the store", ScriptedAnswer{200, R"({"url":")" + scriptedUrl("/put") + R"("})"},
       ScriptedAnswer{204, ""}, "CloudStorage uploadFile users/u1/a.png: HTTP 204 from R2 PUT"},
      {"no answer from the store", ScriptedAnswer{200, R"({"url":")" + scriptedUrl("/put") + R"("})"}, std::nullopt,
       "CloudStorage uploadFile users/u1/a.png: No response within 0.3 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted.script["POST /functions/v1/storage-url"] = c.function;
    scripted.script["PUT /put"] = c.put;
    EXPECT_FALSE(run([&](auto done) { storage.uploadFile(folder / "a.png", "users/u1/a.png", done); }));
    // The lines of earlier cases may still be in the log, so each case looks for a text that no
    // other case produces.
    EXPECT_NE(lines.syncLog().find(c.logged), std::string::npos) << lines.syncLog();
  }

  // 200 counts; a refused verification only logs.
  scripted.script["PUT /put"] = ScriptedAnswer{200, ""};
  // The storage-url answer of the last case is still scripted, so the upload goes to /put once
  // more and the check after it reads the same path with GET.
  scripted.script["GET /put"] = ScriptedAnswer{403, ""};
  EXPECT_TRUE(run([&](auto done) { storage.uploadFile(folder / "a.png", "users/u1/a.png", done); }));
  EXPECT_TRUE(lines.has("[CloudStorage] Verify failed for users/u1/a.png: HTTP 403"));

  // The cases above have already asked for URLs, so the test compares with the count taken just
  // before the call and not with zero.
  const int asked = scripted.count("POST /functions/v1/storage-url");
  EXPECT_FALSE(run([&](auto done) { storage.uploadFile(folder / "missing.png", "users/u1/m.png", done); }));
  EXPECT_EQ(scripted.count("POST /functions/v1/storage-url"), asked) << "a missing file asks for no URL";
  EXPECT_TRUE(lines.has("[CloudStorage] Upload skipped for users/u1/m.png: file does not exist"));
}

TEST_F(CloudStorageServiceTest, A401OnTheDownloadUrlIsRefreshedAndAskedOnceMore) {
  auto client = scriptedClient();
  CloudStorageService storage(client);
  // Each request for a URL gets this 401, also the one made after the refresh, so the retry cannot
  // succeed and its limit becomes visible.
  scripted.script["POST /functions/v1/storage-url"] = ScriptedAnswer{401, R"({"message":"expired"})"};
  // Signing in has already used the token route, so the refresh is measured from here.
  const int tokens = scripted.count("POST /auth/v1/token");

  Awaited<std::optional<std::string>, std::optional<backend::FunctionError>> url;
  storage.getPresignedUrl("users/u1/a.png", url.handler());
  url.wait();
  EXPECT_FALSE(std::get<0>(url.values));
  ASSERT_TRUE(std::get<1>(url.values));
  EXPECT_EQ(std::get<1>(url.values)->status, 401) << "the second 401 reaches the caller";
  EXPECT_EQ(scripted.count("POST /auth/v1/token"), tokens + 1);
  // The first request and a single repeat. The scripted server is new for this test and signing in
  // does not use this route, so the total can be checked directly.
  EXPECT_EQ(scripted.count("POST /functions/v1/storage-url"), 2);

  // The download needs the same URL first, so the 401 ends it before a file is created.
  EXPECT_FALSE(run([&](auto done) { storage.downloadFile("users/u1/a.png", folder / "a.png", done); }));
  EXPECT_TRUE(lines.has("[CloudStorage] Download failed: HTTP 401"));
  EXPECT_FALSE(fs::exists(folder / "a.png"));
}

// Deleting succeeds only when success is the JSON value true; the string "true" or a missing field
// is a failure. The health check asks only whether the function answered, so even a 500 counts as
// healthy.
TEST_F(CloudStorageServiceTest, DeleteAndPingReadTheReplyStrictly) {
  auto client = scriptedClient();
  CloudStorageService storage(client);
  struct Case {
    ScriptedAnswer reply;
    bool deleted;
    bool healthy;
  } const cases[] = {
      {{200, R"({"success":true})"}, true, true},
      {{200, R"({"success":"true"})"}, false, true},
      {{200, R"({})"}, false, true},
      {{500, R"({"message":"down"})"}, false, true},  // the function answered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.body);
    scripted.script["POST /functions/v1/storage-url"] = c.reply;
    // Both calls post to storage-url, so one scripted reply serves them both.
    EXPECT_EQ(run([&](auto done) { storage.deleteFile("users/u1/a.png", done); }), c.deleted);
    EXPECT_EQ(run([&](auto done) { storage.healthCheck(done); }), c.healthy);
  }
  // Nothing listens there any more.
  QTcpServer closed;
  // Port 0 lets the system choose a free port. The number has to be read before close, since
  // serverPort returns 0 for a server that does not listen.
  closed.listen(QHostAddress::LocalHost, 0);
  const quint16 port = closed.serverPort();
  closed.close();
  auto gone = std::make_shared<backend::CloudClient>(backend::CloudClient::Options{
      "http://127.0.0.1:" + std::to_string(port), "test-key",
      std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()), false});
  // The service is a temporary that is destroyed as soon as healthCheck returns, so the handler
  // has to be called without it. Only the client is kept alive, by gone.
  EXPECT_FALSE(run([&](auto done) { CloudStorageService(gone).healthCheck(done); }));
  EXPECT_TRUE(lines.has("[CloudStorage] Health check failed: "));
}

// The type is taken from the key alone; no file is opened. An extension outside the known ones,
// such as heic, and a key without any extension both give application/octet-stream.
TEST(CloudStorageContentType, FollowsTheKeysExtensionInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b.png", "image/png"},   {"a/b.PNG", "image/png"},    {"b.Jpeg", "image/jpeg"}, {"b.jpg", "image/jpeg"},
      {"b.gif", "image/gif"},     {"b.webp", "image/webp"},    {"b.bmp", "image/bmp"},   {"b.TIF", "image/tiff"},
      {"b.tiff", "image/tiff"},   {"b.heic", "application/octet-stream"},
      {"users/u/trades/t/noext", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(CloudStorageService::contentTypeFor(key), type) << key;
}

}  // namespace
}  // namespace vp::test
