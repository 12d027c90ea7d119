#include "presentation/screens/trades/widgets/trades_table_row.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <map>
#include <tuple>

#include "domain/compute/cell_readers.h"
#include "domain/utils/log.h"
#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/screens/trades/widgets/grid_glyphs.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/cached_shapes.h"

namespace vp::grid {

namespace {

const QColor kTradesTableRowCellText{0xD4, 0xD4, 0xD4};
const QColor kAnchorBadge{0x3C, 0x2B, 0x85};
const QColor kAnchorIcon{0xD5, 0xD0, 0xF0};
const QColor kUnreadBell{0xF5, 0xB9, 0x45};

bool isTabularType(const std::string& dataType) {
  return dataType == "number" || dataType == "date" || dataType == "datetime" || dataType == "time" ||
         dataType == "duration" || dataType == "computed";
}

GridGlyph sourceGlyph(const db::Trade& trade, bool mergeAnchor) {
  switch (db::tradeSourceFromString(trade.source)) {
    case db::TradeSource::csvImport: return GridGlyph::sourceImport;
    case db::TradeSource::apiSync: return GridGlyph::sourceSync;
    case db::TradeSource::userOrganized: return mergeAnchor ? GridGlyph::merge : GridGlyph::sourceOrganized;
    case db::TradeSource::manual: break;
  }
  return GridGlyph::sourceManual;
}

const QFont& fontFor(const db::TemplateColumn& column) {
  const auto& fonts = GridFonts::get();
  return isTabularType(column.dataType) ? fonts.cellTabular : fonts.cell;
}

}  // namespace

// The raw fallback: 8 px padding, one line cut with an ellipsis.
QStaticText layoutCellText(const db::Trade& trade, const db::TemplateColumn& column, int width) {
  QString text = rawCellText(trade, column.id);
  if (text.isEmpty()) return QStaticText();
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QFont& font = fontFor(column);
  const int room = std::max(0, width - 16);
  auto laidOut = [&font](const QString& t) {
    QStaticText s(t);
    s.setTextFormat(Qt::PlainText);
    s.setPerformanceHint(QStaticText::AggressiveCaching);
    s.prepare(QTransform(), font);
    return s;
  };
  // Most texts fit: lay out once, and cut only those that do not.
  QStaticText whole = laidOut(text);
  if (whole.size().width() <= room) return whole;
  return laidOut(QFontMetrics(font).elidedText(text, Qt::ElideRight, room));
}

namespace {

QStaticText laidOutText(const QString& text, const QFont& font) {
  QStaticText s(text);
  s.setTextFormat(Qt::PlainText);
  s.setPerformanceHint(QStaticText::AggressiveCaching);
  s.prepare(QTransform(), font);
  return s;
}

// One line cut with an ellipsis to `room` pixels, laid out afresh.
QStaticText fittedNow(const QString& text, const QFont& font, int room) {
  QStaticText whole = laidOutText(text, font);
  if (whole.size().width() <= room) return whole;
  return laidOutText(QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, room)), font);
}

// Laid-out texts shared by every cell: the same ticker, direction or setup fills many
// rows, and shaping a text costs more than painting it. Two generations: a text used in
// the last few thousand is kept, older ones go with the generation.
struct FittedKey {
  QString text;
  const QFont* font;  // one of cellContentFont's, which live for the run
  int room;
  bool operator==(const FittedKey&) const = default;
};
size_t qHash(const FittedKey& k, size_t seed = 0) noexcept {
  return qHashMulti(seed, k.text, quintptr(k.font), k.room);
}
constexpr qsizetype kFittedPerGeneration = 4096;

QStaticText fitted(const QString& text, const QFont& font, int room) {
  static QHash<FittedKey, QStaticText> current, previous;
  const FittedKey key{text, &font, room};
  if (auto it = current.constFind(key); it != current.constEnd()) return *it;
  QStaticText laid;
  if (auto it = previous.constFind(key); it != previous.constEnd())
    laid = *it;
  else
    laid = fittedNow(text, font, room);
  if (current.size() >= kFittedPerGeneration) {
    previous = std::move(current);
    current = {};
  }
  current.insert(key, laid);
  return laid;
}

// The cell icons from pictures made once per icon, colour and sub-pixel position.
void drawCellIcon(QPainter& p, CellIcon icon, const QRectF& box, const QColor& color) {
  drawCachedShape(p, box, CachedShapeKey{0x43490000u + uint32_t(icon), color.rgba(), 0},
                  [&](QPainter& painter, const QRectF& b) { paintCellIcon(painter, icon, b, color); });
}

// The row numbers' texts, laid out once per number (a screenful changes by a few rows).
const QStaticText& rowNumberText(int number, const QFont& font) {
  static QHash<int, QStaticText> texts;
  if (auto it = texts.constFind(number); it != texts.constEnd()) return *it;
  if (texts.size() >= kFittedPerGeneration) texts.clear();
  return *texts.insert(number, laidOutText(QString::number(number), font));
}

constexpr int kCellPadding = 6;
constexpr int kChipRowPadding = 4;
constexpr int kNotesIcon = 12;
constexpr int kNotesGap = 4;
constexpr int kBoolIcon = 16;

void paintBorder(QPainter& p, const QRect& box, bool focused, bool editing) {
  if (!editing && !focused) return;
  const int w = editing ? 2 : 1;
  p.fillRect(box.left(), box.top(), box.width(), w, colors::accent);
  p.fillRect(box.left(), box.bottom() - w + 1, box.width(), w, colors::accent);
  p.fillRect(box.left(), box.top(), w, box.height(), colors::accent);
  p.fillRect(box.right() - w + 1, box.top(), w, box.height(), colors::accent);
}

void drawCentred(QPainter& p, const QStaticText& text, double x, const QRect& box) {
  p.drawStaticText(QPointF(x, box.top() + (box.height() - text.size().height()) / 2.0), text);
}

void paintContent(QPainter& p, const QRect& box, const db::TemplateColumn& column, const PreparedCell& cell) {
  if (!cell.applicable) return;
  if (cell.fallback) {
    if (cell.text.text().isEmpty()) return;
    p.setFont(fontFor(column));
    p.setPen(kTradesTableRowCellText);
    drawCentred(p, cell.text, box.left() + 8, box);
    return;
  }
  const CellDisplay& d = cell.display;
  // Texts are cut to their cell and icons fit any usual width: only a row of chips (or a
  // very narrow cell) can spill over, and only those pay for a clip.
  const bool clip = d.content == CellContent::chips || box.width() < 2 * kCellPadding + 2 * kBoolIcon;
  if (clip) {
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
  }
  switch (d.content) {
    case CellContent::blank: break;
    case CellContent::dash:
    case CellContent::text:
      p.setFont(cellContentFont(d.pixelSize, d.tabular, d.italic));
      p.setPen(colors::withOpacity(d.color, d.opacity));
      drawCentred(p, cell.text, box.left() + kCellPadding, box);
      break;
    case CellContent::notes: {
      const double x = box.left() + kCellPadding;
      drawCellIcon(p, CellIcon::notes, QRectF(x, box.center().y() - kNotesIcon / 2.0 + 0.5, kNotesIcon, kNotesIcon),
                   colors::secondaryText);
      p.setFont(cellContentFont(d.pixelSize, d.tabular, d.italic));
      p.setPen(d.color);
      drawCentred(p, cell.text, x + kNotesIcon + kNotesGap, box);
      break;
    }
    case CellContent::check:
    case CellContent::cancel:
      drawCellIcon(p, d.content == CellContent::check ? CellIcon::checkCircle : CellIcon::cancelCircle,
                   QRectF(box.left() + kCellPadding, box.center().y() - kBoolIcon / 2.0 + 0.5, kBoolIcon, kBoolIcon),
                   d.color);
      break;
    case CellContent::chips: {
      p.setFont(cellContentFont(d.pixelSize, false, false));
      double x = box.left() + (d.chips.size() == 1 && d.chipRadius == 3 ? kCellPadding : kChipRowPadding);
      for (size_t i = 0; i < d.chips.size() && i < cell.chipTexts.size(); ++i) {
        if (x >= box.right()) break;
        const QStaticText& t = cell.chipTexts[i];
        const QSizeF size = t.size();
        const QRectF chip(x, box.top() + (box.height() - size.height()) / 2.0 - d.chipPadY,
                          size.width() + 2 * d.chipPadX, size.height() + 2 * d.chipPadY);
        drawCachedRoundedRect(p, chip, d.chipRadius, colors::withOpacity(d.chips[i].color, 0.12));
        p.setPen(d.chips[i].color);
        p.drawStaticText(QPointF(chip.left() + d.chipPadX, chip.top() + d.chipPadY), t);
        x = chip.right() + d.chipGap;
      }
      break;
    }
  }
  if (clip) p.restore();
}

}  // namespace

const QFont& cellContentFont(int pixelSize, bool tabular, bool italic) {
  static std::map<std::tuple<int, bool, bool>, QFont> fonts;
  auto key = std::make_tuple(pixelSize, tabular, italic);
  auto it = fonts.find(key);
  if (it == fonts.end()) {
    QFont f(tabular ? tabularFontFamily() : QStringLiteral("Geist"));
    f.setPixelSize(pixelSize);
    f.setItalic(italic);
    it = fonts.emplace(key, f).first;
  }
  return it->second;
}

PreparedCell prepareCell(const db::Trade& trade, const db::TemplateColumn& column, int width,
                         const TradeCellContext& context) {
  PreparedCell cell;
  try {
    cell.applicable = isCellApplicable(trade, column, context);
    if (!cell.applicable) return cell;
    cell.display = buildCellDisplay(trade, column, context);
    const CellDisplay& d = cell.display;
    const QFont& font = cellContentFont(d.pixelSize, d.tabular, d.italic);
    switch (d.content) {
      case CellContent::dash:
      case CellContent::text: cell.text = fitted(d.text, font, width - 2 * kCellPadding); break;
      case CellContent::notes:
        cell.text = fitted(d.text, font, width - 2 * kCellPadding - kNotesIcon - kNotesGap);
        break;
      case CellContent::chips: {
        const QFont& chipFont = cellContentFont(d.pixelSize, false, false);
        if (d.chips.size() == 1)
          cell.chipTexts.push_back(fitted(d.chips[0].text, chipFont, width - 2 * kCellPadding - 2 * d.chipPadX));
        else
          for (const auto& chip : d.chips) cell.chipTexts.push_back(laidOutText(chip.text, chipFont));
        break;
      }
      default: break;
    }
  } catch (const std::exception& e) {
    debugLog("Trades", renderFallbackMessage(column, e.what()));
    cell = PreparedCell();
    cell.fallback = true;
    cell.text = layoutCellText(trade, column, width);
  }
  return cell;
}

namespace {

void paintBadge(QPainter& p, const QRect& slot, const QColor& fill, const QColor& icon) {
  const QRectF badge(slot.center().x() - 8.5, slot.center().y() - 8.5, 18, 18);
  drawCachedRoundedRect(p, badge, 4, fill);
  drawCachedGridGlyph(p, GridGlyph::merge, QPointF(badge.center().x() - 6, badge.center().y() - 6), 12, icon);
}

void paintRoundCheck(QPainter& painter, const QRect& slot, bool checked, bool enabled) {
  // The kit's round check box: ring, and a centred dot when checked.
  const QRectF ring(slot.center().x() - 7.5, slot.center().y() - 7.5, 16, 16);
  const CachedShapeKey key{0x52434b00u, 0, uint32_t(checked) | uint32_t(enabled) << 1};
  drawCachedShape(painter, ring, key, [&](QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!enabled) p.setOpacity(p.opacity() * 0.4);
    p.setPen(QPen(checked ? colors::accent : colors::hoveredBorder, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    if (checked) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::accent);
      p.drawEllipse(box.center(), 4, 4);
    }
    p.restore();
  });
}

}  // namespace

MergeCheck mergeCheckFor(const std::optional<std::string>& rowTicker, const std::optional<std::string>& rowDirection,
                         const std::optional<std::string>& anchorTicker,
                         const std::optional<std::string>& anchorDirection) {
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  MergeCheck check;
  const bool symbol = anchorTicker && rowTicker && !rowTicker->empty() && *rowTicker != *anchorTicker;
  const bool direction =
      anchorDirection && rowDirection && !rowDirection->empty() && *rowDirection != *anchorDirection;
  if (symbol) {
    check.blocked = true;
    check.tooltip = QStringLiteral("Different symbol (") + q(*rowTicker) + QStringLiteral(") \u2014 only ") +
                    q(*anchorTicker) + QStringLiteral(" rows can merge");
  } else if (direction) {
    check.blocked = true;
    check.tooltip = QStringLiteral("Different direction (") + q(*rowDirection) + QStringLiteral(") \u2014 only ") +
                    q(*anchorDirection) + QStringLiteral(" trades can merge");
  }
  return check;
}

int stripWidthFor(MergeSlot slot) { return slot == MergeSlot::none ? kStripWidth : kStripWidthWithMergeSlot; }

RowHit hitTestRow(const GridColumns& g, MergeSlot slot, int x, int hOffset, int bodyWidth) {
  RowHit hit;
  if (x < 0 || x >= bodyWidth) return hit;
  int left = 0;
  auto within = [&](int w) {
    const bool in = x >= left && x < left + w;
    left += w;
    return in;
  };
  if (within(kRowNumberWidth)) return {RowPart::rowNumber, -1};
  if (slot != MergeSlot::none && within(kMergeSlotWidth)) return {RowPart::mergeSlot, -1};
  if (within(kSourceWidth)) return {RowPart::source, -1};
  if (within(kImageWidth)) return {RowPart::image, -1};
  if (within(kCommentWidth)) return {RowPart::comment, -1};
  const int frozenLeft = left;
  if (g.frozenCount > 0) {
    if (x < frozenLeft + g.frozenWidth) {
      for (int i = 0; i < g.frozenCount; ++i)
        if (x < frozenLeft + g.left[i] + g.widths[i]) return {RowPart::cell, i};
    }
    left = frozenLeft + g.frozenWidth + kFrozenDividerWidth;
    if (x < left) return hit;
  }
  const int contentX = x - left + hOffset;
  const int n = static_cast<int>(g.columns.size());
  for (int i = g.frozenCount; i < n; ++i)
    if (contentX >= g.left[i] && contentX < g.left[i] + g.widths[i]) return {RowPart::cell, i};
  return hit;
}

const GridFonts& GridFonts::get() {
  static const GridFonts fonts = [] {
    GridFonts f;
    f.rowNumber = QFont(tabularFontFamily());
    f.rowNumber.setPixelSize(10);
    f.cell = QFont(QStringLiteral("Geist"));
    f.cell.setPixelSize(12);
    f.cellTabular = QFont(tabularFontFamily());
    f.cellTabular.setPixelSize(12);
    return f;
  }();
  return fonts;
}

QString rawCellText(const db::Trade& trade, const std::string& columnId) {
  auto text = cellTextAt(trade.data, columnId);
  return text ? QString::fromStdString(*text) : QString();
}

void paintTradeRow(QPainter& p, const GridColumns& g, const RowPaintInput& row) {
  const auto& fonts = GridFonts::get();
  const int top = row.top;
  std::vector<std::optional<PreparedCell>> local;
  std::vector<std::optional<PreparedCell>>& cache = row.cells ? *row.cells : local;
  if (cache.size() != g.columns.size()) cache.assign(g.columns.size(), std::nullopt);
  auto cellAt = [&](int i) -> const PreparedCell& {
    if (!cache[i]) cache[i] = prepareCell(*row.trade, g.columns[i], g.widths[i], *row.context);
    return *cache[i];
  };
  auto paintCell = [&](const QRect& box, int i, bool focused, bool editing) {
    // The open editor covers its cell.
    if (!editing) paintContent(p, box, g.columns[i], cellAt(i));
    paintBorder(p, box, focused, editing);
  };
  p.save();
  if (row.mergedChild) p.setOpacity(0.55);

  const QRect whole(0, top, row.width, kRowHeight);
  if (row.active)
    p.fillRect(whole, colors::withOpacity(colors::accent, 0.10));
  else if (row.hovered)
    p.fillRect(whole, colors::withOpacity(colors::white, 0.04));

  // Row number.
  const QRect number(0, top, kRowNumberWidth, kRowHeight);
  if (!row.active && !row.hovered) p.fillRect(number, colors::withOpacity(colors::surface, 0.5));
  p.setFont(fonts.rowNumber);
  p.setPen(row.active ? colors::accent : colors::secondaryText);
  {
    // Centred as drawText centres a line in a box.
    const QStaticText& text = rowNumberText(row.index + 1, fonts.rowNumber);
    const QSizeF size = text.size();
    p.drawStaticText(QPointF(number.left() + (number.width() - size.width()) / 2.0,
                             number.top() + (number.height() - size.height()) / 2.0),
                     text);
  }
  int x = kRowNumberWidth;

  if (row.slot != MergeSlot::none) {
    const QRect slot(x, top, kMergeSlotWidth, kRowHeight);
    switch (row.slot) {
      case MergeSlot::anchor: paintBadge(p, slot, kAnchorBadge, kAnchorIcon); break;
      case MergeSlot::checkbox: paintRoundCheck(p, slot, row.chosen, !row.check.blocked && !row.mergedChild); break;
      case MergeSlot::mergedChild:
        paintBadge(p, slot, colors::withOpacity(colors::secondaryText, 0.18),
                   colors::withOpacity(colors::secondaryText, 0.70));
        break;
      case MergeSlot::none: break;
    }
    x += kMergeSlotWidth;
  }

  drawCachedGridGlyph(p, sourceGlyph(*row.trade, row.indicators.mergeAnchor), QPointF(x + 6, top + 6), 12,
                 colors::secondaryText);
  x += kSourceWidth;
  if (row.indicators.imageCount > 0)
    drawCachedGridGlyph(p, GridGlyph::imageFilled, QPointF(x + 7, top + 5), 14, colors::secondaryText);
  else
    drawCachedGridGlyph(p, GridGlyph::imageOutlined, QPointF(x + 7, top + 5), 14,
                   colors::withOpacity(colors::secondaryText, colors::emptyIconOpacity));
  x += kImageWidth;
  if (row.indicators.unreadComments)
    drawCachedGridGlyph(p, GridGlyph::bellActive, QPointF(x + 7, top + 5), 14, kUnreadBell);
  else if (row.indicators.commentCount == 0)
    drawCachedGridGlyph(p, GridGlyph::chatOutlined, QPointF(x + 7, top + 5), 14,
                   colors::withOpacity(colors::secondaryText, colors::emptyIconOpacity));
  else
    drawCachedGridGlyph(p, GridGlyph::chatOutlined, QPointF(x + 7, top + 5), 14, colors::text);
  x += kCommentWidth;

  auto cellState = [&](int i, bool& focused, bool& editing) {
    focused = row.focusedColumnId && *row.focusedColumnId == g.columns[i].id;
    editing = focused && row.editing;
  };
  // Frozen cells, then the divider.
  for (int i = 0; i < g.frozenCount; ++i) {
    bool focused, editing;
    cellState(i, focused, editing);
    paintCell(QRect(x + g.left[i], top, g.widths[i], kRowHeight), i, focused, editing);
  }
  if (g.frozenCount > 0) {
    x += g.frozenWidth;
    p.fillRect(QRect(x, top, kFrozenDividerWidth, kRowHeight), colors::divider);
    x += kFrozenDividerWidth;
  }

  // Scrolling cells: only those that meet the visible part.
  const int areaLeft = x;
  const int areaWidth = row.width - areaLeft;
  if (areaWidth > 0) {
    p.setClipRect(QRect(areaLeft, top, areaWidth, kRowHeight));
    const int n = static_cast<int>(g.columns.size());
    // First column whose right edge passes the offset.
    auto begin = std::upper_bound(g.left.begin() + g.frozenCount, g.left.end(), row.hOffset);
    int i = std::max(g.frozenCount, static_cast<int>(begin - g.left.begin()) - 1);
    for (; i < n; ++i) {
      const int cx = areaLeft + g.left[i] - row.hOffset;
      if (cx >= row.width) break;
      bool focused, editing;
      cellState(i, focused, editing);
      paintCell(QRect(cx, top, g.widths[i], kRowHeight), i, focused, editing);
    }
  }
  p.restore();
}

}  // namespace vp::grid
