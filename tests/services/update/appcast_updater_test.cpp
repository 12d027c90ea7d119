// The updater against a feed and downloads served on 127.0.0.1 by the test: what a check
// reports, and that only a download of the feed's length with a good Ed25519 signature is
// kept (and never run here); every other one is deleted and reported.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include "services/update/appcast_updater.h"
#include "services/update/update_verifier.h"

namespace vp::update {
namespace {

// Runs an AppcastUpdater against a local HTTP server and looks at three places afterwards: the
// windows it asked for, the reports it sent and the files left in the download folder. A test
// fills `files` and `feed`, calls make() for a new updater and then check(), which starts it and
// spins the event loop until it is idle. The server answers on the test's own thread, so nothing
// is served while that loop stands still. RecordedWindows accepts an offer at once, which carries
// an interactive check straight on into the download.
void ensureAppcastUpdaterApp() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these are
  // static like the application itself. The early return above lets tests in one program share
  // whichever application was made first, since Qt allows only one.
  static int argc = 1;
  static char name[] = "vp_services_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// A fresh Ed25519 key pair: signs bytes, gives its public half in base64.
class TestSigningKey {
 public:
  // The generated key belongs to the caller, and the unique_ptr frees it with EVP_PKEY_free. Each
  // object draws its own random pair, so a signature made by a second object does not verify under
  // the first one's public key.
  TestSigningKey() : _key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}
  QByteArray publicBase64() const {
    unsigned char raw[32];
    // Goes in as the room in the buffer and comes back as the bytes written. A raw Ed25519 public
    // key is 32 bytes, which base64 turns into 44 characters.
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(_key.get(), raw, &n);
    return QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(n)).toBase64();
  }
  QByteArray signBase64(const QByteArray& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest argument has to stay null, and the message must
    // go through the one-shot EVP_DigestSign below; the update and final calls do not work with
    // this key type.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, _key.get());
    unsigned char sig[64];
    size_t n = sizeof sig;
    EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return QByteArray(reinterpret_cast<const char*>(sig), static_cast<qsizetype>(n)).toBase64();
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> _key;
};

// Plays the user: each window becomes one line in `shown`, in the order the updater asked for
// them. The offer is answered inside showOffer, before it returns, so the updater must cope with
// an immediate answer. make() gives the same object to each updater, so a test with several rounds
// clears `shown` itself.
struct RecordedWindows : UpdaterWindows {
  std::vector<std::string> shown;
  bool acceptOffer = true;
  std::string downloadedPath;
  void showChecking() override { shown.push_back("checking"); }
  void showOffer(const AppcastItem& item, std::function<void(bool)> answer) override {
    shown.push_back("offer " + item.displayVersion);
    answer(acceptOffer);
  }
  void showUpToDate() override { shown.push_back("up to date"); }
  void showDownloaded(const AppcastItem&, const std::string& path) override {
    shown.push_back("downloaded");
    downloadedPath = path;
  }
  void showError(const std::string& message) override { shown.push_back("error " + message); }
};

struct RecordedReports : UpdaterListener {
  std::vector<UpdaterReport> reports;
  void onUpdaterReport(const UpdaterReport& r) override { reports.push_back(r); }
  bool has(UpdaterEvent e) const {
    return std::any_of(reports.begin(), reports.end(), [e](const auto& r) { return r.event == e; });
  }
  // Joins the texts of the error reports, each followed by a semicolon. The tests search it for a
  // fragment and also print it when an expectation fails.
  std::string errors() const {
    std::string out;
    for (const auto& r : reports)
      if (r.event == UpdaterEvent::error) out += r.error + ";";
    return out;
  }
};

// Answers with the head of a long body and hangs up.
class CutOffServer : public QTcpServer {
 public:
  explicit CutOffServer(QByteArray body) : _body(std::move(body)) {
    // Port 0 lets the system pick a free port; the test reads it back through serverPort().
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          s->readAll();
          // Announces the full size but sends half of it: for the 5000-byte installer the header
          // says 5000 and 2500 bytes follow.
          s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   QByteArray::number(_body.size()) + "\r\n\r\n" + _body.left(_body.size() / 2));
          s->flush();
          // Closes only after the queued bytes are written, so the client receives the whole first
          // half and then an early end of the stream.
          s->disconnectFromHost();
        });
        // The socket is still emitting this signal when the slot runs, so it is deleted later from
        // the event loop and not on the spot.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }

 private:
  QByteArray _body;
};

class AppcastUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureAppcastUpdaterApp();
    port = server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    // The handler reads `feed` when a request arrives, so a test can change the feed between
    // checks without a new route or updater.
    server.route("/appcast-linux.xml", [this] {
      ++feedRequests;
      return QHttpServerResponse("application/xml", feed);
    });
    // A name that is not in `files` gets an ordinary reply with an empty body, not a 404, because
    // value() returns a default QByteArray.
    server.route("/files/<arg>", [this](const QString& name) {
      return QHttpServerResponse("application/octet-stream", files.value(name));
    });
    // 25 bytes repeated 200 times make 5000 bytes, the size the length cases below are built
    // around.
    installer = QByteArray("#!/bin/sh\necho installer\n").repeated(200);
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
  // One item of version 2.0 whose enclosure is `url`.
  void serveItem(const QString& url, qint64 length, const QByteArray& signature) {
    // Each arg() fills the lowest-numbered marker still in the text, even one brought in by an
    // earlier value. Keep the order url, length, signature, and keep percent signs out of the url.
    feed = QStringLiteral(R"xml(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><title>2.0</title><enclosure url="%1" length="%2" sparkle:version="2.0" sparkle:shortVersionString="2.0 (7)" sparkle:edSignature="%3"/></item>
</channel></rss>)xml")
               .arg(url)
               .arg(length)
               .arg(QString::fromLatin1(signature))
               .toUtf8();
  }
  // Destroys the updater of the round before and builds a new one on the same folder, windows and
  // listener; the returned reference lasts until the next call. Without a runInstaller a verified
  // download ends in showDownloaded, with one it is handed to that function.
  AppcastUpdater& make(std::string key, std::function<bool(const std::string&)> runInstaller = {}) {
    AppcastUpdaterOptions options;
    options.currentVersion = "1.0.0";
    options.platform = "linux";
    options.publicKeyBase64 = std::move(key);
    options.downloadFolder = downloads.path().toStdString();
    options.windows = windows;
    options.runInstaller = std::move(runInstaller);
    updater = std::make_unique<AppcastUpdater>(options);
    updater->setFeedUrl((base() + "/appcast-linux.xml").toStdString());
    updater->addListener(&reports);
    return *updater;
  }
  void check(bool interactive = true) {
    // The flag is turned round because checkForUpdates asks whether the check runs in the
    // background.
    updater->checkForUpdates(!interactive);
    // The tests read the outcome of the download right after this, so busy() has to stay true
    // until the download is finished and judged, not just until the feed has arrived.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !updater->busy(); }, 10000));
  }
  QStringList leftInFolder() const { return QDir(downloads.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

  QHttpServer server;
  quint16 port = 0;
  int feedRequests = 0;
  QByteArray feed;
  QHash<QString, QByteArray> files;
  QByteArray installer;
  TestSigningKey key;
  QTemporaryDir downloads;
  std::shared_ptr<RecordedWindows> windows = std::make_shared<RecordedWindows>();
  RecordedReports reports;
  // Declared last and so destroyed first, while the listener it holds by plain pointer, the
  // windows and the temporary folder still exist.
  std::unique_ptr<AppcastUpdater> updater;
};

TEST_F(AppcastUpdaterTest, AGoodDownloadIsKeptAndShownNeverRun) {
  files["vorn-plix-2.0.tar.gz"] = installer;
  serveItem(base() + "/files/vorn-plix-2.0.tar.gz", installer.size(), key.signBase64(installer));
  make(key.publicBase64().toStdString());
  check();
  // The offer shows the short version string of the feed item, "2.0 (7)", and not its plain
  // version "2.0".
  const std::vector<std::string> expected = {"checking", "offer 2.0 (7)", "downloaded"};
  EXPECT_EQ(windows->shown, expected) << reports.errors();
  EXPECT_TRUE(reports.has(UpdaterEvent::updateDownloaded));
  EXPECT_FALSE(reports.has(UpdaterEvent::beforeQuitForUpdate));
  EXPECT_EQ(leftInFolder(), QStringList{QStringLiteral("vorn-plix-2.0.tar.gz")});
  QFile kept(QString::fromStdString(windows->downloadedPath));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), installer);
  EXPECT_FALSE(kept.permissions() & QFileDevice::ExeOwner);
}

// Rows start from a valid feed item, key and download and spoil one part, so the expected error
// fragment tells which check stopped it. An install function is passed in each round to prove that
// it is not reached.
TEST_F(AppcastUpdaterTest, AFailedCheckDeletesTheDownloadAndReportsIt) {
  TestSigningKey other;
  CutOffServer cutOff(installer);
  struct Case {
    const char* name;
    QString url;
    qint64 length;
    QByteArray signature;
    std::string publicKey;
    const char* error;
  };
  const QString good = base() + "/files/good.bin";
  files["good.bin"] = installer;
  // The installer has 5000 bytes, so the row with one byte missing claims 5001 and the row with a
  // longer body claims 4990. 2147483648 is 2^31, one more than a signed 32-bit int can hold, so
  // the length must stay 64-bit from the feed to the comparison.
  const Case cases[] = {
      {"wrong signature", good, installer.size(), other.signBase64(installer), key.publicBase64().toStdString(),
       "signature does not match"},
      {"signature of other bytes", good, installer.size(), key.signBase64(installer + "x"),
       key.publicBase64().toStdString(), "signature does not match"},
      {"no signature", good, installer.size(), "", key.publicBase64().toStdString(), "no valid signature"},
      {"length one short", good, installer.size() + 1, key.signBase64(installer), key.publicBase64().toStdString(),
       "bytes, the feed says"},
      {"body longer than the length", good, installer.size() - 10, key.signBase64(installer),
       key.publicBase64().toStdString(), "larger than the update feed says"},
      {"2 GB length", good, 2147483648LL, key.signBase64(installer), key.publicBase64().toStdString(),
       "bytes, the feed says"},
      {"cut-off body", QStringLiteral("http://127.0.0.1:%1/cut.bin").arg(cutOff.serverPort()), installer.size(),
       key.signBase64(installer), key.publicBase64().toStdString(), ""},
      {"no public key", good, installer.size(), key.signBase64(installer), "", "No update signing key"},
      {"a key that is not one", good, installer.size(), key.signBase64(installer), "bm90IGEga2V5", "not a valid Ed25519"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    windows->shown.clear();
    reports.reports.clear();
    serveItem(c.url, c.length, c.signature);
    int runs = 0;
    // The comma expression counts the call and then returns true, as an installer that started
    // would.
    make(c.publicKey, [&runs](const std::string&) { return ++runs, true; });
    check();
    EXPECT_TRUE(reports.has(UpdaterEvent::error));
    EXPECT_NE(reports.errors().find(c.error), std::string::npos) << reports.errors();
    EXPECT_FALSE(reports.has(UpdaterEvent::updateDownloaded));
    ASSERT_FALSE(windows->shown.empty());
    // rfind with position 0 can only match at the start, so this is a prefix test. The assertion
    // before it keeps back() off an empty list.
    EXPECT_EQ(windows->shown.back().rfind("error ", 0), 0u) << windows->shown.back();
    EXPECT_EQ(runs, 0);
    // The folder is shared by the rows, so a file left behind by one would also fail the rows
    // after it.
    EXPECT_TRUE(leftInFolder().isEmpty()) << leftInFolder().join(",").toStdString();
  }
}

// With an install function present, the verified file goes to it by path, and its true return is
// followed by the beforeQuitForUpdate report.
TEST_F(AppcastUpdaterTest, WhereInstallersMayRunOnlyAVerifiedOneIsStarted) {
  files["setup.exe"] = installer;
  serveItem(base() + "/files/setup.exe", installer.size(), key.signBase64(installer));
  std::vector<std::string> started;
  make(key.publicBase64().toStdString(), [&started](const std::string& path) {
    started.push_back(path);
    return true;
  });
  check();
  ASSERT_EQ(started.size(), 1u) << reports.errors();
  EXPECT_EQ(QFileInfo(QString::fromStdString(started[0])).fileName(), QStringLiteral("setup.exe"));
  EXPECT_TRUE(reports.has(UpdaterEvent::beforeQuitForUpdate));
}

// One updater serves all the rows, which also shows that a failed check leaves it able to run the
// next one. Version 0.9 is older than the current 1.0.0, while 2.0 is newer. The remote http item
// is refused when a check is interactive, but a silent check just reports it as available and
// opens no window.
TEST_F(AppcastUpdaterTest, ChecksReportWhatTheFeedHolds) {
  make(key.publicBase64().toStdString());
  struct Case {
    const char* name;
    QByteArray feed;
    bool interactive;
    UpdaterEvent report;
    std::vector<std::string> shown;
    const char* error = "";
  };
  const QByteArray older =
      R"(<rss><channel><item><enclosure url="https://dl.example.com/a.tar.gz" length="3" version="0.9"/></item></channel></rss>)";
  const QByteArray remoteHttp =
      R"(<rss><channel><item><enclosure url="http://dl.example.com/a.tar.gz" length="3" version="2.0"/></item></channel></rss>)";
  const Case cases[] = {
      {"not XML", "{\"version\": \"9\"}", true, UpdaterEvent::error, {"checking", "error "}},
      {"nothing newer", older, true, UpdaterEvent::updateNotAvailable, {"checking", "up to date"}},
      {"nothing newer, silently", older, false, UpdaterEvent::updateNotAvailable, {}},
      {"plain http download on a remote host", remoteHttp, true, UpdaterEvent::error, {"checking", "error "},
       "Refused download address: http://dl.example.com/a.tar.gz"},
      {"not XML, the reason", "<rss><channel>", true, UpdaterEvent::error, {"checking", "error "}, "not valid XML"},
      {"found silently", remoteHttp, false, UpdaterEvent::updateAvailable, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    feed = c.feed;
    windows->shown.clear();
    reports.reports.clear();
    check(c.interactive);
    EXPECT_TRUE(reports.has(c.report));
    ASSERT_EQ(windows->shown.size(), c.shown.size());
    // Entries are compared by prefix, so "error " stands for an error window with any message. The
    // size assertion above keeps the index in range for both lists.
    for (size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(windows->shown[i].rfind(c.shown[i], 0), 0u) << windows->shown[i];
    EXPECT_NE(reports.errors().find(c.error), std::string::npos) << reports.errors();
  }
}

TEST_F(AppcastUpdaterTest, ClicksWhileACheckRunsStartNothingMore) {
  feed = R"(<rss><channel></channel></rss>)";
  make(key.publicBase64().toStdString());
  updater->checkForUpdates(false);
  // The event loop has not run since the first call, so that check is still busy and both later
  // calls, interactive and background, are dropped. The server therefore counts a single feed
  // request.
  updater->checkForUpdates(false);
  updater->checkForUpdates(true);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !updater->busy(); }, 10000));
  EXPECT_EQ(feedRequests, 1);
}

TEST_F(AppcastUpdaterTest, RefusesAFeedOverPlainHttpOnARemoteHost) {
  AppcastUpdaterOptions options;
  AppcastUpdater u(options);
  EXPECT_THROW(u.setFeedUrl("http://dl.example.com/appcast-linux.xml"), std::invalid_argument);
  EXPECT_NO_THROW(u.setFeedUrl("https://dl.example.com/appcast-linux.xml"));
}

}  // namespace
}  // namespace vp::update
