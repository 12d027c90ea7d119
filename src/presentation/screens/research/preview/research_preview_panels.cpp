/*
 * Shows a stored screenshot by swapping child widgets: an annotatable viewer when the file
 * resolves, a drawn placeholder when it does not, and for trades a spinner while the images load.
 * Each panel's _rebuild resolves the path first, then drops, creates or updates the viewer, and
 * decodes a picture only when the file or the row has changed. ChartPreviewPanel is driven by
 * setInputs, TradePreviewPanel by its subscription to the trade's images. Placeholder and viewer
 * exclude each other, and _layout places whichever exists.
 */
#include "presentation/screens/research/preview/research_preview_panels.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "domain/utils/log.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "services/images/confined_image_path.h"
#include "state/providers/database_provider.h"
#include "state/providers/trade_images_provider.h"

namespace vp::research {

namespace {

const QColor kNoScreenshotFill(0x0E, 0x10, 0x13);
// Pictures are decoded at most this large: sharp in a preview pane, cheap for a 5K file.
const QSize kResearchPreviewBound(1920, 1200);

// The stored path's file inside the images folder; none for a missing file or one outside.
std::optional<std::string> confinedResearchFile(const std::string& stored) {
  // An empty path counts as no picture and is not put to the resolver.
  if (stored.empty()) return std::nullopt;
  const auto path = resolveConfinedImagePath(stored);
  if (!path) return std::nullopt;
  return path->string();
}

QImage decodeResearchPicture(const std::string& file) {
  QImageReader reader(QString::fromStdString(file));
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // Pictures are shrunk but not enlarged: 5120x2880 is read at 1920x1080, while 800x600 keeps its
  // size. When the reader cannot tell the size beforehand, the picture is decoded whole. A failed
  // read yields a null image.
  if (size.isValid() && (size.width() > kResearchPreviewBound.width() || size.height() > kResearchPreviewBound.height()))
    reader.setScaledSize(size.scaled(kResearchPreviewBound, Qt::KeepAspectRatio));
  return reader.read();
}

// The bytes of the stored file, looked up again at each read so a file moved out of the
// images folder since is never read.
annotation::ImageBytesLoader researchBytesLoader(std::string stored) {
  // The path is captured by value because the loader runs later, when the inputs it came from may
  // have been replaced. Every path through it calls `done` exactly once.
  return annotation::makeImageBytesLoader([stored](annotation::ImageBytesDone done) {
    const auto file = confinedResearchFile(stored);
    if (!file) {
      done({std::nullopt, QStringLiteral("Image not available")});
      return;
    }
    QFile f(QString::fromStdString(*file));
    if (!f.open(QIODevice::ReadOnly)) {
      done({std::nullopt, QStringLiteral("Image not available")});
      return;
    }
    done({f.readAll(), {}});
  });
}

}  // namespace

// ---- NoScreenshotView

NoScreenshotView::NoScreenshotView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("noScreenshot"));
}

void NoScreenshotView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), kNoScreenshotFill);
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(12);
  const int textHeight = QFontMetrics(f).height();
  // Icon, gap and text are centred as one block. With a height of 200 and a 16 px text line, the
  // block is 56 high, so the icon starts at 72 and the text at 112.
  const double top = (height() - (32 + 8 + textHeight)) / 2.0;
  paintMaterialIcon(p, QStringLiteral("image_not_supported"), QRectF((width() - 32) / 2.0, top, 32, 32),
                    colors::secondaryText);
  p.setFont(f);
  p.setPen(colors::secondaryText);
  p.drawText(QRectF(0, top + 40, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("No screenshot"));
}

// ---- ChartPreviewPanel

ChartPreviewPanel::ChartPreviewPanel(state::ProviderContainer& container, ChartPreviewInputs inputs, QWidget* parent)
    : QWidget(parent), _container(container), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("chartPreviewPanel"));
  _rebuild();
}

ChartPreviewPanel::~ChartPreviewPanel() = default;

void ChartPreviewPanel::setInputs(ChartPreviewInputs inputs) {
  _in = std::move(inputs);
  _rebuild();
}

void ChartPreviewPanel::_rebuild() {
  const auto file = confinedResearchFile(_in.screenshotPath);
  if (!file) {
    // The viewer, the remove button and the remembered file are dropped together, so
    // removeButton() is null while the placeholder shows.
    delete _viewer;
    _viewer = nullptr;
    delete _remove;
    _remove = nullptr;
    _shownFile.reset();
    if (!_none) {
      _none = new NoScreenshotView(this);
      _none->show();
    }
    _layout();
    return;
  }
  delete _none;
  _none = nullptr;

  auto db = _container.read(state::databaseProvider);
  annotation::AnnotatableImageViewerInputs in;
  in.compact = true;
  in.annotationsJson = _in.annotationsJson;
  in.annotationsVisible = _in.annotationsVisible;
  in.itemId = _in.entryId;
  // The callbacks below capture copies instead of the panel, so they do not depend on its later
  // state. updateEntryAnnotations writes the drawings and their visibility together, so each
  // callback passes along the half that it does not change.
  const std::string entryId = _in.entryId;
  const bool visible = _in.annotationsVisible;
  const std::optional<std::string> stored = _in.annotationsJson;
  in.onAnnotationsSaved = [db, entryId, visible](std::optional<std::string> json, annotation::SaveDone done) {
    try {
      db->researchDao().updateEntryAnnotations(entryId, json, visible);
      done({true, {}});
    } catch (const std::exception& e) {
      // A failed save is answered through `done`. The visibility callback has no such answer to
      // give, so its failure is logged.
      done({false, QString::fromUtf8(e.what())});
    }
  };
  in.onVisibilityChanged = [db, entryId, stored](bool shown) {
    try {
      db->researchDao().updateEntryAnnotations(entryId, stored, shown);
    } catch (const std::exception& e) {
      debugLog("Research", std::string("storing the drawings' visibility failed: ") + e.what());
    }
  };
  // Both file and entry must match, since two entries may point at one file. This has to be worked
  // out before _shownFile takes the new value below.
  const bool samePicture = _viewer && _shownFile == file && _viewer->inputs().itemId == _in.entryId;
  in.loadImageBytes = samePicture && _viewer->inputs().loadImageBytes ? _viewer->inputs().loadImageBytes
                                                                      : researchBytesLoader(_in.screenshotPath);
  if (!_viewer) {
    _viewer = new annotation::AnnotatableImageViewer(_container, new annotation::ContainFitImage(decodeResearchPicture(*file)),
                                                     std::move(in), this);
    _viewer->show();
  } else {
    // New drawings on the same picture reach the viewer through setInputs alone, without decoding
    // the file again.
    if (!samePicture) _viewer->setChild(new annotation::ContainFitImage(decodeResearchPicture(*file)));
    _viewer->setInputs(std::move(in));
  }
  _shownFile = file;

  if (!_remove) {
    // The tap looks up _in.onRemove when it happens, so the button is made once and still calls
    // the handler from the latest inputs.
    auto* remove = new AppIconButton(Glyph::none, [this] {
      if (_in.onRemove) _in.onRemove();
    }, 32, 18, this);
    remove->setObjectName(QStringLiteral("removeScreenshot"));
    remove->setCustomIcon(materialIcon(QStringLiteral("delete"), colors::error));
    remove->setTooltipText(QStringLiteral("Remove screenshot"));
    // Lets the style sheet's background be painted on a custom widget.
    remove->setAttribute(Qt::WA_StyledBackground);
    remove->setStyleSheet(QStringLiteral("background: rgba(19, 21, 25, 204); border-radius: 6px;"));
    remove->show();
    _remove = remove;
  }
  _layout();
  // The button lies over the viewer, so it has to be on top to be seen and clicked.
  _remove->raise();
}

void ChartPreviewPanel::_layout() {
  if (_none) _none->setGeometry(rect());
  if (_viewer) _viewer->setGeometry(rect());
  if (_remove) _remove->move(8, 8);
}

void ChartPreviewPanel::resizeEvent(QResizeEvent*) { _layout(); }

// ---- TradePreviewPanel

TradePreviewPanel::TradePreviewPanel(state::ProviderContainer& container, std::string tradeId, QWidget* parent)
    : QWidget(parent), _container(container), _tradeId(std::move(tradeId)) {
  setObjectName(QStringLiteral("tradePreviewPanel"));
  // The spinner must exist before _watch, which rebuilds at once; _rebuild and _layout use it
  // without a null check.
  _spinner = new ProgressSpinner(this);
  _spinner->setFixedSize(28, 28);
  _watch();
}

TradePreviewPanel::~TradePreviewPanel() = default;

void TradePreviewPanel::setTradeId(std::string tradeId) {
  if (tradeId == _tradeId) return;
  _tradeId = std::move(tradeId);
  _watch();
}

void TradePreviewPanel::_watch() {
  // The assignment replaces the subscription held for the previous trade. The rebuild that follows
  // shows the new trade's current value without waiting for a change.
  _sub = _container.listen(state::tradeImagesProvider(_tradeId), [this](const auto&) { _rebuild(); });
  _rebuild();
}

void TradePreviewPanel::_rebuild() {
  const auto& value = _container.read(state::tradeImagesProvider(_tradeId));
  const auto* images = value.valueOrNull();
  // An error without a value is not loading: it ends at the placeholder, not at an endless
  // spinner.
  const bool loading = !images && !value.hasError();
  _spinner->setVisible(loading);

  // Only the newest screenshot counts: an older one with a file does not stand in for it.
  std::optional<std::string> file;
  // The first image is taken as the newest, so this relies on the provider's order.
  const db::TradeImage* newest = images && !images->empty() ? &images->front() : nullptr;
  if (newest && newest->localPath && !newest->localPath->empty()) file = confinedResearchFile(*newest->localPath);

  if (loading || !file) {
    delete _viewer;
    _viewer = nullptr;
    _shownImageId.reset();
    _shownFile.reset();
    // The placeholder is made once and kept over rebuilds; while loading it is removed, so it does
    // not show beside the spinner.
    if (!loading && !_none) {
      _none = new NoScreenshotView(this);
      _none->show();
    }
    if (loading) {
      delete _none;
      _none = nullptr;
    }
    _layout();
    return;
  }
  delete _none;
  _none = nullptr;

  auto db = _container.read(state::databaseProvider);
  annotation::AnnotatableImageViewerInputs in;
  in.compact = true;
  in.annotationsJson = newest->annotationsJson;
  in.annotationsVisible = newest->annotationsVisible;
  in.onAnnotationsSaved = tradeImageNotesSaver(db, *newest);
  in.onVisibilityChanged = tradeImageVisibilitySaver(db, *newest);
  in.itemId = newest->id;
  const bool samePicture = _viewer && _shownImageId == newest->id && _shownFile == file;
  in.loadImageBytes = samePicture && _viewer->inputs().loadImageBytes ? _viewer->inputs().loadImageBytes
                                                                      : tradeImageBytesLoader(*newest);
  // A lambda, so that the file is decoded only in the two cases that call it: a new viewer or a
  // changed picture.
  auto picture = [&] { return new annotation::ContainFitImage(loadTradePicture(*newest, kResearchPreviewBound)); };
  if (!_viewer) {
    _viewer = new annotation::AnnotatableImageViewer(_container, picture(), std::move(in), this);
    _viewer->show();
  } else {
    if (!samePicture) _viewer->setChild(picture());
    _viewer->setInputs(std::move(in));
  }
  _shownImageId = newest->id;
  _shownFile = file;
  _layout();
}

void TradePreviewPanel::_layout() {
  _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
  if (_none) _none->setGeometry(rect());
  if (_viewer) _viewer->setGeometry(rect());
}

void TradePreviewPanel::resizeEvent(QResizeEvent*) { _layout(); }

}  // namespace vp::research
