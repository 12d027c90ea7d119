/*
 * Keeps the research table's data, geometry and column edits in step. The input setters store what
 * they are given, refresh the prepared cells, order or layout that depend on it, and ask for a
 * repaint. The layout turns column widths into left edges, and the rectangles, scroll ranges and
 * hit test are all derived from those. Displayed rows go through the sort order, while prepared
 * cells are indexed by entry, so sorting moves no cells. A sort change goes out through its
 * provider and returns through a listener; column edits are written to the database first and only
 * then queued for sync and read again.
 */
#include "presentation/screens/research/table/research_table.h"

#include <QFutureWatcher>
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
#include "presentation/utils/display_helpers.h"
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

namespace vp::research {

ResearchTable::ResearchTable(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _fonts(researchCellFonts()) {
  // Strong focus lets a click or the Tab key give the table the keyboard.
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends move events only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  // Qt no longer clears the background before a paint, so the paint has to cover the whole exposed
  // area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  imagesRoot = [] { return AppPaths::imagesDir(); };
  _vbar = new QScrollBar(Qt::Vertical, this);
  _hbar = new QScrollBar(Qt::Horizontal, this);
  _hbar->hide();
  // The bars and the offsets drive each other. The setters block the bar's signals while they move
  // it, so a change does not come back here a second time.
  connect(_vbar, &QScrollBar::valueChanged, this, [this](int v) { setVerticalOffset(v); });
  connect(_hbar, &QScrollBar::valueChanged, this, [this](int v) { setHorizontalOffset(v); });
  // This has to follow the creation of both scroll bars, because it ends in a layout that uses
  // them.
  _rebuildMetaCols();
  // Times are prepared in the formatter's zone and style: a change there prepares again.
  _formatterSub = _container.listen(state::dateTimeFormatterProvider, [this](const auto&) {
    std::fill(_displays.begin(), _displays.end(), std::nullopt);
    std::fill(_metaTexts.begin(), _metaTexts.end(), std::nullopt);
    update();
  });
}

// The listeners capture this table, so the subscriptions are dropped before the members they touch
// are destroyed.
ResearchTable::~ResearchTable() {
  _stopAutoScroll();
  _subs.clear();
  _imageSubs.clear();
  _formatterSub = {};
}

// ---- inputs ------------------------------------------------------------------------------

void ResearchTable::setStudy(const std::string& studyId, const std::string& source,
                             const std::optional<std::string>& tradeFilter, const std::vector<std::string>& hiddenMeta) {
  // The empty subscription list makes the first call subscribe even when the id equals the initial
  // empty one.
  const bool newStudy = studyId != _studyId || _subs.empty();
  const bool metaChanged = source != _source || tradeFilter != _tradeFilter || hiddenMeta != _hiddenMeta;
  // The new values are stored before anything is recomputed, since the sort, the frozen count and
  // the meta columns are all looked up from these members.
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
    // A changed frozen count needs only a repaint: the rectangles read it afresh on each call, and
    // the columns' left edges do not depend on it.
    _subs.push_back(_container.listen(state::frozenColumnProviderResearch(_studyId), [this](const auto&) { update(); }));
    _recomputeOrder();
  }
  if (metaChanged) _rebuildMetaCols();
  update();
}

void ResearchTable::setEntries(const std::vector<db::ResearchEntry>& entries) {
  const size_t Q = _columns.size(), M = _metaCols.size();
  // Same ids in the same places means that entry indexes still hold, so the prepared cells can
  // stay where they are.
  bool sameIds = entries.size() == _entries.size();
  for (size_t i = 0; sameIds && i < entries.size(); ++i) sameIds = entries[i].id == _entries[i].id;
  if (sameIds) {
    // The usual change (one entry edited): the others are compared, not copied.
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == _entries[i]) continue;
      _entries[i] = entries[i];
      // An entry's cells are one run of Q slots starting at i * Q. With 5 questions, entry 2 owns
      // slots 10 to 14, and only those are emptied to be prepared again.
      std::fill_n(_displays.begin() + static_cast<std::ptrdiff_t>(i * Q), Q, std::nullopt);
      std::fill_n(_metaTexts.begin() + static_cast<std::ptrdiff_t>(i * M), M, std::nullopt);
    }
  } else {
    // The list has gained, lost or moved entries, so the old index of each id is looked up and its
    // prepared cells are carried to the new index. For a repeated id, emplace keeps the first
    // index.
    std::unordered_map<std::string, size_t> before;
    before.reserve(_entries.size());
    for (size_t i = 0; i < _entries.size(); ++i) before.emplace(_entries[i].id, i);
    // An old entry is moved from at most once. A second entry with the same id finds it taken and
    // is copied with empty cells instead of reading the moved-from one.
    std::vector<bool> taken(_entries.size(), false);
    std::vector<db::ResearchEntry> next;
    next.reserve(entries.size());
    // The new slots start empty, so entries that are new or changed are prepared when they are
    // next needed.
    std::vector<std::optional<PreparedCell>> displays(entries.size() * Q);
    std::vector<std::optional<QStaticText>> metaTexts(entries.size() * M);
    for (size_t i = 0; i < entries.size(); ++i) {
      auto found = before.find(entries[i].id);
      const size_t j = found == before.end() ? 0 : found->second;
      if (found != before.end() && !taken[j] && _entries[j] == entries[i]) {
        taken[j] = true;
        next.push_back(std::move(_entries[j]));
        // Both runs move along with the entry. If entry 3 becomes entry 1 with 4 questions, slots
        // 12 to 15 go to slots 4 to 7.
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
  // The order holds indexes into the entries, and an edit can change the very answer sorted by, so
  // it is recomputed even when the ids are the same.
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
  // The question count is the stride of the prepared cells, so after a change of columns old slots
  // would belong to other cells. All are emptied and resized before anything can index them.
  _displays.assign(_entries.size() * _columns.size(), std::nullopt);
  _metaTexts.assign(_entries.size() * _metaCols.size(), std::nullopt);
  _recomputeOrder();
  _relayout();
  // The edited question may be gone from the new columns; editing then ends and the editor is
  // brought in line.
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
  // The add line counts as one more row, so the scroll range has to be worked out again.
  _relayout();
  update();
}

// ---- geometry ----------------------------------------------------------------------------

void ResearchTable::_rebuildMetaCols() {
  _metaCols = buildMetaCols(_source, _tradeFilter, _hiddenMeta);
  // The slots are resized before the layout runs, as their stride is the number of meta columns.
  _metaTexts.assign(_entries.size() * _metaCols.size(), std::nullopt);
  _relayout();
}

// Yields the entry index for each displayed row. It has to run after any change to the entries,
// columns or sort, because an old index could point past the end of a shorter list.
void ResearchTable::_recomputeOrder() { _order = applySortToEntries(_entries, _columns, sort()); }

std::optional<state::SortState> ResearchTable::sort() const {
  const auto& value = _container.read(researchSortStateProvider(_studyId));
  // Until the provider holds a value, the table counts as unsorted.
  if (const auto* s = value.valueOrNull()) return *s;
  return std::nullopt;
}

int ResearchTable::frozenCount() const { return _container.read(state::frozenColumnProviderResearch(_studyId)); }

int ResearchTable::frozenMetaCells() const { return metaCellCountForFrozenSlot(_metaCols, frozenCount()); }

int ResearchTable::overlayWidth() const {
  if (frozenCount() <= 0) return 0;
  return static_cast<int>(frozenWidthPx(_metaCols, frozenMetaCells()));
}

// A width being dragged wins over the column's own, which lets the layout follow the pointer
// before anything is stored.
int ResearchTable::questionColWidth(int q) const {
  const auto& c = _columns[static_cast<size_t>(q)];
  if (auto o = _widthOverrides.find(c.column.id); o != _widthOverrides.end()) return o->second;
  return c.width;
}

// Fills the left edges first, since the box width, the scroll strip and the viewport height below
// are all computed from the total at their end. The setters at the end then clamp the offsets to
// the new ranges.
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
  // One extra edge closes the last column. With edges 40, 140 and 260 there are two columns, 100
  // and 120 wide, and the row is 260 wide.
  _colLeft.push_back(x);

  const int B = tableBoxWidth(), L = tableBoxLeft(), T = totalRowWidth();
  const bool strip = T > B;
  const int V = viewportHeight();
  const int contentH = _rowCount() * kRowHeight;
  // Changing the range can move the bar's value by itself; with signals on, that would call the
  // offset setter in the middle of the layout.
  _vbar->blockSignals(true);
  _vbar->setRange(0, std::max(0, contentH - V));
  _vbar->setPageStep(std::max(1, V));
  _vbar->setSingleStep(kRowHeight);
  _vbar->setGeometry(L + B - 10, kHeaderHeight, 10, V);
  _vbar->setVisible(contentH > V);
  _vbar->blockSignals(false);
  _hbar->blockSignals(true);
  // A 1400 pixel row in a 1000 pixel box scrolls from 0 to 400.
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

// The table is never wider than the widget. A row narrower than the minimum is widened to it where
// the widget has room, and the box is then centred.
int ResearchTable::tableBoxWidth() const {
  return std::min(width(), std::max(totalRowWidth(), kMinTableWidth));
}

int ResearchTable::tableBoxLeft() const { return std::max(0, (width() - tableBoxWidth()) / 2); }

bool ResearchTable::scrollStripShown() const { return totalRowWidth() > tableBoxWidth(); }

// The strip of the horizontal bar takes its height from the rows, and a widget too low for the
// header gives 0 rather than a negative height.
int ResearchTable::viewportHeight() const {
  return std::max(0, height() - kHeaderHeight - (scrollStripShown() ? kScrollStripHeight : 0));
}

int ResearchTable::_rowCount() const { return static_cast<int>(_entries.size()) + (_onAddRow ? 1 : 0); }

void ResearchTable::setVerticalOffset(int offset) {
  const int max = std::max(0, _rowCount() * kRowHeight - viewportHeight());
  offset = std::clamp(offset, 0, max);
  // The bar is compared as well, because a changed range may have moved it while the offset stayed
  // the same.
  if (offset == _vOffset && _vbar->value() == offset) return;
  _vOffset = offset;
  _vbar->blockSignals(true);
  _vbar->setValue(offset);
  _vbar->blockSignals(false);
  // The editor is a child widget and does not scroll with the painted cells, so it is placed again
  // after each move.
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

// Column -1 stands for the row number, here and in the other geometry methods. Others take the
// distance to the next edge, which exists for the last column too.
int ResearchTable::_widthOf(int column) const {
  if (column < 0) return kRowNumberWidth;
  return _colLeft[static_cast<size_t>(column) + 1] - _colLeft[static_cast<size_t>(column)];
}

// Frozen columns stand still; the others move with the shared horizontal offset.
QRect ResearchTable::headerRect(int column) const {
  // The row number, as column -1, is below any frozen cell count, so it stands still whenever
  // something is frozen.
  const bool frozen = column < frozenMetaCells() && frozenCount() > 0;
  const int x = tableBoxLeft() + _contentLeftOf(column) - (frozen ? 0 : _hOffset);
  return QRect(x, 0, _widthOf(column), kHeaderHeight);
}

// Takes a displayed row, not an entry index. The result may lie outside the viewport, since
// nothing is clipped here.
QRect ResearchTable::cellRect(int row, int column) const {
  const QRect h = headerRect(column);
  return QRect(h.x(), kHeaderHeight + row * kRowHeight - _vOffset, h.width(), kRowHeight);
}

QRect ResearchTable::sortArrowRect(int column) const {
  const QRect h = headerRect(column);
  // Question columns have a resize handle at their right edge, so their arrow is moved left to
  // clear it.
  const int right = column >= _metaCount() ? h.right() - kResearchResizeHandle : h.right() - 4;
  return QRect(right - kResearchArrowBox, h.center().y() - kResearchArrowBox / 2, kResearchArrowBox, kResearchArrowBox);
}

QRect ResearchTable::resizeHandleRect(int q) const {
  const QRect h = headerRect(_metaCount() + q);
  // QRect's right() is the last pixel inside, hence the 1. A header at x 100 and 80 wide has
  // right() 179, and the handle also ends on pixel 179.
  return QRect(h.right() + 1 - kResearchResizeHandle, 0, kResearchResizeHandle, kHeaderHeight);
}

QRect ResearchTable::addRowRect() const {
  if (!_onAddRow) return {};
  return QRect(tableBoxLeft(), kHeaderHeight + static_cast<int>(_entries.size()) * kRowHeight - _vOffset,
               tableBoxWidth(), kRowHeight);
}

// The prefix keeps meta keys apart from question ids, which share this one key space; the row
// number has the empty key.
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

// The pointer leads into the stored entries and holds only until the next list is set.
const db::ResearchEntry* ResearchTable::entryAt(int row) const {
  if (row < 0 || row >= static_cast<int>(_order.size())) return nullptr;
  return &_entries[static_cast<size_t>(_order[static_cast<size_t>(row)])];
}

const db::TemplateColumn* ResearchTable::_columnById(const std::string& id) const {
  for (const auto& c : _rawColumns)
    if (c.id == id) return &c;
  return nullptr;
}

// Finds what lies under a point, in the order in which things cover each other: the frozen overlay
// before the scrolled columns, and the scroll strip before the rows.
ResearchTable::Hit ResearchTable::_hitTest(QPoint pos) const {
  Hit hit;
  const int L = tableBoxLeft(), B = tableBoxWidth();
  if (pos.x() < L || pos.x() >= L + B) return hit;
  // Under the overlay the horizontal offset is left out, because frozen columns do not move. A
  // point there that meets no meta cell is on the row number and keeps column -1.
  const bool overlay = frozenCount() > 0 && pos.x() < L + overlayWidth();
  int column = -1;
  if (overlay) {
    const int cx = pos.x() - L;
    for (int k = 0; k < frozenMetaCells(); ++k)
      if (cx >= _contentLeftOf(k) && cx < _contentLeftOf(k) + _widthOf(k)) column = k;
  } else {
    const int cx = pos.x() - L + _hOffset;
    if (cx >= kRowNumberWidth) {
      // The first edge beyond the point, less one, is its column. With edges 40, 140 and 260, x
      // 150 finds 260 at index 2 and gives column 1; x 260 gives 2, which is past the last column
      // and hits nothing.
      auto it = std::upper_bound(_colLeft.begin(), _colLeft.end(), cx);
      const int k = static_cast<int>(it - _colLeft.begin()) - 1;
      if (k >= 0 && k < _columnCount()) column = k;
      else return hit;
    }
  }
  hit.column = column;
  if (pos.y() < kHeaderHeight) {
    hit.kind = Hit::Kind::header;
    // The handle is tested before the arrow, so it wins wherever the two meet.
    if (column >= _metaCount() && resizeHandleRect(column - _metaCount()).contains(pos)) hit.kind = Hit::Kind::resizeHandle;
    else if (_sortable(column) && sortArrowRect(column).contains(pos)) hit.kind = Hit::Kind::sortArrow;
    return hit;
  }
  if (scrollStripShown() && pos.y() >= height() - kScrollStripHeight) return {};
  // If rows were 40 high, a point 50 below the header with an offset of 30 would give 80 / 40, row
  // 2.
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


void ResearchTable::resizeEvent(QResizeEvent*) { _relayout(); }


// ---- sort, reorder, resize ----------------------------------------------------------------

void ResearchTable::toggleSort(const std::string& key) {
  if (_studyId.empty()) return;
  // Only the provider is changed here; the listener made in setStudy then recomputes the order and
  // repaints.
  _container.notifier(researchSortStateProvider(_studyId)).setSort(toggledSort(sort(), key));
}

void ResearchTable::_queueColumn(const std::string& columnId) {
  auto sync = _container.read(state::syncServiceProvider);
  if (sync && sync->isEnabled()) sync->enqueueRecord("template_columns", columnId, true);
}

// Called after a successful write: invalidating makes the columns be read again from the database.
void ResearchTable::_afterColumnWrite(const std::string& columnId, bool queue) {
  _container.invalidate(state::researchColumnsProvider(_studyId));
  if (queue) _queueColumn(columnId);
}

void ResearchTable::handleReorder(const std::string& draggedId, const std::string& targetId) {
  auto ids = reorderedColumnIds(_rawColumns, draggedId, targetId);
  // No new order means the move changes nothing, so nothing is written or queued.
  if (!ids) return;
  try {
    db::TemplateDao(*_container.read(state::databaseProvider)).reorderColumns(*ids);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("reordering columns failed: ") + e.what());
    // After a failed write the old order stays on screen and nothing is queued for sync.
    return;
  }
  auto sync = _container.read(state::syncServiceProvider);
  if (sync && sync->isEnabled())
    for (const auto& id : *ids) sync->enqueueRecord("template_columns", id, true);
  _container.invalidate(state::researchColumnsProvider(_studyId));
}

// Starts from the width now on screen, including an earlier override. An unknown id sets no width,
// and updateResize then stops.
void ResearchTable::beginResize(const std::string& columnId) {
  for (int q = 0; q < static_cast<int>(_columns.size()); ++q)
    if (_columns[static_cast<size_t>(q)].column.id == columnId) _liveWidth = questionColWidth(q);
}

void ResearchTable::updateResize(const std::string& columnId, int dx) {
  if (!_liveWidth) beginResize(columnId);
  if (!_liveWidth) return;
  // dx is the step since the last call, not since the press: from 150, two steps of 10 give 170 if
  // the limits allow. The clamped sum is what is kept, so distance dragged past a limit is not
  // owed when the pointer turns back.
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
  // A handle pressed and released without a drag has no override, and so causes no write.
  if (found == _widthOverrides.end()) return;
  // The width is copied out first, because erasing the override ends the life of what the iterator
  // points to.
  const int width = found->second;
  _liveWidth.reset();
  _widthOverrides.erase(found);
  _relayout();
  update();
  _storeColumnWidth(columnId, width);
}

void ResearchTable::_storeColumnWidth(const std::string& columnId, int width) {
  // Only the width and the change time are set in the companion.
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
    // Entries whose data is no object, and missing or null answers, add nothing to the measured
    // values.
    if (!e.data.is_object()) continue;
    auto v = e.data.find(columnId);
    if (v == e.data.end() || v->is_null()) continue;
    values << QString::fromStdString(researchAnswerText(*v));
  }
  const int width = computeAutoFitWidth(_fonts.text, values, QString::fromStdString(column->displayName));
  // Any dragged width is dropped, as it would otherwise keep hiding the fitted one.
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
  // A dismissed dialog ends here, before a folder is made.
  if (!picked || picked->empty()) return;
  std::filesystem::path folder;
  try {
    folder = imagesRoot() / "research" / entryId;
    std::filesystem::create_directories(folder);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("the screenshot folder cannot be made: ") + e.what());
    return;
  }
  // The watcher is a child of the table and the table is the connection's context, so a table
  // destroyed during the compression gets no call.
  auto* watcher = new QFutureWatcher<CompressResult>(this);
  QPointer<ResearchTable> guard(this);
  connect(watcher, &QFutureWatcher<CompressResult>::finished, this, [guard, watcher, entryId] {
    // The deletion waits for the event loop, so the result can still be read below.
    watcher->deleteLater();
    if (!guard) return;
    CompressResult result;
    try {
      // Reading the result throws again what the background work threw, which is why it sits
      // inside the try.
      result = watcher->result();
    } catch (const std::exception& e) {
      debugLog("Research", std::string("storing the screenshot failed: ") + e.what());
      return;
    } catch (...) {
      debugLog("Research", "storing the screenshot failed");
      return;
    }
    // The callback runs before the queueing, so a failure to queue is logged but does not take the
    // picture from the entry.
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
  // The future is set after the signal is connected, so even a job that is already done is
  // reported.
  watcher->setFuture(ImageCompressionService::compress(*picked, folder.string(), "screenshot"));
}

}  // namespace vp::research
