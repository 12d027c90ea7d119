/*
 * Keeps a drawing toolbar in step with its controller in two stages. Controller notifications,
 * setters that affect the look and parent changes end in _refresh, which works out a Shape (rows,
 * sliders, optional buttons), rebuilds the content only when that Shape differs from the last one,
 * and then lets _update push current values into the widgets. The raw pointers in _tools, _dots,
 * _actions, _first, _transparency and _share point into the current content, so they hold only
 * until the next _rebuild. The shift hint is a sibling in the parent widget and has to be moved,
 * hidden and deleted by hand.
 */
#include "presentation/widgets/annotation/annotation_toolbar.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotation/annotation_icons.h"
#include "presentation/widgets/annotation/annotation_toolbar_parts.h"

namespace vp::annotation {

using namespace toolbar;

namespace {

const QColor kAccent(0x4D, 0x9C, 0x76);
const QColor kIdleIcon(0x71, 0x71, 0x7A);

// The value is read as 0xAARRGGBB with its alpha kept, so 0xFF3B82F6 becomes an opaque blue.
QColor annotationToolbarArgbColor(Argb c) { return QColor::fromRgba(c); }

using SvgIcon = QPixmap (*)(const QColor&, int, qreal);

// The SVG icons are parsed once per colour, size and pixel ratio.
ToolIconPainter svgPainter(SvgIcon icon) {
  // The button's own colour is ignored, so an icon painted this way changes with selection but not
  // with hover.
  return [icon](QPainter& p, const QRectF& box, bool selected, const QColor&) {
    // One cache serves every painter made here, which is why the icon function's address is part
    // of the key; without it two icons of equal colour and size would share a pixmap. Entries are
    // never dropped, and their number stays small because colours and sizes are few.
    static QHash<QString, QPixmap> cache;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QColor color = selected ? kAccent : kIdleIcon;
    const int size = static_cast<int>(std::lround(box.width()));
    const QString key = QString::number(reinterpret_cast<quintptr>(icon)) + QLatin1Char('|') +
                        QString::number(color.rgba()) + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(dpr);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, icon(color, size, dpr));
    p.drawPixmap(box.topLeft(), *it);
  };
}

// A Material glyph in the tools row's colour, or in the button's own.
ToolIconPainter glyphPainter(QString name, bool buttonColour) {
  // With buttonColour set the glyph takes ToolButton::iconColor, which also turns to the accent on
  // hover; otherwise only selection changes it.
  return [name = std::move(name), buttonColour](QPainter& p, const QRectF& box, bool selected, const QColor& button) {
    paintMaterialIcon(p, name, box, buttonColour ? button : (selected ? kAccent : kIdleIcon));
  };
}

// One entry of the tools row. The two sizes are given together: _toolsGroup tests only compactSize
// for 0 before it picks either of them.
struct ToolSpec {
  DrawTool tool;
  const char* label;
  int compactSize, normalSize;  // 0: the row's icon size
  ToolIconPainter icon;
};

// Built once, on first use. The order here is the order of the buttons from left to right and of
// toolButtons().
const std::vector<ToolSpec>& toolSpecs() {
  static const std::vector<ToolSpec> specs = {
      {DrawTool::select, "Select", 0, 0, svgPainter(&AnnotationIcons::cursorIcon)},
      {DrawTool::hand, "Hand (pan)", 0, 0, glyphPainter(QStringLiteral("front_hand"), false)},
      {DrawTool::pencilPermanent, "Pencil", 0, 0, glyphPainter(QStringLiteral("edit"), true)},
      {DrawTool::pencilTemp, "Laser", 17, 19, svgPainter(&AnnotationIcons::laserIcon)},
      {DrawTool::arrow, "Arrow", 0, 0, svgPainter(&AnnotationIcons::arrowIcon)},
      {DrawTool::line, "Trend Line", 0, 0, svgPainter(&AnnotationIcons::lineIcon)},
      {DrawTool::horizontalRay, "Horizontal Ray", 0, 0, svgPainter(&AnnotationIcons::horizontalRayIcon)},
      {DrawTool::horizontalLine, "Horizontal Line", 0, 0, svgPainter(&AnnotationIcons::horizontalLineIcon)},
      {DrawTool::rectangle, "Rectangle", 0, 0, glyphPainter(QStringLiteral("crop_square"), true)},
      {DrawTool::text, "Text", 0, 0, glyphPainter(QStringLiteral("title"), true)},
      {DrawTool::stretch, "Stretch", 18, 20, svgPainter(&AnnotationIcons::stretchIcon)},
      {DrawTool::eraser, "Eraser", 0, 0, svgPainter(&AnnotationIcons::eraserIcon)},
  };
  return specs;
}

// Maps a drawing back to the tool whose settings apply to it. The switch has no default, so a
// compiler that warns about unhandled enumerators will point here when a kind is added; a value
// outside the enum falls through to select.
DrawTool toolOfKind(DrawingKind kind) {
  switch (kind) {
    case DrawingKind::stretch: return DrawTool::stretch;
    case DrawingKind::text: return DrawTool::text;
    case DrawingKind::rectangle: return DrawTool::rectangle;
    case DrawingKind::horizontalLine: return DrawTool::horizontalLine;
    case DrawingKind::horizontalRay: return DrawTool::horizontalRay;
    case DrawingKind::line: return DrawTool::line;
    case DrawingKind::arrow: return DrawTool::arrow;
    case DrawingKind::pencilTemp: return DrawTool::pencilTemp;
    case DrawingKind::pencilPermanent: return DrawTool::pencilPermanent;
  }
  return DrawTool::select;
}

// Makes a bare horizontal container. The parent may be null for a group that add() will later
// place into a row.
QWidget* row(QWidget* parent, int spacing = 0) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return w;
}

// rowWidget must come from row(), since its layout is cast to QHBoxLayout unchecked. The child
// passes to rowWidget and is deleted with it.
void add(QWidget* rowWidget, QWidget* child) {
  child->setParent(rowWidget);
  static_cast<QHBoxLayout*>(rowWidget->layout())->addWidget(child, 0, Qt::AlignVCenter);
}

}  // namespace

// _update compares these values with the controller's colour exactly, alpha included, so a colour
// that is not in this list leaves no dot selected.
const std::vector<Argb>& AnnotationToolbar::palette() {
  static const std::vector<Argb> colours = {0xFF3B82F6u, 0xFFA8A5FFu, 0xFFEF4444u, 0xFF4D9C76u,
                                            0xFFFBBF24u, 0xFFF97316u, 0xFFFFFFFFu, 0xFF000000u};
  return colours;
}

// The widest limit is tested first: 1379 gives two rows, 719 gives three, and so does 0.
int AnnotationToolbar::rowsForWidth(std::optional<int> width) {
  if (!width || *width >= kOneRowWidth) return 1;
  return *width >= kTwoRowWidth ? 2 : 3;
}

// A selected id that matches no drawing falls back to the controller's tool. _shapeNow uses the
// result to choose the sliders, so selecting an arrow while the select tool is active still offers
// its weight; the highlighted button follows controller.tool() instead.
DrawTool AnnotationToolbar::activeToolFor(const AnnotationController& controller) {
  const auto& id = controller.selectedId();
  if (id) {
    for (const DrawingPtr& d : controller.drawings()) {
      if (d->id() == *id) return toolOfKind(d->kind());
    }
  }
  return controller.tool();
}

AnnotationToolbar::AnnotationToolbar(AnnotationController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QVBoxLayout(this);
  // The toolbar is held at its content's size hint, so a rebuild with other rows or sliders
  // resizes it without any explicit resize call.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  outer->setSpacing(0);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(40);
  shadow->setOffset(0, 12);
  shadow->setColor(QColor(0, 0, 0, 0xB3));
  setGraphicsEffect(shadow);
  // The callback captures this, so the destructor has to remove it. The layout above must exist
  // before the first _refresh, because _rebuild sets its margins and adds the content to it.
  _listener = _controller->addListener([this] { _refresh(); });
  _watchParent();
  _refresh();
}

// The controller must still be alive here. The hint is a child of the parent widget, so it would
// outlive the toolbar if it were not deleted; if the parent has already destroyed it, the QPointer
// is null and the delete does nothing.
AnnotationToolbar::~AnnotationToolbar() {
  _controller->removeListener(_listener);
  delete _shiftHint.data();
}

// No refresh is needed for these two: the close and share buttons exist in every shape and look
// the action up when they are tapped.
void AnnotationToolbar::setOnClose(std::function<void()> action) { _onClose = std::move(action); }
void AnnotationToolbar::setOnLiveShare(std::function<void()> action) { _onLiveShare = std::move(action); }

// A negative count is taken as 0. The values are kept here because a rebuild creates a new share
// icon, which _update then fills in again.
void AnnotationToolbar::setLive(bool isLive, int liveViewerCount) {
  _isLive = isLive;
  _viewers = std::max(0, liveViewerCount);
  _refresh();
}

// The refresh adds or removes the button when the action goes from empty to set or back. Swapping
// one action for another leaves the Shape equal, and the existing button picks up the new one
// because it reads _onSave at tap time.
void AnnotationToolbar::setOnSave(std::function<void()> action) {
  _onSave = std::move(action);
  _refresh();
}

void AnnotationToolbar::setOnExport(std::function<void()> action) {
  _onExport = std::move(action);
  _refresh();
}

// While a width is set, eventFilter ignores resizes of the parent; passing none goes back to
// following it.
void AnnotationToolbar::setAvailableWidth(std::optional<int> width) {
  _availableWidth = width;
  _refresh();
}

// The explicit width wins over the parent's. Negative widths become 0, which leads to three rows,
// while no width at all leads to one.
std::optional<int> AnnotationToolbar::availableWidth() const {
  if (_availableWidth) return std::max(0, *_availableWidth);
  if (parentWidget()) return std::max(0, parentWidget()->width());
  return std::nullopt;
}

// Returns null for a button the current shape leaves out, such as "save" without a save action.
// The pointer must not be kept across a refresh, which may rebuild the content.
ActionIcon* AnnotationToolbar::action(const QString& name) const {
  for (const auto& [n, icon] : _actions) {
    if (n == name) return icon;
  }
  return nullptr;
}

// Collects what decides which widgets exist, and nothing that merely changes their values.
// Anything new that adds or removes a widget has to be a field of Shape, or _refresh will not
// notice the change.
AnnotationToolbar::Shape AnnotationToolbar::_shapeNow() const {
  Shape s;
  s.rows = rowsForWidth(availableWidth());
  const DrawTool active = activeToolFor(*_controller);
  switch (active) {
    case DrawTool::text: s.settings = 2; break;
    case DrawTool::stretch: s.settings = 3; break;
    case DrawTool::pencilPermanent:
    case DrawTool::pencilTemp:
    case DrawTool::line:
    case DrawTool::arrow:
    case DrawTool::rectangle:
    case DrawTool::horizontalRay:
    case DrawTool::horizontalLine: s.settings = 1; break;
    // Select, hand and eraser have nothing to adjust and get no sliders.
    default: s.settings = 0; break;
  }
  // So text and the weight tools other than the laser pencil get the second slider, while stretch
  // has its size slider alone.
  s.transparency = s.settings != 0 && active != DrawTool::pencilTemp && active != DrawTool::stretch;
  s.save = static_cast<bool>(_onSave);
  s.exporting = static_cast<bool>(_onExport);
  return s;
}

// The first call finds _shape empty and builds. Later an undo, for instance, usually leaves the
// Shape equal and costs only _update, which also keeps a slider alive while it is being dragged.
void AnnotationToolbar::_refresh() {
  const Shape shape = _shapeNow();
  if (!_shape || !(*_shape == shape)) _rebuild(shape);
  _update();
}

// Returns a parentless group that _rebuild must place into a row, and records the buttons for
// _update. The other group builders work the same way.
QWidget* AnnotationToolbar::_toolsGroup(bool compact) {
  const ToolbarSizes& sz = ToolbarSizes::of(compact);
  QWidget* g = row(nullptr, 2);
  for (const ToolSpec& spec : toolSpecs()) {
    const int size = spec.compactSize ? (compact ? spec.compactSize : spec.normalSize) : sz.iconSize;
    // Copied so the tap handler holds the tool by value.
    const DrawTool tool = spec.tool;
    auto* b = new ToolButton(tool, QString::fromUtf8(spec.label), size, spec.icon, compact,
                             [this, tool] { _controller->setTool(tool); });
    add(g, b);
    _tools.push_back(b);
  }
  return g;
}

QWidget* AnnotationToolbar::_colorsGroup(bool compact) {
  QWidget* g = row(nullptr);
  for (Argb c : palette()) {
    auto* dot = new ColorDot(annotationToolbarArgbColor(c), compact, [this, c] { _controller->setColor(c); });
    add(g, dot);
    _dots.push_back(dot);
  }
  return g;
}

// Called only when shape.settings is not 0. The code picks the first slider's range: 1 to 50 for
// weight, 12 to 300 for text and 8 to 80 for stretch.
QWidget* AnnotationToolbar::_settingsGroup(const Shape& shape, bool compact) {
  QWidget* g = row(nullptr);
  const bool size = shape.settings == 2 || shape.settings == 3;
  const double lo = shape.settings == 2 ? 12 : shape.settings == 3 ? 8 : 1;
  const double hi = shape.settings == 2 ? 300 : shape.settings == 3 ? 80 : 50;
  _first = new SliderBlock(size ? QStringLiteral("Size") : QStringLiteral("Weight"), lo, hi, compact);
  // The slider works in fractions and the controller gets whole numbers: 7.6 is sent as 8. The
  // direct _update moves the read-out without relying on a notification from the controller.
  _first->slider()->onChanged = [this](double v) {
    _controller->setLineWidth(std::llround(v));
    _update();
  };
  add(g, _first);
  if (shape.transparency) {
    add(g, new Divider(compact));
    _transparency = new SliderBlock(QStringLiteral("Transparency"), 1, 100, compact);
    // The slider holds opacity although its caption says transparency; _update shows the
    // complement, so a position of 30 reads 70%.
    _transparency->slider()->onChanged = [this](double v) {
      _controller->setOpacity(std::llround(v));
      _update();
    };
    add(g, _transparency);
  }
  return g;
}

QWidget* AnnotationToolbar::_actionsGroup(const Shape& shape, bool compact) {
  QWidget* g = row(nullptr, 2);
  // Creates the button, places it and registers it under the name that action() looks up.
  auto icon = [&](const QString& name, const QString& glyph, const QString& tip, std::function<void()> tap,
                  std::optional<QColor> color = std::nullopt, std::optional<QColor> bg = std::nullopt) {
    auto* a = new ActionIcon(glyph, tip, compact, std::move(tap), color, bg);
    a->setObjectName(name);
    add(g, a);
    _actions.emplace_back(name, a);
  };
  icon(QStringLiteral("undo"), QStringLiteral("undo"), QStringLiteral("Undo"), [this] { _controller->undo(); });
  icon(QStringLiteral("redo"), QStringLiteral("redo"), QStringLiteral("Redo"), [this] { _controller->redo(); });
  icon(
      QStringLiteral("clear"), QStringLiteral("delete_outline"), QStringLiteral("Clear"),
      [this] { _controller->clearAll(); }, QColor(0xF8, 0x71, 0x71));
  // Save and export share one divider, so the count ends at 3 when either is present and at 2 when
  // neither is.
  if (shape.save || shape.exporting) {
    add(g, new Divider(compact));
    ++_dividersAfterClear;
  }
  if (shape.save) {
    icon(QStringLiteral("save"), QStringLiteral("save_outlined"), QStringLiteral("Save notes"), [this] {
      if (_onSave) _onSave();
    });
  }
  if (shape.exporting) {
    icon(QStringLiteral("export"), QStringLiteral("file_download_outlined"), QStringLiteral("Export as PNG"), [this] {
      if (_onExport) _onExport();
    });
  }
  add(g, new Divider(compact));
  ++_dividersAfterClear;
  // This button is always present, so the action may well be empty when it is tapped.
  _share = new ShareIcon(compact, [this] {
    if (_onLiveShare) _onLiveShare();
  });
  _share->setObjectName(QStringLiteral("share"));
  add(g, _share);
  add(g, new Divider(compact));
  ++_dividersAfterClear;
  icon(
      QStringLiteral("close"), QStringLiteral("close"), QStringLiteral("Close"),
      [this] {
        if (_onClose) _onClose();
      },
      QColor(0xEF, 0x44, 0x44), QColor(0xEF, 0x44, 0x44, 0x26));
  return g;
}

void AnnotationToolbar::_rebuild(const Shape& shape) {
  // A tap inside the old content may be what asked for this, so it goes once the event is done.
  if (_content) {
    // The badge is a child of the toolbar, not of the old content, so hiding the content would
    // leave it on screen until the old share icon is destroyed.
    if (_share && _share->badge()) _share->badge()->hide();
    // Deletion waits for the event loop, and a hidden widget takes no room in the layout, so the
    // old content cannot enlarge the toolbar meanwhile.
    _content->hide();
    _content->deleteLater();
  }
  // The pointers must be dropped before the group builders run, since those append to the lists;
  // leftovers would refer to widgets about to be deleted.
  _tools.clear();
  _dots.clear();
  _actions.clear();
  _first = _transparency = nullptr;
  _share = nullptr;
  _dividersAfterClear = 0;
  _shape = shape;
  _rows = shape.rows;
  // Two and three rows both use the compact sizes.
  const bool compact = shape.rows > 1;
  const ToolbarSizes& sz = ToolbarSizes::of(compact);
  layout()->setContentsMargins(sz.padH, sz.padV, sz.padH, sz.padV);

  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto addRow = [&](std::initializer_list<QWidget*> parts) {
    QWidget* r = row(_content);
    for (QWidget* p : parts) add(r, p);
    column->addWidget(r, 0, Qt::AlignHCenter);
  };
  const bool settings = shape.settings != 0;
  QWidget* tools = _toolsGroup(compact);
  QWidget* colours = _colorsGroup(compact);
  QWidget* sets = settings ? _settingsGroup(shape, compact) : nullptr;
  QWidget* actions = _actionsGroup(shape, compact);
  // One row holds tools, colours, settings and actions. Two rows put the actions beside the tools
  // and the settings beside the colours. Three rows give tools and settings a row each, with
  // colours and actions between them.
  if (shape.rows == 1) {
    QWidget* r = row(_content);
    add(r, tools);
    add(r, new Divider(compact));
    add(r, colours);
    if (sets) {
      add(r, new Divider(compact));
      add(r, sets);
    }
    add(r, new Divider(compact));
    add(r, actions);
    column->addWidget(r, 0, Qt::AlignHCenter);
  } else if (shape.rows == 2) {
    addRow({tools, new Divider(compact), actions});
    column->addSpacing(4);
    if (sets)
      addRow({colours, new Divider(compact), sets});
    else
      addRow({colours});
  } else {
    addRow({tools});
    column->addSpacing(4);
    addRow({colours, new Divider(compact), actions});
    // Without sliders the third row is left out, though rows() still reports 3.
    if (sets) {
      column->addSpacing(4);
      addRow({sets});
    }
  }
  layout()->addWidget(_content);
  // Done after the content has joined the toolbar, because placing the badge maps the icon's
  // position to its host, which must be an ancestor of the icon.
  _share->setBadgeHost(this);
  _content->show();
}

// Pushes state into existing widgets and creates none of the content, so it can run from within a
// slider's callback.
void AnnotationToolbar::_update() {
  const AnnotationController& c = *_controller;
  for (ToolButton* b : _tools) b->setSelected(b->tool() == c.tool());
  for (ColorDot* d : _dots) d->setSelected(d->color().rgba() == c.color());
  if (_first) {
    ToolbarSlider* s = _first->slider();
    // setValue clamps to the slider's range and does nothing during a drag. The read-out is taken
    // from the slider for that reason: a width of 4 with the text range shows 12, although the
    // controller still holds 4.
    s->setValue(static_cast<double>(c.lineWidth()));
    _first->setReadout(QString::number(std::llround(s->value())));
  }
  if (_transparency) {
    ToolbarSlider* s = _transparency->slider();
    s->setValue(static_cast<double>(c.opacity()));
    _transparency->setReadout(QString::number(100 - std::llround(s->value())) + QStringLiteral("%"));
  }
  if (ActionIcon* undo = action(QStringLiteral("undo"))) undo->setIconEnabled(c.canUndo());
  if (ActionIcon* redo = action(QStringLiteral("redo"))) redo->setIconEnabled(c.canRedo());
  if (ActionIcon* save = action(QStringLiteral("save"))) {
    save->setColor(c.isDirty() ? QColor(0x4D, 0x9C, 0x76) : QColor(0xA1, 0xA1, 0xAA));
    save->setTooltip(c.isDirty() ? QStringLiteral("Save notes (unsaved changes)") : QStringLiteral("Save notes"));
  }
  if (_share) _share->setLive(_isLive, _viewers);
  // The tool may have changed, and with it whether the hint is wanted.
  _placeShiftHint();
}

// Moves the event filter from the old parent to the new one. The hint belongs to the old parent,
// so it is deleted and _placeShiftHint makes a new one when it is next needed.
void AnnotationToolbar::_watchParent() {
  if (_watched == parentWidget()) return;
  if (_watched) _watched->removeEventFilter(this);
  _watched = parentWidget();
  if (_watched) _watched->installEventFilter(this);
  if (_shiftHint) {
    delete _shiftHint.data();
  }
}

// Shows the hint for the arrow and line tools only. It is created on first need, and without a
// parent there is nowhere to put it.
void AnnotationToolbar::_placeShiftHint() {
  const bool wanted = _controller->tool() == DrawTool::arrow || _controller->tool() == DrawTool::line;
  QWidget* host = parentWidget();
  if (!wanted || !host) {
    if (_shiftHint) _shiftHint->hide();
    return;
  }
  if (!_shiftHint) _shiftHint = new ShiftHintPill(host);
  // Both widgets share a parent, so the toolbar's own coordinates apply. A toolbar at x 100 and
  // 400 wide puts a 300 wide hint at x 150, 8 px below its bottom edge.
  _shiftHint->move(x() + (width() - _shiftHint->width()) / 2, y() + height() + 8);
  // isHidden, unlike isVisible, does not depend on the parent being on screen, so the hint can be
  // made ready to appear together with it.
  _shiftHint->setVisible(!isHidden());
  _shiftHint->raise();
}

// Only observes: the parent still receives its resize event.
bool AnnotationToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watched && event->type() == QEvent::Resize && !_availableWidth) _refresh();
  return QWidget::eventFilter(watched, event);
}

bool AnnotationToolbar::event(QEvent* event) {
  // By the time this event arrives parentWidget() is the new parent, so the filter can be moved
  // and the rows worked out for the new width.
  if (event->type() == QEvent::ParentChange) {
    _watchParent();
    _refresh();
  }
  return QWidget::event(event);
}

void AnnotationToolbar::moveEvent(QMoveEvent*) { _placeShiftHint(); }
// The share icon gets a move event only when it moves within its own group, so the badge is placed
// again here in case an outer row has shifted.
void AnnotationToolbar::resizeEvent(QResizeEvent*) {
  _placeShiftHint();
  if (_share) _share->placeBadge();
}
void AnnotationToolbar::showEvent(QShowEvent*) { _placeShiftHint(); }
// A sibling does not disappear with the toolbar, so the hint is hidden explicitly.
void AnnotationToolbar::hideEvent(QHideEvent*) {
  if (_shiftHint) _shiftHint->hide();
}

void AnnotationToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x26, 0x2A, 0x32), 1));
  p.setBrush(QColor(0x1A, 0x1D, 0x22));
  // The half pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

}  // namespace vp::annotation
