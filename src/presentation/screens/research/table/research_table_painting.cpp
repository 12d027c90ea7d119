// The research table's painting: the header, the meta and answer cells, the frozen overlay
// and the dragged header, and the cells prepared ahead of a scroll when idle.
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "domain/models/research_answer.h"
#include "presentation/screens/research/table/research_table.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/material_icons.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/trade_images_provider.h"

namespace vp::research {

namespace {

const QColor kResearchMetaText(0xD4, 0xD4, 0xD4);
const QColor kResearchDragCard(0x13, 0x15, 0x19);

QFont researchTableFont(int px, QFont::Weight weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

}  // namespace

// Each entry and question pair has one lazily filled slot, laid out row by row: with 5 questions,
// entry 2 and question 3 use slot 2 * 5 + 3 = 13. The index is the entry's place in `_entries`,
// not its displayed row, so a new sort order can use the same slots. The returned reference points
// into `_displays` and must not outlive a change to it.
const ResearchTable::PreparedCell& ResearchTable::_display(int entryIndex, int q, int width) const {
  auto& slot = _displays[static_cast<size_t>(entryIndex) * _columns.size() + static_cast<size_t>(q)];
  if (!slot) {
    const auto& e = _entries[static_cast<size_t>(entryIndex)];
    const auto& col = _columns[static_cast<size_t>(q)];
    // Stays a null pointer when the entry has no answer under this column's id, which keeps a
    // missing answer apart from a stored JSON null.
    const Json* value = nullptr;
    if (e.data.is_object())
      if (auto v = e.data.find(col.column.id); v != e.data.end()) value = &*v;
    // The formatter is read only while the slot is being filled, so a changed date format shows up
    // only after the slot has been emptied.
    slot = PreparedCell{prepareCellDisplay(value, col, _container.read(state::dateTimeFormatterProvider)), {}};
  }
  // Laid out again only when the column's width has moved (a resize).
  if (slot->layout.cellWidth != width) slot->layout = layoutCellDisplay(slot->display, _fonts, width, &_textCache);
  return *slot;
}

// Goes through the same slot as painting, so asking for a cell also prepares it. An out-of-range
// row throws from `at`.
const CellDisplay& ResearchTable::cellDisplayAt(int row, int q) const {
  return _display(_order.at(static_cast<size_t>(row)), q, questionColWidth(q)).display;
}

QString ResearchTable::metaTextAt(int row, int metaIndex) const {
  // The column's own width has to be passed: `_metaText` fits a text to the width of the first
  // call and ignores the width afterwards.
  return _metaText(_order.at(static_cast<size_t>(row)), metaIndex, static_cast<int>(_metaCols.at(static_cast<size_t>(metaIndex)).width))
      .text();
}

// The first match wins: selected entry, then hovered row, then selected row. The entry is matched
// by id and so keeps its tint when the order changes, while the other two are displayed positions.
// An invalid colour means no tint, which callers test with isValid().
QColor ResearchTable::_rowTint(int row) const {
  const auto* e = entryAt(row);
  if (e && _selectedEntryId && e->id == *_selectedEntryId) return colors::withOpacity(colors::accent, 0.08);
  if (row == _hoveredRow) return colors::withOpacity(colors::white, 0.04);
  if (row == _selectedRow) return colors::withOpacity(colors::white, 0.03);
  return {};
}

// Runs during a paint, so it doesn't subscribe here. An unknown trade is noted and reported as
// having no images; `_subscribePendingImages` then starts watching it and repaints, and the icon
// can appear on that second paint.
bool ResearchTable::_tradeHasImages(const std::string& tradeId) const {
  if (!_imageSubs.count(tradeId)) {
    _pendingImageTrades.insert(tradeId);
    return false;
  }
  return _container.read(state::tradeImageCountProvider(tradeId)) > 0;
}

// Watches the screenshot counts of trades that a paint met, after that paint.
void ResearchTable::_subscribePendingImages() {
  // Cleared first, so that a later paint meeting new trades can schedule another run.
  _imageSubsScheduled = false;
  // The ids are taken out before listening starts, so any added meanwhile land in the emptied set
  // and wait for the next run. A moved-from set has no guaranteed content, hence the explicit
  // clear.
  auto pending = std::move(_pendingImageTrades);
  _pendingImageTrades.clear();
  for (const auto& id : pending) {
    if (_imageSubs.count(id)) continue;
    _imageSubs.emplace(id, _container.listen(state::tradeImageCountProvider(id), [this](int64_t) { update(); }));
  }
  // The paint that met these trades drew no icon for them, so one more paint is needed even if no
  // count changes.
  if (!pending.empty()) update();
}

// Draws one header into the box the caller gives, which lets the scrolled header and the frozen
// overlay share it. A negative column stands for the row numbers.
void ResearchTable::_paintHeader(QPainter& p, int column, const QRect& box, bool overlay) const {
  (void)overlay;
  const QFont font = researchTableFont(11, QFont::DemiBold);
  p.setFont(font);
  if (column < 0) {
    p.setPen(colors::secondaryText);
    p.drawText(box.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("#"));
    return;
  }
  const std::string key = _headerKeyOf(column);
  if (column < _metaCount() && _metaCols[static_cast<size_t>(column)].metaKey == "_images") {
    const QPointF c = QRectF(box).center();
    paintMaterialIcon(p, _previewVisible ? QStringLiteral("visibility") : QStringLiteral("visibility_outlined"),
                      QRectF(c.x() - 8, c.y() - 8, 16, 16), _previewVisible ? colors::accent : colors::secondaryText);
    return;
  }
  const QString label = column < _metaCount() ? _metaCols[static_cast<size_t>(column)].label.toUpper()
                                              : _columns[static_cast<size_t>(column - _metaCount())].header;
  const auto s = sort();
  const bool sorted = s && s->columnId == key;
  const bool showArrow = _sortable(column) && (sorted || _hoveredHeader == key);
  // Room kept free on the right of the label. A hovered, sortable question column keeps 12 + 14 +
  // 2 = 28 px, so at width 100 its text gets 100 - 8 - 28 = 64 px; a meta column without an arrow
  // keeps only 4.
  const int reserve = (column >= _metaCount() ? kResearchResizeHandle : 4) + (showArrow ? kResearchArrowBox + 2 : 0);
  const QRect textBox = box.adjusted(8, 0, -reserve, 0);
  p.setPen(colors::secondaryText);
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font).elidedText(label, Qt::ElideRight, textBox.width()));
  if (showArrow) {
    // `sortArrowRect` is placed relative to `headerRect`, but the box may lie elsewhere, as in the
    // frozen overlay. The arrow is shifted by the difference to stay inside this box.
    const QRect a = sortArrowRect(column).translated(box.x() - headerRect(column).x(), 0);
    // A header that is only hovered gets a faint up arrow, matching the ascending order that
    // `toggledSort` starts with.
    const bool down = sorted && !s->ascending;
    paintMaterialIcon(p, down ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), a,
                      sorted ? colors::accent : colors::withOpacity(colors::secondaryText, 0.5));
  }
}

// Fills one slot per entry and meta column on first use and returns it unchanged from then on,
// whatever width is passed later.
const QStaticText& ResearchTable::_metaText(int entryIndex, int metaIndex, int width) const {
  auto& slot = _metaTexts[static_cast<size_t>(entryIndex) * _metaCols.size() + static_cast<size_t>(metaIndex)];
  if (slot) return *slot;
  const auto& e = _entries[static_cast<size_t>(entryIndex)];
  const std::string& key = _metaCols[static_cast<size_t>(metaIndex)].metaKey;
  QString text;
  if (key == "_date") {
    if (e.entryDate) {
      const auto& f = _container.read(state::dateTimeFormatterProvider);
      // Entry dates are held in seconds, while the formatter takes milliseconds.
      const int64_t ms = *e.entryDate * 1000;
      text = QString::fromStdString(f.dateNamedCompact(ms) + " " + f.timeSmart(ms));
    }
  } else if (key == "_ticker") {
    text = QString::fromStdString(e.ticker.value_or(""));
  } else if (e.data.is_object()) {
    if (auto v = e.data.find(key); v != e.data.end() && !v->is_null())
      text = QString::fromStdString(researchAnswerText(*v));
  }
  // The cells' own slots for these two fonts (see layoutCellDisplay).
  const bool date = key == "_date";
  // An empty text still fills the slot, so the lookup isn't repeated on each paint. The 12 px are
  // the 6 px insets on both sides in `_paintMetaCell`: a 60 px column leaves 48 for text.
  slot = text.isEmpty() ? QStaticText()
                        : _textCache.fitted(text, date ? _fonts.time : _fonts.number, date ? 2 : 1, std::max(0, width - 12));
  return *slot;
}

void ResearchTable::_paintMetaCell(QPainter& p, int entryIndex, int metaIndex, const QRect& box) const {
  const auto& e = _entries[static_cast<size_t>(entryIndex)];
  const std::string& key = _metaCols[static_cast<size_t>(metaIndex)].metaKey;
  const QPointF c = QRectF(box).center();
  const QRectF icon(c.x() - 8, c.y() - 8, 16, 16);
  if (key == "_images") {
    if (_source == "trades") {
      // An entry without a trade id draws nothing and must not reach `_tradeHasImages`, which
      // needs an id to look up.
      if (e.tradeId && _tradeHasImages(*e.tradeId)) paintMaterialIcon(p, QStringLiteral("image"), icon, colors::accent);
    } else if (e.screenshotPath && !e.screenshotPath->empty()) {
      paintMaterialIcon(p, QStringLiteral("image"), icon, colors::accent);
    } else {
      paintMaterialIcon(p, QStringLiteral("photo_camera"), icon, colors::secondaryText);
    }
    return;
  }
  // A meta column's width is fixed by its definition, so its texts are laid out once.
  const QStaticText& text = _metaText(entryIndex, metaIndex, box.width());
  if (text.text().isEmpty()) return;
  p.setFont(key == "_date" ? _fonts.time : _fonts.number);
  p.setPen(kResearchMetaText);
  const QRect inner = box.adjusted(6, 0, -6, 0);
  // A static text is drawn from its top left corner and takes no alignment, so it is centred by
  // hand: a 14 px text in a 24 px row starts 5 px down.
  p.drawStaticText(QPointF(inner.left(), inner.top() + (inner.height() - text.size().height()) / 2.0), text);
}

void ResearchTable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // In bands of 64 lines: Qt hands one fill of many lines to its thread pool, and on a busy
  // machine the wait for those threads costs more than the fill itself.
  for (int y = 0; y < height(); y += 64) p.fillRect(QRect(0, y, width(), std::min(64, height() - y)), colors::windowBackground);
  const int L = tableBoxLeft(), B = tableBoxWidth(), V = viewportHeight();
  const int F = frozenCount();
  const int C = F > 0 ? frozenMetaCells() : 0;
  const int OW = F > 0 ? overlayWidth() : 0;
  const int rows = _rowCount();
  const int first = std::max(0, _vOffset / kRowHeight);
  // The last row that still shows a pixel. With an offset of 30 and a viewport of 100, the first
  // row is 30 / 24 = 1 and the last is 129 / 24 = 5. Without rows this is -1 and the loops don't
  // run.
  const int last = std::min(rows - 1, (_vOffset + V - 1) / kRowHeight);
  const QFont numberFont = tabularFont(researchTableFont(11));

  const std::vector<int> visible = _visibleColumns();

  // Shared by the body and the frozen overlay. The overlay leaves out the horizontal offset, which
  // is what keeps its cells still while the body scrolls sideways.
  auto paintRowCells = [&](int row, const std::vector<int>& cols, bool overlay) {
    const int y = kHeaderHeight + row * kRowHeight - _vOffset;
    for (int k : cols) {
      const int x = L + _contentLeftOf(k) - (overlay ? 0 : _hOffset);
      const QRect box(x, y, _widthOf(k), kRowHeight);
      if (k < 0) {
        p.setFont(numberFont);
        p.setPen(colors::secondaryText);
        // The number is the displayed position counted from 1, so it stays in sequence under any
        // sort.
        p.drawText(box, Qt::AlignCenter, QString::number(row + 1));
      } else if (k < _metaCount()) {
        _paintMetaCell(p, _order[static_cast<size_t>(row)], k, box);
      } else {
        const int q = k - _metaCount();
        // The open editor stands in for its cell's display; the selection border stays.
        if (_editor && row == _selectedRow && k == _selectedColumn) {
          paintCellDisplay(p, box, CellDisplay{CellDisplay::Kind::blank, {}, {}}, _fonts, true);
          continue;
        }
        const PreparedCell& cell = _display(_order[static_cast<size_t>(row)], q, box.width());
        paintCellDisplay(p, box, cell.display, cell.layout, _fonts, row == _selectedRow && k == _selectedColumn);
      }
    }
  };
  auto paintAddRow = [&](int y, int width) {
    const QRect box(L + kRowNumberWidth, y, width - kRowNumberWidth, kRowHeight);
    paintGlyph(p, Glyph::plus, QRectF(box.x(), box.center().y() - 7, 14, 14), colors::secondaryText);
    p.setFont(researchTableFont(12));
    p.setPen(colors::secondaryText);
    p.drawText(box.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Add Row"));
  };

  // Body rows.
  p.save();
  // Keeps a partly scrolled first row from drawing into the header strip.
  p.setClipRect(QRect(L, kHeaderHeight, B, V));
  int painted = 0;
  for (int row = first; row <= last; ++row) {
    const int y = kHeaderHeight + row * kRowHeight - _vOffset;
    // The row just past the last entry is the "Add Row" line. It has no place in `_order`, so it
    // must be handled before anything looks the row up there.
    if (row == static_cast<int>(_entries.size())) {
      paintAddRow(y, B);
      continue;
    }
    if (QColor tint = _rowTint(row); tint.isValid()) p.fillRect(QRect(L, y, B, kRowHeight), tint);
    paintRowCells(row, visible, false);
    ++painted;
  }
  p.restore();
  // Counts entry rows of the body pass only; the "Add Row" line and the overlay's repeat of the
  // same rows are left out.
  _lastPaintedRows = painted;

  // Header.
  p.save();
  p.setClipRect(QRect(L, 0, B, kHeaderHeight));
  p.fillRect(QRect(L, 0, B, kHeaderHeight), colors::windowBackground);
  for (int k : visible) {
    const bool dragged = _drag && k >= _metaCount() && _headerKeyOf(k) == _drag->columnId;
    if (dragged) p.setOpacity(0.3);
    QRect box(L + _contentLeftOf(k) - _hOffset, 0, _widthOf(k), kHeaderHeight);
    _paintHeader(p, k, box, false);
    if (dragged) p.setOpacity(1.0);
  }
  p.fillRect(QRect(L, kHeaderHeight - 1, B, 1), colors::divider);
  p.restore();

  // Frozen overlay: the row numbers and the first C meta columns, still horizontally.
  if (F > 0) {
    p.save();
    p.setClipRect(QRect(L, 0, OW, kHeaderHeight + V));
    // The body and header passes have already drawn scrolled columns in this area, so it is filled
    // again before the frozen ones are drawn.
    p.fillRect(QRect(L, 0, OW, kHeaderHeight + V), colors::windowBackground);
    std::vector<int> frozen{-1};
    for (int k = 0; k < C; ++k) frozen.push_back(k);
    for (int k : frozen) _paintHeader(p, k, QRect(L + _contentLeftOf(k), 0, _widthOf(k), kHeaderHeight), true);
    p.fillRect(QRect(L, kHeaderHeight - 1, OW, 1), colors::divider);
    // Replaces the clip set above with the body area alone, so that rows scrolled partly out of
    // view can't draw over the frozen headers.
    p.setClipRect(QRect(L, kHeaderHeight, OW, V));
    for (int row = first; row <= last; ++row) {
      const int y = kHeaderHeight + row * kRowHeight - _vOffset;
      if (row == static_cast<int>(_entries.size())) {
        paintAddRow(y, OW);
        continue;
      }
      // The overlay's background covered the tint of the body pass, so it is drawn once more here.
      if (QColor tint = _rowTint(row); tint.isValid()) p.fillRect(QRect(L, y, OW, kRowHeight), tint);
      paintRowCells(row, frozen, true);
    }
    p.restore();
    p.fillRect(QRect(L + OW - 1, 0, 1, kHeaderHeight + V), colors::divider);
  }

  // The dragged header: a raised card under the pointer and the bar at the drop target.
  if (_drag) {
    if (_drag->targetId) {
      for (int q = 0; q < static_cast<int>(_columns.size()); ++q)
        if (_columns[static_cast<size_t>(q)].column.id == *_drag->targetId) {
          // The bar sits at the target's left edge because a drop puts the column just before its
          // target (see `reorderedColumnIds`).
          const QRect h = headerRect(_metaCount() + q);
          p.fillRect(QRect(h.left(), 0, 2, kHeaderHeight), colors::accent);
        }
    }
    for (int q = 0; q < static_cast<int>(_columns.size()); ++q) {
      const auto& col = _columns[static_cast<size_t>(q)];
      if (col.column.id != _drag->columnId) continue;
      // Subtracting the anchor keeps the grabbed spot under the pointer: with the pointer at 300
      // and an anchor of 40, the card starts at 260.
      const QRect card(_drag->pointerX - _drag->anchorX, 0, questionColWidth(q), kHeaderHeight);
      // The shadow comes out 1 px right and 3 px below the card and has to be drawn before it.
      p.fillRect(card.translated(0, 2).adjusted(1, 1, 1, 1), QColor(0, 0, 0, 90));
      p.fillRect(card, kResearchDragCard);
      p.setFont(researchTableFont(11, QFont::DemiBold));
      p.setPen(colors::accent);
      const QRect text = card.adjusted(8, 0, -8, 0);
      p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(p.font()).elidedText(QString::fromStdString(col.column.displayName), Qt::ElideRight,
                                                    text.width()));
    }
  }
  _schedulePrepareAhead();
  if (!_pendingImageTrades.empty() && !_imageSubsScheduled) {
    // The flag keeps a single run waiting however many paints come first. The zero timer fires
    // from the event loop, after this paint has returned, and is dropped if the widget goes away.
    _imageSubsScheduled = true;
    QTimer::singleShot(0, this, [this] { _subscribePendingImages(); });
  }
}

// Visible body columns: those meeting [hOffset, hOffset + B) in content coordinates, the
// row numbers (-1) first when shown.
std::vector<int> ResearchTable::_visibleColumns() const {
  const int cx0 = _hOffset, cx1 = _hOffset + tableBoxWidth();
  std::vector<int> visible;
  if (cx0 < kRowNumberWidth) visible.push_back(-1);
  // Finds the last column starting at or before the left edge. With columns starting at 40, 80 and
  // 180 and an offset of 100, the search stops at index 2 and the step back gives column 1, which
  // is partly visible. This relies on `_colLeft` being in ascending order.
  auto it = std::upper_bound(_colLeft.begin(), _colLeft.end(), std::max(cx0, kRowNumberWidth));
  int k = std::max(0, static_cast<int>(it - _colLeft.begin()) - 1);
  for (; k < _columnCount() && _contentLeftOf(k) < cx1; ++k) visible.push_back(k);
  return visible;
}

void ResearchTable::_schedulePrepareAhead() {
  if (_prepareAheadScheduled) return;
  _prepareAheadScheduled = true;
  QTimer::singleShot(0, this, [this] { _prepareAhead(); });
}

// When idle, the cells of a screenful of rows below and above the view are prepared, the
// nearest rows first, so a scroll finds them ready. Works in slices of a few milliseconds,
// so input waits no longer than that.
void ResearchTable::_prepareAhead() {
  // Must be cleared before the work starts, or the call at the end of a slice would find it set
  // and schedule nothing.
  _prepareAheadScheduled = false;
  const int V = viewportHeight();
  const int entries = static_cast<int>(_entries.size());
  // The rows below are looked up through `_order`, so nothing is prepared while its size differs
  // from that of the entries. The next paint schedules another try.
  if (V <= 0 || entries == 0 || _order.size() != _entries.size()) return;
  const int page = V / kRowHeight + 1;
  const int first = _vOffset / kRowHeight, last = (_vOffset + V - 1) / kRowHeight;
  const std::vector<int> visible = _visibleColumns();
  QElapsedTimer slice;
  slice.start();
  for (int d = 1; d <= page; ++d) {
    // Takes the row below the view before the one above at each distance. Neither end is clamped,
    // so rows outside the table are skipped one by one.
    for (int row : {last + d, first - d}) {
      if (row < 0 || row >= entries) continue;
      const int entryIndex = _order[static_cast<size_t>(row)];
      for (int k : visible) {
        if (k < 0) continue;
        if (k < _metaCount()) {
          // Called only to fill the slot; the result isn't needed. The images column has no text
          // to prepare.
          if (_metaCols[static_cast<size_t>(k)].metaKey != "_images") _metaText(entryIndex, k, _widthOf(k));
        } else {
          // The width must be the one painting uses, otherwise the cell would be laid out again
          // when it comes into view.
          _display(entryIndex, k - _metaCount(), _widthOf(k));
        }
      }
      // Checked after a whole row, so each slice looks at one row at least. The next slice starts
      // again from the nearest row, but finished slots return at once and it soon gets to the rows
      // still missing.
      if (slice.elapsed() >= 4) {
        _schedulePrepareAhead();
        return;
      }
    }
  }
}

}  // namespace vp::research
