/*
 * Drives the storage-url function as a signed-in user, then uses the object URLs it returns the
 * way a client would. The URL requests carry neither token nor API key, so the signature in the
 * query is what authorises them. Some tests go round the function and sign grants with the
 * server's own key, or look into its data directory to see which files exist. The fixture is
 * shared between tests, and SetUp empties it and makes two new users, a and b.
 */
#include "support/cloud_fixture.h"
#include "server_config.h"
#include "storage_objects.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;
using vp::test::CloudFixture;
using vp::test::CloudSession;
using vp::test::HttpCall;
using vp::test::HttpReply;

class StorageUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud.resetData();
    a = cloud.makeUser();
    b = cloud.makeUser();
  }

  // A nullopt bearer sends the call without a user token. The status is left to the caller, so
  // refusals can be tested through here as well.
  HttpReply storageUrl(const json& body, std::optional<std::string> bearer) {
    HttpCall call;
    call.method = "POST";
    call.path = QStringLiteral("/functions/v1/storage-url");
    call.body = QByteArray::fromStdString(body.dump());
    call.headers = {{"Content-Type", "application/json"}};
    call.bearer = std::move(bearer);
    return cloud.call(call);
  }
  // A wrong status is recorded with EXPECT, since ASSERT cannot be used in a function that returns
  // a value. The test therefore runs on, with an empty string if the answer has no url.
  std::string urlFor(const CloudSession& user, const json& body) {
    const HttpReply reply = storageUrl(body, user.accessToken);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().value("url", std::string());
  }
  // The URL is good for exactly this many bytes, so the length must match the body put to it
  // later: uploadUrl(key, 3) goes with "abc".
  std::string uploadUrl(const std::string& key, int64_t length) {
    return urlFor(a, {{"action", "upload"}, {"path", key}, {"contentType", "image/png"},
                      {"contentLength", length}});
  }
  std::string downloadUrl(const std::string& key) {
    return urlFor(a, {{"action", "download"}, {"path", key}});
  }
  // Sends to a full URL the server gave out, without key or token.
  HttpReply send(const QByteArray& method, const std::string& url, const QByteArray& body = {},
                 QList<QPair<QByteArray, QByteArray>> headers = {}) {
    // Only the path and query of the URL are used. They stay percent-encoded, so an escaped
    // character in a key is not decoded on its way to the server.
    const QUrl parsed(QString::fromStdString(url));
    HttpCall call;
    call.method = method;
    call.path = parsed.path(QUrl::FullyEncoded) + '?' + parsed.query(QUrl::FullyEncoded);
    call.body = body;
    call.headers = std::move(headers);
    call.withApiKey = false;
    return cloud.call(call);
  }
  HttpReply put(const std::string& url, const QByteArray& body) {
    return send("PUT", url, body, {{"Content-Type", "image/png"}});
  }
  // Repeats the server's layout on disk, where a key is the path below dataDir/objects. Should
  // that layout change, the checks that a file is absent would pass for the wrong reason, so this
  // must follow it.
  QString objectFile(const std::string& key) const {
    return cloud.serverConfig().dataDir + QStringLiteral("/objects/") + QString::fromStdString(key);
  }
  std::string keyOf(const CloudSession& user, const std::string& rest) const {
    return "users/" + user.userId + "/" + rest;
  }
  // Signs with the key from the server's own data directory, so the signature fits whatever the
  // grant says. This makes URLs that the storage-url function would refuse to give out, such as
  // expired ones.
  std::string signedUrl(const vp::cloud::storage::ObjectGrant& grant) const {
    const auto secrets = vp::cloud::loadOrCreateSecrets(cloud.serverConfig().dataDir);
    return vp::cloud::storage::grantUrl(cloud.baseUrl(), grant, secrets.objectSigningKey)
        .toStdString();
  }

  CloudFixture& cloud = CloudFixture::instance();
  CloudSession a;
  CloudSession b;
};

// A real object is stored first, so that a delete let through by mistake would show as a missing
// file at the end. A wrong user gets 403, no user at all 401.
TEST_F(StorageUrl, OnlyTheOwnerGetsUrlsForTheOwnPrefix) {
  const std::string key = keyOf(a, "trades/t1/i1.png");
  ASSERT_EQ(put(uploadUrl(key, 3), "abc").status, 200);
  const json bodies[] = {
      {{"action", "upload"}, {"path", key}, {"contentType", "image/png"}, {"contentLength", 3}},
      {{"action", "download"}, {"path", key}},
      {{"action", "delete"}, {"path", key}},
  };
  for (const json& body : bodies) {
    const HttpReply asB = storageUrl(body, b.accessToken);
    EXPECT_EQ(asB.status, 403) << body.dump();
    EXPECT_FALSE(asB.json().contains("url")) << body.dump();
    EXPECT_EQ(storageUrl(body, std::nullopt).status, 401) << body.dump();
  }
  EXPECT_TRUE(QFile::exists(objectFile(key)));
}

TEST_F(StorageUrl, AUrlServesOnlyItsKeyMethodLengthAndTime) {
  using vp::cloud::storage::ObjectGrant;
  const std::string key = keyOf(a, "setups/s1/i1.png");
  const std::string url = uploadUrl(key, 4);
  const std::string otherKey = keyOf(a, "setups/s1/i2.png");
  // Both edits leave the old signature in place. If the URL no longer held the searched text, find
  // would return npos and replace would throw, so the cases cannot silently test an unchanged URL.
  std::string renamed = url;
  renamed.replace(renamed.find("i1.png"), 6, "i2.png");
  std::string relength = url;
  relength.replace(relength.find("length=4"), 8, "length=5");
  const int64_t now = QDateTime::currentSecsSinceEpoch();

  // Each case breaks one thing and keeps the rest fitting. With the length changed to 5, for
  // example, the body is the five bytes "abcde", so only the signature is left to refuse it.
  struct Case {
    const char* name;
    QByteArray method;
    std::string url;
    QByteArray body;
  } const cases[] = {
      {"another key", "PUT", renamed, "abcd"},
      {"another method", "GET", url, {}},
      {"a body of another length", "PUT", url, "abcde"},
      {"a length changed in the URL", "PUT", relength, "abcde"},
      {"expired", "PUT", signedUrl(ObjectGrant{"PUT", key, 4, now - 1}), "abcd"},
      {"further ahead than a URL lives", "PUT",
       signedUrl(ObjectGrant{"PUT", key, 4, now + 3600}), "abcd"},
      {"signed with another key", "PUT",
       vp::cloud::storage::grantUrl(cloud.baseUrl(), ObjectGrant{"PUT", key, 4, now + 60},
                                    "not the server's key")
           .toStdString(),
       "abcd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send(c.method, c.url, c.body).status, 403) << c.name;
  }
  EXPECT_FALSE(QFile::exists(objectFile(key)));
  EXPECT_FALSE(QFile::exists(objectFile(otherKey)));
  // The untouched URL still works after all the refusals, which shows that the changes caused them
  // and that failed attempts do not use a URL up.
  EXPECT_EQ(put(url, "abcd").status, 200);
}

TEST_F(StorageUrl, LargeUploadReadsBackByteEqualAndHonoursRanges) {
  const std::string key = keyOf(a, "trades/t1/big.png");
  QByteArray data(5 * 1024 * 1024, '\0');
  // The i / 7 term keeps the pattern from repeating every 256 bytes, so a chunk that is lost,
  // doubled or out of place breaks the comparison. Byte 7, for example, is (917 + 1) & 0xff = 150.
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  const HttpReply stored = put(uploadUrl(key, data.size()), data);
  ASSERT_EQ(stored.status, 200);

  const std::string url = downloadUrl(key);
  const HttpReply whole = send("GET", url);
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.header("content-type").value_or(""), "image/png");
  // Compared inside EXPECT_TRUE so that a failure does not print 5 MiB of bytes.
  EXPECT_TRUE(whole.body == data);

  const QByteArray size = QByteArray::number(data.size());
  // The object has 5242880 bytes, so its last offset is 5242879 and "bytes=-3" starts at 5242877.
  // An end past the object is cut to the last byte, while a start at the size or a suffix of zero
  // leaves nothing to send and gives 416. A range that cannot be parsed is ignored: the whole
  // object comes with 200 and no Content-Range.
  struct Case {
    QByteArray range;
    int status;
    QByteArray contentRange;
    QByteArray body;
  } const cases[] = {
      {"bytes=0-0", 206, "bytes 0-0/" + size, data.left(1)},
      {"bytes=10-19", 206, "bytes 10-19/" + size, data.mid(10, 10)},
      {"bytes=5242870-", 206, "bytes 5242870-5242879/" + size, data.mid(5242870)},
      {"bytes=-3", 206, "bytes 5242877-5242879/" + size, data.right(3)},
      {"bytes=5242870-9999999", 206, "bytes 5242870-5242879/" + size, data.mid(5242870)},
      {"bytes=5242880-", 416, "bytes */" + size, {}},
      {"bytes=-0", 416, "bytes */" + size, {}},
      {"bytes=nonsense", 200, {}, data},
  };
  for (const Case& c : cases) {
    const HttpReply reply = send("GET", url, {}, {{"Range", c.range}});
    EXPECT_EQ(reply.status, c.status) << c.range.toStdString();
    EXPECT_EQ(reply.header("content-range").value_or(""), c.contentRange) << c.range.toStdString();
    EXPECT_TRUE(reply.body == c.body) << c.range.toStdString();
  }
}

TEST_F(StorageUrl, AShorterBodyOrADroppedUploadLeavesTheOldObject) {
  const std::string key = keyOf(a, "trades/t1/i1.png");
  ASSERT_EQ(put(uploadUrl(key, 3), "old").status, 200);

  // Announced and sent 3 bytes, but signed for 6.
  EXPECT_EQ(put(uploadUrl(key, 6), "new").status, 403);

  // The client goes away half-way through the body.
  const QUrl url(QString::fromStdString(uploadUrl(key, 1000)));
  // A raw socket can announce 1000 bytes, send 500 and close.
  QTcpSocket socket;
  socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
  ASSERT_TRUE(socket.waitForConnected(10000));
  socket.write("PUT " + url.path(QUrl::FullyEncoded).toLatin1() + '?' +
               url.query(QUrl::FullyEncoded).toLatin1() +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n" +
               QByteArray(500, 'x'));
  ASSERT_TRUE(socket.waitForBytesWritten(10000));
  socket.disconnectFromHost();

  const HttpReply after = send("GET", downloadUrl(key));
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, "old");
  // Hidden files are listed too, so a partial upload left beside the object under another name
  // would be found.
  const QStringList left = QDir(objectFile(keyOf(a, "trades/t1"))).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(left, QStringList{QStringLiteral("i1.png")});
}

// Every key but the last two starts with the caller's own prefix, so a plain prefix check would
// let it pass; its shape has to be refused. The NUL key is built with an explicit length, because
// the string would otherwise end at the NUL.
TEST_F(StorageUrl, HostileKeysAreRefused) {
  const std::string prefix = "users/" + a.userId + "/";
  const struct {
    const char* name;
    std::string key;
  } cases[] = {
      {"parent segment", prefix + "../" + b.userId + "/x"},
      {"empty segment", prefix + "/x"},
      {"dot segment", prefix + "./x"},
      {"NUL", prefix + std::string("a\0b", 3)},
      {"backslash", prefix + "a\\..\\b"},
      {"leading slash", "/" + prefix + "x"},
      {"trailing slash", prefix + "x/"},
      {"over 1024 bytes", prefix + std::string(1025, 'x')},
      {"outside users", "secrets.json"},
  };
  for (const auto& c : cases) {
    for (const char* action : {"upload", "download", "delete"}) {
      // All three actions get the upload fields, so an upload is not refused merely because its
      // type or length is missing.
      const HttpReply reply = storageUrl(
          {{"action", action}, {"path", c.key}, {"contentType", "image/png"}, {"contentLength", 1}},
          a.accessToken);
      EXPECT_TRUE(reply.status == 400 || reply.status == 403) << c.name << " " << action;
      EXPECT_FALSE(reply.json().contains("url")) << c.name << " " << action;
    }
  }
  // A URL signed for a hostile key is refused by the route itself.
  const int64_t now = QDateTime::currentSecsSinceEpoch();
  // The two parent segments cancel the user id and "users", which would leave secrets.json at the
  // top of the key space.
  const std::string escape = signedUrl({"GET", prefix + "../../secrets.json", std::nullopt, now + 60});
  // Depending on who folds the dots first, the key is refused or the signature no longer fits.
  const int escaped = send("GET", escape).status;
  EXPECT_TRUE(escaped == 400 || escaped == 403) << escaped;
  const std::string backslash = signedUrl({"GET", prefix + "a\\b", std::nullopt, now + 60});
  // No dot segments are folded here, so the signature still fits and the 400 has to come from the
  // check of the key.
  EXPECT_EQ(send("GET", backslash).status, 400);
}

TEST_F(StorageUrl, DownloadOfAMissingObjectDeleteAndPing) {
  const std::string key = keyOf(a, "research/s1/e1/screenshot.jpg");
  // A missing object gives an error on download, but deleting it counts as success, so a client
  // can repeat a delete.
  EXPECT_EQ(storageUrl({{"action", "download"}, {"path", key}}, a.accessToken).json(),
            json({{"error", "Object not found"}}));
  EXPECT_EQ(storageUrl({{"action", "delete"}, {"path", key}}, a.accessToken).json(),
            json({{"success", true}}));

  ASSERT_EQ(put(uploadUrl(key, 2), "jp").status, 200);
  // put sends image/png, yet the object comes back as image/jpeg: the type served follows the
  // key's .jpg ending, not the upload's header.
  EXPECT_EQ(send("GET", downloadUrl(key)).header("content-type").value_or(""), "image/jpeg");
  EXPECT_EQ(storageUrl({{"action", "delete"}, {"path", key}}, a.accessToken).json(),
            json({{"success", true}}));
  EXPECT_FALSE(QFile::exists(objectFile(key)));

  EXPECT_EQ(storageUrl({{"action", "ping"}}, a.accessToken).json(), json({{"ok", true}}));
  EXPECT_EQ(storageUrl({{"action", "rename"}}, a.accessToken).status, 400);
  EXPECT_EQ(storageUrl({{"action", "upload"}, {"path", key}, {"contentLength", "2"}},
                       a.accessToken)
                .status,
            400);
}

}  // namespace
