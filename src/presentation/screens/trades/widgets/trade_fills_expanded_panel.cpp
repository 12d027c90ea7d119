/*
 * Shows the fills of a trade as a table and previews how a split would divide them into two
 * trades. The table section switches between a spinner, a message page and the rows, and shares
 * one look structure with the row delegate, so mode and selection are read afresh at each paint. A
 * click on a row in split mode only reports the fill's id through a callback; the highlight
 * changes when setSelection is called. Header and rows take their columns from the same helper,
 * which keeps them aligned. The preview section groups the fills by the selection and hands each
 * of its two cards finished text.
 */
#include "presentation/screens/trades/widgets/trade_fills_expanded_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "presentation/screens/trades/widgets/trade_fills_rules.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/progress_spinner.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

const QColor kTradeFillsExpandedPanelGreen{0x4D, 0x9C, 0x76};
const QColor kBuyGreen{0x6F, 0xB9, 0x96};
const QColor kTradeFillsExpandedPanelPurple{0x3C, 0x2B, 0x85};
const QColor kTradeFillsExpandedPanelViolet{0xD5, 0xD0, 0xF0};

constexpr int kTradeFillsExpandedPanelRowHeight = 34;
constexpr int kCheckCell = 36;
constexpr int kPadX = 16;
// Column shares: date time, side, price, qty, commission.
constexpr int kShares[] = {4, 2, 3, 2, 3};
// Must equal the sum of kShares (4 + 2 + 3 + 2 + 3), or the last column would not end at the right
// edge.
constexpr int kShareSum = 14;

QFont tradeFillsExpandedPanelSized(QFont f, int px, int weight = QFont::Normal) {
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// The five cells of a row or of the header, after the optional check-box cell.
std::vector<QRect> columnRects(const QRect& row, bool splitMode) {
  QRect area = row.adjusted(kPadX, 0, -kPadX, 0);
  if (splitMode) area.setLeft(area.left() + kCheckCell);
  std::vector<QRect> out;
  int x = area.left();
  int used = 0;
  for (int share : kShares) {
    used += share;
    const int right = area.left() + area.width() * used / kShareSum;
    out.emplace_back(x, row.top(), right - x, row.height());
    x = right;
  }
  return out;
}

class TitleStrip : public QWidget {
 public:
  TitleStrip(QWidget* parent) : QWidget(parent) { setFixedHeight(40); }
  // Plain inputs for painting. Whoever sets them has to call update() afterwards, as the section
  // does.
  int count = 0, verified = 0;
  bool splitMode = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont title = tradeFillsExpandedPanelSized(font(), 13, QFont::DemiBold);
    p.setFont(title);
    p.setPen(colors::text);
    const QString word = QStringLiteral("Fills");
    const int wordW = QFontMetrics(title).horizontalAdvance(word);
    p.drawText(QRect(kPadX, 0, wordW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, word);
    const QFont pillFont = tabularFont(tradeFillsExpandedPanelSized(font(), 11, QFont::Medium));
    const QString n = QString::number(count);
    // The pill grows with the number: 7 units of room on each side of the digits. Its radius of 9
    // is half its height, which makes the ends round.
    const int pillW = QFontMetrics(pillFont).horizontalAdvance(n) + 14;
    const QRectF pill(kPadX + wordW + 8, (height() - 18) / 2.0, pillW, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(splitMode ? kTradeFillsExpandedPanelPurple : colors::withOpacity(kTradeFillsExpandedPanelGreen, 31 / 255.0));
    p.drawRoundedRect(pill, 9, 9);
    p.setFont(pillFont);
    p.setPen(splitMode ? kTradeFillsExpandedPanelViolet : kTradeFillsExpandedPanelGreen);
    p.drawText(pill, Qt::AlignCenter, n);
    // With no verified fill the right side stays empty instead of showing "0 / 5".
    if (verified > 0) {
      const QFont vf = tabularFont(tradeFillsExpandedPanelSized(font(), 11));
      const QString text = QStringLiteral("%1 / %2 broker-verified").arg(verified).arg(count);
      // Measured first, because the badge icon is placed 18 to the left of the text: 14 for the
      // icon and 4 of space.
      const int textW = QFontMetrics(vf).horizontalAdvance(text);
      const QRect textRect(width() - kPadX - textW, 0, textW, height());
      paintFillsGlyph(p, FillsGlyph::verified, QRectF(textRect.left() - 18, (height() - 14) / 2.0, 14, 14), kBuyGreen);
      p.setFont(vf);
      p.setPen(kBuyGreen);
      p.drawText(textRect, Qt::AlignVCenter | Qt::AlignRight, text);
    }
  }
};

class HeaderRow : public QWidget {
 public:
  HeaderRow(QWidget* parent) : QWidget(parent) { setFixedHeight(28); }
  bool splitMode = false;
  // The rows' width: the header lines up with the list's viewport beside its scroll bar.
  int rowWidth = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(colors::divider);
    p.drawLine(0, height() - 1, width(), height() - 1);
    p.setFont(tradeFillsExpandedPanelSized(font(), 11, QFont::Medium));
    p.setPen(colors::secondaryText);
    // The order has to match kShares and the texts the row delegate draws, since all three are
    // tied together by index alone.
    static const char* labels[] = {"Date time", "Side", "Price", "Qty", "Commission"};
    // Until the list has reported its viewport width, the header's own width serves instead.
    const auto cells = columnRects(QRect(0, 0, rowWidth > 0 ? rowWidth : width(), height()), splitMode);
    for (int i = 0; i < 5; ++i)
      p.drawText(cells[i].adjusted(4, 0, -4, 0), Qt::AlignVCenter | (i < 2 ? Qt::AlignLeft : Qt::AlignRight),
                 QString::fromUtf8(labels[i]));
  }
};

// Draws an icon, a title and a wrapped explanation as one centred block. The section uses the same
// widget for a trade without fills and for a failed load.
class EmptyState : public QWidget {
 public:
  EmptyState(QWidget* parent) : QWidget(parent) {}
  FillsGlyph glyph = FillsGlyph::syncProblem;
  QString title, text;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int textW = std::min(width() - 48, 520);
    const QFont tf = tradeFillsExpandedPanelSized(font(), 14, QFont::DemiBold);
    const QFont bf = tradeFillsExpandedPanelSized(font(), 12);
    // Measures the wrapped text before anything is drawn, as its height decides where the block
    // starts.
    const QRect bodyBounds = QFontMetrics(bf).boundingRect(QRect(0, 0, textW, 400), Qt::TextWordWrap, text);
    // Icon, space, title, space and text. The steps of 44 and 28 below are the same numbers added
    // up. With a height of 300 and a text of 48 the total is 120, so the icon starts at 90, the
    // title at 134 and the text at 162.
    const int total = 32 + 12 + 20 + 8 + bodyBounds.height();
    // When the block is taller than the widget it starts at 8 rather than above the top edge.
    int y = std::max(8, (height() - total) / 2);
    paintFillsGlyph(p, glyph, QRectF((width() - 32) / 2.0, y, 32, 32), colors::secondaryText);
    y += 44;
    p.setFont(tf);
    p.setPen(colors::text);
    p.drawText(QRect(0, y, width(), 20), Qt::AlignCenter, title);
    y += 28;
    p.setFont(bf);
    p.setPen(colors::secondaryText);
    p.drawText(QRect((width() - textW) / 2, y, textW, bodyBounds.height() + 4), Qt::AlignHCenter | Qt::TextWordWrap,
               text);
  }
};

// Holds pointers to string literals, which live as long as the program, so it can be returned by
// value without owning text.
struct EmptyLook {
  FillsGlyph glyph;
  const char* title;
  const char* text;
};
// Picks the explanation by how the trade came in. Every source other than "manual" and
// "csv_import" is treated as a broker trade. The texts hold characters outside ASCII and must be
// read as UTF-8.
EmptyLook emptyForSource(const std::string& source) {
  if (source == "manual")
    return {FillsGlyph::pencil, "Manual entry — no per-execution data",
            "This trade was added by hand, so only aggregate values (entry, exit, qty) were recorded. Connect a "
            "broker to capture timestamps, real commission and broker-verified signatures on every fill of your "
            "future trades."};
  if (source == "csv_import")
    return {FillsGlyph::document, "Imported from CSV — no per-execution data",
            "This trade was imported from a CSV that didn’t contain individual execution rows. Per-execution data "
            "ships with broker API imports and broker XML/HTML exports that include fill-level detail."};
  return {FillsGlyph::syncProblem, "No fill data yet",
          "This broker trade was imported before fill-level capture. Re-syncing the broker will populate "
          "per-execution rows."};
}

// Clicks on a row report its fill; the list itself never selects.
class FillsListView : public QListView {
 public:
  using QListView::QListView;
  std::function<void(const QModelIndex&)> onRowClicked;

 protected:
  // Remembers the row under the press and does not call the base class, so the view's own
  // selection and drag handling never start.
  void mousePressEvent(QMouseEvent* e) override { _pressed = indexAt(e->position().toPoint()); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QModelIndex at = indexAt(e->position().toPoint());
    // Counts as a click only when the left button is released on the row it was pressed on. Two
    // invalid indexes would be equal, so a click below the last row is ruled out by isValid.
    if (e->button() == Qt::LeftButton && at.isValid() && at == _pressed && onRowClicked) onRowClicked(at);
    _pressed = QPersistentModelIndex();
  }
  // Qt sends the second press of a quick pair as a double click. Treating it as a press lets two
  // fast clicks toggle a row twice.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void resizeEvent(QResizeEvent* e) override {
    QListView::resizeEvent(e);
    // The header is found by its object name among the children of the shared page. The cast
    // relies on that name being given to a HeaderRow and nothing else.
    if (auto* header = parentWidget()->findChild<QWidget*>(QStringLiteral("fillsHeaderRow"))) {
      // The viewport is narrower than the view by the scroll bar, and the rows are laid out in the
      // viewport.
      static_cast<HeaderRow*>(header)->rowWidth = viewport()->width();
      header->update();
    }
  }

 private:
  // A persistent index becomes invalid when the model is reset, so a release after new fills have
  // arrived reports no row in place of a wrong one.
  QPersistentModelIndex _pressed;
};

}  // namespace

// Draws one line icon in grid coordinates that beginGlyphGrid fits into `box`. Every case must end
// in break, not return, because the restore at the end has to run to leave the caller's painter as
// it was.
void paintFillsGlyph(QPainter& p, FillsGlyph glyph, const QRectF& box, const QColor& color) {
  beginGlyphGrid(p, box, color);
  switch (glyph) {
    case FillsGlyph::receipt: {
      QPainterPath path;
      path.moveTo(6, 3);
      path.lineTo(18, 3);
      path.lineTo(18, 21);
      path.lineTo(15, 19);
      path.lineTo(12, 21);
      path.lineTo(9, 19);
      path.lineTo(6, 21);
      path.closeSubpath();
      p.drawPath(path);
      p.drawLine(QLineF(9, 8, 15, 8));
      p.drawLine(QLineF(9, 12, 15, 12));
      break;
    }
    case FillsGlyph::split:
      p.drawLine(QLineF(12, 21, 12, 12));
      p.drawLine(QLineF(12, 12, 6, 5));
      p.drawLine(QLineF(12, 12, 18, 5));
      p.drawLine(QLineF(6, 5, 6, 9));
      p.drawLine(QLineF(6, 5, 10, 5));
      p.drawLine(QLineF(18, 5, 18, 9));
      p.drawLine(QLineF(18, 5, 14, 5));
      break;
    case FillsGlyph::pencil:
      p.drawLine(QLineF(4, 20, 6, 14));
      p.drawLine(QLineF(4, 20, 10, 18));
      p.drawLine(QLineF(6, 14, 16, 4));
      p.drawLine(QLineF(10, 18, 20, 8));
      p.drawLine(QLineF(16, 4, 20, 8));
      break;
    case FillsGlyph::document:
      p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(6, 3), QPointF(6, 21), QPointF(18, 21), QPointF(18, 7),
                                QPointF(14, 3), QPointF(14, 7), QPointF(18, 7)}));
      p.drawLine(QLineF(9, 12, 15, 12));
      p.drawLine(QLineF(9, 16, 15, 16));
      break;
    case FillsGlyph::syncProblem:
      // Two arcs of 130 degrees starting at 30 and 210 leave gaps of 50 degrees between them,
      // which makes a broken ring around the exclamation mark.
      p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 130 * 16);
      p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 130 * 16);
      p.drawLine(QLineF(12, 8, 12, 13));
      p.drawPoint(QPointF(12, 16.5));
      break;
    case FillsGlyph::error:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QLineF(12, 7.5, 12, 13));
      p.drawPoint(QPointF(12, 16.5));
      break;
    case FillsGlyph::verified:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
      break;
    case FillsGlyph::arrowForward:
      p.drawLine(QLineF(4, 12, 20, 12));
      p.drawLine(QLineF(14, 6, 20, 12));
      p.drawLine(QLineF(14, 18, 20, 12));
      break;
  }
  p.restore();
}

// ---- model and delegate --------------------------------------------------------------

void FillsListModel::setFills(std::vector<db::TradeFill> fills) {
  // A full reset, not row changes, so all indexes into the old fills become invalid and the view
  // reads everything again.
  beginResetModel();
  _fills = std::move(fills);
  endResetModel();
}

// Searches from the start and gives -1 for an unknown id, a value that touch() accepts and
// ignores.
int FillsListModel::rowOf(const std::string& fillId) const {
  for (std::size_t i = 0; i < _fills.size(); ++i)
    if (_fills[i].id == fillId) return static_cast<int>(i);
  return -1;
}

int FillsListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: rows exist only under the invalid root index, and no row has children.
  return parent.isValid() ? 0 : static_cast<int>(_fills.size());
}

// Gives out nothing but the id. The delegate takes the values it draws straight from the model's
// fills, so there is no display text under the usual roles.
QVariant FillsListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == FillIdRole) return qs(_fills[index.row()].id);
  return {};
}

void FillsListModel::touch(int row) {
  if (row < 0 || row >= rowCount()) return;
  const QModelIndex at = index(row);
  // Makes the view repaint this one row; the fill itself has not changed, only how it is to look.
  emit dataChanged(at, at);
}

QSize FillRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {0, kTradeFillsExpandedPanelRowHeight}; }

void FillRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Looks the fill up by row number, so the index has to belong to this delegate's own model.
  const auto& f = _model->fills()[index.row()];
  // Selection shows in split mode only. Ids left in the set after leaving that mode have no effect
  // on the painting.
  const bool selected = _look->splitMode && _look->selected.count(f.id);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  if (selected) p->fillRect(row, colors::withOpacity(kTradeFillsExpandedPanelPurple, 178 / 255.0));
  else if (_look->splitMode && (option.state & QStyle::State_MouseOver))
    p->fillRect(row, colors::withOpacity(colors::white, 0.03));
  p->setPen(colors::withOpacity(colors::divider, 0.6));
  p->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
  if (_look->splitMode) {
    // In a row of 34 the ring of 16 sits 9 from the top and 20 from the left (16 + 10 - 6). It
    // ends at 36, well before the first column, which starts at 52.
    const QRectF ring(row.left() + kPadX + (kCheckCell - 16) / 2.0 - 6, row.top() + (row.height() - 16) / 2.0, 16, 16);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(selected ? kTradeFillsExpandedPanelViolet : colors::secondaryText, 1.5));
    // Drawn inset by half the pen width of 1.5, so the stroke stays inside the 16-unit box.
    p->drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
    if (selected) {
      p->setPen(Qt::NoPen);
      p->setBrush(kTradeFillsExpandedPanelViolet);
      p->drawEllipse(QRectF(ring.center().x() - 4, ring.center().y() - 4, 8, 8));
    }
  }
  const auto cells = columnRects(row, _look->splitMode);
  const QFont base = option.font;
  const QFont num = tabularFont(tradeFillsExpandedPanelSized(base, 12));
  const QColor ink = selected ? kTradeFillsExpandedPanelViolet : colors::text;
  const bool buy = fills::isBuy(f);
  // Same order as the header labels. The date and time share the first and widest column.
  const QString texts[] = {qs(_look->formatter.dateNamed(f.fillTime) + " " + _look->formatter.time(f.fillTime)),
                           buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), qs(fills::formatPrice(f.price)),
                           qs(fills::formatQty(f.quantity)), qs(fills::formatCommission(f.commission))};
  for (int i = 0; i < 5; ++i) {
    p->setFont(i == 1 ? tradeFillsExpandedPanelSized(base, 12, QFont::DemiBold) : num);
    QColor c = ink;
    // Green and red mark the side only on rows that are not selected; a selected row uses the
    // violet ink in every column.
    if (i == 1 && !selected) c = buy ? kBuyGreen : colors::error;
    p->setPen(c);
    p->drawText(cells[i].adjusted(4, 0, -4, 0), Qt::AlignVCenter | (i < 2 ? Qt::AlignLeft : Qt::AlignRight), texts[i]);
  }
  // The painter is shared by all rows, so the brush, pen and font set here must not carry over to
  // the next one.
  p->restore();
}

// ---- the table section ---------------------------------------------------------------

FillsTableSection::FillsTableSection(db::Trade trade, DateTimeFormatter formatter,
                                     std::function<void(const std::string&)> onToggle, QWidget* parent)
    : QWidget(parent), _trade(std::move(trade)), _onToggle(std::move(onToggle)) {
  _look.formatter = std::move(formatter);
  _stack = new QStackedLayout(this);

  _spinnerPage = new QWidget;
  auto* spinLine = new QVBoxLayout(_spinnerPage);
  spinLine->setContentsMargins(0, 0, 0, 0);
  auto* strip = new QWidget;
  strip->setFixedHeight(60);
  auto* stripLine = new QHBoxLayout(strip);
  auto* spinner = new ProgressSpinner;
  spinner->setFixedSize(16, 16);
  stripLine->addWidget(spinner, 0, Qt::AlignCenter);
  spinLine->addWidget(strip);
  spinLine->addStretch();
  _stack->addWidget(_spinnerPage);

  _emptyPage = new EmptyState(nullptr);
  _emptyPage->setObjectName(QStringLiteral("fillsEmptyState"));
  _stack->addWidget(_emptyPage);

  _rowsPage = new QWidget;
  auto* col = new QVBoxLayout(_rowsPage);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  _titleStrip = new TitleStrip(_rowsPage);
  _headerRow = new HeaderRow(_rowsPage);
  // The list view looks the header up by this name when it is resized. With another name the
  // header would keep its full width and drift away from the columns.
  _headerRow->setObjectName(QStringLiteral("fillsHeaderRow"));
  auto* view = new FillsListView(_rowsPage);
  _rows = view;
  _rows->setObjectName(QStringLiteral("fillsRows"));
  _model = new FillsListModel(this);
  // The delegate gets the address of _look, not a copy, so a changed mode or selection needs only
  // a repaint. The section is the parent of model and delegate because the view does not take
  // ownership of them.
  _delegate = new FillRowDelegate(_model, &_look, this);
  _rows->setModel(_model);
  _rows->setItemDelegate(_delegate);
  // Lets the view measure one row for all, which holds because sizeHint gives every row the same
  // height.
  _rows->setUniformItemSizes(true);
  _rows->setSelectionMode(QAbstractItemView::NoSelection);
  _rows->setFocusPolicy(Qt::NoFocus);
  _rows->setFrameShape(QFrame::NoFrame);
  _rows->setMouseTracking(true);
  // Always on, so the viewport has the same width for two fills as for two hundred, and the header
  // stays aligned.
  _rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _rows->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _rows->viewport()->setAutoFillBackground(false);
  _rows->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  // Outside split mode a click does nothing. Inside it the id goes to the callback, and the
  // section leaves its own selection untouched.
  view->onRowClicked = [this](const QModelIndex& at) {
    if (!_look.splitMode || !_onToggle) return;
    _onToggle(_model->fills()[at.row()].id);
  };
  col->addWidget(_titleStrip);
  col->addWidget(_headerRow);
  col->addWidget(_rows, 1);
  _stack->addWidget(_rowsPage);
  _show(State::loading);
}

void FillsTableSection::_show(State s) {
  _state = s;
  // The empty and failed states share one page, so the caller has to fill in its icon and texts to
  // match the state.
  _stack->setCurrentWidget(s == State::loading ? _spinnerPage : s == State::rows ? _rowsPage : _emptyPage);
}

void FillsTableSection::setLoading() { _show(State::loading); }

void FillsTableSection::setFailed() {
  auto* e = static_cast<EmptyState*>(_emptyPage);
  e->glyph = FillsGlyph::error;
  e->title = QStringLiteral("Couldn’t load fills");
  e->text = QStringLiteral("Try closing and reopening this dialog.");
  e->update();
  _show(State::failed);
}

// Shows a new set of fills, or the explanation for the trade's source when there are none. In that
// case the model is emptied as well, so no old rows remain behind the message.
void FillsTableSection::setFills(const std::vector<db::TradeFill>& fills) {
  if (fills.empty()) {
    const auto look = emptyForSource(_trade.source);
    auto* e = static_cast<EmptyState*>(_emptyPage);
    e->glyph = look.glyph;
    e->title = QString::fromUtf8(look.title);
    e->text = QString::fromUtf8(look.text);
    e->update();
    _model->setFills({});
    _show(State::empty);
    return;
  }
  // Counted as the verified-count query counts: a hash that is set, whatever its text.
  _verified = 0;
  // With five fills of which three have a hash, the strip reads "3 / 5 broker-verified".
  for (const auto& f : fills)
    if (f.verifiedHash) ++_verified;
  auto* t = static_cast<TitleStrip*>(_titleStrip);
  t->count = static_cast<int>(fills.size());
  t->verified = _verified;
  t->update();
  // Read before the reset, which can send the list back to the top, and put back after it, so a
  // refresh does not move the reader.
  const int scroll = _rows->verticalScrollBar()->value();
  _model->setFills(fills);
  _rows->verticalScrollBar()->setValue(scroll);
  _show(State::rows);
}

// The mode is held in three places, the shared look, the title and the header, and they have to
// change together. If only the rows knew it, their columns would sit up to 36 to the right of the
// header's.
void FillsTableSection::setMode(FillsDialogMode mode) {
  _look.splitMode = mode == FillsDialogMode::split;
  static_cast<TitleStrip*>(_titleStrip)->splitMode = _look.splitMode;
  static_cast<HeaderRow*>(_headerRow)->splitMode = _look.splitMode;
  _titleStrip->update();
  _headerRow->update();
  _rows->viewport()->update();
}

void FillsTableSection::setSelection(const std::vector<std::string>& selection, const std::string& changed) {
  // The whole set is replaced on each call, so `selection` must hold all selected ids, not just
  // the new one.
  _look.selected = std::unordered_set<std::string>(selection.begin(), selection.end());
  // A named fill repaints its own row alone, which suits a single toggle. When several ids change
  // at once, `changed` must be empty so that all visible rows are painted again.
  if (!changed.empty()) _model->touch(_model->rowOf(changed));
  else _rows->viewport()->update();
}

QString FillsTableSection::emptyTitle() const {
  // Gives the title of the message on show. While rows or the spinner are visible the page may
  // still hold an older title, so the answer is empty then.
  return _state == State::rows || _state == State::loading ? QString() : static_cast<EmptyState*>(_emptyPage)->title;
}

QString FillsTableSection::verifiedText() const {
  // The count is left over from the last set of rows, so it is reported only while rows are on
  // show.
  if (_verified == 0 || _state != State::rows) return {};
  return QStringLiteral("%1 / %2 broker-verified").arg(_verified).arg(_model->rowCount());
}

// In the coordinates of the list's viewport, so it moves with scrolling.
QRect FillsTableSection::rowRect(int row) const { return _rows->visualRect(_model->index(row)); }

// ---- the split preview ---------------------------------------------------------------

SplitPreviewCard::SplitPreviewCard(QColor accent, QWidget* parent) : QWidget(parent), _accent(accent) {
  // Painting reads exactly four values by index, so the list must have four entries from the
  // start, and every call of set() has to pass at least as many.
  _values = {QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")};
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SplitPreviewCard::set(const QString& title, bool valid, bool groupEmpty, const std::vector<QString>& values) {
  _title = title;
  _valid = valid;
  _groupEmpty = groupEmpty;
  _values = values;
  // The height is asked for again after the new state is stored, then fixed, so the layout gives
  // the card just that much.
  setFixedHeight(sizeHint().height());
  update();
}

void SplitPreviewCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor edge = _valid ? _accent : colors::divider;
  p.setPen(QPen(edge, 1));
  p.setBrush(Qt::NoBrush);
  // The half-unit inset puts the one-unit border on whole pixels and keeps it from being cut at
  // the edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  // Set after the border is drawn, so in an invalid split the frame keeps its full strength while
  // everything inside is dimmed.
  if (!_valid) p.setOpacity(0.55);
  p.setPen(Qt::NoPen);
  // The purple accent is swapped for the lighter violet when the split is valid, for the dot here
  // and for the title below. The frame keeps the purple itself.
  p.setBrush(_accent == kTradeFillsExpandedPanelPurple && _valid ? kTradeFillsExpandedPanelViolet : _accent);
  p.drawEllipse(QRectF(12, 15, 6, 6));
  p.setFont(tradeFillsExpandedPanelSized(font(), 11, QFont::DemiBold));
  p.setPen(_valid ? (_accent == kTradeFillsExpandedPanelPurple ? kTradeFillsExpandedPanelViolet : _accent) : colors::secondaryText);
  p.drawText(QRect(24, 8, width() - 36, 20), Qt::AlignVCenter | Qt::AlignLeft, _title.toUpper());
  static const char* labels[] = {"QTY", "ENTRY", "EXIT", "PNL"};
  // Four equal columns between margins of 12. A card 424 wide gives columns of 100 starting at 12,
  // 112, 212 and 312.
  const int colW = (width() - 24) / 4;
  for (int i = 0; i < 4; ++i) {
    const QRect cell(12 + i * colW, 34, colW, 40);
    p.setFont(tradeFillsExpandedPanelSized(font(), 10, QFont::Medium));
    p.setPen(colors::secondaryText);
    p.drawText(QRect(cell.left(), cell.top(), cell.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(labels[i]));
    p.setFont(tabularFont(tradeFillsExpandedPanelSized(font(), 13, QFont::Medium)));
    p.setPen(colors::text);
    p.drawText(QRect(cell.left(), cell.top() + 16, cell.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
               _values[i]);
  }
  if (_groupEmpty) {
    QFont italic = tradeFillsExpandedPanelSized(font(), 11);
    italic.setItalic(true);
    p.setFont(italic);
    p.setPen(colors::secondaryText);
    // Sits below the value cells, which end at 74, so the note does not run into them.
    p.drawText(QRect(12, 78, width() - 24, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Nothing in this side yet"));
  }
}

namespace {
class ArrowMark : public QWidget {
 public:
  // The glyph covers 32 to 52 of the 84 units, which puts it in the middle of the mark.
  ArrowMark() { setFixedSize(24, 84); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFillsGlyph(p, FillsGlyph::arrowForward, QRectF(2, 32, 20, 20), colors::secondaryText);
  }
};
}  // namespace

SplitPlanSection::SplitPlanSection(QWidget* parent) : QWidget(parent) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(kPadX, 10, kPadX, 6);
  line->setSpacing(8);
  _kept = new SplitPreviewCard(kTradeFillsExpandedPanelGreen);
  _kept->setObjectName(QStringLiteral("splitKeptCard"));
  _new = new SplitPreviewCard(kTradeFillsExpandedPanelPurple);
  _new->setObjectName(QStringLiteral("splitNewCard"));
  // All three parts are held at the top, so the cards' frames still start level if their heights
  // differ.
  line->addWidget(_kept, 1, Qt::AlignTop);
  line->addWidget(new ArrowMark, 0, Qt::AlignTop);
  line->addWidget(_new, 1, Qt::AlignTop);
  // Hidden until set() is called with at least one fill.
  setVisible(false);
}

// Recomputes both cards from scratch on each call and keeps nothing between calls, so it has to be
// called again whenever the fills or the selection change.
void SplitPlanSection::set(const db::Trade& trade, const std::vector<db::TradeFill>& fills,
                           const std::vector<std::string>& selection, const std::vector<db::TemplateColumn>& columns) {
  if (fills.empty()) {
    setVisible(false);
    return;
  }
  const auto g = fills::splitGroups(fills, selection);
  // Both groups must balance for the split to count. One that does not is enough to dim both cards
  // and show dashes in all their values.
  const bool valid = fills::isBalanced(g.kept) && fills::isBalanced(g.extracted);
  // The direction is worked out once from the two groups together and used for both, so the cards
  // cannot disagree on which side is the entry.
  const bool isLong = fills::isLong(g.kept, g.extracted);
  const double multiplier = fills::readSemanticDouble(trade, columns, "MULTIPLIER");
  // Returns the four texts in the order of the card's labels: quantity, entry, exit, profit and
  // loss. The quantity counts the BUY side only, so a round trip is not counted twice.
  const auto valuesOf = [&](const std::vector<db::TradeFill>& group) -> std::vector<QString> {
    if (!valid) return {QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")};
    return {qs(fills::formatQty(fills::sideQty(group, "BUY"))), qs(fills::formatPrice(fills::weightedEntry(group, isLong))),
            qs(fills::formatPrice(fills::weightedExit(group, isLong))),
            qs(fills::formatPnl(fills::groupPnl(group, isLong, multiplier)))};
  };
  _kept->set(QStringLiteral("Keeping (original) · %1 fills").arg(g.kept.size()), valid, g.kept.empty(),
             valuesOf(g.kept));
  _new->set(g.extracted.empty() ? QStringLiteral("New trade (0 fills)")
                                : QStringLiteral("New trade · %1 fills extracted").arg(g.extracted.size()),
            valid, g.extracted.empty(), valuesOf(g.extracted));
  setVisible(true);
}

}  // namespace vp
