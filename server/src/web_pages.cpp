/*
 * Answers requests for the viewer page and its assets from an in-memory table keyed by exact URL
 * path. The first GET or HEAD for a given sqlDir fills that table from disk under a lock, and
 * later requests only look paths up in it. A changed file on disk therefore shows only after the
 * process restarts.
 */
#include "web_pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include <mutex>

#ifndef VP_CLOUD_FONT_DIR
#define VP_CLOUD_FONT_DIR ""
#endif

namespace vp::cloud {

namespace {

Q_LOGGING_CATEGORY(lcWeb, "vp.cloud.web")

constexpr QLatin1StringView kLivePage("/live");
constexpr QLatin1StringView kLiveUnder("/live/");

struct WebFile {
  QByteArray type;
  QByteArray body;
};

// Scripts, styles, fonts and frames from this server only; the page opens the room's socket
// on this same host.
constexpr const char* kLivePagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' blob: data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// An empty result means the type is not served, and the loader leaves such a file out. The match
// is case-sensitive while QDir's name filters by default are not, so a VIEWER.CSS would be listed
// yet dropped here.
QByteArray webTypeOf(const QString& name) {
  if (name.endsWith(QLatin1String(".html"))) return "text/html; charset=utf-8";
  if (name.endsWith(QLatin1String(".css"))) return "text/css; charset=utf-8";
  if (name.endsWith(QLatin1String(".js"))) return "text/javascript; charset=utf-8";
  if (name.endsWith(QLatin1String(".ttf"))) return "font/ttf";
  if (name.endsWith(QLatin1String(".woff2"))) return "font/woff2";
  return {};
}

// The files by the path they answer at. The Geist faces come from the server's web/fonts
// folder when it has one, else from the checkout's unpacked fonts; without any the page
// falls back to the system's sans.
QHash<QString, WebFile> loadFiles(const QString& sqlDir) {
  QHash<QString, WebFile> files;
  const QString web = QDir(sqlDir.isEmpty() ? QStringLiteral(VP_CLOUD_SQL_DIR) : sqlDir).filePath(QStringLiteral("web"));
  // A file that cannot be opened is skipped without a log line, so its path later answers 404.
  auto add = [&](const QString& at, const QString& path) {
    QFile file(path);
    if (webTypeOf(path).isEmpty() || !file.open(QIODevice::ReadOnly)) return;
    files.insert(at, {webTypeOf(path), file.readAll()});
  };
  const QDir live(QDir(web).filePath(QStringLiteral("live")));
  add(kLivePage, live.filePath(QStringLiteral("index.html")));
  // The listing does not descend into subfolders, so a script in live/sub/ gets no path.
  for (const QString& name : live.entryList({QStringLiteral("*.css"), QStringLiteral("*.js")}, QDir::Files)) {
    add(kLiveUnder + name, live.filePath(name));
  }
  // The faces the page's style names.
  const QStringList faces = {QStringLiteral("Geist-Regular.ttf"), QStringLiteral("Geist-Medium.ttf"),
                             QStringLiteral("Geist-SemiBold.ttf")};
  QDir fonts(QDir(web).filePath(QStringLiteral("fonts")));
  // One face in web/fonts is enough to keep that folder: the two sources are never mixed, so faces
  // it lacks are not filled in from the other.
  if (!fonts.exists() || fonts.entryList(faces, QDir::Files).isEmpty()) fonts = QDir(QStringLiteral(VP_CLOUD_FONT_DIR));
  for (const QString& name : fonts.entryList(faces, QDir::Files)) {
    add(kLiveUnder + QStringLiteral("fonts/") + name, fonts.filePath(name));
  }
  if (!files.contains(kLivePage)) qCWarning(lcWeb, "the viewer page is missing from %s", qPrintable(web));
  return files;
}

// Loading happens with the mutex held, so simultaneous first requests read the files once while
// the others wait. A table lacking the page is kept too, and the disk is not tried again.
const QHash<QString, WebFile>& filesFor(const QString& sqlDir) {
  static std::mutex mutex;
  static QHash<QString, QHash<QString, WebFile>> byDir;
  std::lock_guard lock(mutex);
  auto found = byDir.find(sqlDir);
  if (found == byDir.end()) found = byDir.insert(sqlDir, loadFiles(sqlDir));
  return found.value();
}

ApiResponse plainText(int status, const char* text) {
  ApiResponse response;
  response.status = status;
  response.body = text;
  response.setHeader("Content-Type", "text/plain; charset=utf-8");
  return response;
}

}  // namespace

// The slash in the prefix matters: "/lively" is not claimed, while "/live/" is and then gets a
// 404, since no file has that key.
bool isWebPagePath(const QString& path) { return path == kLivePage || path.startsWith(kLiveUnder); }

// HEAD gets the same response as GET, its body included.
ApiResponse serveWebPage(const ApiRequest& request, const ServerConfig& config) {
  if (request.method != "GET" && request.method != "HEAD") {
    ApiResponse response = plainText(405, "Method not allowed");
    response.setHeader("Allow", "GET, HEAD");
    return response;
  }
  const auto& files = filesFor(config.sqlDir);
  const auto found = files.find(request.path);
  if (found == files.end()) return plainText(404, "Not found");
  ApiResponse response;
  response.status = 200;
  response.body = found->body;
  response.setHeader("Content-Type", found->type);
  // With nosniff, browsers refuse scripts and styles whose declared type is wrong, so webTypeOf
  // must name them correctly.
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.setHeader("Referrer-Policy", "no-referrer");
  if (request.path == kLivePage) {
    response.setHeader("Content-Security-Policy", kLivePagePolicy);
    response.setHeader("Cache-Control", "no-cache");
  } else {
    // Asset names carry no version, so for up to an hour after an update a browser may pair a
    // fresh page with old scripts or styles.
    response.setHeader("Cache-Control", "public, max-age=3600");
  }
  return response;
}

}  // namespace vp::cloud
