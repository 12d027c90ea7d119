#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"

#include <QFile>
#include <QImageReader>
#include <QResizeEvent>

#include <list>
#include <mutex>

#include "data/database/app_database.h"
#include "data/database/daos/trade_images_dao.h"
#include "presentation/widgets/progress_spinner.h"
#include "services/images/confined_image_path.h"
#include "services/live_session/live_session_controller.h"

namespace vp {

namespace {

struct CachedPicture {
  std::string key;
  QImage image;
};

// A few decoded screenshots: paging back and forth and the preview's rebuilds reuse them.
constexpr size_t kCacheEntries = 8;
std::mutex cacheMutex;
std::list<CachedPicture> tradeImagesPanelPicturesCache;  // most recent first

QString confinedFile(const db::TradeImage& image) {
  if (!image.localPath) return {};
  const auto path = resolveConfinedImagePath(*image.localPath);
  return path ? QString::fromStdString(path->string()) : QString();
}

// The same box rules as a picture, so the notes controls stay where they would be.
class FetchingPicture : public annotation::ContainFitImage {
 public:
  FetchingPicture() : ContainFitImage(QImage()), _spinner(new ProgressSpinner(this)) {
    setObjectName(QStringLiteral("vpTradePictureFetching"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
  void resizeEvent(QResizeEvent*) override {
    _spinner->setGeometry(QRect(width() / 2 - 22, height() / 2 - 22, 44, 44));  // its 36 ring and pen
  }

 private:
  ProgressSpinner* _spinner;
};

}  // namespace

annotation::ContainFitImage* fetchingPicture() { return new FetchingPicture(); }

bool tradePictureFileHere(const db::TradeImage& image) { return !confinedFile(image).isEmpty(); }

void clearTradePictureCache() {
  std::lock_guard lock(cacheMutex);
  tradeImagesPanelPicturesCache.clear();
}

std::optional<QSize> tradePicturePixelSize(const db::TradeImage& image) {
  const QString file = confinedFile(image);
  if (file.isEmpty()) return std::nullopt;
  QImageReader reader(file);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  return size;
}

QImage loadTradePicture(const db::TradeImage& image, QSize bound) {
  const QString file = confinedFile(image);
  if (file.isEmpty()) return {};
  const std::string key = image.id + "|" + file.toStdString() + "|" + std::to_string(bound.width()) + "x" +
                          std::to_string(bound.height());
  {
    std::lock_guard lock(cacheMutex);
    for (auto it = tradeImagesPanelPicturesCache.begin(); it != tradeImagesPanelPicturesCache.end(); ++it) {
      if (it->key != key) continue;
      tradeImagesPanelPicturesCache.splice(tradeImagesPanelPicturesCache.begin(), tradeImagesPanelPicturesCache, it);
      return tradeImagesPanelPicturesCache.front().image;
    }
  }
  QImageReader reader(file);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && bound.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
    reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
  QImage decoded = reader.read();
  if (decoded.isNull()) return {};
  std::lock_guard lock(cacheMutex);
  tradeImagesPanelPicturesCache.push_front({key, decoded});
  if (tradeImagesPanelPicturesCache.size() > kCacheEntries) tradeImagesPanelPicturesCache.pop_back();
  return decoded;
}

annotation::LoadedImageBytes readTradeImageBytes(const db::TradeImage& image) {
  if (!image.localPath) return {std::nullopt, QStringLiteral("Trade image has no local file to share")};
  const QString file = confinedFile(image);
  if (file.isEmpty()) return {std::nullopt, QStringLiteral("Image not available")};
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {std::nullopt, QStringLiteral("Image not available")};
  return {f.readAll(), {}};
}

annotation::ImageBytesLoader tradeImageBytesLoader(const db::TradeImage& image) {
  return annotation::makeImageBytesLoader([image](annotation::ImageBytesDone done) { done(readTradeImageBytes(image)); });
}

annotation::LiveScreenshotSourceFn _buildScreenshotSource(const db::TradeImage& image) {
  return [image](annotation::LiveSourceDone done) {
    auto bytes = readTradeImageBytes(image);
    if (!bytes.bytes) {
      done(nullptr, bytes.error);
      return;
    }
    const auto size = tradePicturePixelSize(image);
    if (!size) {
      done(nullptr, QStringLiteral("Image not available"));
      return;
    }
    done(std::make_shared<live::LiveScreenshotSourceBytes>(std::move(*bytes.bytes), size->width(), size->height()),
         {});
  };
}

annotation::AnnotationsSaved tradeImageNotesSaver(std::shared_ptr<db::AppDatabase> db, db::TradeImage image) {
  return [db, image](std::optional<std::string> json, annotation::SaveDone done) {
    try {
      db->tradeImagesDao().updateAnnotations(image.id, json, image.annotationsVisible);
      done({true, {}});
    } catch (const std::exception& e) {
      done({false, QString::fromUtf8(e.what())});
    }
  };
}

std::function<void(bool)> tradeImageVisibilitySaver(std::shared_ptr<db::AppDatabase> db, db::TradeImage image) {
  return [db, image](bool visible) {
    try {
      db->tradeImagesDao().updateAnnotations(image.id, image.annotationsJson, visible);
    } catch (...) {
      // the flag is shown from the row again on the next read
    }
  };
}

}  // namespace vp
