/*
 * Builds a grid with a row for each prerequisite and a column for each visible template column,
 * whose cells are tick and cross buttons while an entry is being added and percentages otherwise.
 * The inputs are the one source of truth: new inputs throw the whole body away and build it again,
 * and the vectors of headers, rows and cells are refilled in that same pass. Answers and renames
 * go out through callbacks in the inputs, without changing the grid here. Rows and column headers
 * share one event filter, which tells them apart by a dynamic property and handles the hover tint
 * and the right click that opens the rename dialog.
 */
#include "presentation/screens/research/detail/prerequisites_table.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"

namespace vp::research {

namespace {

const QColor kPrereqLine(0x26, 0x2A, 0x32);
const QColor kPrereqText(0xF5, 0xF5, 0xF7);
const QColor kPrereqGrey(0x9E, 0x9E, 0xA3);
// Tick and cross also serve as the green and red percentage bands, so a change here recolours
// both.
const QColor kPrereqTick(0x3E, 0xCF, 0x8E);
const QColor kPrereqCross(0xF8, 0x71, 0x71);
const QColor kPrereqAmber(0xFB, 0xBF, 0x24);
const QColor kPrereqUnlit(0x0E, 0x10, 0x13);

// Sizes and spacing are in pixels. A spacing of 0 leaves the font's own letter spacing alone.
QFont prereqFont(int px, int weight = QFont::Normal, double spacing = 0) {
  QFont f = tabularFont(QFont(QStringLiteral("Geist")));
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  if (spacing > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

// The colour goes into the style sheet by name(), which has no alpha, so a translucent colour
// would come out opaque.
QLabel* prereqLabel(const QString& text, const QFont& font, const QColor& color, Qt::Alignment align, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setAlignment(align);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  return label;
}

// Red leaves the switch for the last return, so a value outside the enum also gets a colour.
QColor prereqBandColor(PercentBand band) {
  switch (band) {
    case PercentBand::green: return kPrereqTick;
    case PercentBand::amber: return kPrereqAmber;
    case PercentBand::red: break;
  }
  return kPrereqCross;
}

// No percentage gives a grey dash, while 0 is a real value and gets a chip reading "0%". Both
// carry the same object name, so a lookup finds the cell either way.
QWidget* prereqPercentageCell(std::optional<int64_t> percent, QWidget* parent) {
  if (!percent) {
    auto* dash = prereqLabel(QStringLiteral("—"), prereqFont(12), kPrereqGrey, Qt::AlignCenter, parent);
    dash->setObjectName(QStringLiteral("prereqPercent"));
    return dash;
  }
  const QColor color = prereqBandColor(percentBand(*percent));
  auto* chip = new QLabel(QString::number(*percent) + QLatin1Char('%'), parent);
  chip->setObjectName(QStringLiteral("prereqPercent"));
  chip->setFont(prereqFont(12, QFont::DemiBold));
  chip->setAlignment(Qt::AlignCenter);
  // Keeps the band readable from outside without parsing the style sheet.
  chip->setProperty("bandColor", color.name());
  // The background is the text colour at alpha 38 of 255, about 15%. For the green band, 3ECF8E,
  // the sheet gets rgba(62, 207, 142, 38).
  chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 38); border-radius: 4px; "
                                     "padding: 2px 8px; }")
                          .arg(color.name())
                          .arg(color.red())
                          .arg(color.green())
                          .arg(color.blue()));
  return chip;
}

// "Rename Column" with the "Column name" field: the trimmed text on "Rename" or Enter,
// none on "Cancel" or the barrier.
void showPrerequisiteRenameDialog(QWidget* context, const QString& current,
                                  std::function<void(std::optional<std::string>)> onResult) {
  showBlurredDialog(
      context,
      [current](const DialogClose& close) {
        auto* dialog = new dialog_parts::DialogSurface;
        dialog->setObjectName(QStringLiteral("prereqRenameDialog"));
        auto* titleRow = dialog_parts::title(QStringLiteral("Rename Column"), nullptr);
        QLineEdit* field = nullptr;
        // The field is created inside the call and handed back through the pointer, so it can be
        // used only from here on.
        auto* body = dialog_parts::labeledField(QStringLiteral("Column name"), QString(), &field, nullptr);
        field->setObjectName(QStringLiteral("prereqRenameField"));
        field->setText(current);
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
        cancel->setObjectName(QStringLiteral("prereqRenameCancel"));
        // Shared by the button and Enter. The text is trimmed here, so a name of blanks closes the
        // dialog with an empty string, which is still a result and differs from the null of
        // "Cancel".
        auto done = [field, close] { close(QVariant(field->text().trimmed())); };
        auto* rename = new PrimaryButton(QStringLiteral("Rename"), done);
        rename->setObjectName(QStringLiteral("prereqRenameConfirm"));
        QObject::connect(field, &QLineEdit::returnPressed, dialog, done);
        dialog_parts::frame(dialog, titleRow, body, new DialogActionsRow({cancel, rename}), 320);
        // Focus waits for the next turn of the event loop, when the finished dialog has been
        // handed over. With the field as context, the call is dropped if the field is gone by
        // then.
        QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        return dialog;
      },
      [onResult](std::optional<QVariant> result) {
        if (!result) return onResult(std::nullopt);
        onResult(ss(result->toString()));
      });
}

}  // namespace

// ---- SplitButton ----------------------------------------------------------------------

SplitButton::SplitButton(std::string key, std::optional<bool> value,
                         std::function<void(const std::string&, std::optional<bool>)> onAnswer, QWidget* parent)
    : QWidget(parent), _key(std::move(key)), _value(value), _onAnswer(std::move(onAnswer)) {
  setObjectName(QStringLiteral("prereqSplitButton"));
  setFixedSize(2 * kHalfWidth + 1, kHeight);
  setCursor(Qt::PointingHandCursor);
}

// Passes on the answer that splitButtonTap derives from the current value and the half that was
// hit. _value is left as it is, so the button looks different only once it is built again with a
// new value.
void SplitButton::tap(bool tick) {
  if (_onAnswer) _onAnswer(_key, splitButtonTap(_value, tick));
}

// Acts on release, so a press that is dragged off both halves before letting go answers nothing.
void SplitButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  if (tickRect().contains(pos)) tap(true);
  else if (crossRect().contains(pos)) tap(false);
}

void SplitButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  auto half = [&](const QRect& box, bool tick) {
    // The comparison is with an optional: an unanswered button equals neither true nor false, so
    // both halves stay unlit. With a value of false, the tick compares false to true and stays
    // dark, and the cross lights.
    const bool lit = _value == tick;
    const QColor color = tick ? kPrereqTick : kPrereqCross;
    // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
    // box.
    const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 6;
    // Each outline starts at the top of the inner edge, runs round the outer side and ends at the
    // bottom of the inner edge. Closing the path then draws the straight inner edge.
    QPainterPath path;
    // The tick rounds its left corners, the cross its right ones.
    if (tick) {
      path.moveTo(r.right(), r.top());
      path.lineTo(r.left() + radius, r.top());
      // The square corner is the control point of the curve, which bends the outline over a radius
      // of 6 pixels.
      path.quadTo(r.left(), r.top(), r.left(), r.top() + radius);
      path.lineTo(r.left(), r.bottom() - radius);
      path.quadTo(r.left(), r.bottom(), r.left() + radius, r.bottom());
      path.lineTo(r.right(), r.bottom());
    } else {
      path.moveTo(r.left(), r.top());
      path.lineTo(r.right() - radius, r.top());
      path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
      path.lineTo(r.right(), r.bottom() - radius);
      path.quadTo(r.right(), r.bottom(), r.right() - radius, r.bottom());
      path.lineTo(r.left(), r.bottom());
    }
    path.closeSubpath();
    QColor fill = color;
    fill.setAlphaF(0.2);
    p.fillPath(path, lit ? fill : kPrereqUnlit);
    p.setPen(QPen(lit ? color : kPrereqLine, 1));
    p.drawPath(path);
    p.setPen(lit ? color : kPrereqGrey);
    p.setFont(prereqFont(14, QFont::DemiBold));
    p.drawText(box, Qt::AlignCenter, tick ? QStringLiteral("✓") : QStringLiteral("✗"));
  };
  half(tickRect(), true);
  half(crossRect(), false);
}

// ---- PrerequisitesTable -----------------------------------------------------------------

PrerequisitesTable::PrerequisitesTable(PrerequisitesTableInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("prerequisitesTable"));
  // The layout must exist before the first _rebuild, which adds the body to it.
  _outer = new QVBoxLayout(this);
  _outer->setContentsMargins(0, 0, 0, 0);
  _rebuild();
}

// Deletes every header, row and cell built before, so pointers got from headerCell, rowWidget or
// cell must not be kept across this call.
void PrerequisitesTable::setInputs(PrerequisitesTableInputs inputs) {
  _in = std::move(inputs);
  _rebuild();
}

QStringList PrerequisitesTable::headerTexts() const {
  QStringList out;
  for (auto* cell : _headerCells) {
    // Column headers may show a shortened text, so their whole upper-case name is read from the
    // property. The two fixed headers lack it and give their label text.
    const QVariant full = cell->property("fullText");
    if (full.isValid()) out << full.toString();
    else if (auto* label = qobject_cast<QLabel*>(cell)) out << label->text();
  }
  return out;
}

// The column is an index into _visible, so hidden columns are not counted. One past the last gives
// null.
QWidget* PrerequisitesTable::headerCell(int column) const {
  // The number and prerequisite headers come first.
  const size_t at = static_cast<size_t>(column) + 2;
  return at < _headerCells.size() ? _headerCells[at] : nullptr;
}

// Returns the button or percentage label itself, not the fixed-width box around it. Both indexes
// are from 0, and one out of range gives null, as does any index while there are no prerequisites.
QWidget* PrerequisitesTable::cell(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(_cells.size())) return nullptr;
  const auto& cells = _cells[static_cast<size_t>(row)];
  return column >= 0 && column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)] : nullptr;
}

// Empty for a cell out of range and also for an answer button, which is no label. A cell without a
// percentage gives the dash.
QString PrerequisitesTable::cellText(int row, int column) const {
  auto* label = qobject_cast<QLabel*>(cell(row, column));
  return label ? label->text() : QString();
}

QWidget* PrerequisitesTable::rowWidget(int row) const {
  return row >= 0 && row < static_cast<int>(_rows.size()) ? _rows[static_cast<size_t>(row)] : nullptr;
}

// The old row is cleared before _hovered changes and the new one is tinted after, so at most one
// row is lit. An index without a row is stored but tints nothing.
void PrerequisitesTable::setHoveredRow(std::optional<int> row) {
  if (_hovered == row) return;
  auto tint = [this](std::optional<int> r, bool on) {
    if (!r) return;
    if (QWidget* w = rowWidget(*r))
      w->setStyleSheet(on ? QStringLiteral("QWidget#prereqRow { background: rgba(255, 255, 255, 10); }")
                          : QString());
  };
  tint(_hovered, false);
  _hovered = row;
  tint(_hovered, true);
}

bool PrerequisitesTable::eventFilter(QObject* watched, QEvent* event) {
  const QVariant index = watched->property("prereqRowIndex");
  if (index.isValid()) {
    const int row = index.toInt();
    // A Leave counts only while its own row is the hovered one, so it cannot wipe the tint of a
    // row entered in the meantime.
    if (event->type() == QEvent::Enter) setHoveredRow(row);
    else if (event->type() == QEvent::Leave && _hovered == row) setHoveredRow(std::nullopt);
  }
  const QVariant header = watched->property("prereqHeaderColumn");
  if (header.isValid() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    const int column = header.toInt();
    if (column >= 0 && column < static_cast<int>(_visible.size())) {
      // A copy, because _visible may be refilled before the timer fires.
      const db::TemplateColumn target = _visible[static_cast<size_t>(column)];
      // The header is rebuilt by the rename; open the dialog after this event.
      QPointer<PrerequisitesTable> self(this);
      QTimer::singleShot(0, this, [self, target] {
        if (self) self->showRenameMenu(target);
      });
      // The release is consumed here. Row events fall through to the base class and reach the row
      // as usual.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The dialog may outlast the table, hence the guarded pointer. Cancelling and an empty name both
// end without a callback, so a column cannot be renamed to nothing from here.
void PrerequisitesTable::showRenameMenu(const db::TemplateColumn& column) {
  QPointer<PrerequisitesTable> self(this);
  showPrerequisiteRenameDialog(this, qs(column.displayName), [self, column](std::optional<std::string> name) {
    if (!self || !name || name->empty()) return;
    if (self->_in.onRename) self->_in.onRename(column, *name);
  });
}

void PrerequisitesTable::_rebuild() {
  // The hover and all stored pointers are cleared before the body is deleted, so none of them
  // refers to a deleted widget.
  _hovered.reset();
  _headerCells.clear();
  _rows.clear();
  _cells.clear();
  _empty = nullptr;
  _hscroll = nullptr;
  _content = nullptr;
  // Deleting the body takes the widgets inside it along and removes it from _outer, which
  // therefore holds one body at a time.
  if (_body) delete _body;
  _body = new QWidget(this);
  auto* bodyLayout = new QVBoxLayout(_body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  _outer->addWidget(_body);

  // Keeps the order of the inputs. Header properties, headerCell and the cells of each row all
  // index this list, so it must be filled before any of them is built.
  _visible.clear();
  for (const auto& c : _in.columns)
    if (c.isVisible) _visible.push_back(c);

  // With no prerequisites even the header is left out: the scroll area and content stay null and
  // the header, row and cell lists stay empty.
  if (_in.prerequisites.empty()) {
    _empty = prereqLabel(QStringLiteral("No prerequisites defined."), prereqFont(13), kPrereqGrey, Qt::AlignCenter,
                         _body);
    _empty->setObjectName(QStringLiteral("prereqEmpty"));
    bodyLayout->addWidget(_empty, 1);
    return;
  }

  // Two nested scroll areas: this one moves header and rows sideways together, and the inner one
  // moves only the rows, so the header stays in sight while scrolling down.
  _hscroll = new QScrollArea(_body);
  _hscroll->setObjectName(QStringLiteral("prereqHorizontalScroll"));
  _hscroll->setFrameShape(QFrame::NoFrame);
  _hscroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _hscroll->setWidgetResizable(true);
  _hscroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }"));
  _content = new QWidget;
  _content->setObjectName(QStringLiteral("prereqContent"));
  // As the content is resizable, it fills a wide viewport. This minimum stops it from shrinking in
  // a narrow one, and the horizontal bar appears instead.
  _content->setMinimumWidth(leastWidth(static_cast<int>(_visible.size())));
  auto* contentLayout = new QVBoxLayout(_content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);

  // Header.
  const QFont headFont = prereqFont(10, QFont::DemiBold, 0.7);
  auto* header = new QWidget(_content);
  header->setObjectName(QStringLiteral("prereqHeader"));
  header->setFixedHeight(kHeaderHeight);
  header->setStyleSheet(QStringLiteral("QWidget#prereqHeader { border-bottom: 1px solid %1; }").arg(kPrereqLine.name()));
  header->setAttribute(Qt::WA_StyledBackground);
  auto* headRow = new QHBoxLayout(header);
  // The bottom pixel is left free for the border line.
  headRow->setContentsMargins(0, 0, 0, 1);
  headRow->setSpacing(0);
  auto* hash = prereqLabel(QStringLiteral("#"), prereqFont(11, QFont::Medium), kPrereqGrey,
                           Qt::AlignRight | Qt::AlignVCenter, header);
  hash->setFixedWidth(kNumberWidth);
  hash->setContentsMargins(0, 0, 8, 0);
  headRow->addWidget(hash);
  _headerCells.push_back(hash);
  auto* prereqHead = prereqLabel(QStringLiteral("PREREQUISITE"), headFont, kPrereqGrey,
                                 Qt::AlignLeft | Qt::AlignVCenter, header);
  // This column takes the spare width. The rows repeat the same minimum, fixed widths and stretch,
  // so change both places together to keep the columns in line.
  prereqHead->setMinimumWidth(kPrerequisiteWidth);
  prereqHead->setContentsMargins(6, 0, 6, 0);
  headRow->addWidget(prereqHead, 1);
  _headerCells.push_back(prereqHead);
  for (size_t i = 0; i < _visible.size(); ++i) {
    const QString full = qs(_visible[i].displayName).toUpper();
    // The text is measured in upper case and in the header font, as it is drawn. The 8 pixels held
    // back leave about 4 on each side of the longest centred name.
    auto* name = prereqLabel(QFontMetrics(headFont).elidedText(full, Qt::ElideRight, kQuestionWidth - 8), headFont,
                             kPrereqGrey, Qt::AlignCenter, header);
    name->setObjectName(QStringLiteral("prereqColumnHeader"));
    name->setProperty("fullText", full);
    name->setFixedWidth(kQuestionWidth);
    // Marks the label as a renamable header for eventFilter and gives it the index of its column
    // in _visible.
    name->setProperty("prereqHeaderColumn", static_cast<int>(i));
    name->installEventFilter(this);
    headRow->addWidget(name);
    _headerCells.push_back(name);
  }
  contentLayout->addWidget(header);

  // Rows.
  auto* vscroll = new QScrollArea(_content);
  vscroll->setObjectName(QStringLiteral("prereqRowsScroll"));
  vscroll->setFrameShape(QFrame::NoFrame);
  vscroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  vscroll->setWidgetResizable(true);
  vscroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }"));
  auto* list = new QWidget;
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  const int height = rowHeight(_in.adding);
  for (size_t r = 0; r < _in.prerequisites.size(); ++r) {
    auto* row = new QWidget(list);
    row->setObjectName(QStringLiteral("prereqRow"));
    // Lets a plain widget paint the background that setHoveredRow puts in its style sheet.
    row->setAttribute(Qt::WA_StyledBackground);
    row->setFixedHeight(height);
    // Counts from 0, while the number shown counts from 1: the row marked 0 reads "1".
    row->setProperty("prereqRowIndex", static_cast<int>(r));
    row->installEventFilter(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* number = prereqLabel(QString::number(r + 1), prereqFont(11), kPrereqGrey, Qt::AlignCenter, row);
    number->setFixedWidth(kNumberWidth);
    h->addWidget(number);
    auto* text = new ElidedLabel(qs(_in.prerequisites[r]), prereqFont(12), kPrereqText, row);
    text->setObjectName(QStringLiteral("prereqText"));
    text->setContentsMargins(6, 0, 6, 0);
    text->setMinimumWidth(kPrerequisiteWidth);
    h->addWidget(text, 1);
    std::vector<QWidget*> cells;
    for (const auto& column : _visible) {
      // The box holds the column's width, so the button or chip inside can keep its own size and
      // sit in the middle.
      auto* box = new QWidget(row);
      box->setFixedWidth(kQuestionWidth);
      auto* boxLayout = new QHBoxLayout(box);
      boxLayout->setContentsMargins(0, 0, 0, 0);
      QWidget* inner = nullptr;
      if (_in.adding) {
        // Answers are found by column id and row position, not by the prerequisite's text, so the
        // order of the inputs decides which answers a row shows. The percentages below use the
        // same pair.
        const std::string key = prerequisiteAnswerKey(column.id, r);
        inner = new SplitButton(key, pendingAnswerOf(_in.pending, key), _in.onAnswer, box);
      } else {
        inner = prereqPercentageCell(prerequisitePercentage(_in.entries, column.id, r), box);
      }
      boxLayout->addWidget(inner, 0, Qt::AlignCenter);
      h->addWidget(box);
      cells.push_back(inner);
    }
    listLayout->addWidget(row);
    _rows.push_back(row);
    _cells.push_back(std::move(cells));
  }
  // Takes up the height left over, so a few rows stay at the top.
  listLayout->addStretch(1);
  // The list was made without a parent, and the scroll area takes ownership of it here, as
  // _hscroll does of _content.
  vscroll->setWidget(list);
  contentLayout->addWidget(vscroll, 1);
  _hscroll->setWidget(_content);
  bodyLayout->addWidget(_hscroll, 1);
}

}  // namespace vp::research
