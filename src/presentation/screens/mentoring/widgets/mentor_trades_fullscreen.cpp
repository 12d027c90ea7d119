#include "presentation/screens/mentoring/widgets/mentor_trades_fullscreen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/mentoring/widgets/mentor_cells.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_editor.h"
#include "presentation/screens/mentoring/widgets/mentor_image_views.h"
#include "presentation/screens/mentoring/widgets/mentor_table_rows.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/progress_spinner.h"
#include "services/mentor_column_resolver.h"
#include "state/providers/datetime_settings_provider.h"

namespace vp {

namespace {

// Pictures kept while the viewer is open; earlier ones are fetched again on return.
constexpr size_t kMentorViewerKeptPictures = 6;
const QSize kMentorViewerPictureBound(2560, 1600);
constexpr int kMentorViewerDataWidth = 320;

std::string mentorViewerPath(const Json& image) {
  if (!image.is_object()) return {};
  const auto it = image.find("storage_path");
  return it != image.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A value painted as the table paints it, on a line of its own.
class MentorViewerValue : public QWidget {
 public:
  MentorViewerValue(MentorCell cell, QWidget* parent) : QWidget(parent), _cell(std::move(cell)) { setFixedHeight(24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMentorCell(p, QRectF(rect()), _cell);
  }

 private:
  MentorCell _cell;
};

}  // namespace

MentorTradesFullscreenViewer::MentorTradesFullscreenViewer(state::ProviderContainer& container,
                                                           state::JsonMapList columns,
                                                           std::shared_ptr<const MentorScreenshotsByTrade> screenshots,
                                                           std::string tradeId, std::string menteeId,
                                                           state::JsonMapList trades, std::function<void()> close,
                                                           QWidget* parent)
    : QWidget(parent),
      _container(container),
      _columns(std::move(columns)),
      _screenshots(screenshots ? std::move(screenshots) : std::make_shared<const MentorScreenshotsByTrade>()),
      _currentTradeId(std::move(tradeId)),
      _menteeId(std::move(menteeId)),
      _trades(std::move(trades)),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("vpMentorTradesFullscreen"));
  setFocusPolicy(Qt::StrongFocus);
  _loader = new MentorImageLoader(_container, this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);
  auto* imageArea = new QWidget(this);
  _stack = new QStackedLayout(imageArea);
  _none = new MentorImagePlaceholder(QStringLiteral("image_not_supported"), QStringLiteral("No screenshots for this trade"),
                                     48, 13);
  _spinner = new ProgressSpinner;
  _errorView = new MentorImageErrorView({}, [this] { retry(); }, 48);
  _imageHost = new QWidget;
  auto* hostLayout = new QStackedLayout(_imageHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : {static_cast<QWidget*>(_none), static_cast<QWidget*>(_spinner),
                     static_cast<QWidget*>(_errorView), _imageHost})
    _stack->addWidget(w);
  row->addWidget(imageArea, 1);

  auto* panel = new QWidget(this);
  panel->setFixedWidth(kMentorViewerDataWidth);
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(12, 12, 12, 12);
  panelColumn->setSpacing(8);
  QFont titleFont = font();
  titleFont.setPixelSize(14);
  titleFont.setWeight(QFont::DemiBold);
  _title = textLabel({}, titleFont, colors::text, panel);
  panelColumn->addWidget(_title);
  auto* scroll = new QScrollArea(panel);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  _dataList = new QWidget;
  _dataList->setAttribute(Qt::WA_TranslucentBackground);
  _dataLayout = new QVBoxLayout(_dataList);
  _dataLayout->setContentsMargins(0, 0, 0, 0);
  _dataLayout->setSpacing(2);
  scroll->setWidget(_dataList);
  panelColumn->addWidget(scroll, 1);
  row->addWidget(panel);

  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
  _fillData();
  loadImage(_currentTradeId);
}

MentorTradesFullscreenViewer::~MentorTradesFullscreenViewer() = default;

const Json* MentorTradesFullscreenViewer::_firstImage(const std::string& tradeId) const {
  const auto it = _screenshots->find(tradeId);
  if (it == _screenshots->end() || !it->second || it->second->empty()) return nullptr;
  return &it->second->front();
}

QString MentorTradesFullscreenViewer::errorText() const {
  const auto r = _resolved.find(_currentTradeId);
  if (r != _resolved.end() && r->second.error != MentorImageError::none) return mentorImageErrorText(r->second.error);
  const auto e = _errors.find(_currentTradeId);
  if (e != _errors.end()) return mentorImageErrorText(e->second);
  return mentorImageErrorText(MentorImageError::notAvailable);
}

void MentorTradesFullscreenViewer::_remember(const std::string& tradeId, Resolved resolved) {
  const bool picture = resolved.image.ok() && !resolved.image.image.isNull();
  _resolved[tradeId] = std::move(resolved);
  if (!picture) return;
  std::erase(_pictureOrder, tradeId);
  _pictureOrder.push_back(tradeId);
  while (_pictureOrder.size() > kMentorViewerKeptPictures) {
    if (_pictureOrder.front() != _currentTradeId) _resolved.erase(_pictureOrder.front());
    _pictureOrder.pop_front();
  }
}

void MentorTradesFullscreenViewer::loadImage(const std::string& tradeId) {
  if (_resolved.count(tradeId)) {
    _refresh();
    return;
  }
  const Json* first = _firstImage(tradeId);
  if (!first) {
    // Nothing to ask for: resolved as having no picture.
    _remember(tradeId, Resolved{MentorImageError::none, {}});
    _refresh();
    return;
  }
  const std::string path = mentorViewerPath(*first);
  if (path.empty()) {
    _remember(tradeId, Resolved{MentorImageError::noPath, {}});
    _refresh();
    return;
  }
  _errors.erase(tradeId);
  _loadingTradeId = tradeId;
  ++_asks;
  _loader->load(
      path,
      [this, tradeId](const MentorImage& image) {
        _loadingTradeId.clear();
        switch (image.error) {
          case MentorImageError::notSignedIn:
          case MentorImageError::storageService:
          case MentorImageError::connection:
            // Not recorded: the next visit asks again.
            _errors[tradeId] = image.error;
            break;
          default:
            _remember(tradeId, Resolved{image.error, image});
        }
        _refresh();
      },
      kMentorViewerPictureBound);
  _refresh();
}

void MentorTradesFullscreenViewer::retry() {
  _resolved.erase(_currentTradeId);
  std::erase(_pictureOrder, _currentTradeId);
  _errors.erase(_currentTradeId);
  loadImage(_currentTradeId);
}

void MentorTradesFullscreenViewer::_refresh() {
  QWidget* page = _errorView;
  const auto r = _resolved.find(_currentTradeId);
  if (_loadingTradeId == _currentTradeId) {
    page = _spinner;
    _shown = Shown::loading;
  } else if (r != _resolved.end() && r->second.error == MentorImageError::none && r->second.image.image.isNull()) {
    page = _none;
    _shown = Shown::none;
  } else if (r != _resolved.end() && r->second.error == MentorImageError::none) {
    annotation::AnnotatableImageViewerInputs in;
    in.annotationsVisible = true;
    const QByteArray bytes = r->second.image.bytes;
    in.loadImageBytes = annotation::makeImageBytesLoader(
        [bytes](annotation::ImageBytesDone done) { done(annotation::LoadedImageBytes{bytes, {}}); });
    in.itemId = _currentTradeId;
    auto* picture = new annotation::ContainFitImage(r->second.image.image);
    if (_viewer) {
      _viewer->setInputs(std::move(in));
      _viewer->setChild(picture);
    } else {
      _viewer = new annotation::AnnotatableImageViewer(_container, picture, std::move(in));
      _imageHost->layout()->addWidget(_viewer);
    }
    page = _imageHost;
    _shown = Shown::image;
  } else {
    _shown = Shown::error;
    _errorView->setMessage(errorText());
  }
  _stack->setCurrentWidget(page);
}

void MentorTradesFullscreenViewer::_fillData() {
  while (QLayoutItem* item = _dataLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto& trades = _trades.rows();
  const auto it = std::find_if(trades.begin(), trades.end(),
                               [this](const Json& t) { return mentorTradeId(t) == _currentTradeId; });
  const size_t position = it == trades.end() ? 0 : size_t(it - trades.begin()) + 1;
  _title->setText(QStringLiteral("Trade %1 of %2").arg(position).arg(trades.size()));
  if (it == trades.end()) return;
  const Json& cells = mentorTradeCells(*it);
  const DateTimeFormatter formatter = _container.read(state::dateTimeFormatterProvider);
  QFont labelFont = font();
  labelFont.setPixelSize(10);
  for (const Json& column : resolveMentorVisibleColumns(_columns.rows(), std::nullopt)) {
    const std::string id = mentorColumnId(column);
    const auto cell = id.empty() ? cells.end() : cells.find(id);
    _dataLayout->addWidget(
        textLabel(QString::fromStdString(mentorColumnName(column)).toUpper(), labelFont, colors::secondaryText));
    _dataLayout->addWidget(new MentorViewerValue(
        buildMentorCell(cell == cells.end() ? nullptr : &*cell, mentorCellDataType(column), column, formatter),
        _dataList));
  }
  _dataLayout->addStretch(1);
}

void MentorTradesFullscreenViewer::_go(int step) {
  const auto& trades = _trades.rows();
  const auto it = std::find_if(trades.begin(), trades.end(),
                               [this](const Json& t) { return mentorTradeId(t) == _currentTradeId; });
  if (it == trades.end()) return;
  const auto index = (it - trades.begin()) + step;
  if (index < 0 || index >= std::ptrdiff_t(trades.size())) return;
  _currentTradeId = mentorTradeId(trades[size_t(index)]);
  _fillData();
  loadImage(_currentTradeId);
}

void MentorTradesFullscreenViewer::goPrev() { _go(-1); }
void MentorTradesFullscreenViewer::goNext() { _go(+1); }

void MentorTradesFullscreenViewer::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
      if (_close) _close();
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
      goPrev();
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      goNext();
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

void MentorTradesFullscreenViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::tallField);
  p.drawRoundedRect(rect(), 12, 12);
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(width() - 16 - kMentorViewerDataWidth, 16, kMentorViewerDataWidth, height() - 32), 8, 8);
}

void showMentorTradesFullscreen(QWidget* context, state::ProviderContainer& container, state::JsonMapList columns,
                                std::shared_ptr<const MentorScreenshotsByTrade> screenshots, const std::string& tradeId,
                                const std::string& menteeId, state::JsonMapList trades) {
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  options.barrierColor = QColor(0, 0, 0, 64);
  QWidget* window = context ? context->window() : nullptr;
  const QSize size = window ? window->size() - QSize(64, 64) : QSize(1200, 800);
  showBlurredDialog(
      context,
      [&](const DialogClose& close) -> QWidget* {
        auto* viewer = new MentorTradesFullscreenViewer(container, columns, screenshots, tradeId, menteeId, trades,
                                                        [close] { close({}); });
        viewer->setFixedSize(size.expandedTo(QSize(640, 480)));
        return viewer;
      },
      {}, options);
}

}  // namespace vp
