#include "presentation/screens/research/table/research_table.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/models/research_answer.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "presentation/screens/research/table/research_sort_state.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/material_icons.h"
#include "services/app_paths.h"
#include "services/images/image_compression_service.h"
#include "services/platform/open_file_dialog.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/research_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trade_images_provider.h"

namespace vp::research {

namespace {

const QColor kResearchMetaText(0xD4, 0xD4, 0xD4);
const QColor kResearchDragCard(0x13, 0x15, 0x19);
constexpr int kResearchResizeHandle = 12;
constexpr int kResearchArrowBox = 14;
constexpr int kResearchLongPressMs = 500;
constexpr int kResearchAutoScrollMs = 33;  // one edge step per 1000 / 30 ms
constexpr int kResearchDragSlop = 8;

QFont researchTableFont(int px, QFont::Weight weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

}  // namespace

ResearchTable::ResearchTable(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _fonts(researchCellFonts()) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  imagesRoot = [] { return AppPaths::imagesDir(); };
  _vbar = new QScrollBar(Qt::Vertical, this);
  _hbar = new QScrollBar(Qt::Horizontal, this);
  _hbar->hide();
  connect(_vbar, &QScrollBar::valueChanged, this, [this](int v) { setVerticalOffset(v); });
  connect(_hbar, &QScrollBar::valueChanged, this, [this](int v) { setHorizontalOffset(v); });
  _rebuildMetaCols();
  // Times are prepared in the formatter's zone and style: a change there prepares again.
  _formatterSub = _container.listen(state::dateTimeFormatterProvider, [this](const auto&) {
    std::fill(_displays.begin(), _displays.end(), std::nullopt);
    std::fill(_metaTexts.begin(), _metaTexts.end(), std::nullopt);
    update();
  });
}

ResearchTable::~ResearchTable() {
  _stopAutoScroll();
  _subs.clear();
  _imageSubs.clear();
  _formatterSub = {};
}

// ---- inputs ------------------------------------------------------------------------------

void ResearchTable::setStudy(const std::string& studyId, const std::string& source,
                             const std::optional<std::string>& tradeFilter, const std::vector<std::string>& hiddenMeta) {
  const bool newStudy = studyId != _studyId || _subs.empty();
  const bool metaChanged = source != _source || tradeFilter != _tradeFilter || hiddenMeta != _hiddenMeta;
  _studyId = studyId;
  _source = source;
  _tradeFilter = tradeFilter;
  _hiddenMeta = hiddenMeta;
  if (newStudy) {
    _subs.clear();
    _subs.push_back(_container.listen(researchSortStateProvider(_studyId), [this](const auto&) {
      _recomputeOrder();
      update();
    }));
    _subs.push_back(_container.listen(state::frozenColumnProviderResearch(_studyId), [this](const auto&) { update(); }));
    _recomputeOrder();
  }
  if (metaChanged) _rebuildMetaCols();
  update();
}

void ResearchTable::setEntries(const std::vector<db::ResearchEntry>& entries) {
  const size_t Q = _columns.size(), M = _metaCols.size();
  bool sameIds = entries.size() == _entries.size();
  for (size_t i = 0; sameIds && i < entries.size(); ++i) sameIds = entries[i].id == _entries[i].id;
  if (sameIds) {
    // The usual change (one entry edited): the others are compared, not copied.
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == _entries[i]) continue;
      _entries[i] = entries[i];
      std::fill_n(_displays.begin() + static_cast<std::ptrdiff_t>(i * Q), Q, std::nullopt);
      std::fill_n(_metaTexts.begin() + static_cast<std::ptrdiff_t>(i * M), M, std::nullopt);
    }
  } else {
    std::unordered_map<std::string, size_t> before;
    before.reserve(_entries.size());
    for (size_t i = 0; i < _entries.size(); ++i) before.emplace(_entries[i].id, i);
    std::vector<bool> taken(_entries.size(), false);
    std::vector<db::ResearchEntry> next;
    next.reserve(entries.size());
    std::vector<std::optional<PreparedCell>> displays(entries.size() * Q);
    std::vector<std::optional<QStaticText>> metaTexts(entries.size() * M);
    for (size_t i = 0; i < entries.size(); ++i) {
      auto found = before.find(entries[i].id);
      const size_t j = found == before.end() ? 0 : found->second;
      if (found != before.end() && !taken[j] && _entries[j] == entries[i]) {
        taken[j] = true;
        next.push_back(std::move(_entries[j]));
        std::move(_displays.begin() + static_cast<std::ptrdiff_t>(j * Q),
                  _displays.begin() + static_cast<std::ptrdiff_t>((j + 1) * Q),
                  displays.begin() + static_cast<std::ptrdiff_t>(i * Q));
        std::move(_metaTexts.begin() + static_cast<std::ptrdiff_t>(j * M),
                  _metaTexts.begin() + static_cast<std::ptrdiff_t>((j + 1) * M),
                  metaTexts.begin() + static_cast<std::ptrdiff_t>(i * M));
      } else {
        next.push_back(entries[i]);
      }
    }
    _entries = std::move(next);
    _displays = std::move(displays);
    _metaTexts = std::move(metaTexts);
  }
  _recomputeOrder();
  _relayout();
  // The open editor stays on its entry when that entry is still shown.
  if (_editorAt) {
    bool found = false;
    for (const auto& e : _entries) found = found || e.id == _editorAt->first;
    if (!found) {
      _editing = false;
      _syncEditor();
    }
  }
  update();
}

void ResearchTable::setColumns(std::vector<db::TemplateColumn> columns) {
  _rawColumns = std::move(columns);
  _columns.clear();
  _columns.reserve(_rawColumns.size());
  for (const auto& c : _rawColumns) _columns.push_back(prepareColumn(c));
  _displays.assign(_entries.size() * _columns.size(), std::nullopt);
  _metaTexts.assign(_entries.size() * _metaCols.size(), std::nullopt);
  _recomputeOrder();
  _relayout();
  if (_editorAt && !_columnById(_editorAt->second)) {
    _editing = false;
    _syncEditor();
  }
  update();
}

void ResearchTable::setSelectedEntryId(std::optional<std::string> entryId) {
  _selectedEntryId = std::move(entryId);
  update();
}

void ResearchTable::setPreviewVisible(bool visible) {
  _previewVisible = visible;
  update();
}

void ResearchTable::setOnAddRow(std::function<void()> onAddRow) {
  _onAddRow = std::move(onAddRow);
  _relayout();
  update();
}

// ---- geometry ----------------------------------------------------------------------------

void ResearchTable::_rebuildMetaCols() {
  _metaCols = buildMetaCols(_source, _tradeFilter, _hiddenMeta);
  _metaTexts.assign(_entries.size() * _metaCols.size(), std::nullopt);
  _relayout();
}

void ResearchTable::_recomputeOrder() { _order = applySortToEntries(_entries, _columns, sort()); }

std::optional<state::SortState> ResearchTable::sort() const {
  const auto& value = _container.read(researchSortStateProvider(_studyId));
  if (const auto* s = value.valueOrNull()) return *s;
  return std::nullopt;
}

int ResearchTable::frozenCount() const { return _container.read(state::frozenColumnProviderResearch(_studyId)); }

int ResearchTable::frozenMetaCells() const { return metaCellCountForFrozenSlot(_metaCols, frozenCount()); }

int ResearchTable::overlayWidth() const {
  if (frozenCount() <= 0) return 0;
  return static_cast<int>(frozenWidthPx(_metaCols, frozenMetaCells()));
}

int ResearchTable::questionColWidth(int q) const {
  const auto& c = _columns[static_cast<size_t>(q)];
  if (auto o = _widthOverrides.find(c.column.id); o != _widthOverrides.end()) return o->second;
  return c.width;
}

void ResearchTable::_relayout() {
  _colLeft.clear();
  int x = kRowNumberWidth;
  for (const auto& m : _metaCols) {
    _colLeft.push_back(x);
    x += static_cast<int>(m.width);
  }
  for (int q = 0; q < static_cast<int>(_columns.size()); ++q) {
    _colLeft.push_back(x);
    x += questionColWidth(q);
  }
  _colLeft.push_back(x);

  const int B = tableBoxWidth(), L = tableBoxLeft(), T = totalRowWidth();
  const bool strip = T > B;
  const int V = viewportHeight();
  const int contentH = _rowCount() * kRowHeight;
  _vbar->blockSignals(true);
  _vbar->setRange(0, std::max(0, contentH - V));
  _vbar->setPageStep(std::max(1, V));
  _vbar->setSingleStep(kRowHeight);
  _vbar->setGeometry(L + B - 10, kHeaderHeight, 10, V);
  _vbar->setVisible(contentH > V);
  _vbar->blockSignals(false);
  _hbar->blockSignals(true);
  _hbar->setRange(0, std::max(0, T - B));
  _hbar->setPageStep(std::max(1, B));
  _hbar->setSingleStep(24);
  _hbar->setGeometry(L, height() - kScrollStripHeight, B, kScrollStripHeight);
  _hbar->setVisible(strip);
  _hbar->blockSignals(false);
  setVerticalOffset(_vOffset);
  setHorizontalOffset(_hOffset);
  if (_editor) _syncEditor();
}

int ResearchTable::totalRowWidth() const { return _colLeft.empty() ? kRowNumberWidth : _colLeft.back(); }

int ResearchTable::tableBoxWidth() const {
  return std::min(width(), std::max(totalRowWidth(), kMinTableWidth));
}

int ResearchTable::tableBoxLeft() const { return std::max(0, (width() - tableBoxWidth()) / 2); }

bool ResearchTable::scrollStripShown() const { return totalRowWidth() > tableBoxWidth(); }

int ResearchTable::viewportHeight() const {
  return std::max(0, height() - kHeaderHeight - (scrollStripShown() ? kScrollStripHeight : 0));
}

int ResearchTable::_rowCount() const { return static_cast<int>(_entries.size()) + (_onAddRow ? 1 : 0); }

void ResearchTable::setVerticalOffset(int offset) {
  const int max = std::max(0, _rowCount() * kRowHeight - viewportHeight());
  offset = std::clamp(offset, 0, max);
  if (offset == _vOffset && _vbar->value() == offset) return;
  _vOffset = offset;
  _vbar->blockSignals(true);
  _vbar->setValue(offset);
  _vbar->blockSignals(false);
  if (_editor) _syncEditor();
  update();
}

void ResearchTable::setHorizontalOffset(int offset) {
  const int max = std::max(0, totalRowWidth() - tableBoxWidth());
  offset = std::clamp(offset, 0, max);
  if (offset == _hOffset && _hbar->value() == offset) return;
  _hOffset = offset;
  _hbar->blockSignals(true);
  _hbar->setValue(offset);
  _hbar->blockSignals(false);
  if (_editor) _syncEditor();
  update();
}

int ResearchTable::_contentLeftOf(int column) const {
  return column < 0 ? 0 : _colLeft[static_cast<size_t>(column)];
}

int ResearchTable::_widthOf(int column) const {
  if (column < 0) return kRowNumberWidth;
  return _colLeft[static_cast<size_t>(column) + 1] - _colLeft[static_cast<size_t>(column)];
}

// Frozen columns stand still; the others move with the shared horizontal offset.
QRect ResearchTable::headerRect(int column) const {
  const bool frozen = column < frozenMetaCells() && frozenCount() > 0;
  const int x = tableBoxLeft() + _contentLeftOf(column) - (frozen ? 0 : _hOffset);
  return QRect(x, 0, _widthOf(column), kHeaderHeight);
}

QRect ResearchTable::cellRect(int row, int column) const {
  const QRect h = headerRect(column);
  return QRect(h.x(), kHeaderHeight + row * kRowHeight - _vOffset, h.width(), kRowHeight);
}

QRect ResearchTable::sortArrowRect(int column) const {
  const QRect h = headerRect(column);
  const int right = column >= _metaCount() ? h.right() - kResearchResizeHandle : h.right() - 4;
  return QRect(right - kResearchArrowBox, h.center().y() - kResearchArrowBox / 2, kResearchArrowBox, kResearchArrowBox);
}

QRect ResearchTable::resizeHandleRect(int q) const {
  const QRect h = headerRect(_metaCount() + q);
  return QRect(h.right() + 1 - kResearchResizeHandle, 0, kResearchResizeHandle, kHeaderHeight);
}

QRect ResearchTable::addRowRect() const {
  if (!_onAddRow) return {};
  return QRect(tableBoxLeft(), kHeaderHeight + static_cast<int>(_entries.size()) * kRowHeight - _vOffset,
               tableBoxWidth(), kRowHeight);
}

std::string ResearchTable::_headerKeyOf(int column) const {
  if (column < 0) return {};
  if (column < _metaCount()) return "meta:" + _metaCols[static_cast<size_t>(column)].metaKey;
  return _columns[static_cast<size_t>(column - _metaCount())].column.id;
}

bool ResearchTable::_sortable(int column) const {
  if (column < 0) return false;
  if (column >= _metaCount()) return true;
  const auto& key = _metaCols[static_cast<size_t>(column)].metaKey;
  return key == "_date" || key == "_ticker";
}

const db::ResearchEntry* ResearchTable::entryAt(int row) const {
  if (row < 0 || row >= static_cast<int>(_order.size())) return nullptr;
  return &_entries[static_cast<size_t>(_order[static_cast<size_t>(row)])];
}

const db::TemplateColumn* ResearchTable::_columnById(const std::string& id) const {
  for (const auto& c : _rawColumns)
    if (c.id == id) return &c;
  return nullptr;
}

ResearchTable::Hit ResearchTable::_hitTest(QPoint pos) const {
  Hit hit;
  const int L = tableBoxLeft(), B = tableBoxWidth();
  if (pos.x() < L || pos.x() >= L + B) return hit;
  const bool overlay = frozenCount() > 0 && pos.x() < L + overlayWidth();
  int column = -1;
  if (overlay) {
    const int cx = pos.x() - L;
    for (int k = 0; k < frozenMetaCells(); ++k)
      if (cx >= _contentLeftOf(k) && cx < _contentLeftOf(k) + _widthOf(k)) column = k;
  } else {
    const int cx = pos.x() - L + _hOffset;
    if (cx >= kRowNumberWidth) {
      auto it = std::upper_bound(_colLeft.begin(), _colLeft.end(), cx);
      const int k = static_cast<int>(it - _colLeft.begin()) - 1;
      if (k >= 0 && k < _columnCount()) column = k;
      else return hit;
    }
  }
  hit.column = column;
  if (pos.y() < kHeaderHeight) {
    hit.kind = Hit::Kind::header;
    if (column >= _metaCount() && resizeHandleRect(column - _metaCount()).contains(pos)) hit.kind = Hit::Kind::resizeHandle;
    else if (_sortable(column) && sortArrowRect(column).contains(pos)) hit.kind = Hit::Kind::sortArrow;
    return hit;
  }
  if (scrollStripShown() && pos.y() >= height() - kScrollStripHeight) return {};
  const int row = (pos.y() - kHeaderHeight + _vOffset) / kRowHeight;
  if (row < static_cast<int>(_entries.size())) {
    hit.kind = Hit::Kind::cell;
    hit.row = row;
  } else if (_onAddRow && row == static_cast<int>(_entries.size())) {
    hit.kind = Hit::Kind::addRow;
  } else {
    return {};
  }
  return hit;
}

// ---- painting ------------------------------------------------------------------------------

const ResearchTable::PreparedCell& ResearchTable::_display(int entryIndex, int q, int width) const {
  auto& slot = _displays[static_cast<size_t>(entryIndex) * _columns.size() + static_cast<size_t>(q)];
  if (!slot) {
    const auto& e = _entries[static_cast<size_t>(entryIndex)];
    const auto& col = _columns[static_cast<size_t>(q)];
    const Json* value = nullptr;
    if (e.data.is_object())
      if (auto v = e.data.find(col.column.id); v != e.data.end()) value = &*v;
    slot = PreparedCell{prepareCellDisplay(value, col, _container.read(state::dateTimeFormatterProvider)), {}};
  }
  // Laid out again only when the column's width has moved (a resize).
  if (slot->layout.cellWidth != width) slot->layout = layoutCellDisplay(slot->display, _fonts, width, &_textCache);
  return *slot;
}

const CellDisplay& ResearchTable::cellDisplayAt(int row, int q) const {
  return _display(_order.at(static_cast<size_t>(row)), q, questionColWidth(q)).display;
}

QString ResearchTable::metaTextAt(int row, int metaIndex) const {
  return _metaText(_order.at(static_cast<size_t>(row)), metaIndex, static_cast<int>(_metaCols.at(static_cast<size_t>(metaIndex)).width))
      .text();
}

QColor ResearchTable::_rowTint(int row) const {
  const auto* e = entryAt(row);
  if (e && _selectedEntryId && e->id == *_selectedEntryId) return colors::withOpacity(colors::accent, 0.08);
  if (row == _hoveredRow) return colors::withOpacity(colors::white, 0.04);
  if (row == _selectedRow) return colors::withOpacity(colors::white, 0.03);
  return {};
}

bool ResearchTable::_tradeHasImages(const std::string& tradeId) const {
  if (!_imageSubs.count(tradeId)) {
    _pendingImageTrades.insert(tradeId);
    return false;
  }
  return _container.read(state::tradeImageCountProvider(tradeId)) > 0;
}

// Watches the screenshot counts of trades that a paint met, after that paint.
void ResearchTable::_subscribePendingImages() {
  _imageSubsScheduled = false;
  auto pending = std::move(_pendingImageTrades);
  _pendingImageTrades.clear();
  for (const auto& id : pending) {
    if (_imageSubs.count(id)) continue;
    _imageSubs.emplace(id, _container.listen(state::tradeImageCountProvider(id), [this](int64_t) { update(); }));
  }
  if (!pending.empty()) update();
}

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
  const int reserve = (column >= _metaCount() ? kResearchResizeHandle : 4) + (showArrow ? kResearchArrowBox + 2 : 0);
  const QRect textBox = box.adjusted(8, 0, -reserve, 0);
  p.setPen(colors::secondaryText);
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font).elidedText(label, Qt::ElideRight, textBox.width()));
  if (showArrow) {
    const QRect a = sortArrowRect(column).translated(box.x() - headerRect(column).x(), 0);
    const bool down = sorted && !s->ascending;
    paintMaterialIcon(p, down ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), a,
                      sorted ? colors::accent : colors::withOpacity(colors::secondaryText, 0.5));
  }
}

const QStaticText& ResearchTable::_metaText(int entryIndex, int metaIndex, int width) const {
  auto& slot = _metaTexts[static_cast<size_t>(entryIndex) * _metaCols.size() + static_cast<size_t>(metaIndex)];
  if (slot) return *slot;
  const auto& e = _entries[static_cast<size_t>(entryIndex)];
  const std::string& key = _metaCols[static_cast<size_t>(metaIndex)].metaKey;
  QString text;
  if (key == "_date") {
    if (e.entryDate) {
      const auto& f = _container.read(state::dateTimeFormatterProvider);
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
  const int last = std::min(rows - 1, (_vOffset + V - 1) / kRowHeight);
  const QFont numberFont = tabularFont(researchTableFont(11));

  const std::vector<int> visible = _visibleColumns();

  auto paintRowCells = [&](int row, const std::vector<int>& cols, bool overlay) {
    const int y = kHeaderHeight + row * kRowHeight - _vOffset;
    for (int k : cols) {
      const int x = L + _contentLeftOf(k) - (overlay ? 0 : _hOffset);
      const QRect box(x, y, _widthOf(k), kRowHeight);
      if (k < 0) {
        p.setFont(numberFont);
        p.setPen(colors::secondaryText);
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
  p.setClipRect(QRect(L, kHeaderHeight, B, V));
  int painted = 0;
  for (int row = first; row <= last; ++row) {
    const int y = kHeaderHeight + row * kRowHeight - _vOffset;
    if (row == static_cast<int>(_entries.size())) {
      paintAddRow(y, B);
      continue;
    }
    if (QColor tint = _rowTint(row); tint.isValid()) p.fillRect(QRect(L, y, B, kRowHeight), tint);
    paintRowCells(row, visible, false);
    ++painted;
  }
  p.restore();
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
    p.fillRect(QRect(L, 0, OW, kHeaderHeight + V), colors::windowBackground);
    std::vector<int> frozen{-1};
    for (int k = 0; k < C; ++k) frozen.push_back(k);
    for (int k : frozen) _paintHeader(p, k, QRect(L + _contentLeftOf(k), 0, _widthOf(k), kHeaderHeight), true);
    p.fillRect(QRect(L, kHeaderHeight - 1, OW, 1), colors::divider);
    p.setClipRect(QRect(L, kHeaderHeight, OW, V));
    for (int row = first; row <= last; ++row) {
      const int y = kHeaderHeight + row * kRowHeight - _vOffset;
      if (row == static_cast<int>(_entries.size())) {
        paintAddRow(y, OW);
        continue;
      }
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
          const QRect h = headerRect(_metaCount() + q);
          p.fillRect(QRect(h.left(), 0, 2, kHeaderHeight), colors::accent);
        }
    }
    for (int q = 0; q < static_cast<int>(_columns.size()); ++q) {
      const auto& col = _columns[static_cast<size_t>(q)];
      if (col.column.id != _drag->columnId) continue;
      const QRect card(_drag->pointerX - _drag->anchorX, 0, questionColWidth(q), kHeaderHeight);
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
  _prepareAheadScheduled = false;
  const int V = viewportHeight();
  const int entries = static_cast<int>(_entries.size());
  if (V <= 0 || entries == 0 || _order.size() != _entries.size()) return;
  const int page = V / kRowHeight + 1;
  const int first = _vOffset / kRowHeight, last = (_vOffset + V - 1) / kRowHeight;
  const std::vector<int> visible = _visibleColumns();
  QElapsedTimer slice;
  slice.start();
  for (int d = 1; d <= page; ++d) {
    for (int row : {last + d, first - d}) {
      if (row < 0 || row >= entries) continue;
      const int entryIndex = _order[static_cast<size_t>(row)];
      for (int k : visible) {
        if (k < 0) continue;
        if (k < _metaCount()) {
          if (_metaCols[static_cast<size_t>(k)].metaKey != "_images") _metaText(entryIndex, k, _widthOf(k));
        } else {
          _display(entryIndex, k - _metaCount(), _widthOf(k));
        }
      }
      if (slice.elapsed() >= 4) {
        _schedulePrepareAhead();
        return;
      }
    }
  }
}

void ResearchTable::resizeEvent(QResizeEvent*) { _relayout(); }

// ---- selection and editing ------------------------------------------------------------------

void ResearchTable::_requestFocusSoon() {
  QPointer<ResearchTable> guard(this);
  QTimer::singleShot(0, this, [guard] {
    if (guard && !guard->_editor) guard->setFocus(Qt::OtherFocusReason);
  });
}

void ResearchTable::selectCell(int row, int column, bool edit) {
  const auto* e = entryAt(row);
  if (!e) return;
  _selectedRow = row;
  _selectedColumn = column;
  _editing = edit;
  const std::string id = e->id;
  setFocus(Qt::OtherFocusReason);
  _syncEditor();
  update();
  if (onEntrySelected) onEntrySelected(id);
}

void ResearchTable::_rowTapped(int row, int) {
  const auto* e = entryAt(row);
  if (!e) return;
  _selectedRow = row;
  const std::string id = e->id;
  update();
  if (onEntrySelected) onEntrySelected(id);
  setFocus(Qt::OtherFocusReason);
}

void ResearchTable::_metaCellTapped(int row, int metaIndex) {
  const auto* e = entryAt(row);
  if (!e) return;
  if (metaIndex >= 0 && _metaCols[static_cast<size_t>(metaIndex)].metaKey == "_images") {
    const std::string id = e->id;
    if (_source == "trades") {
      if (e->tradeId && _tradeHasImages(*e->tradeId)) {
        if (onShowEntry) onShowEntry(id);
        return;
      }
    } else if (e->screenshotPath && !e->screenshotPath->empty()) {
      if (onShowEntry) onShowEntry(id);
      return;
    } else {
      pickScreenshot(id);
      return;
    }
  }
  _rowTapped(row, metaIndex);
}

void ResearchTable::_closeEditor() {
  if (_editor) {
    _editor->hide();
    _editor->deleteLater();
  }
  _editor = nullptr;
  _editorAt.reset();
}

void ResearchTable::_syncEditor() {
  const auto* e = entryAt(_selectedRow);
  const int q = _selectedColumn - _metaCount();
  if (!_editing || !e || q < 0 || q >= static_cast<int>(_columns.size())) {
    _closeEditor();
    return;
  }
  const auto& col = _columns[static_cast<size_t>(q)];
  const std::pair<std::string, std::string> at{e->id, col.column.id};
  if (!_editor || _editorAt != at) {
    _closeEditor();
    const int generation = ++_editorGeneration;
    const Json* value = nullptr;
    if (e->data.is_object())
      if (auto v = e->data.find(col.column.id); v != e->data.end()) value = &*v;
    QPointer<ResearchTable> guard(this);
    ResearchCellActions actions;
    actions.commit = [guard, at, generation](std::optional<Json> v) {
      if (guard) guard->_commitCell(at.first, at.second, std::move(v), generation);
    };
    actions.cancel = [guard, generation] {
      if (!guard || generation != guard->_editorGeneration) return;
      guard->_editing = false;
      guard->_closeEditor();
      guard->update();
      guard->_requestFocusSoon();
    };
    if (col.column.dataType == "dropdown" || col.column.dataType == "multiselect") {
      const db::TemplateColumn column = col.column;
      actions.editOptions = [guard, column] {
        if (guard) guard->showEditOptionsDialog(column);
      };
    }
    _editor = buildResearchCellEditor(_container, value, col, std::move(actions), this);
    _editorAt = at;
  }
  if (_editor) {
    _editor->setGeometry(cellRect(_selectedRow, _selectedColumn));
    _editor->show();
    _editor->raise();
  }
}

void ResearchTable::_commitCell(const std::string& entryId, const std::string& columnId, std::optional<Json> value,
                                int generation) {
  Json data = Json::object();
  for (const auto& e : _entries)
    if (e.id == entryId && e.data.is_object()) data = e.data;
  data[columnId] = value ? std::move(*value) : Json();
  // An editor that was replaced reports its value, but the table's state is the new one's.
  if (generation == _editorGeneration) {
    _editing = false;
    // The key that committed may bubble up to the table next; it must not act again.
    _justCommitted = true;
    QTimer::singleShot(0, this, [this] { _justCommitted = false; });
    _closeEditor();
    update();
    _requestFocusSoon();
  }
  if (onCellChanged) onCellChanged(entryId, data);
}

// ---- keyboard -----------------------------------------------------------------------------

void ResearchTable::ensureRowVisible(int row) {
  if (!isVisible()) return;
  const int top = row * kRowHeight, O = _vOffset, V = viewportHeight();
  if (top < O) setVerticalOffset(top);
  else if (top + kRowHeight > O + V) setVerticalOffset(top + kRowHeight - V);
}

void ResearchTable::_moveRow(int step) {
  const int next = _selectedRow + step;
  if (next < 0 || next >= static_cast<int>(_entries.size())) return;
  _selectedRow = next;
  _editing = false;
  _syncEditor();
  update();
  if (const auto* e = entryAt(next); e && onEntrySelected) onEntrySelected(e->id);
  ensureRowVisible(next);
  _requestFocusSoon();
}

void ResearchTable::_tab() {
  const int last = _columnCount() - 1;
  const int lastRow = static_cast<int>(_entries.size()) - 1;
  if (_selectedColumn >= last && _selectedRow >= lastRow) {
    // Stays where it is.
  } else if (_selectedColumn >= last) {
    _selectedColumn = std::min(_metaCount(), last);
    ++_selectedRow;
  } else {
    ++_selectedColumn;
  }
  _editing = false;
  _syncEditor();
  update();
  if (const auto* e = entryAt(_selectedRow); e && onEntrySelected) onEntrySelected(e->id);
  _requestFocusSoon();
}

void ResearchTable::keyPressEvent(QKeyEvent* event) {
  if (event->isAutoRepeat() || _entries.empty() || _editing || _justCommitted) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Down: _moveRow(1); break;
    case Qt::Key_Up: _moveRow(-1); break;
    case Qt::Key_Tab: _tab(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      _editing = true;
      _syncEditor();
      update();
      break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

// ---- pointer ------------------------------------------------------------------------------

void ResearchTable::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const Hit hit = _hitTest(pos);
  if (event->button() == Qt::RightButton) {
    if (hit.kind == Hit::Kind::header || hit.kind == Hit::Kind::sortArrow || hit.kind == Hit::Kind::resizeHandle) {
      if (hit.column >= _metaCount()) showColumnHeaderMenu(hit.column - _metaCount());
      else if (hit.column >= 0 && frozenSlotOf(_metaCols[static_cast<size_t>(hit.column)].metaKey) > 0)
        showMetaColumnMenu(_metaCols[static_cast<size_t>(hit.column)].metaKey);
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  switch (hit.kind) {
    case Hit::Kind::resizeHandle: {
      const auto& id = _columns[static_cast<size_t>(hit.column - _metaCount())].column.id;
      _resizing = id;
      _resizeLastX = pos.x();
      beginResize(id);
      break;
    }
    case Hit::Kind::sortArrow: toggleSort(_headerKeyOf(hit.column)); break;
    case Hit::Kind::header:
      if (hit.column >= _metaCount()) {
        _pressedHeader = _headerKeyOf(hit.column);
        _pressPos = pos;
        _longPress.start(kResearchLongPressMs, this);
      } else if (hit.column >= 0 && _metaCols[static_cast<size_t>(hit.column)].metaKey == "_images") {
        if (onTogglePreview) onTogglePreview();
      }
      break;
    case Hit::Kind::cell:
      if (hit.column >= _metaCount()) selectCell(hit.row, hit.column, true);
      else _metaCellTapped(hit.row, hit.column);
      break;
    case Hit::Kind::addRow:
      if (_onAddRow) _onAddRow();
      break;
    case Hit::Kind::none: break;
  }
}

void ResearchTable::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (_resizing) {
    const int dx = pos.x() - _resizeLastX;
    _resizeLastX = pos.x();
    updateResize(*_resizing, dx);
    return;
  }
  if (_pressedHeader && !_drag && (pos - _pressPos).manhattanLength() > kResearchDragSlop) {
    _longPress.stop();
    _pressedHeader.reset();
  }
  if (_drag) {
    _drag->pointerX = pos.x();
    const Hit hit = _hitTest(QPoint(pos.x(), kHeaderHeight / 2));
    _drag->targetId.reset();
    if (hit.column >= _metaCount()) {
      const std::string id = _headerKeyOf(hit.column);
      if (id != _drag->columnId) _drag->targetId = id;
    }
    _startAutoScrollIfNeeded(pos);
    update();
    return;
  }
  const Hit hit = _hitTest(pos);
  const int row = hit.kind == Hit::Kind::cell ? hit.row : -1;
  const std::string header = hit.kind == Hit::Kind::header || hit.kind == Hit::Kind::sortArrow ||
                                     hit.kind == Hit::Kind::resizeHandle
                                 ? _headerKeyOf(hit.column)
                                 : std::string();
  if (row != _hoveredRow || header != _hoveredHeader) {
    _hoveredRow = row;
    _hoveredHeader = header;
    update();
  }
  if (hit.kind == Hit::Kind::resizeHandle) setCursor(Qt::SplitHCursor);
  else if (hit.kind == Hit::Kind::cell || hit.kind == Hit::Kind::addRow || hit.kind == Hit::Kind::sortArrow)
    setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

void ResearchTable::mouseReleaseEvent(QMouseEvent*) {
  _longPress.stop();
  _pressedHeader.reset();
  if (_resizing) {
    const std::string id = *_resizing;
    _resizing.reset();
    commitColumnResize(id);
  }
  if (_drag) {
    const Drag drag = *_drag;
    _drag.reset();
    _stopAutoScroll();
    update();
    if (drag.targetId) handleReorder(drag.columnId, *drag.targetId);
  }
}

void ResearchTable::mouseDoubleClickEvent(QMouseEvent* event) {
  const Hit hit = _hitTest(event->position().toPoint());
  if (hit.kind == Hit::Kind::resizeHandle) {
    _resizing.reset();
    autoFitColumn(_columns[static_cast<size_t>(hit.column - _metaCount())].column.id);
    return;
  }
  mousePressEvent(event);
}

void ResearchTable::leaveEvent(QEvent*) {
  if (_hoveredRow != -1 || !_hoveredHeader.empty()) {
    _hoveredRow = -1;
    _hoveredHeader.clear();
    update();
  }
}

void ResearchTable::wheelEvent(QWheelEvent* event) {
  const QPoint d = event->angleDelta();
  const bool sideways = (event->modifiers() & Qt::ShiftModifier) || std::abs(d.x()) > std::abs(d.y());
  const int delta = sideways ? (d.x() != 0 ? d.x() : d.y()) : d.y();
  if (sideways) setHorizontalOffset(_hOffset - delta * kRowHeight * 3 / 120);
  else setVerticalOffset(_vOffset - delta * kRowHeight * 3 / 120);
  event->accept();
}

void ResearchTable::timerEvent(QTimerEvent* event) {
  if (event->timerId() == _longPress.timerId()) {
    _longPress.stop();
    if (!_pressedHeader) return;
    for (int q = 0; q < static_cast<int>(_columns.size()); ++q)
      if (_columns[static_cast<size_t>(q)].column.id == *_pressedHeader) {
        Drag d;
        d.columnId = *_pressedHeader;
        d.anchorX = _pressPos.x() - headerRect(_metaCount() + q).left();
        d.pointerX = _pressPos.x();
        _drag = d;
      }
    _pressedHeader.reset();
    update();
    return;
  }
  if (event->timerId() == _autoScroll.timerId()) {
    setHorizontalOffset(_hOffset + _autoScrollStep);
    return;
  }
  QWidget::timerEvent(event);
}

// ---- edge auto-scroll -----------------------------------------------------------------------

void ResearchTable::_startAutoScrollIfNeeded(QPoint pos) {
  const int L = tableBoxLeft(), B = tableBoxWidth();
  const int overRight = pos.x() + 12 - (L + B);
  const int overLeft = L - (pos.x() - 12);
  int step = 0;
  if (overRight > 0 && _hOffset < totalRowWidth() - B) step = overRight;
  else if (overLeft > 0 && _hOffset > 0) step = -overLeft;
  if (step == 0) {
    _stopAutoScroll();
    return;
  }
  _autoScrollStep = step;
  if (!_autoScroll.isActive()) _autoScroll.start(kResearchAutoScrollMs, this);
}

void ResearchTable::_stopAutoScroll() {
  _autoScroll.stop();
  _autoScrollStep = 0;
}

// ---- sort, reorder, resize ----------------------------------------------------------------

void ResearchTable::toggleSort(const std::string& key) {
  if (_studyId.empty()) return;
  _container.notifier(researchSortStateProvider(_studyId)).setSort(toggledSort(sort(), key));
}

void ResearchTable::_queueColumn(const std::string& columnId) {
  auto sync = _container.read(state::syncServiceProvider);
  if (sync && sync->isEnabled()) sync->enqueueRecord("template_columns", columnId, true);
}

void ResearchTable::_afterColumnWrite(const std::string& columnId, bool queue) {
  _container.invalidate(state::researchColumnsProvider(_studyId));
  if (queue) _queueColumn(columnId);
}

void ResearchTable::handleReorder(const std::string& draggedId, const std::string& targetId) {
  auto ids = reorderedColumnIds(_rawColumns, draggedId, targetId);
  if (!ids) return;
  try {
    db::TemplateDao(*_container.read(state::databaseProvider)).reorderColumns(*ids);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("reordering columns failed: ") + e.what());
    return;
  }
  auto sync = _container.read(state::syncServiceProvider);
  if (sync && sync->isEnabled())
    for (const auto& id : *ids) sync->enqueueRecord("template_columns", id, true);
  _container.invalidate(state::researchColumnsProvider(_studyId));
}

void ResearchTable::beginResize(const std::string& columnId) {
  for (int q = 0; q < static_cast<int>(_columns.size()); ++q)
    if (_columns[static_cast<size_t>(q)].column.id == columnId) _liveWidth = questionColWidth(q);
}

void ResearchTable::updateResize(const std::string& columnId, int dx) {
  if (!_liveWidth) beginResize(columnId);
  if (!_liveWidth) return;
  _liveWidth = std::clamp(*_liveWidth + dx, kMinColumnWidth, kMaxColumnWidth);
  _widthOverrides[columnId] = *_liveWidth;
  _relayout();
  update();
}

void ResearchTable::cancelResize(const std::string& columnId) {
  _liveWidth.reset();
  _widthOverrides.erase(columnId);
  _relayout();
  update();
}

void ResearchTable::commitColumnResize(const std::string& columnId) {
  auto found = _widthOverrides.find(columnId);
  if (found == _widthOverrides.end()) return;
  const int width = found->second;
  _liveWidth.reset();
  _widthOverrides.erase(found);
  _relayout();
  update();
  _storeColumnWidth(columnId, width);
}

void ResearchTable::_storeColumnWidth(const std::string& columnId, int width) {
  db::TemplateColumnsCompanion c;
  c.width = static_cast<int64_t>(width);
  c.updatedAt = nowSeconds();
  try {
    db::TemplateDao(*_container.read(state::databaseProvider)).updateColumnFields(columnId, c);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("storing a column width failed: ") + e.what());
    return;
  }
  _afterColumnWrite(columnId, true);
}

void ResearchTable::autoFitColumn(const std::string& columnId) {
  const db::TemplateColumn* column = _columnById(columnId);
  if (!column) return;
  QStringList values;
  for (const auto& e : _entries) {
    if (!e.data.is_object()) continue;
    auto v = e.data.find(columnId);
    if (v == e.data.end() || v->is_null()) continue;
    values << QString::fromStdString(researchAnswerText(*v));
  }
  const int width = computeAutoFitWidth(_fonts.text, values, QString::fromStdString(column->displayName));
  _widthOverrides.erase(columnId);
  _liveWidth.reset();
  _relayout();
  update();
  _storeColumnWidth(columnId, width);
}

// ---- screenshots of chart rows ------------------------------------------------------------

void ResearchTable::pickScreenshot(const std::string& entryId) {
  // The entry id names a folder: one that could climb out of the images folder is refused.
  if (entryId.empty() || entryId == "." || entryId == ".." || entryId.find_first_of("/\\") != std::string::npos)
    return;
  auto dialog = _container.read(state::openFileDialogProvider);
  if (!dialog) return;
  std::optional<std::string> picked;
  try {
    picked = dialog->chooseOpenPath({"Choose a screenshot", "Images", {"png", "jpg", "jpeg", "gif", "webp", "bmp"}});
  } catch (const std::exception& e) {
    debugLog("Research", std::string("the file picker failed: ") + e.what());
    return;
  }
  if (!picked || picked->empty()) return;
  std::filesystem::path folder;
  try {
    folder = imagesRoot() / "research" / entryId;
    std::filesystem::create_directories(folder);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("the screenshot folder cannot be made: ") + e.what());
    return;
  }
  auto* watcher = new QFutureWatcher<CompressResult>(this);
  QPointer<ResearchTable> guard(this);
  connect(watcher, &QFutureWatcher<CompressResult>::finished, this, [guard, watcher, entryId] {
    watcher->deleteLater();
    if (!guard) return;
    CompressResult result;
    try {
      result = watcher->result();
    } catch (const std::exception& e) {
      debugLog("Research", std::string("storing the screenshot failed: ") + e.what());
      return;
    } catch (...) {
      debugLog("Research", "storing the screenshot failed");
      return;
    }
    if (guard->onScreenshotPicked) guard->onScreenshotPicked(entryId, result.path);
    try {
      db::SyncQueueCompanion row;
      row.id = newUlid();
      row.targetTable = std::string("research_entries");
      row.recordId = entryId;
      row.operation = std::string("update");
      row.payload = std::string("{}");
      row.createdAt = nowSeconds();
      row.userId = guard->_container.read(state::currentUserIdProvider);
      db::SyncQueueDao(*guard->_container.read(state::databaseProvider)).enqueue(row);
    } catch (const std::exception& e) {
      debugLog("Research", std::string("queueing the screenshot failed: ") + e.what());
    }
  });
  watcher->setFuture(ImageCompressionService::compress(*picked, folder.string(), "screenshot"));
}

}  // namespace vp::research
