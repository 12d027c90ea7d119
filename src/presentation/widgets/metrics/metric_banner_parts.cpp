/*
 * Builds the body of the metrics banner: the strip of pinned chips, the panel with all metrics,
 * the bar for pin editing, and the hover area, toast and tooltip around them.
 * rebuildMetricBannerBody discards the previous bar and content and creates new ones from the
 * model, so chips and rows show the state they were built with. Their pin changes leave through
 * togglePin and reorderPins in the context and become visible with the next rebuild. The strip and
 * the panel work out their own heights and must tell the layouts above when these change.
 */
#include "presentation/widgets/metrics/metric_banner_parts.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/metric_labels.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/metrics/flow_layout.h"
#include "presentation/widgets/metrics/metric_tables.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

const QColor kDim = colors::disabledText;  // #6B6B70
const QString kMetricBannerPartsDash = QStringLiteral("\u2014");

QFont metricBannerPartsAppFont(int px, QFont::Weight weight = QFont::Normal, bool tabular = false) {
  QFont f(tabular ? tabularFontFamily() : QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

QLabel* metricBannerPartsTextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  // HexArgb keeps the alpha in the style sheet. Without it name() gives only red, green and blue,
  // and the faded dash would be drawn opaque.
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  return l;
}

QLabel* columnTitle(const QString& text, QWidget* parent) {
  QFont f = metricBannerPartsAppFont(9, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  QLabel* l = metricBannerPartsTextLabel(text.toUpper(), f, kDim, parent);
  l->setObjectName(QStringLiteral("vpMetricColumnTitle"));
  return l;
}

QVBoxLayout* vbox(QWidget* w, int spacing = 0) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return l;
}

}  // namespace

// ---- value cell ---------------------------------------------------------------------

QWidget* makeMetricValueCell(MetricId metric, const MetricChipData* chip, const MetricBannerContext& context,
                             int pixelSize, QFont::Weight weight, QWidget* parent) {
  // The cases are tried in order: a value, a dash with the context's tooltip, a faded dash, and
  // last the widget that missingValue supplies.
  if (chip) {
    QLabel* l = metricBannerPartsTextLabel(qs(chip->value), metricBannerPartsAppFont(pixelSize, weight, true), QColor::fromRgba(chip->color), parent);
    l->setObjectName(QStringLiteral("vpMetricValue"));
    return l;
  }
  // Comes before the test for computable metrics, so a context with this tooltip never reaches
  // missingValue for a cell.
  if (context.unavailableTooltip) {
    QLabel* l = metricBannerPartsTextLabel(kMetricBannerPartsDash, metricBannerPartsAppFont(pixelSize, weight, true), kDim, parent);
    l->setObjectName(QStringLiteral("vpMetricNoData"));
    l->setToolTip(*context.unavailableTooltip);
    return l;
  }
  // Also taken when there is no missingValue callback, which is why the call below needs no test
  // of its own.
  if (isMetricComputable(metric, context.semanticTypes) || !context.missingValue) {
    QLabel* l = metricBannerPartsTextLabel(kMetricBannerPartsDash, metricBannerPartsAppFont(pixelSize, weight, true), colors::withOpacity(kDim, 0.55), parent);
    l->setObjectName(QStringLiteral("vpMetricNoData"));
    l->setToolTip(QStringLiteral("No data yet for this metric"));
    return l;
  }
  QWidget* w = context.missingValue(metric, parent);
  if (w) return w;
  // Callers put the result straight into a layout, so a null from the callback is replaced by an
  // empty widget.
  return new QWidget(parent);
}

// ---- pinned chips -------------------------------------------------------------------

class PinRemoveBadge : public KitControl {
 public:
  PinRemoveBadge(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("vpPinRemoveBadge"));
    setFixedSize(14, 14);
  }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::surface);
    // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the 14 px
    // box.
    p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    paintGlyph(p, Glyph::close, QRectF(2.5, 2.5, 9, 9), colors::secondaryText);
  }

 private:
  std::function<void()> _onTap;
};

namespace {
// How far the remove badge stands out beyond the tinted body of the chip, at the top and at the
// right.
constexpr int kBadgeOverlap = 6;
}

PinnedChip::PinnedChip(const PinnedSlot& slot, const MetricBannerContext& context, QWidget* parent)
    : QWidget(parent), _metric(slot.metric), _editing(context.editing) {
  setObjectName(QStringLiteral("pin-") + qs(metricIdName(slot.metric)));
  auto* col = vbox(this, 1);
  // While editing, the margins keep room for the badge: 2 + 6 = 8 at the top and 4 + 6 = 10 at the
  // right. paintEvent leaves the same 6 px untinted.
  if (_editing) col->setContentsMargins(4, 2 + kBadgeOverlap, 4 + kBadgeOverlap, 2);
  const QString text = slot.chip ? qs(slot.chip->label) : qs(metricShortLabel(slot.metric));
  _label = metricBannerPartsTextLabel(text, metricBannerPartsAppFont(10), colors::secondaryText, this);
  _label->setObjectName(QStringLiteral("vpPinnedChipLabel"));
  col->addWidget(_label, 0, Qt::AlignLeft);
  QWidget* value = makeMetricValueCell(slot.metric, slot.chip ? &*slot.chip : nullptr, context, 13, QFont::DemiBold, this);
  auto* valueRow = new QHBoxLayout;
  valueRow->setContentsMargins(0, slot.chip || isMetricComputable(slot.metric, context.semanticTypes) ? 0 : 1, 0, 0);
  valueRow->addWidget(value, 0, Qt::AlignLeft | Qt::AlignVCenter);
  valueRow->addStretch(1);
  col->addLayout(valueRow);
  if (_editing) {
    const MetricId metric = slot.metric;
    // Copied, because the badge's callback runs long after the constructor's reference arguments
    // may have gone.
    auto toggle = context.togglePin;
    _badge = new PinRemoveBadge([toggle, metric] {
      if (toggle) toggle(metric);
    }, this);
    setCursor(Qt::OpenHandCursor);
  }
}

QString PinnedChip::labelText() const { return _label->text(); }

// Null unless the chip was built for editing.
QWidget* PinnedChip::removeBadge() const { return _badge; }

void PinnedChip::resizeEvent(QResizeEvent*) {
  if (_badge) {
    // The badge is in no layout, so it is put in the top right corner by hand after each resize
    // and raised above the chip's labels.
    _badge->move(width() - _badge->width(), 0);
    _badge->raise();
  }
}

void PinnedChip::paintEvent(QPaintEvent*) {
  if (!_editing) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::accent, 0.06));
  p.drawRoundedRect(QRectF(rect().adjusted(0, kBadgeOverlap, -kBadgeOverlap, 0)), 3, 3);
}

void PinnedChip::mousePressEvent(QMouseEvent* e) {
  // An ignored press goes on to the parent widget, so outside editing a chip does not swallow
  // clicks meant for the area around it.
  if (!_editing || e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  e->accept();
  // Qt sends the following moves to the widget that took the press, even beyond its edges, so this
  // flag is enough to follow the drag until the release.
  _dragging = true;
  if (onDragStart) onDragStart(this, e->globalPosition().toPoint());
}

void PinnedChip::mouseMoveEvent(QMouseEvent* e) {
  if (!_dragging) {
    e->ignore();
    return;
  }
  e->accept();
  if (onDragMove) onDragMove(this, e->globalPosition().toPoint());
}

void PinnedChip::mouseReleaseEvent(QMouseEvent* e) {
  if (!_dragging) {
    e->ignore();
    return;
  }
  e->accept();
  _dragging = false;
  if (onDragEnd) onDragEnd(this, e->globalPosition().toPoint());
}

// ---- pinned strip -------------------------------------------------------------------

namespace {
constexpr int kEditRowHeight = 38;
constexpr int kEditChipGap = 6;  // on each side of a chip
}  // namespace

PinnedStrip::PinnedStrip(const std::vector<PinnedSlot>& pinned, const MetricBannerContext& context, QWidget* parent)
    : QWidget(parent), _context(context) {
  setObjectName(QStringLiteral("vpPinnedStrip"));
  // The strip is built in one of three forms: a message, a wrapping flow, or a scrolling row for
  // editing. The other methods tell them apart by _empty, _flow and _dragIndex.
  if (pinned.empty()) {
    auto* l = vbox(this);
    _empty = metricBannerPartsTextLabel(context.editing ? QStringLiteral("Nothing pinned \u2014 click a row below to add it here.")
                                       : QStringLiteral("No metrics pinned. Click the pin icon to choose some."),
                       metricBannerPartsAppFont(11), kDim, this);
    _empty->setObjectName(QStringLiteral("vpPinnedStripEmpty"));
    l->addWidget(_empty);
    return;
  }
  if (!context.editing) {
    _flow = new FlowLayout(20, 8, this);
    _flow->setReportsHeightForWidth(false);
    for (const auto& slot : pinned) {
      auto* chip = new PinnedChip(slot, context, this);
      _chips.push_back(chip);
      _flow->addWidget(chip);
    }
    // The real width is not known yet, so the height is first worked out for 1000 px; resizeEvent
    // corrects it.
    setFixedHeight(_flow->heightForWidth(1000));
    return;
  }
  auto* l = vbox(this);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row keeps the width _layoutEditRow gives it. If it were resizable, the scroll area would
  // fit it to the viewport.
  _scroll->setWidgetResizable(false);
  _scroll->setFixedHeight(kEditRowHeight);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
  _row = new QWidget;
  _row->setObjectName(QStringLiteral("vpPinnedStripRow"));
  _row->setAttribute(Qt::WA_TranslucentBackground);
  for (const auto& slot : pinned) {
    auto* chip = new PinnedChip(slot, context, _row);
    chip->onDragStart = [this](PinnedChip* c, QPoint g) {
      _dragIndex = int(_chips.indexOf(c));
      // Where inside the chip it was grabbed. Subtracting this during the drag keeps the chip from
      // jumping so that its left edge meets the pointer.
      _dragOffset = c->mapFromGlobal(g).x();
      auto* effect = new QGraphicsOpacityEffect(c);
      effect->setOpacity(0.85);
      // The chip takes ownership of the effect; _dragEnd removes it by setting null.
      c->setGraphicsEffect(effect);
      c->raise();
    };
    chip->onDragMove = [this](PinnedChip* c, QPoint g) { _dragMove(c, g); };
    chip->onDragEnd = [this](PinnedChip* c, QPoint g) { _dragEnd(c, g); };
    _chips.push_back(chip);
  }
  // The row is sized before it is handed to the scroll area, which keeps a size that was already
  // set.
  _layoutEditRow();
  _scroll->setWidget(_row);
  l->addWidget(_scroll);
}

QString PinnedStrip::emptyText() const { return _empty ? _empty->text() : QString(); }

void PinnedStrip::_layoutEditRow() {
  int x = 0;
  for (PinnedChip* chip : _chips) {
    const QSize hint = chip->sizeHint();
    // Each chip has 6 px on both sides, so neighbours stand 12 px apart. Chips of 40 and 60 px
    // land at x = 6 and x = 58, and the row becomes 124 px wide.
    x += kEditChipGap;
    chip->setGeometry(x, std::max(0, (kEditRowHeight - hint.height()) / 2), hint.width(), hint.height());
    x += hint.width() + kEditChipGap;
  }
  _row->resize(x, kEditRowHeight);
}

void PinnedStrip::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!_flow) return;
  const int h = _flow->heightForWidth(width());
  // setFixedHeight causes another resize; stopping when the height already fits ends that circle.
  if (h == height()) return;
  setFixedHeight(h);
  // Layouts further up have cached the old height, so each parent below the window is told.
  for (QWidget* w = parentWidget(); w && !w->isWindow(); w = w->parentWidget()) w->updateGeometry();
}

void PinnedStrip::_dragMove(PinnedChip* chip, QPoint globalPos) {
  if (_dragIndex < 0) return;
  const int x = _row->mapFromGlobal(globalPos).x() - _dragOffset;
  // Only the dragged chip moves, and it stays inside the row. The others keep their places, which
  // _dragEnd relies on.
  chip->move(std::clamp(x, 0, std::max(0, _row->width() - chip->width())), chip->y());
}

void PinnedStrip::_dragEnd(PinnedChip* chip, QPoint globalPos) {
  const int from = _dragIndex;
  // Cleared first, so the drag is over whatever follows, including a rebuild set off by
  // reorderPins.
  _dragIndex = -1;
  chip->setGraphicsEffect(nullptr);
  if (from < 0) return;
  // The drop's place among the other chips: how many of them lie left of its centre.
  const int centre = _row->mapFromGlobal(globalPos).x() - _dragOffset + chip->width() / 2;
  int to = 0;
  for (int i = 0; i < _chips.size(); ++i) {
    // The dragged chip is left out, so the count is its index after removal. Of three chips, the
    // first dropped between the other two has one centre to its left: from = 0, to = 1.
    if (i == from) continue;
    const QRect home = _chips[i]->geometry();
    if (home.center().x() < centre) ++to;
  }
  // Puts every chip back in its old place, the moved one too. _chips is not reordered here; the
  // new order is up to the callback.
  _layoutEditRow();
  if (to != from && _context.reorderPins) _context.reorderPins(from, to);
}

// ---- metric rows --------------------------------------------------------------------

MetricRow::MetricRow(MetricId metric, const MetricChipData* chip, bool pinned, bool disabled,
                     const MetricBannerContext& context, QWidget* parent)
    : QWidget(parent),
      _metric(metric),
      _pinned(pinned),
      _disabled(disabled),
      _editing(context.editing),
      _toggle(context.togglePin) {
  setObjectName(QStringLiteral("vpMetricRow_") + qs(metricIdName(metric)));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 3, 2, 3);
  row->setSpacing(0);
  if (_editing) {
    // A disabled row gets an empty callback, so ticking its box does not reach _togglePin.
    _check = new RoundCheckbox(pinned, disabled ? std::function<void(bool)>() : [this](bool) { _togglePin(); }, 14, this);
    row->addWidget(_check, 0, Qt::AlignVCenter);
    row->addSpacing(6);
  }
  const QString full = qs(metricFullLabel(metric));
  _labelWidget = metricBannerPartsTextLabel(full, metricBannerPartsAppFont(11), colors::secondaryText, this);
  // With the Ignored policy and this minimum, a long name cannot widen the row; the label takes
  // what is left and resizeEvent shortens the text.
  _labelWidget->setMinimumWidth(1);
  _labelWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _labelWidget->setToolTip(QString());
  row->addWidget(_labelWidget, 1);
  row->addSpacing(6);
  row->addWidget(makeMetricValueCell(metric, chip, context, 11, QFont::Normal, this), 0, Qt::AlignVCenter);
  if (disabled) {
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.4);
    setGraphicsEffect(effect);
  }
  setCursor(_editing && !disabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString MetricRow::label() const { return qs(metricFullLabel(_metric)); }

void MetricRow::_togglePin() {
  // Both the checkbox and a click on the row end here, so one test covers both ways in.
  if (_disabled || !_toggle) return;
  _toggle(_metric);  // a refusal at the limit is silent
}

void MetricRow::_fadeTo(double target) {
  if (!_anim) {
    _anim = new QVariantAnimation(this);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _tint = v.toDouble();
      update();
    });
  }
  _anim->stop();
  _anim->setStartValue(_tint);
  _anim->setEndValue(target);
  // The fade starts from the present tint and its time shrinks with the distance: from 0.5 to 1
  // takes 50 ms. Leaving half way therefore fades back without a jump. The minimum of 1 avoids a
  // zero duration.
  _anim->setDuration(std::max(1, int(100 * std::abs(target - _tint))));
  _anim->start();
}

void MetricRow::enterEvent(QEnterEvent*) { _fadeTo(1); }
void MetricRow::leaveEvent(QEvent*) { _fadeTo(0); }

void MetricRow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The label keeps to one line, cut with an ellipsis at the width it gets.
  QTimer::singleShot(0, this, [this] {
    // Runs after the resize has been handled, when the layout has given the label its new width.
    // It cuts the full name and not the text on show, so a name that was shortened can grow back.
    const QString shown = _labelWidget->fontMetrics().elidedText(label(), Qt::ElideRight, _labelWidget->width());
    if (_labelWidget->text() != shown) _labelWidget->setText(shown);
  });
}

void MetricRow::paintEvent(QPaintEvent*) {
  // With no tint there is nothing to paint. Otherwise the strength scales the alpha, so a
  // half-finished fade while editing has 0.04 of the accent colour.
  if (_tint <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor tint = _editing ? colors::withOpacity(colors::accent, 0.08 * _tint)
                               : colors::withOpacity(colors::white, 0.025 * _tint);
  p.setBrush(tint);
  p.drawRoundedRect(QRectF(rect()), 3, 3);
}

void MetricRow::mousePressEvent(QMouseEvent* e) {
  // Outside editing, and for disabled rows, the click is left to the parent widget. In editing the
  // press must be accepted, or the release would not come here.
  if (!_editing || _disabled || e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  e->accept();
}

void MetricRow::mouseReleaseEvent(QMouseEvent* e) {
  if (!_editing || _disabled || e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  e->accept();
  // Letting go outside the row cancels the click.
  if (rect().contains(e->position().toPoint())) _togglePin();
}

// ---- category columns ---------------------------------------------------------------

CategoryColumn::CategoryColumn(const QString& title, const std::vector<MetricId>& metrics, int width,
                               const MetricsBannerModel& model, const std::vector<MetricId>& pins, bool split,
                               const MetricBannerContext& context, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("vpCategoryColumn_") + title);
  setFixedWidth(width);
  auto* col = vbox(this);
  col->addWidget(columnTitle(title, this));
  col->addSpacing(6);
  // At 15 pins the unpinned rows are disabled while editing, and the pinned ones stay active so
  // that one can be removed. PinEditBar writes the same limit as text, so the two numbers must
  // change together.
  const bool atLimit = pins.size() >= 15;
  auto makeRow = [&](MetricId id, QWidget* parent) {
    const bool pinned = std::find(pins.begin(), pins.end(), id) != pins.end();
    const bool disabled = context.editing && atLimit && !pinned;
    return new MetricRow(id, model.singleOf(id), pinned, disabled, context, parent);
  };
  const int n = int(metrics.size());
  // Four metrics or fewer stay in one column even where a split is allowed.
  if (split && n > 4) {
    _subColumns = 2;
    auto* two = new QHBoxLayout;
    two->setContentsMargins(0, 0, 0, 0);
    two->setSpacing(16);
    // The left half takes the extra one of an odd count: nine metrics give five on the left and
    // four on the right, in reading order down each side.
    const int first = (n + 1) / 2;
    for (int part = 0; part < 2; ++part) {
      auto* sub = new QWidget(this);
      auto* subCol = vbox(sub);
      for (int i = part == 0 ? 0 : first; i < (part == 0 ? first : n); ++i) subCol->addWidget(makeRow(metrics[size_t(i)], sub));
      // Pushes the rows to the top, so the shorter half lines up with the longer one.
      subCol->addStretch(1);
      two->addWidget(sub, 1);
    }
    col->addLayout(two);
  } else {
    for (MetricId id : metrics) col->addWidget(makeRow(id, this));
  }
  col->addStretch(1);
}

// ---- expanded panel -----------------------------------------------------------------

namespace {

struct ColumnSpec {
  const char* title;
  MetricCategory category;
  int width;
  bool split;
};
const ColumnSpec kColumns[] = {
    {"Core", MetricCategory::core, 260, true},
    {"Psychology", MetricCategory::psychology, 135, false},
    {"Trade Mgmt", MetricCategory::tradeManagement, 135, false},
    {"System", MetricCategory::systemQuality, 120, false},
    {"Finance", MetricCategory::finance, 135, false},
};
constexpr int kSideBySideMinWidth = 600;

}  // namespace

ExpandedPanel::ExpandedPanel(const MetricsBannerModel& model, const std::vector<MetricId>& pins,
                             const BreakdownTables& tables, const MetricBannerContext& context, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("vpExpandedPanel"));
  // The Maximum policy keeps the panel from growing beyond sizeHint(), which reports the height
  // found by _fitHeight.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* outer = vbox(this);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("expandedMetricsScroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(true);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
  outer->addWidget(_scroll);

  _content = new QWidget;
  _content->setAttribute(Qt::WA_TranslucentBackground);
  auto* content = vbox(_content);
  _columnsBox = new QWidget(_content);
  for (const auto& column : kColumns)
    _columns.push_back(new CategoryColumn(QString::fromLatin1(column.title), metricIdsFor(column.category), column.width,
                                          model, pins, column.split, context, _columnsBox));
  content->addWidget(_columnsBox);
  content->addSpacing(14);

  auto* blocks = new QWidget(_content);
  _blocks = blocks;
  auto* blocksCol = vbox(blocks);
  blocksCol->setContentsMargins(4, 0, 4, 0);
  blocksCol->addWidget(columnTitle(QStringLiteral("By category"), blocks));
  blocksCol->addSpacing(8);
  auto* flow = new FlowLayout(32, 14);
  // Gives null when the context has no missingValue callback; the placeholder is then built
  // without that widget.
  auto addButtonFor = [&](MetricId id, QWidget* parent) -> QWidget* {
    return context.missingValue ? context.missingValue(id, parent) : nullptr;
  };
  // The column a group needs, named in its placeholder over a mentee's sheet.
  auto neededColumn = [&](MetricId id) -> std::optional<QString> {
    // Only a context with the tooltip gets a column name; in other contexts the placeholder is
    // passed none.
    if (!context.unavailableTooltip) return std::nullopt;
    const char* type = "";
    switch (id) {
      case MetricId::wrSession:
      case MetricId::rSession: type = "SESSION"; break;
      case MetricId::wrEntryQuality:
      case MetricId::rEntryQuality: type = "ENTRY_QUALITY"; break;
      case MetricId::wrStyle:
      case MetricId::rStyle: type = "STYLE"; break;
      case MetricId::rSetup: type = "SETUP"; break;
      case MetricId::wrEmotion: type = "EMOTION_BEFORE"; break;
      case MetricId::ddMistake: type = "MISTAKE_TAGS"; break;
      default: return std::nullopt;
    }
    return qs(semanticTypeDisplayName(type));
  };
  for (MetricId id : metricBreakdownBlocks()) {
    QWidget* block = nullptr;
    // These two blocks read the tables passed in, which may be null; the others read the model. In
    // both cases an empty group is shown as a placeholder and not left out.
    if (id == MetricId::wrEmotion || id == MetricId::ddMistake) {
      const bool emotion = id == MetricId::wrEmotion;
      const std::vector<GroupMetrics>* rows = emotion ? tables.emotionRows : tables.mistakeRows;
      const QString title = emotion ? QStringLiteral("Emotion") : QStringLiteral("Mistakes");
      if (rows && !rows->empty())
        block = new MetricEmotionRTable(title, *rows, blocks);
      else
        block = new MetricGroupPlaceholder(title, neededColumn(id), addButtonFor(id, nullptr), blocks);
    } else {
      const QString title = qs(metricFullLabel(id));
      const auto& chips = model.breakdownOf(id);
      if (!chips.empty())
        block = new MetricGroupTable(title, chips, blocks);
      else
        block = new MetricGroupPlaceholder(title, neededColumn(id), addButtonFor(id, nullptr), blocks);
    }
    block->setObjectName(QStringLiteral("vpBreakdownBlock_") + qs(metricIdName(id)));
    flow->addWidget(block);
  }
  blocksCol->addLayout(flow);
  content->addWidget(blocks);
  content->addStretch(1);
  _scroll->setWidget(_content);
  // Gives the columns their first layout for an assumed width, and resizeEvent corrects it. It
  // must come after the blocks and the scroll area are set up, because it ends in _fitHeight,
  // which measures them.
  _arrange(960);
  if (parent) parent->installEventFilter(this);
  // The cap follows the window's height too.
  if (QWidget* top = window(); top && top != this) top->installEventFilter(this);
}

void ExpandedPanel::_arrange(int width) {
  const bool stacked = width < kSideBySideMinWidth;
  // Nothing is rebuilt while the width stays on the same side of 600. The test for a layout lets
  // the first call through, when _stacked does not yet describe anything.
  if (_columnsBox->layout() && stacked == _stacked) return;
  _stacked = stacked;
  // A widget can hold only one layout, so the old one has to go before the new one is made.
  // Deleting a layout leaves its widgets alive, and the same columns are added again.
  delete _columnsBox->layout();
  QBoxLayout* box = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(_columnsBox))
                            : static_cast<QBoxLayout*>(new QHBoxLayout(_columnsBox));
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(stacked ? 12 : 14);
  for (CategoryColumn* c : _columns) box->addWidget(c, 0, Qt::AlignTop | Qt::AlignLeft);
  box->addStretch(1);
  _fitHeight();
}

// Hands the fitted height to the layouts above; it takes effect there only after updateGeometry().
QSize ExpandedPanel::sizeHint() const { return {QWidget::sizeHint().width(), _fitted}; }

void ExpandedPanel::_fitHeight() {
  // The scroll area grows with its content up to 55 % of the window's height.
  const int cap = window() ? int(window()->height() * 0.55) : 400;
  const int w = std::max(1, width());
  // The 14 is the spacing between columns and blocks in the constructor and must match it. In a
  // window 800 px high the cap is 440: columns of 300 and blocks of 200 want 514, so the panel
  // gets 440 and scrolls.
  const int wanted = _columnsBox->sizeHint().height() + 14 + _blocks->layout()->totalHeightForWidth(w);
  const int h = std::clamp(wanted, 1, std::max(1, cap));
  // Acting only on a change keeps the resizes that follow from setting off further rounds.
  if (_fitted != h) {
    _fitted = h;
    // Preferred at the fitted height; a short window may squeeze it (it scrolls), never
    // the other way round, so the panel never holds the window open.
    _scroll->setMaximumHeight(h);
    // A panel shorter than 60 px uses its own height as the minimum, so the minimum never exceeds
    // the maximum.
    _scroll->setMinimumHeight(std::min(h, 60));
    // Every layout above caches this panel's old height: tell each of them.
    for (QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) w->updateGeometry();
  }
}

void ExpandedPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _arrange(width());
  // _arrange returns early when the arrangement stays the same, but a new width can still change
  // how the blocks wrap, so the height is fitted in any case.
  _fitHeight();
}

bool ExpandedPanel::eventFilter(QObject* watched, QEvent* event) {
  // Listens to the parent and the window. The event is only observed and still reaches them,
  // unless the base class filter says otherwise.
  if (event->type() == QEvent::Resize) _fitHeight();
  return QWidget::eventFilter(watched, event);
}

// ---- pin-editing bar ----------------------------------------------------------------

namespace {

class OutlinedDoneButton : public KitControl {
 public:
  explicit OutlinedDoneButton(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("vpPinEditDone"));
    setFont(metricBannerPartsAppFont(12, QFont::Medium));
  }
  QSize sizeHint() const override {
    // 10 px of room on each side of the text, and a height of at least 24 px.
    return {fontMetrics().horizontalAdvance(QStringLiteral("Done")) + 20, std::max(24, fontMetrics().height() + 8)};
  }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::accent, 1));
    p.setBrush(hovered() ? colors::withOpacity(colors::accent, 0.08) : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(colors::accent);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Done"));
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

PinEditBar::PinEditBar(int pinnedCount, std::function<void()> onDone, QWidget* parent, bool primaryDone)
    : QWidget(parent) {
  setObjectName(QStringLiteral("vpPinEditBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 5, 12, 5);
  row->setSpacing(0);
  row->addWidget(metricBannerPartsTextLabel(QStringLiteral("Pinning"), metricBannerPartsAppFont(11, QFont::Medium), colors::accent, this));
  row->addSpacing(8);
  QLabel* count = metricBannerPartsTextLabel(QString::number(pinnedCount) + QStringLiteral(" / 15"), metricBannerPartsAppFont(11, QFont::Normal, true),
                            colors::secondaryText, this);
  count->setObjectName(QStringLiteral("vpPinEditCount"));
  row->addWidget(count);
  row->addSpacing(8);
  row->addWidget(metricBannerPartsTextLabel(QStringLiteral("\u00B7 tick a row to pin \u00B7 drag chips to reorder"), metricBannerPartsAppFont(11), kDim, this));
  row->addStretch(1);
  // Both forms of the button carry the same object name, and onDone is moved into just one of
  // them.
  if (primaryDone) {
    auto* done = new PrimaryButton(QStringLiteral("Done"), std::move(onDone), this);
    done->setCompact(true);
    done->setObjectName(QStringLiteral("vpPinEditDone"));
    _done = done;
  } else {
    _done = new OutlinedDoneButton(std::move(onDone), this);
  }
  row->addWidget(_done);
}

// ---- copy area ----------------------------------------------------------------------

CopyableHover::CopyableHover(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpMetricsCopyArea"));
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
}

void CopyableHover::_fadeTo(double target) {
  if (!_anim) {
    _anim = new QVariantAnimation(this);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _progress = v.toDouble();
      update();
    });
  }
  _anim->stop();
  // Continues from the present strength, as in MetricRow::_fadeTo; the full way takes 150 ms here.
  _anim->setStartValue(_progress);
  _anim->setEndValue(target);
  _anim->setDuration(std::max(1, int(150 * std::abs(target - _progress))));
  _anim->start();
}

void CopyableHover::enterEvent(QEnterEvent* e) {
  // The flag keeps a repeated enter from restarting the fade, while onEnter is still told the new
  // point.
  if (!_hovering) {
    _hovering = true;
    // Moves over the children reach the area through the application's filter.
    qApp->installEventFilter(this);
    _fadeTo(1);
  }
  if (onEnter) onEnter(e->globalPosition().toPoint());
}

void CopyableHover::leaveEvent(QEvent*) {
  if (!_hovering) return;
  _hovering = false;
  // The filter sees the events of the whole application, so it is installed only for the time the
  // pointer is inside.
  qApp->removeEventFilter(this);
  _fadeTo(0);
  if (onExit) onExit();
}

bool CopyableHover::eventFilter(QObject* watched, QEvent* event) {
  // Passes on moves over this area or a widget inside it and drops those elsewhere. This is also
  // how the area's own moves are reported. The cast is valid because of isWidgetType().
  if (event->type() == QEvent::MouseMove && _hovering && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if ((w == this || isAncestorOf(w)) && onMove) onMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
  }
  return QWidget::eventFilter(watched, event);
}

void CopyableHover::mousePressEvent(QMouseEvent* e) {
  _pressed = e->button() == Qt::LeftButton;
  e->accept();
}

void CopyableHover::mouseReleaseEvent(QMouseEvent* e) {
  // The flag is cleared before any callback runs. A tap needs the left button pressed and released
  // here, with the release inside the area.
  const bool was = _pressed;
  _pressed = false;
  e->accept();
  if (!was || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  // The toast appears where the click was, even without a move before it.
  if (onMove) onMove(e->globalPosition().toPoint());
  if (onTap) onTap();
}

void CopyableHover::paintEvent(QPaintEvent*) {
  if (_progress <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::surface, 0.5 * _progress));
  p.drawRoundedRect(QRectF(rect()), 4, 4);
}

// ---- toast --------------------------------------------------------------------------

CopiedToast::CopiedToast(QPoint point, QWidget* layer, std::function<void()> onDone)
    : QWidget(layer), _point(point), _onDone(std::move(onDone)) {
  setObjectName(QStringLiteral("vpCopiedToast"));
  // The toast lies over the content, so without this it would catch the clicks and moves meant for
  // what is below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(metricBannerPartsAppFont(11, QFont::Medium));
  // Padding 8, icon 12, gap 4, the text, padding 8. paintEvent uses the same numbers, so they must
  // change together.
  const int w = 8 + 12 + 4 + fontMetrics().horizontalAdvance(QStringLiteral("Copied!")) + 8;
  const int h = 4 + std::max(12, fontMetrics().height()) + 4;
  resize(w, h);
  // Places the toast before it is shown, so it does not flash in the corner of the layer.
  _apply(0);
  show();
  raise();
  _anim = new QVariantAnimation(this);
  _anim->setStartValue(0.0);
  _anim->setEndValue(1.0);
  _anim->setDuration(kLifetimeMs);
  connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _apply(v.toDouble()); });
  connect(_anim, &QVariantAnimation::finished, this, [this] {
    // exchange empties the member before the call. The destructor does the same, so onDone runs
    // once, whichever comes first.
    if (auto done = std::exchange(_onDone, nullptr)) done();
    deleteLater();
  });
  _anim->start();
}

CopiedToast::~CopiedToast() {
  // Covers a toast destroyed before its animation ends, for example together with its layer.
  if (auto done = std::exchange(_onDone, nullptr)) done();
}

double CopiedToast::opacityAt(double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Fades in over the first 15 % of the time, stays full until 65 %, then fades out: 0.075 gives
  // 0.5, 0.4 gives 1, and 0.825 gives 0.5.
  if (t < 0.15) return t / 0.15;
  if (t <= 0.65) return 1.0;
  return std::max(0.0, (1.0 - t) / 0.35);
}

double CopiedToast::liftAt(double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Most of the rise comes early: at half time eased is 0.875 and the lift is already 7 of its 8
  // px.
  const double eased = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);  // ease-out (cubic)
  return 8.0 * eased;
}

void CopiedToast::_apply(double t) {
  _t = t;
  // Starts 8 px right of the point and 24 px above it, and ends 32 px above it. y grows downwards,
  // so the lift is subtracted.
  move(_point.x() + 8, _point.y() - 24 - int(std::lround(liftAt(t))));
  update();
}

void CopiedToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacityAt(_t));
  p.setPen(Qt::NoPen);
  p.setBrush(colors::accent);
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  const QRectF icon(8, (height() - 12) / 2.0, 12, 12);
  paintGlyph(p, Glyph::check, icon, colors::white);
  p.setPen(colors::white);
  p.drawText(QRect(8 + 12 + 4, 0, width() - 24, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Copied!"));
}

// ---- tooltip ------------------------------------------------------------------------

MetricsTooltip::MetricsTooltip(QWidget* layer) : QWidget(layer) {
  setObjectName(QStringLiteral("vpMetricsTooltip"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(metricBannerPartsAppFont(11));
}

void MetricsTooltip::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  // The padding of 8 and 4 px matches the text rectangle in paintEvent. An unchanged text returns
  // earlier and skips the measuring.
  resize(8 + fontMetrics().horizontalAdvance(_text) + 8, 4 + fontMetrics().height() + 4);
  update();
}

void MetricsTooltip::placeAt(QPoint point) {
  // Starts 140 px left of the pointer but at least 8 px from the layer's left edge: x = 300 gives
  // 160, and x = 100 gives 8.
  move(std::max(8, point.x() - 140), point.y() + 22);
  raise();
}

void MetricsTooltip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x22, 0x22, 0x22, 0xF0));
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  p.setPen(colors::white);
  p.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, _text);
}


MetricsPinButton::MetricsPinButton(std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("vpMetricsPinButton"));
  setFixedSize(28, 28);
}

// The tooltip names what a click would do next, so it changes together with the colour and filling
// of the pin.
void MetricsPinButton::setEditing(bool editing) {
  _editing = editing;
  setToolTip(editing ? QStringLiteral("Exit pin & reorder") : QStringLiteral("Pin & reorder metrics"));
  update();
}

void MetricsPinButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hoverProgress() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.12 * hoverProgress()));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const QColor color = _editing ? colors::accent : colors::secondaryText;
  // A push pin on a 24-unit grid inside the 16 px icon box.
  p.translate(6, 6);
  // Scales the 24-unit drawing to 16 px; together with the offset of 6 that centres it in the 28
  // px button. The pen is scaled too, so its width of 2 becomes about 1.3 px.
  p.scale(16.0 / 24.0, 16.0 / 24.0);
  QPainterPath head;
  head.moveTo(8, 3);
  head.lineTo(16, 3);
  head.lineTo(15, 10);
  head.lineTo(18.5, 14);
  head.lineTo(5.5, 14);
  head.lineTo(9, 10);
  head.closeSubpath();
  QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(_editing ? QBrush(color) : QBrush(Qt::NoBrush));
  p.drawPath(head);
  p.drawLine(QPointF(12, 14), QPointF(12, 21));
}

void rebuildMetricBannerBody(MetricBannerBody& body, QWidget* editBarSlot, QWidget* area,
                             const MetricsBannerModel& model, const std::vector<MetricId>& pins,
                             const DetailedBreakdown& breakdown, const MetricBannerContext& context, bool expanded,
                             std::function<void()> onPinEditDone) {
  // Hidden at once but deleted later, because a click on a widget in here can be what leads to the
  // rebuild, and its handler may still be running.
  if (body.editBar) {
    body.editBar->hide();
    body.editBar->deleteLater();
    body.editBar = nullptr;
  }
  if (context.editing) {
    body.editBar = new PinEditBar(int(pins.size()), std::move(onPinEditDone), editBarSlot,
                                  context.unavailableTooltip.has_value());
    // The slot must already have a layout, and so must area further down.
    editBarSlot->layout()->addWidget(body.editBar);
  }
  if (body.content) {
    body.content->hide();
    body.content->deleteLater();
  }
  // A fresh container holds the strip and the panel, so dropping it in the next rebuild removes
  // both.
  body.content = new QWidget(area);
  auto* col = new QVBoxLayout(body.content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  body.strip = new PinnedStrip(model.pinnedSlots, context, body.content);
  col->addWidget(body.strip);
  // The old panel belonged to the discarded content, so the pointer is cleared and stays null
  // while the banner is collapsed.
  body.panel = nullptr;
  if (expanded) {
    col->addSpacing(12);
    BreakdownTables tables;
    // Points into breakdown without copying. A table that is missing stays null, and the panel
    // then shows a placeholder.
    if (breakdown.wrByEmotion) tables.emotionRows = &*breakdown.wrByEmotion;
    if (breakdown.ddByMistake) tables.mistakeRows = &*breakdown.ddByMistake;
    body.panel = new ExpandedPanel(model, pins, tables, context, body.content);
    col->addWidget(body.panel);
  }
  area->layout()->addWidget(body.content);
}

}  // namespace vp
