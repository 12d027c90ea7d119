#include "presentation/screens/trades/widgets/trade_images_panel.h"
#include "presentation/utils/trade_data_renderer.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/trades/widgets/trade_images_panel_cells.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/metrics/flow_layout.h"
#include "services/live_session/live_session_controller.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/user_setups_provider.h"

namespace vp {

namespace {

QFont geist(int px, int weight) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QLabel* tradeImagesPanelLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setWordWrap(true);
  return l;
}

class ChipPill : public QWidget {
 public:
  ChipPill(QString text, QColor color, QWidget* parent) : QWidget(parent), _text(std::move(text)), _color(color) {
    setFont(geist(11, 500));
    const QFontMetrics fm(font());
    setFixedSize(fm.horizontalAdvance(_text) + 16, fm.height() + 4);
  }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = _color;
    bg.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(rect(), 10, 10);
    p.setPen(_color);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
  QColor _color;
};

// A filled check or cancel mark in a circle, 16 across.
class BoolMark : public QWidget {
 public:
  BoolMark(bool yes, QColor color, QWidget* parent) : QWidget(parent), _yes(yes), _color(color) {
    setFixedSize(16, 16);
    setObjectName(yes ? QStringLiteral("vpCheckMark") : QStringLiteral("vpCancelMark"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QPen pen(QColor(0x1A, 0x1D, 0x22), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (_yes) {
      p.drawPolyline(QPolygonF({QPointF(4.5, 8.2), QPointF(7, 10.6), QPointF(11.5, 5.6)}));
    } else {
      p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
      p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
  }

 private:
  bool _yes;
  QColor _color;
};

QWidget* valueWidget(const CellValueDisplay& d, QWidget* parent) {
  if (d.icon != CellValueDisplay::Icon::none) {
    auto* box = new QWidget(parent);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new BoolMark(d.icon == CellValueDisplay::Icon::check, d.color, box));
    l->addStretch();
    return box;
  }
  if (!d.chips.empty()) {
    auto* box = new QWidget(parent);
    auto* flow = new FlowLayout(4, 4, box);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& c : d.chips) flow->addWidget(new ChipPill(c.label, c.color, box));
    return box;
  }
  QFont f = geist(12, d.numeric ? 500 : 400);
  if (d.numeric) f = tabularFont(f);
  return tradeImagesPanelLabel(d.text, f, d.color, parent);
}

}  // namespace

TradeDataPanel::TradeDataPanel(state::ProviderContainer& container, db::Trade trade, int indexInList, int totalInList,
                               QWidget* parent)
    : QFrame(parent), _container(container), _trade(std::move(trade)), _index(indexInList), _total(totalInList) {
  setObjectName(QStringLiteral("vpTradeDataPanel"));
  setFixedWidth(320);
  setStyleSheet(QStringLiteral("#vpTradeDataPanel { background: #1A1D22; border: 1px solid #262A32; border-radius: 8px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 102));
  shadow->setOffset(0, 6);
  shadow->setBlurRadius(18);
  setGraphicsEffect(shadow);
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  _session = _container.read(state::liveSessionControllerProvider);
  auto again = [this](const auto&) { _rebuild(); };
  _subs.push_back(_container.listen(state::templateColumnsProvider, again));
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, again));
  _subs.push_back(_container.listen(state::excludedCommissionSemsProvider, again));
  _subs.push_back(_container.listen(state::propRiskPerTradeProvider, again));
  _subs.push_back(_container.listen(state::userSetupsProvider, again));
  _subs.push_back(_container.listen(state::currentSheetIsRithmicProvider, again));
  _rebuild();
}

TradeDataPanel::~TradeDataPanel() {
  _subs.clear();
  if (_session) _session->setTradeData(std::nullopt);
}

void TradeDataPanel::setTrade(db::Trade trade, int indexInList, int totalInList) {
  _trade = std::move(trade);
  _index = indexInList;
  _total = totalInList;
  _rebuild();
}

void TradeDataPanel::_rebuild() {
  ++_generation;
  if (_body) {
    _layout->removeWidget(_body);
    delete _body;
  }
  _header = nullptr;
  _empty = nullptr;
  _rowCount = 0;
  _body = new QWidget(this);
  auto* body = new QVBoxLayout(_body);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  _layout->addWidget(_body);

  const auto& columnsValue = _container.read(state::templateColumnsProvider);
  const state::ColumnList columns = columnsValue.hasValue() ? *columnsValue.value : state::ColumnList{};
  const auto& formatter = _container.read(state::dateTimeFormatterProvider);
  const auto& setupsValue = _container.read(state::userSetupsProvider);
  const std::vector<db::Setup> setups = setupsValue.valueOrNull() ? *setupsValue.valueOrNull() : std::vector<db::Setup>{};
  const bool rithmic = _container.read(state::currentSheetIsRithmicProvider);
  const SetupConditions conditions = _resolveSetupConditions(columns, _trade.data, setups);

  if (_index > 0 && _total > 0) {
    _header = tradeImagesPanelLabel(QStringLiteral("Trade %1 of %2").arg(_index).arg(_total), geist(13, 600), QColor(0xF5, 0xF5, 0xF7),
                    _body);
    _header->setContentsMargins(14, 12, 14, 10);
    body->addWidget(_header);
    auto* divider = new QFrame(_body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #262A32; border: none;"));
    body->addWidget(divider);
  }
  if (columns.empty()) {
    _empty = tradeImagesPanelLabel(QStringLiteral("No visible columns"), geist(12, 400), QColor(0x9E, 0x9E, 0xA3), _body);
    _empty->setContentsMargins(16, 16, 16, 16);
    body->addWidget(_empty);
  } else {
    auto* scroll = new QScrollArea(_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const double risk = _container.read(state::propRiskPerTradeProvider);
    const auto& excluded = _container.read(state::excludedCommissionSemsProvider);
    for (const auto& column : columns) {
      const Json* value = nullptr;
      if (_trade.data.is_object()) {
        auto it = _trade.data.find(column.id);
        if (it != _trade.data.end()) value = &*it;
      }
      const auto display = _buildCellValueWidget(column, value, formatter, conditions, _trade.data, columns, risk,
                                                 excluded);
      auto* row = new QWidget(list);
      row->setObjectName(QStringLiteral("vpTradeDataRow"));
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(14, 6, 14, 6);
      h->setSpacing(8);
      QFont lf = geist(11, 500);
      lf.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
      h->addWidget(tradeImagesPanelLabel(sentenceCaseLabel(column.displayName), lf, QColor(0x9E, 0x9E, 0xA3), row), 4,
                   Qt::AlignVCenter);
      h->addWidget(valueWidget(display, row), 6, Qt::AlignVCenter);
      rows->addWidget(row);
      ++_rowCount;
    }
    rows->addStretch();
    scroll->setWidget(list);
    body->addWidget(scroll, 1);
  }

  if (_session) _session->rithmicAttribution = rithmic;
  if (!columns.empty() && _session) {
    auto payload = renderFromTrade(_trade, columns, conditions, formatter, _index, _total,
                                   rithmic ? std::optional<std::string>("rithmic") : std::nullopt);
    QPointer<TradeDataPanel> self(this);
    const int generation = _generation;
    QTimer::singleShot(0, this, [self, generation, payload = std::move(payload)] {
      if (!self || self->_generation != generation || !self->_session) return;
      self->_session->setTradeData(payload);
    });
  }
}

}  // namespace vp

// ---------------------------------------------------------------- the full-window viewer

#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>

#include "data/database/app_database.h"
#include "data/database/daos/trade_images_dao.h"
#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/annotation/annotation_side_toolbar.h"
#include "presentation/widgets/blurred_dialog.h"
#include "services/images/image_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/trade_images_provider.h"
#include "state/providers/trades_table_provider.h"

namespace vp {

namespace {

const QSize kViewerPictureBound(2560, 1600);

// The error and empty states: a box of their own size, centred in the image area.
class StateBox : public annotation::ContainFitImage {
 public:
  StateBox(QSize box, QString icon, QString title, QString hint)
      : ContainFitImage(QImage()), _box(box), _icon(std::move(icon)), _title(std::move(title)), _hint(std::move(hint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r(QPoint((width() - _box.width()) / 2, (height() - _box.height()) / 2), _box);
    p.fillRect(r, QColor(0x13, 0x15, 0x19));
    const QColor grey(0x9E, 0x9E, 0xA3);
    const int textHeight = 20 + (_hint.isEmpty() ? 0 : 18);
    const int top = r.center().y() - (48 + 8 + textHeight) / 2;
    paintMaterialIcon(p, _icon, QRectF(r.center().x() - 24, top, 48, 48), grey);
    p.setPen(grey);
    p.setFont(geist(14, 400));
    p.drawText(QRect(r.left(), top + 56, r.width(), 20), Qt::AlignHCenter | Qt::AlignTop, _title);
    if (!_hint.isEmpty()) {
      p.setFont(geist(11, 400));
      p.drawText(QRect(r.left(), top + 80, r.width(), 16), Qt::AlignHCenter | Qt::AlignTop, _hint);
    }
  }

 private:
  QSize _box;
  QString _icon, _title, _hint;
};

QWidget* errorState() {
  return new StateBox(QSize(300, 200), QStringLiteral("broken_image"), QStringLiteral("Image not available"), {});
}
QWidget* emptyState() {
  return new StateBox(QSize(400, 260), QStringLiteral("image_not_supported"),
                      QStringLiteral("No screenshots for this trade"),
                      QStringLiteral("Use \u2190 \u2192 to keep moving through your trades"));
}

}  // namespace

RithmicViewerFooter::RithmicViewerFooter(state::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpRithmicViewerFooter"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->addStretch();
  auto* strip = new RithmicAttributionStrip(RithmicAttributionStrip::Variant::compact, this);
  row->addWidget(strip);
  row->addStretch();
  auto sync = [this, &container] { setVisible(container.read(state::currentSheetIsRithmicProvider)); };
  _sub = container.listen(state::currentSheetIsRithmicProvider, [sync](bool) { sync(); });
  sync();
}

FullImageViewer::FullImageViewer(state::ProviderContainer& container, const db::TradeImage& opening,
                                 std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _closeFn(std::move(close)),
      _currentTradeId(opening.tradeId),
      _selectedImageId(opening.id) {
  setObjectName(QStringLiteral("vpFullImageViewer"));
  setFocusPolicy(Qt::StrongFocus);
  _session = _container.read(state::liveSessionControllerProvider);
  _toolbar = new annotation::AnnotationSideToolbar({}, this);
  _footer = new RithmicViewerFooter(_container, this);
  auto again = [this](const auto&) { _rebuild(); };
  _subs.push_back(_container.listen(state::displayTradesProvider, again));
  _subs.push_back(_container.listen(state::currentSheetIsRithmicProvider, again));
  // A file that comes from the cloud after its row: shown when it lands.
  _subs.push_back(_container.listen(state::tradeImageFetchesProvider, again));
  _subs.push_back(_container.listen(state::cloudStorageProvider, again));
  _imagesSub = _container.listen(state::tradeImagesProvider(_currentTradeId), again);
  _rebuild();
}

FullImageViewer::~FullImageViewer() {
  _subs.clear();
  _imagesSub = {};
  delete _panel;
  _panel = nullptr;
  if (_session) _session->setTradeData(std::nullopt);
}

QRect FullImageViewer::imageArea() const {
  const QRect inner = rect().marginsRemoved(QMargins(24, 24, 24, 24));
  const int right = _dataPanelOpen && _panel ? 382 : 52;
  const int bottom = _rithmic ? 50 : 16;
  return QRect(inner.left(), inner.top() + 16, std::max(0, inner.width() - right),
               std::max(0, inner.height() - 16 - bottom));
}

void FullImageViewer::_rebuild() {
  if (_closed) return;
  const auto& value = _container.read(state::tradeImagesProvider(_currentTradeId));
  const std::vector<db::TradeImage> images = value.valueOrNull() ? *value.valueOrNull() : std::vector<db::TradeImage>{};
  _shownImage.reset();
  if (_selectedImageId)
    for (const auto& i : images)
      if (i.id == *_selectedImageId) _shownImage = i;
  if (!_selectedImageId && !images.empty()) {
    QPointer<FullImageViewer> self(this);
    const std::string trade = _currentTradeId;
    QTimer::singleShot(0, this, [self, trade] {
      if (!self || self->_selectedImageId || self->_currentTradeId != trade) return;
      const auto& v = self->_container.read(state::tradeImagesProvider(trade));
      if (v.valueOrNull() && !v.valueOrNull()->empty()) {
        self->_selectedImageId = v.valueOrNull()->front().id;
        self->_rebuild();
      }
    });
  }
  const auto& trades = _container.read(state::displayTradesProvider);
  _index = -1;
  for (size_t i = 0; i < trades.size(); ++i)
    if (trades[i]->id == _currentTradeId) _index = static_cast<int>(i);
  _tradeCount = static_cast<int>(trades.size());
  const db::Trade* current = _index >= 0 ? trades[_index].get() : nullptr;
  _rithmic = _container.read(state::currentSheetIsRithmicProvider);

  // The picture.
  annotation::AnnotatableImageViewerInputs in;
  in.hideInlineControls = true;
  in.onDrawingModeChanged = [this] {
    if (_viewer && _viewer->isDrawing() != _drawing) {
      _drawing = _viewer->isDrawing();
      _rebuild();
    }
  };
  QWidget* child = nullptr;
  int shown = kNoPicture;
  if (_shownImage) {
    const bool here = tradePictureFileHere(*_shownImage);
    shown = here ? kPictureFile
            : state::tradeImageOnItsWay(_container.read(state::tradeImageFetchesProvider), *_shownImage,
                                        _container.read(state::cloudStorageProvider) != nullptr)
                ? kPictureFetching
                : kNoPicture;
  }
  const bool samePicture = _viewer && _viewer->inputs().itemId && _shownPicture == shown &&
                           (_shownImage ? *_viewer->inputs().itemId == _shownImage->id : false);
  _shownPicture = shown;
  if (_shownImage) {
    auto db = _container.read(state::databaseProvider);
    in.annotationsJson = _shownImage->annotationsJson;
    in.annotationsVisible = _shownImage->annotationsVisible;
    in.onAnnotationsSaved = tradeImageNotesSaver(db, *_shownImage);
    in.onVisibilityChanged = tradeImageVisibilitySaver(db, *_shownImage);
    in.liveScreenshotSource = _buildScreenshotSource(*_shownImage);
    in.itemId = _shownImage->id;
    if (_shownImage->localPath)
      in.loadImageBytes = samePicture && _viewer->inputs().loadImageBytes ? _viewer->inputs().loadImageBytes
                                                                          : tradeImageBytesLoader(*_shownImage);
    if (!samePicture && shown == kPictureFetching) {
      child = fetchingPicture();
    } else if (!samePicture) {
      const QImage picture = loadTradePicture(*_shownImage, kViewerPictureBound);
      child = picture.isNull() ? errorState() : new annotation::ContainFitImage(picture);
    }
  } else if (!_viewer || _viewer->inputs().itemId) {
    child = emptyState();
  }
  if (!_viewer) {
    _viewer = new annotation::AnnotatableImageViewer(_container, child, std::move(in), this);
    _viewer->show();
  } else {
    if (child) _viewer->setChild(child);
    _viewer->setInputs(std::move(in));
  }

  // The toolbar.
  annotation::AnnotationSideToolbarInputs t;
  t.onClose = [this] { _close(); };
  t.onPrev = [this] { goPrev(); };
  t.onNext = [this] { goNext(); };
  t.canPrev = _index > 0;
  t.canNext = _index >= 0 && _index < _tradeCount - 1;
  if (_index >= 0) t.currentNumber = _index + 1;
  if (_shownImage && !_drawing) {
    t.onEnterDrawing = [this] {
      if (_viewer) _viewer->enterDrawing();
    };
    t.onToggleNotes = [this] {
      if (_viewer) _viewer->toggleVisibility();
    };
    t.onDelete = [this] { _confirmDelete(); };
  }
  t.notesVisible = _shownImage ? _shownImage->annotationsVisible : true;
  t.hasNotes = _shownImage && _shownImage->annotationsJson && !_shownImage->annotationsJson->empty() &&
               *_shownImage->annotationsJson != "[]";
  if (current) t.onToggleDataPanel = [this] {
    _dataPanelOpen = !_dataPanelOpen;
    _rebuild();
  };
  t.dataPanelVisible = _dataPanelOpen;
  _toolbar->setInputs(std::move(t));

  // The data panel.
  if (_dataPanelOpen && current) {
    if (!_panel) {
      _panel = new TradeDataPanel(_container, *current, _index + 1, _tradeCount, this);
      _panel->show();
    } else {
      _panel->setTrade(*current, _index + 1, _tradeCount);
    }
  } else if (_panel) {
    delete _panel;  // clears the session's trade data
    _panel = nullptr;
  }

  // The session learns the shown screenshot's origin after each change of image or flag.
  const std::optional<std::string> shownId = _shownImage ? std::optional<std::string>(_shownImage->id) : std::nullopt;
  if (!_handedOver || shownId != _lastHandedImageId || _rithmic != _lastHandedRithmic) {
    _handedOver = true;
    _lastHandedImageId = shownId;
    _lastHandedRithmic = _rithmic;
    QPointer<FullImageViewer> self(this);
    const bool rithmic = _rithmic;
    QTimer::singleShot(0, this, [self, rithmic] {
      if (!self || self->_closed) return;
      if (self->_session) self->_session->rithmicAttribution = rithmic;
      if (self->_viewer) self->_viewer->republishLiveScreenshot();
    });
  }
  _layout();
}

void FullImageViewer::_layout() {
  const QRect inner = rect().marginsRemoved(QMargins(24, 24, 24, 24));
  const QRect area = imageArea();
  if (_viewer) _viewer->setGeometry(area);
  const QSize bar = _toolbar->sizeHint().expandedTo(QSize(40, 0));
  _toolbar->setGeometry(QRect(QPoint(inner.right() + 1 - 4 - bar.width(), inner.top() + 16), bar));
  _toolbar->raise();
  if (_panel) {
    const int maxHeight = std::max(0, inner.height() - 16 - (_rithmic ? 50 : 16));
    _panel->setMaximumHeight(maxHeight);
    _panel->adjustSize();
    _panel->setGeometry(inner.right() + 1 - 52 - 320, inner.top() + 16, 320, std::min(_panel->sizeHint().height(), maxHeight));
    _panel->raise();
  }
  _footer->setVisible(_rithmic);
  _footer->setGeometry(inner.left(), inner.bottom() + 1 - 34, area.width(), 34);
}

void FullImageViewer::resizeEvent(QResizeEvent*) { _layout(); }

void FullImageViewer::keyPressEvent(QKeyEvent* e) {
  if (!_drawing && e->key() == Qt::Key_Left) return goPrev();
  if (!_drawing && e->key() == Qt::Key_Right) return goNext();
  QWidget::keyPressEvent(e);
}

void FullImageViewer::goNext() {
  const auto& trades = _container.read(state::displayTradesProvider);
  if (_index < 0 || _index >= static_cast<int>(trades.size()) - 1) return;
  _guardedNavigate(trades[_index + 1]->id);
}

void FullImageViewer::goPrev() {
  const auto& trades = _container.read(state::displayTradesProvider);
  if (_index <= 0 || _index > static_cast<int>(trades.size())) return;
  _guardedNavigate(trades[_index - 1]->id);
}

void FullImageViewer::_guardedNavigate(std::string tradeId) {
  QPointer<FullImageViewer> self(this);
  auto move = [self, tradeId](bool yes) {
    if (!yes || !self || self->_closed) return;
    self->_currentTradeId = tradeId;
    self->_selectedImageId.reset();
    self->_imagesSub =
        self->_container.listen(state::tradeImagesProvider(tradeId), [s = self.data()](const auto&) { s->_rebuild(); });
    self->_rebuild();
  };
  if (_viewer) {
    _viewer->requestNavigationGuard(move);
  } else {
    move(true);
  }
}

void FullImageViewer::_confirmDelete() {
  if (!_shownImage) return;
  const std::string imageId = _shownImage->id;
  QPointer<FullImageViewer> self(this);
  showBlurredDialog(
      this,
      [](const DialogClose& close) -> QWidget* {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("vpDeleteScreenshotDialog"));
        box->setStyleSheet(QStringLiteral("#vpDeleteScreenshotDialog { background: #131519; border-radius: 8px; }"));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(20, 18, 20, 12);
        v->addWidget(tradeImagesPanelLabel(QStringLiteral("Delete screenshot?"), geist(14, 500), QColor(0xF5, 0xF5, 0xF7), box));
        v->addWidget(tradeImagesPanelLabel(QStringLiteral("This screenshot will be removed from the trade. This cannot be undone."),
                           geist(12, 400), QColor(0x9E, 0x9E, 0xA3), box));
        auto* row = new QHBoxLayout;
        row->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), box);
        cancel->setObjectName(QStringLiteral("cancel"));
        cancel->setFlat(true);
        cancel->setStyleSheet(QStringLiteral("QPushButton { color: #D4D4D4; border: none; padding: 6px 10px; }"));
        auto* del = new QPushButton(QStringLiteral("Delete"), box);
        del->setObjectName(QStringLiteral("delete"));
        del->setFlat(true);
        del->setStyleSheet(QStringLiteral("QPushButton { color: #F06666; border: none; padding: 6px 10px; }"));
        QObject::connect(cancel, &QPushButton::clicked, box, [close] { close(QVariant(false)); });
        QObject::connect(del, &QPushButton::clicked, box, [close] { close(QVariant(true)); });
        row->addWidget(cancel);
        row->addWidget(del);
        v->addLayout(row);
        box->setFixedWidth(360);
        return box;
      },
      [self, imageId](std::optional<QVariant> answer) {
        if (!answer || !answer->toBool() || !self) return;
        try {
          self->_container.read(state::imageServiceProvider)->deleteImage(imageId);
        } catch (const std::exception& e) {
          showSnackBar(self, QStringLiteral("Error: ") + QString::fromUtf8(e.what()), SnackKind::failure);
          return;
        }
        if (self) self->_close();
      });
}

void FullImageViewer::_close() {
  if (_closed) return;
  _closed = true;
  delete _panel;
  _panel = nullptr;
  if (_session) _session->setTradeData(std::nullopt);
  if (_closeFn) _closeFn();
}

void showTradeImagesPanel(QWidget* context, state::ProviderContainer& container, const std::string& tradeId,
                          std::function<void()> onClosed) {
  QPointer<QWidget> ctx(context);
  std::vector<db::TradeImage> images;
  try {
    images = container.read(state::databaseProvider)->tradeImagesDao().getImagesForTrade(tradeId);
  } catch (const std::exception& e) {
    if (ctx) showSnackBar(ctx, QStringLiteral("Error: ") + QString::fromUtf8(e.what()), SnackKind::failure);
    if (onClosed) onClosed();
    return;
  }
  if (!images.empty()) {
    if (!ctx) return;
    BlurredDialogOptions options;
    options.barrierDismissible = false;
    options.barrierColor = QColor(0, 0, 0, 64);
    QWidget* window = ctx->window();
    const db::TradeImage opening = images.front();
    showBlurredDialog(
        ctx,
        [&container, opening, window](const DialogClose& close) -> QWidget* {
          auto* viewer = new FullImageViewer(container, opening, [close] { close(std::nullopt); });
          viewer->setFixedSize(window ? window->size() : QSize(1280, 800));
          return viewer;
        },
        [onClosed](std::optional<QVariant>) {
          if (onClosed) onClosed();
        },
        options);
    return;
  }
  try {
    auto service = container.read(state::imageServiceProvider);
    if (auto picked = service->pickImage())
      service->addImageToTrade(*picked, tradeId, container.read(state::currentUserIdProvider));
  } catch (const std::exception& e) {
    // Nobody else waits for the attach: say what failed here.
    if (ctx) showSnackBar(ctx, QStringLiteral("Error: ") + QString::fromUtf8(e.what()), SnackKind::failure);
  }
  if (onClosed) onClosed();
}

}  // namespace vp
