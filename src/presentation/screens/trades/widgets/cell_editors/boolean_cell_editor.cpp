/*
 * Runs a yes/no/clear edit inside a table cell: it paints the current value's icon, opens a
 * three-row popup after it is first shown, and reports one outcome. The first show event queues
 * afterFirstFrame, which takes the focus, picks the popup's direction and builds the rows. A row's
 * tap leads to select; Escape or a click outside leads to cancel. Both set _reported before they
 * close the popup and call out, so the first one wins and a later one does nothing. The popup's
 * callbacks hold a QPointer to the editor, because the host may delete it while they are still
 * around.
 */
#include "presentation/screens/trades/widgets/cell_editors/boolean_cell_editor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/clickable.h"

namespace vp {

namespace {

// Three rows of 24 make 72, which is also the needed space in kBooleanPopupMetrics, so the two
// have to change together.
constexpr int kBooleanCellEditorRowHeight = 24;
constexpr double kRadius = 8;

struct BooleanOption {
  const char* label;
  CellIcon icon;
  QColor color;
  std::optional<bool> value;
};

// The index must be 0, 1 or 2, in the popup's row order. The table is static, so the returned
// reference stays valid after the call.
const BooleanOption& optionAt(int index) {
  static const BooleanOption options[] = {
      {"Yes", CellIcon::checkCircle, colors::accent, true},
      {"No", CellIcon::cancelCircle, colors::error, false},
      {"Clear", CellIcon::dashCircleOutline, colors::secondaryText, std::nullopt},
  };
  return options[index];
}

// One row of the popup; its fills are clipped to the popup's rounded shape.
class BooleanOptionRow : public QWidget {
 public:
  BooleanOptionRow(int index, bool marked, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _index(index), _marked(marked), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("booleanOption"));
    setFixedHeight(kBooleanCellEditorRowHeight);
    setCursor(handClickableCursor(true));
    // Repaints the row when the pointer enters or leaves, which keeps the underMouse() fill in
    // paintEvent up to date.
    setAttribute(Qt::WA_Hover);
  }
  bool marked() const { return _marked; }
  QString label() const { return QString::fromLatin1(optionAt(_index).label); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Moving the parent's rectangle by -pos() expresses the panel's shape in row coordinates. For
    // the third row, at y 48, the shape starts at -48, so only the panel's bottom corners cut into
    // the fill.
    shape.addRoundedRect(QRectF(parentWidget()->rect()).translated(-pos()), kRadius, kRadius);
    p.setClipPath(shape);
    if (_marked) p.fillRect(rect(), colors::withOpacity(colors::accent, 0.2));
    if (_down) p.fillRect(rect(), colors::withOpacity(colors::text, 0.08));
    else if (underMouse()) p.fillRect(rect(), colors::withOpacity(colors::text, 0.04));
    const BooleanOption& option = optionAt(_index);
    paintCellIcon(p, option.icon, QRectF(8, (height() - 16) / 2.0, 16, 16), option.color);
    p.setFont(cellFont(12));
    p.setPen(colors::text);
    p.drawText(QRectF(8 + 16 + 8, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, label());
  }
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    _down = e->button() == Qt::LeftButton;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    // A click needs a left press that began on this row and a release still inside it; dragging
    // off the row before letting go drops it.
    const bool click = _down && rect().contains(e->position().toPoint());
    _down = false;
    update();
    // Comes last because the tap ends the edit and closes the popup that holds this row.
    if (click && _onTap) _onTap();
  }

 private:
  int _index;
  bool _marked;
  bool _down = false;
  std::function<void()> _onTap;
};

}  // namespace

BooleanCellEditor::BooleanCellEditor(std::optional<bool> initialValue,
                                     std::function<void(std::optional<bool>)> onCommit,
                                     std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), _initialValue(initialValue), _onCommit(std::move(onCommit)), _onCancel(std::move(onCancel)) {
  setObjectName(QStringLiteral("booleanCellEditor"));
  setFocusPolicy(Qt::StrongFocus);
}

// Defined here because the header only forward-declares CellEditorPopup, and unique_ptr needs the
// complete type to delete it.
BooleanCellEditor::~BooleanCellEditor() { _popup.reset(); }

QList<QWidget*> BooleanCellEditor::optionRows() const {
  QList<QWidget*> rows;
  if (!_popup) return rows;
  for (auto* row : _popup->panel()->findChildren<BooleanOptionRow*>()) rows << row;
  return rows;
}

void BooleanCellEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF box(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
  // An empty optional equals neither true nor false, so a cell without a value falls through to
  // the dash.
  if (_initialValue == true) paintCellIcon(p, CellIcon::checkCircle, box, colors::accent);
  else if (_initialValue == false) paintCellIcon(p, CellIcon::cancelCircle, box, colors::error);
  else paintCellIcon(p, CellIcon::dash, box, colors::secondaryText);
}

void BooleanCellEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the editor again after a hide must not open a second popup.
  if (_started) return;
  _started = true;
  // Waits for the event loop, as the editor's position in its window may not be settled during the
  // show event. With the editor as context, deleting it also drops the pending call.
  QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void BooleanCellEditor::afterFirstFrame() {
  // Escape may have ended the edit before the timer fired; no popup may open then.
  if (_reported) return;
  setFocus(Qt::OtherFocusReason);
  _opensUpward = computePopupOpensUpward(this, kBooleanPopupMetrics);
  showOverlay();
}

void BooleanCellEditor::showOverlay() {
  QPointer<BooleanCellEditor> self(this);
  _popup = std::make_unique<CellEditorPopup>(this, _opensUpward, kBooleanPopupMetrics.width, kRadius, [self] {
    if (self) self->cancel();
  });
  auto* column = new QVBoxLayout(_popup->panel());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int i = 0; i < 3; ++i) column->addWidget(buildOption(i, _popup->panel()));
  // A popup of height 0 stays hidden, so setting the height last shows the panel with its rows
  // already in it.
  _popup->setHeight(3 * kBooleanCellEditorRowHeight);
}

QWidget* BooleanCellEditor::buildOption(int index, QWidget* parent) {
  const std::optional<bool> value = optionAt(index).value;
  QPointer<BooleanCellEditor> self(this);
  // Two empty optionals compare equal, so "Clear" is the marked row of a cell without a value.
  return new BooleanOptionRow(index, _initialValue == value, [self, value] { if (self) self->select(value); }, parent);
}

void BooleanCellEditor::select(std::optional<bool> value) {
  if (_reported) return;
  _reported = true;
  removePopup();
  // Called through a local copy, since the host may delete the editor, and _onCommit with it,
  // during the call.
  if (auto onCommit = _onCommit) onCommit(value);
}

void BooleanCellEditor::cancel() {
  if (_reported) return;
  _reported = true;
  removePopup();
  if (auto onCancel = _onCancel) onCancel();
}

void BooleanCellEditor::removePopup() { _popup.reset(); }

void BooleanCellEditor::keyPressEvent(QKeyEvent* event) {
  // Handled or not, every key goes on to the widgets around the editor, unless the
  // host removed the editor meanwhile.
  event->ignore();
  if (event->key() != Qt::Key_Escape) return;
  // After cancel() no member may be touched unless self is still set; the event belongs to the
  // caller and stays usable.
  QPointer<BooleanCellEditor> self(this);
  cancel();
  if (!self) event->accept();
}

}  // namespace vp
