#include "presentation/screens/trades/widgets/trade_screenshot_preview_panel.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/progress_spinner.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/trade_images_provider.h"

namespace vp {

namespace {

const QColor kBackground(0x0E, 0x10, 0x13);
const QColor kTradeScreenshotPreviewPanelGrey(0x9E, 0x9E, 0xA3);
// Pictures are decoded at most this large: sharp in a preview pane, cheap for a 5K file.
const QSize kPictureBound(1920, 1200);

QToolButton* chevron(const QString& icon, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(materialIcon(icon, QColor(0xF5, 0xF5, 0xF7)));
  b->setIconSize(QSize(20, 20));
  b->setFixedSize(32, 32);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(19, 21, 25, 204); border: none; border-radius: 16px; }"));
  return b;
}

// The broken-image icon where a screenshot's file is missing: the same box rules as a
// picture, so the notes controls stay where they would be.
class BrokenPicture : public annotation::ContainFitImage {
 public:
  explicit BrokenPicture(QWidget* parent) : ContainFitImage(QImage(), parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, QStringLiteral("broken_image"), QRectF((width() - 48) / 2.0, (height() - 48) / 2.0, 48, 48),
                      kTradeScreenshotPreviewPanelGrey);
  }
};

}  // namespace

TradeScreenshotPreviewPanel::TradeScreenshotPreviewPanel(state::ProviderContainer& container, std::string tradeId,
                                                         QWidget* parent)
    : QWidget(parent), _container(container), _tradeId(std::move(tradeId)) {
  setObjectName(QStringLiteral("vpScreenshotPreview"));
  _prev = chevron(QStringLiteral("chevron_left"), this);
  _next = chevron(QStringLiteral("chevron_right"), this);
  _counter = new QLabel(this);
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(11);
  _counter->setFont(f);
  _counter->setStyleSheet(
      QStringLiteral("QLabel { color: #9E9EA3; background: rgba(19, 21, 25, 204); border-radius: 4px; padding: 4px 8px; }"));
  connect(_prev, &QToolButton::clicked, this, [this] {
    _currentIndex = _shownIndex - 1;
    _rebuild();
  });
  connect(_next, &QToolButton::clicked, this, [this] {
    _currentIndex = _shownIndex + 1;
    _rebuild();
  });
  // A file that comes from the cloud after its row: shown when it lands.
  _fetchesSub = _container.listen(state::tradeImageFetchesProvider, [this](const auto&) { _rebuild(); });
  _cloudSub = _container.listen(state::cloudStorageProvider, [this](const auto&) { _rebuild(); });
  _watch();
}

TradeScreenshotPreviewPanel::~TradeScreenshotPreviewPanel() = default;

void TradeScreenshotPreviewPanel::setTradeId(std::string tradeId) {
  if (tradeId == _tradeId) return;
  _tradeId = std::move(tradeId);
  _currentIndex = 0;
  _watch();
}

void TradeScreenshotPreviewPanel::_watch() {
  _sub = _container.listen(state::tradeImagesProvider(_tradeId), [this](const auto&) { _rebuild(); });
  _rebuild();
}

void TradeScreenshotPreviewPanel::_rebuild() {
  const auto& value = _container.read(state::tradeImagesProvider(_tradeId));
  const auto* images = value.valueOrNull();
  if (!images && !value.hasError()) {
    _state = Shown::loading;
  } else if (!images || images->empty()) {
    _state = Shown::empty;
  } else {
    _state = Shown::image;
  }

  if (_state == Shown::loading && !_spinner) _spinner = new ProgressSpinner(this);
  if (_spinner) _spinner->setVisible(_state == Shown::loading);

  if (_state != Shown::image) {
    if (_viewer) {
      delete _viewer;
      _viewer = nullptr;
      _viewerImageId.reset();
      _viewerImagePath.reset();
    }
    _prev->hide();
    _next->hide();
    _counter->hide();
    update();
    _layoutOverlays();
    return;
  }

  const int count = static_cast<int>(images->size());
  _shownIndex = std::clamp(_currentIndex, 0, count - 1);
  const db::TradeImage& image = (*images)[_shownIndex];
  auto db = _container.read(state::databaseProvider);

  annotation::AnnotatableImageViewerInputs in;
  in.compact = true;
  in.annotationsJson = image.annotationsJson;
  in.annotationsVisible = image.annotationsVisible;
  in.onAnnotationsSaved = tradeImageNotesSaver(db, image);
  in.onVisibilityChanged = tradeImageVisibilitySaver(db, image);
  in.itemId = image.id;
  const bool here = tradePictureFileHere(image);
  const bool onItsWay = !here && state::tradeImageOnItsWay(_container.read(state::tradeImageFetchesProvider), image,
                                                           _container.read(state::cloudStorageProvider) != nullptr);
  const PictureShown shown = here ? PictureShown::file : onItsWay ? PictureShown::fetching : PictureShown::missing;
  const bool samePicture =
      _viewer && _viewerImageId == image.id && _viewerImagePath == image.localPath && _viewerPicture == shown;
  if (image.localPath) {
    in.loadImageBytes = samePicture && _viewer->inputs().loadImageBytes ? _viewer->inputs().loadImageBytes
                                                                        : tradeImageBytesLoader(image);
  }
  auto makeChild = [&]() -> QWidget* {
    if (shown == PictureShown::fetching) return fetchingPicture();
    const QImage picture = loadTradePicture(image, kPictureBound);
    if (picture.isNull()) return new BrokenPicture(nullptr);
    return new annotation::ContainFitImage(picture);
  };
  if (!_viewer) {
    _viewer = new annotation::AnnotatableImageViewer(_container, makeChild(), std::move(in), this);
    _viewer->show();
  } else {
    if (!samePicture) _viewer->setChild(makeChild());
    _viewer->setInputs(std::move(in));
  }
  _viewerImageId = image.id;
  _viewerImagePath = image.localPath;
  _viewerPicture = shown;

  const bool several = count > 1;
  _prev->setVisible(several && _shownIndex > 0);
  _next->setVisible(several && _shownIndex < count - 1);
  _counter->setVisible(several);
  _counter->setText(QStringLiteral("%1 / %2").arg(_shownIndex + 1).arg(count));
  _counter->adjustSize();
  _layoutOverlays();
  _prev->raise();
  _next->raise();
  _counter->raise();
  update();
}

void TradeScreenshotPreviewPanel::_layoutOverlays() {
  if (_spinner) _spinner->setGeometry(QRect(width() / 2 - 12, height() / 2 - 12, 24, 24));
  if (_viewer) _viewer->setGeometry(rect());
  _prev->move(8, (height() - _prev->height()) / 2);
  _next->move(width() - 8 - _next->width(), (height() - _next->height()) / 2);
  _counter->move(width() - 8 - _counter->width(), height() - 8 - _counter->height());
}

void TradeScreenshotPreviewPanel::resizeEvent(QResizeEvent*) { _layoutOverlays(); }

void TradeScreenshotPreviewPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  if (_state != Shown::empty) return;
  const QRectF icon((width() - 32) / 2.0, height() / 2.0 - 32, 32, 32);
  paintMaterialIcon(p, QStringLiteral("image_not_supported"), icon, kTradeScreenshotPreviewPanelGrey);
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(kTradeScreenshotPreviewPanelGrey);
  p.drawText(QRectF(0, icon.bottom() + 8, width(), 20), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("No screenshots"));
}

}  // namespace vp
