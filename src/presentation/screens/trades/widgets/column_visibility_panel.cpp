/*
 * Lists the template's columns with a checkbox each and writes a visibility change as soon as a
 * row is clicked. A click runs from the row through the list's toggle to the column action; rows
 * do not update their own column, and a change of the column provider makes the list rebuild all
 * of them. Required columns are shown but cannot be switched. As changes apply at once, "Done"
 * only closes the panel and there is nothing to confirm or roll back.
 */
#include "presentation/screens/trades/widgets/column_visibility_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "domain/utils/log.h"
#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/round_checkbox.h"
#include "state/providers/trades_table_column_actions.h"
#include "state/providers/trades_table_columns.h"

namespace vp {

namespace {
constexpr int kMinListHeight = 40;
// Room the dialog's title, actions and margins take around the list.
constexpr int kDialogChrome = 200;
}  // namespace

ColumnVisibilityRow::ColumnVisibilityRow(db::TemplateColumn column, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), _column(std::move(column)), _onToggle(std::move(onToggle)) {
  const bool toggles = !_column.isRequired;
  setCursor(toggles ? Qt::PointingHandCursor : Qt::ArrowCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(10);
  std::function<void(bool)> onChanged;
  // A required column leaves the callback empty, so its checkbox has nothing to call. For others
  // the checkbox and a click on the row end in the same `_onToggle`.
  if (toggles) onChanged = [this](bool) { if (_onToggle) _onToggle(); };
  _check = new RoundCheckbox(_column.isVisible, onChanged, 16, this);
  row->addWidget(_check);
  auto* name = new QLabel(this);
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(13);
  name->setFont(f);
  name->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  name->setText(QString::fromStdString(_column.displayName));
  name->setMinimumWidth(0);
  // With the Ignored policy the layout disregards the width of the label's text, so a long name
  // takes the room that is left and does not stretch the row.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _name = name;
  row->addWidget(name, 1);
}

void ColumnVisibilityRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_hovered && !_column.isRequired) {
    QColor c = colors::accent;
    c.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
}

void ColumnVisibilityRow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // One line with an ellipsis.
  const QString full = QString::fromStdString(_column.displayName);
  // Shortened from the full name each time, not from the label's current text, so a wider row gets
  // the cut letters back.
  _name->setText(_name->fontMetrics().elidedText(full, Qt::ElideRight, _name->width()));
}

void ColumnVisibilityRow::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void ColumnVisibilityRow::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

// Taken here, so a press on a row never reaches the barrier, which would close the panel.
void ColumnVisibilityRow::mousePressEvent(QMouseEvent* e) { e->accept(); }

void ColumnVisibilityRow::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the row cancels the click, and a required column ignores it.
  if (e->button() != Qt::LeftButton || _column.isRequired || !rect().contains(e->position().toPoint())) return;
  if (_onToggle) _onToggle();
}

// The height limit is raised to the minimum if it is smaller, because std::clamp in _rebuild needs
// its lower bound not to exceed its upper one.
ColumnVisibilityList::ColumnVisibilityList(state::ProviderContainer& container, QWidget* parent, int maxHeight)
    : QWidget(parent), _container(container), _maxHeight(std::max(kMinListHeight, maxHeight)) {
  setObjectName(QStringLiteral("vpColumnVisibilityList"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  // The layout must be on the inner widget before setWidget, as QScrollArea requires.
  _rows = new QVBoxLayout(inner);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(2);  // 1 px margin above and below each row
  scroll->setWidget(inner);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  setFixedWidth(300);
  // Comes after `_rows` is set, since _rebuild fills that layout. The direct call that follows
  // gives the first content without waiting for a change.
  _sub = _container.listen(state::allColumnsProvider, [this](const auto&) { _rebuild(); });
  _rebuild();
}

// The search is recursive, so it finds the rows although they sit inside the scroll area's inner
// widget.
QList<ColumnVisibilityRow*> ColumnVisibilityList::rows() const { return findChildren<ColumnVisibilityRow*>(); }

void ColumnVisibilityList::_rebuild() {
  while (QLayoutItem* item = _rows->takeAt(0)) {
    // A rebuild can start from a row's own click, while that row's mouse handler is still running,
    // so the widget is deleted later and not at once. The layout item is separate and belongs to
    // the caller after takeAt.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const auto& value = _container.read(state::allColumnsProvider);
  QWidget* parent = _rows->parentWidget();
  // A value already present wins over loading and error states, so a refresh or a later failure
  // keeps the rows on screen.
  if (value.isLoading() && !value.hasValue()) {
    _rows->addWidget(new ProgressSpinner(parent), 0, Qt::AlignCenter);
  } else if (value.hasError() && !value.hasValue()) {
    auto* error = new QLabel(QStringLiteral("Error: ") + QString::fromStdString(value.error), parent);
    error->setObjectName(QStringLiteral("vpColumnVisibilityError"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: %1;").arg(colors::error.name()));
    _rows->addWidget(error);
  } else {
    for (const auto& column : state::StreamNotifier<state::ColumnList>::liveValue(value)) {
      // The row carries a copy of its column; the toggle inverts the visibility that the row was
      // built with.
      auto* row = new ColumnVisibilityRow(column, [this, column] { _toggle(column); }, parent);
      _rows->addWidget(row);
    }
  }
  _rows->addStretch(1);
  // Sized to the rows, so a short template leaves no empty band and a long one scrolls.
  int content = 0;
  for (int i = 0; i < _rows->count(); ++i) {
    // The stretch has no widget and is not counted. Three rows of 24 px give 3 × 26 = 78; one row
    // gives 26 and is raised to 40; twenty give 520, which a limit of 400 cuts so that the list
    // scrolls.
    if (QWidget* w = _rows->itemAt(i)->widget()) content += w->sizeHint().height() + _rows->spacing();
  }
  setFixedHeight(std::clamp(content, kMinListHeight, _maxHeight));
}

// `column` refers to the copy inside the row's callback. It stays valid through a rebuild
// triggered by this call because old rows are deleted later.
void ColumnVisibilityList::_toggle(const db::TemplateColumn& column) {
  // The message callback and the error path both check that the list still exists before showing
  // anything on it.
  QPointer<ColumnVisibilityList> self(this);
  try {
    state::setColumnVisibility(_container, column.id, !column.isVisible, [self](const std::string& text) {
      if (self) showSnackBar(self, QString::fromStdString(text), 2000, colors::elevated);
    });
  } catch (const std::exception& e) {
    debugLog("Trades", std::string("changing column visibility failed: ") + e.what());
    if (self) showSnackBar(self, QString::fromStdString(e.what()), SnackKind::failure);
  }
}

void showColumnVisibilityPanel(QWidget* context, state::ProviderContainer& container) {
  auto* c = &container;
  showBlurredDialog(
      context,
      [c, maxHeight = context ? context->window()->height() - kDialogChrome : 480](const DialogClose& close) {
        auto* done = new PrimaryButton(QStringLiteral("Done"), [close] { close(std::nullopt); });
        done->setObjectName(QStringLiteral("vpColumnVisibilityDone"));
        auto* box = buildTradesDialogBox(QStringLiteral("Column Visibility"), {}, {done}, 348);
        box->setObjectName(QStringLiteral("vpColumnVisibilityDialog"));
        static_cast<QVBoxLayout*>(box->layout())->insertWidget(1, new ColumnVisibilityList(*c, box, maxHeight));
        return box;
      },
      {});
}

}  // namespace vp
