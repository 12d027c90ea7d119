#include "presentation/screens/team/team_table.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <numeric>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"

namespace vp {

// ---- sorting ------------------------------------------------------------------------------

int compareTeamSortKeys(const TeamSortKey& a, const TeamSortKey& b) {
  if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
  if (const auto* x = std::get_if<int64_t>(&a)) {
    const int64_t y = std::get<int64_t>(b);
    return *x < y ? -1 : (*x > y ? 1 : 0);
  }
  const int c = std::get<std::string>(a).compare(std::get<std::string>(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<int> teamSortOrder(const std::vector<TeamSortKey>& keys, bool ascending) {
  std::vector<int> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int l, int r) {
    const int c = compareTeamSortKeys(keys[l], keys[r]);
    return ascending ? c < 0 : c > 0;
  });
  return order;
}

TeamSortState tapTeamSortColumn(TeamSortState state, int column, bool sortable) {
  if (!sortable) return state;
  if (state.column == column) return {column, !state.ascending};
  return {column, true};
}

// ---- cells ----------------------------------------------------------------------------------

namespace {

const QColor kTeamTableMutedText{0xC8, 0xC8, 0xCC};  // light grey of plain cells

QFont teamTablePartFont(const TeamCellPart& part) {
  QFont f;
  f.setPixelSize(part.pixelSize);
  f.setWeight(QFont::Weight(part.weight));
  if (part.tabular) f = tabularFont(f);
  return f;
}

QSize teamTablePartSize(const TeamCellPart& part) {
  switch (part.kind) {
    case TeamCellPart::Kind::pill: return TeamStatusPill::sizeFor(part.text);
    case TeamCellPart::Kind::iconButton: return {28, 28};
    case TeamCellPart::Kind::text: {
      const QFontMetrics fm(teamTablePartFont(part));
      return {fm.horizontalAdvance(part.text), fm.height()};
    }
  }
  return {};
}

int teamTableCellHeight(const TeamCell& cell) {
  int h = 0;
  for (size_t i = 0; i < cell.parts.size(); ++i) h += teamTablePartSize(cell.parts[i]).height() + (i ? 2 : 0);
  return h;
}

QPointer<TeamColumnMenu> gTeamColumnMenu;
// A menu in a tiny window still shows two entries.
constexpr int kTeamColumnMenuMinHeight = 2 * TeamColumnMenu::kEntryHeight + 16;

}  // namespace

TeamCell TeamCell::muted(const QString& text) {
  TeamCellPart p;
  p.text = text;
  p.colour = kTeamTableMutedText;
  return {{p}};
}

TeamCell TeamCell::pill(const QString& label, const QColor& colour) {
  TeamCellPart p;
  p.kind = TeamCellPart::Kind::pill;
  p.text = label;
  p.colour = colour;
  return {{p}};
}

TeamCell TeamCell::iconButton(const QString& icon, const QColor& colour, const QString& tooltip,
                              std::function<void(const TeamCellHit&)> onClick, int iconSize) {
  TeamCellPart p;
  p.kind = TeamCellPart::Kind::iconButton;
  p.text = icon;
  p.colour = colour;
  p.tooltip = tooltip;
  p.onClick = std::move(onClick);
  p.iconSize = iconSize;
  return {{p}};
}

// ---- the pill -------------------------------------------------------------------------------

TeamStatusPill::TeamStatusPill(const QString& label, const QColor& colour, QWidget* parent)
    : QWidget(parent), _label(label), _colour(colour) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont TeamStatusPill::font() {
  QFont f;
  f.setPixelSize(11);
  f.setWeight(QFont::DemiBold);
  return f;
}

QSize TeamStatusPill::sizeFor(const QString& label) {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(label) + 16, fm.height() + 6};
}

QSize TeamStatusPill::sizeHint() const { return sizeFor(_label); }

void TeamStatusPill::paint(QPainter& p, QPoint topLeft, const QString& label, const QColor& colour, int maxWidth) {
  p.save();
  p.setFont(font());
  // Measured in the face the painter draws with, so the fill fits the painted label.
  const QFontMetrics fm(p.font());
  const int natural = fm.horizontalAdvance(label) + 16;
  const int w = std::min(natural, std::max(0, maxWidth));
  const QRect box(topLeft, QSize(w, fm.height() + 6));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colour, 0.13));
  p.drawRoundedRect(box, 6, 6);
  p.setPen(colour);
  const QRect text = box.adjusted(8, 3, -8, -3);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             w >= natural ? label : fm.elidedText(label, Qt::ElideRight, text.width()));
  p.restore();
}

void TeamStatusPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, {0, 0}, _label, _colour, width());
}

// ---- the painted table ------------------------------------------------------------------------

TeamTableView::TeamTableView(QWidget* parent)
    : QWidget(parent), _hoverAnim(new QVariantAnimation(this)), _fadeAnim(new QVariantAnimation(this)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  for (auto* a : {_hoverAnim, _fadeAnim}) {
    a->setDuration(90);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
  }
  connect(_hoverAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _hoverOpacity = v.toDouble();
    update();
  });
  connect(_fadeAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _fadeOpacity = v.toDouble();
    update();
  });
  connect(_fadeAnim, &QVariantAnimation::finished, this, [this] { _fadingRow.reset(); });
}

TeamTableView::~TeamTableView() = default;

void TeamTableView::setSpecs(std::vector<ColumnSpec> specs, int rowCount, QString emptyText, bool bare,
                             bool expandable) {
  _specs = std::move(specs);
  _rowCount = rowCount;
  _emptyText = std::move(emptyText);
  _bare = bare;
  _expandable = expandable;
  dropCellCache();
  // Panels are built afresh from the new rows.
  for (auto& [key, panel] : _panels)
    if (panel) panel->deleteLater();
  _panels.clear();
  relayoutRows();
}

void TeamTableView::dropCellCache() { _cellCache.clear(); }

int TeamTableView::_measureRowHeight() const {
  int content = 28;  // the action slot's button
  if (_rowCount > 0) {
    const auto& cells = _cellsOf(0);
    for (const auto& c : cells) content = std::max(content, teamTableCellHeight(c));
  }
  return content + 20;
}

void TeamTableView::relayoutRows() {
  _rowHeight = _measureRowHeight();
  _panelRowTops.clear();
  // Hide panels whose rows left; build those of expanded rows.
  std::set<std::string> present;
  if (_expandable && !_expanded.empty()) {
    int y = kHeaderHeight;
    std::vector<int> tops(_rowCount);
    bool anyPanel = false;
    for (int r = 0; r < _rowCount; ++r) {
      tops[r] = y;
      y += _rowHeight;
      const std::string key = rowKeyAt(r);
      if (!_expanded.count(key)) continue;
      present.insert(key);
      QPointer<QWidget>& panel = _panels[key];
      if (!panel) {
        panel = buildPanel(r);
        if (panel) panel->setParent(this);
      }
      if (!panel) continue;
      anyPanel = true;
      const int h = panel->hasHeightForWidth() ? panel->heightForWidth(width()) : panel->sizeHint().height();
      panel->setGeometry(0, y, width(), h);
      panel->show();
      y += h;
    }
    if (anyPanel) _panelRowTops = std::move(tops);
  }
  for (auto& [key, panel] : _panels)
    if (panel && !present.count(key)) panel->hide();
  const int h = sizeHint().height();
  setMinimumHeight(h);
  setMaximumHeight(h);
  updateGeometry();
  update();
}

void TeamTableView::_placePanels() {
  if (!_panelRowTops.empty()) relayoutRows();
}

QSize TeamTableView::sizeHint() const {
  int h = kHeaderHeight;
  if (_rowCount == 0) {
    QFont f;
    f.setPixelSize(13);
    h += 36 + QFontMetrics(f).height() + 36;
  } else if (!_panelRowTops.empty()) {
    h = _panelRowTops.back() + _rowHeight;
    const std::string key = rowKeyAt(_rowCount - 1);
    auto it = _panels.find(key);
    if (_expanded.count(key) && it != _panels.end() && it->second) h += it->second->height();
  } else {
    h += _rowCount * _rowHeight;
  }
  return {600, h};
}

QSize TeamTableView::minimumSizeHint() const { return {200, sizeHint().height()}; }

std::vector<int> TeamTableView::_columnLefts() const {
  std::vector<int> lefts;
  const int inner = std::max(0, width() - 32 - kTrailingWidth);
  int total = 0;
  for (const auto& s : _specs) total += std::max(1, s.flex);
  int acc = 0;
  for (const auto& s : _specs) {
    lefts.push_back(16 + (total ? inner * acc / total : 0));
    acc += std::max(1, s.flex);
  }
  lefts.push_back(16 + inner);
  return lefts;
}

int TeamTableView::_rowTop(int row) const {
  if (!_panelRowTops.empty()) return _panelRowTops[row];
  return kHeaderHeight + row * _rowHeight;
}

int TeamTableView::_rowAtY(int y) const {
  if (y < kHeaderHeight || _rowCount == 0) return -1;
  if (_panelRowTops.empty()) {
    const int r = (y - kHeaderHeight) / std::max(1, _rowHeight);
    return r < _rowCount ? r : -1;
  }
  auto it = std::upper_bound(_panelRowTops.begin(), _panelRowTops.end(), y);
  if (it == _panelRowTops.begin()) return -1;
  const int r = int(it - _panelRowTops.begin()) - 1;
  return y < _panelRowTops[r] + _rowHeight ? r : -1;
}

QRect TeamTableView::captionRect(int column) const {
  const auto lefts = _columnLefts();
  if (column < 0 || column >= int(_specs.size())) return {};
  return QRect(lefts[column], 0, lefts[column + 1] - lefts[column], kHeaderHeight - 1);
}

QRect TeamTableView::rowRect(int row) const {
  if (row < 0 || row >= _rowCount) return {};
  return QRect(0, _rowTop(row), width(), _rowHeight);
}

const std::vector<TeamCell>& TeamTableView::_cellsOf(int row) const {
  auto it = _cellCache.find(row);
  if (it != _cellCache.end()) return it->second;
  std::vector<TeamCell> cells;
  cells.reserve(_specs.size() + 1);
  for (int c = 0; c < int(_specs.size()); ++c) cells.push_back(cellAt(row, c));
  cells.push_back(trailingAt(row));
  // Only the rows on screen are kept; a long scroll does not grow the cache for ever.
  if (_cellCache.size() > 400) _cellCache.clear();
  return _cellCache.emplace(row, std::move(cells)).first->second;
}

std::vector<QRect> TeamTableView::_partRects(int row, int column) const {
  std::vector<QRect> out;
  const auto lefts = _columnLefts();
  const auto& cells = _cellsOf(row);
  const int ci = column < 0 ? int(_specs.size()) : column;
  const TeamCell& cell = cells[ci];
  int left, right;
  if (column < 0) {
    left = lefts.back();
    right = left + kTrailingWidth;
  } else {
    left = lefts[column];
    right = lefts[column + 1] - 8;  // a little air before the next column
  }
  const int cellW = std::max(0, right - left);
  const int total = teamTableCellHeight(cell);
  int y = _rowTop(row) + (_rowHeight - total) / 2;
  for (const auto& part : cell.parts) {
    const QSize s = teamTablePartSize(part);
    int x = left;
    int w = std::min(s.width(), cellW);
    if (column < 0) x = left + (kTrailingWidth - s.width()) / 2, w = s.width();
    out.emplace_back(x, y, w, s.height());
    y += s.height() + 2;
  }
  return out;
}

std::optional<QRect> TeamTableView::partRect(int row, int column, int part) const {
  if (row < 0 || row >= _rowCount) return std::nullopt;
  const auto rects = _partRects(row, column);
  if (part < 0 || part >= int(rects.size())) return std::nullopt;
  return QRect(mapToGlobal(rects[part].topLeft()), rects[part].size());
}

QString TeamTableView::captionText(int column) const {
  return column >= 0 && column < int(_specs.size()) ? _specs[column].label.toUpper() : QString();
}

QString TeamTableView::cellText(int row, int column) const {
  if (row < 0 || row >= _rowCount || column < 0 || column >= int(_specs.size())) return {};
  QStringList lines;
  for (const TeamCellPart& part : cellAt(row, column).parts) lines << part.text;
  return lines.join(QLatin1Char('\n'));
}

bool TeamTableView::captionShowsSortArrow(int column) const {
  return column == _hoverCaption && column >= 0 && column < int(_specs.size()) && _specs[column].sortable;
}

bool TeamTableView::captionShowsFilterMark(int column) const {
  return column >= 0 && column < int(_specs.size()) && _specs[column].menu && _specs[column].filterActive;
}

TeamTableView::Hit TeamTableView::_hitAt(QPoint pos) const {
  Hit hit;
  if (pos.y() < kHeaderHeight - 1) {
    for (int c = 0; c < int(_specs.size()); ++c)
      if (captionRect(c).contains(pos)) return {Hit::Where::caption, -1, c, -1};
    return hit;
  }
  const int row = _rowAtY(pos.y());
  if (row < 0) return hit;
  for (int c = -1; c < int(_specs.size()); ++c) {
    const auto rects = _partRects(row, c);
    const auto& cell = _cellsOf(row)[c < 0 ? _specs.size() : size_t(c)];
    for (int p = 0; p < int(rects.size()); ++p)
      if (rects[p].contains(pos) && (cell.parts[p].onClick || !cell.parts[p].tooltip.isEmpty()))
        return {Hit::Where::part, row, c, p};
  }
  return {Hit::Where::row, row, -1, -1};
}

void TeamTableView::_setHover(std::optional<int> row, int column, int part) {
  if (row != _hoverRow) {
    if (_hoverRow) {
      _fadingRow = _hoverRow;
      _fadeAnim->stop();
      _fadeAnim->setStartValue(_hoverOpacity);
      _fadeAnim->setEndValue(0.0);
      _fadeAnim->start();
    }
    _hoverRow = row;
    _hoverAnim->stop();
    _hoverOpacity = 0;
    if (row) _hoverAnim->start();
  }
  _hoverColumn = column;
  _hoverPart = part;
  update();
}

void TeamTableView::mouseMoveEvent(QMouseEvent* e) {
  const Hit hit = _hitAt(e->position().toPoint());
  const int caption = hit.where == Hit::Where::caption ? hit.column : -1;
  if (caption != _hoverCaption) {
    _hoverCaption = caption;
    update();
  }
  std::optional<int> row;
  if (hit.row >= 0) row = hit.row;
  _setHover(row, hit.where == Hit::Where::part ? hit.column : -2, hit.where == Hit::Where::part ? hit.part : -1);
  bool hand = false;
  if (hit.where == Hit::Where::caption) hand = _specs[hit.column].sortable;
  if (hit.where == Hit::Where::part) {
    const auto& cell = _cellsOf(hit.row)[hit.column < 0 ? _specs.size() : size_t(hit.column)];
    hand = bool(cell.parts[hit.part].onClick) || _expandable;
  }
  if (hit.where == Hit::Where::row) hand = _expandable;
  setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TeamTableView::leaveEvent(QEvent*) {
  _hoverCaption = -1;
  _setHover(std::nullopt, -2, -1);
  unsetCursor();
}

void TeamTableView::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TeamTableView::mouseReleaseEvent(QMouseEvent* e) {
  const Hit hit = _hitAt(e->position().toPoint());
  if (hit.where == Hit::Where::caption) {
    if (e->button() == Qt::LeftButton) tapCaption(hit.column);
    if (e->button() == Qt::RightButton) openColumnMenu(hit.column);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  if (hit.where == Hit::Where::part) {
    const auto& cell = _cellsOf(hit.row)[hit.column < 0 ? _specs.size() : size_t(hit.column)];
    if (cell.parts[hit.part].onClick) {
      clickPart(hit.row, hit.column, hit.part);
      return;
    }
  }
  if (hit.row >= 0 && _expandable) toggleRow(hit.row);
}

void TeamTableView::tapCaption(int column) {
  if (column < 0 || column >= int(_specs.size())) return;
  const TeamSortState next = tapTeamSortColumn(_sort, column, _specs[column].sortable);
  if (next == _sort) return;
  _sort = next;
  resort();
}

void TeamTableView::openColumnMenu(int column) {
  if (column < 0 || column >= int(_specs.size()) || !_specs[column].menu) return;
  if (gTeamColumnMenu) gTeamColumnMenu->parentWidget()->deleteLater();
  auto* layer = new OverlayLayer(this);
  layer->setObjectName(QStringLiteral("teamColumnMenuLayer"));
  QPointer<OverlayLayer> weakLayer(layer);
  layer->setOutsideClickHandler([weakLayer] {
    if (weakLayer) weakLayer->deleteLater();
  });
  auto* menu = new TeamColumnMenu(*_specs[column].menu, layer);
  gTeamColumnMenu = menu;
  // No taller than the window (less a margin); the rest scrolls.
  const QSize natural = menu->sizeHint();
  menu->resize(natural.width(), std::min(natural.height(), std::max(kTeamColumnMenuMinHeight, layer->height() - 16)));
  // Against the left edge of the caption cell, kept inside the window.
  QPoint at = layer->mapFromGlobal(mapToGlobal(captionRect(column).topLeft()));
  at.setX(std::clamp(at.x(), 0, std::max(0, layer->width() - menu->width())));
  at.setY(std::clamp(at.y(), 0, std::max(0, layer->height() - menu->height())));
  menu->move(at);
  layer->show();
  layer->raise();
  menu->show();
}

void TeamTableView::toggleRow(int row) {
  if (!_expandable || row < 0 || row >= _rowCount) return;
  const std::string key = rowKeyAt(row);
  if (!_expanded.erase(key)) _expanded.insert(key);
  relayoutRows();
}

void TeamTableView::clickPart(int row, int column, int part) {
  if (row < 0 || row >= _rowCount) return;
  const auto rects = _partRects(row, column);
  // Copied: the action may rebuild the table and drop its cells.
  const TeamCell cell = _cellsOf(row)[column < 0 ? _specs.size() : size_t(column)];
  if (part < 0 || part >= int(cell.parts.size()) || !cell.parts[part].onClick) return;
  cell.parts[part].onClick({this, QRect(mapToGlobal(rects[part].topLeft()), rects[part].size())});
}

void TeamTableView::resizeEvent(QResizeEvent*) {
  dropCellCache();
  _placePanels();
}

bool TeamTableView::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const Hit hit = _hitAt(help->pos());
    if (hit.where == Hit::Where::part) {
      const auto& cell = _cellsOf(hit.row)[hit.column < 0 ? _specs.size() : size_t(hit.column)];
      if (!cell.parts[hit.part].tooltip.isEmpty()) {
        QToolTip::showText(help->globalPos(), cell.parts[hit.part].tooltip, this);
        return true;
      }
    }
    QToolTip::hideText();
    e->ignore();
    return true;
  }
  return QWidget::event(e);
}

void TeamTableView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!_bare) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setClipPath(clip);
  }
  const auto lefts = _columnLefts();
  const auto cellRight = [&](int column) {
    return column < 0 ? lefts.back() + kTrailingWidth : lefts[column + 1] - 8;
  };
  // Header.
  QFont caption;
  caption.setPixelSize(10);
  caption.setWeight(QFont::DemiBold);
  caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
  const QFontMetrics cfm(caption);
  for (int c = 0; c < int(_specs.size()); ++c) {
    const QRect cell = captionRect(c).adjusted(0, 10, -8, -10);
    int markers = 0;
    if (captionShowsSortArrow(c)) markers += 15;
    if (captionShowsFilterMark(c)) markers += 15;
    const QString text = cfm.elidedText(captionText(c), Qt::ElideRight, std::max(0, cell.width() - markers));
    p.setFont(caption);
    p.setPen(colors::secondaryText);
    p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
    int x = cell.left() + cfm.horizontalAdvance(text) + 4;
    const int iconTop = cell.center().y() - 5;
    if (captionShowsSortArrow(c)) {
      const bool down = _sort.column == c && !_sort.ascending;
      paintMaterialIcon(p, down ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"),
                        QRectF(x, iconTop, 11, 11), colors::secondaryText);
      x += 15;
    }
    if (captionShowsFilterMark(c))
      paintMaterialIcon(p, QStringLiteral("filter_list"), QRectF(x, iconTop, 11, 11), colors::accent);
  }
  p.fillRect(QRect(0, kHeaderHeight - 1, width(), 1), colors::divider);

  if (_rowCount == 0) {
    QFont f;
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(colors::secondaryText);
    p.drawText(QRect(0, kHeaderHeight + 36, width(), QFontMetrics(f).height()), Qt::AlignCenter, _emptyText);
  } else {
    const QRect dirty = e->rect();
    int first = std::max(0, _rowAtY(std::max(dirty.top(), kHeaderHeight)));
    if (_rowAtY(std::max(dirty.top(), kHeaderHeight)) < 0 && !_panelRowTops.empty()) {
      auto it = std::upper_bound(_panelRowTops.begin(), _panelRowTops.end(), dirty.top());
      first = std::max(0, int(it - _panelRowTops.begin()) - 1);
    }
    for (int r = first; r < _rowCount; ++r) {
      const int top = _rowTop(r);
      if (top > dirty.bottom()) break;
      if (top + _rowHeight < dirty.top()) continue;
      double tint = 0;
      if (_hoverRow && *_hoverRow == r) tint = _hoverOpacity;
      if (_fadingRow && *_fadingRow == r) tint = std::max(tint, _fadeOpacity);
      if (tint > 0) p.fillRect(QRect(0, top, width(), _rowHeight), colors::withOpacity(colors::white, 0.04 * tint));
      if (!_bare && r > 0) p.fillRect(QRect(16, top, width() - 32, 1), colors::divider);
      const auto& cells = _cellsOf(r);
      for (int c = -1; c < int(_specs.size()); ++c) {
        const TeamCell& cell = cells[c < 0 ? _specs.size() : size_t(c)];
        const auto rects = _partRects(r, c);
        for (int i = 0; i < int(cell.parts.size()); ++i) {
          const TeamCellPart& part = cell.parts[i];
          const QRect box = rects[i];
          const bool hovered = _hoverRow && *_hoverRow == r && _hoverColumn == c && _hoverPart == i;
          switch (part.kind) {
            case TeamCellPart::Kind::text: {
              if (hovered && part.onClick)
                p.fillRect(box.adjusted(-3, 0, 3, 0), colors::withOpacity(colors::white, 0.06));
              const QFont f = teamTablePartFont(part);
              p.setFont(f);
              p.setPen(part.colour);
              // Cut against the cell's share, not the measured width: the painted face may
              // measure a pixel wider than the metrics the part was laid out with.
              const QRect line(box.left(), box.top(), cellRight(c) - box.left(), box.height());
              p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(p.font()).elidedText(part.text, Qt::ElideRight, line.width()));
              break;
            }
            case TeamCellPart::Kind::pill:
              TeamStatusPill::paint(p, box.topLeft(), part.text, part.colour, cellRight(c) - box.left());
              break;
            case TeamCellPart::Kind::iconButton: {
              if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(colors::withOpacity(colors::white, 0.08));
                p.drawEllipse(box);
              }
              const int s = part.iconSize;
              paintMaterialIcon(p, part.text, QRectF(box.center().x() - s / 2.0 + 0.5, box.center().y() - s / 2.0 + 0.5, s, s),
                                part.colour);
              break;
            }
          }
        }
      }
    }
  }
  if (!_bare) {
    p.setClipping(false);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
}

// ---- the column menu ----------------------------------------------------------------------------

namespace {
QFont teamColumnMenuFont() {
  QFont f;
  f.setPixelSize(14);
  return f;
}
}  // namespace

TeamColumnMenu* openTeamColumnMenu() { return gTeamColumnMenu.data(); }

TeamColumnMenu::TeamColumnMenu(std::vector<TeamColumnMenuEntry> entries, QWidget* parent)
    : QWidget(parent), _entries(std::move(entries)) {
  setObjectName(QStringLiteral("teamColumnMenu"));
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

QSize TeamColumnMenu::sizeHint() const {
  const QFontMetrics fm(teamColumnMenuFont());
  int w = 112;
  for (const auto& e : _entries) w = std::max(w, 16 + 20 + 8 + fm.horizontalAdvance(e.label) + 24);
  return {std::min(w, 280), int(_entries.size()) * kEntryHeight + 16};
}

void TeamColumnMenu::pick(int index) {
  if (index < 0 || index >= int(_entries.size())) return;
  const auto action = _entries[index].onSelected;
  if (QWidget* layer = parentWidget()) {
    layer->hide();
    layer->deleteLater();
  }
  if (action) action();
}

void TeamColumnMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::elevated);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  const QFont f = teamColumnMenuFont();
  const QFontMetrics fm(f);
  p.setFont(f);
  p.setClipRect(rect().adjusted(1, 8, -1, -8));
  for (int i = 0; i < int(_entries.size()); ++i) {
    const QRect row(0, 8 + i * kEntryHeight - _scroll, width(), kEntryHeight);
    if (row.bottom() < 0 || row.top() > height()) continue;
    if (i == _hover) p.fillRect(row.adjusted(1, 0, -1, 0), colors::withOpacity(colors::white, 0.05));
    if (_entries[i].ticked)
      paintMaterialIcon(p, QStringLiteral("check"), QRectF(16 + 2.5, row.center().y() - 7.5, 15, 15), colors::accent);
    p.setPen(colors::text);
    const QRect text(16 + 20 + 8, row.top(), width() - 16 - 20 - 8 - 16, row.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(_entries[i].label, Qt::ElideRight, text.width()));
  }
  if (const int range = maxScroll(); range > 0) {
    // A thin thumb says there is more above or below.
    const double track = height() - 16;
    const double thumb = std::max(24.0, track * track / (track + range));
    const double top = 8 + (track - thumb) * _scroll / range;
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::white, 0.25));
    p.drawRoundedRect(QRectF(width() - 6, top, 3, thumb), 1.5, 1.5);
  }
}

int TeamColumnMenu::maxScroll() const {
  return std::max(0, int(_entries.size()) * kEntryHeight + 16 - height());
}

void TeamColumnMenu::scrollBy(int dy) {
  const int next = std::clamp(_scroll + dy, 0, maxScroll());
  if (next == _scroll) return;
  _scroll = next;
  _hover = -1;
  update();
}

int TeamColumnMenu::entryAt(double y) const {
  if (y < 8 || y > height() - 8) return -1;
  const int i = int(y - 8 + _scroll) / kEntryHeight;
  return i >= 0 && i < int(_entries.size()) ? i : -1;
}

void TeamColumnMenu::wheelEvent(QWheelEvent* e) {
  const QPoint pixels = e->pixelDelta();
  scrollBy(pixels.isNull() ? -e->angleDelta().y() * kEntryHeight / 120 : -pixels.y());
  e->accept();
}

void TeamColumnMenu::resizeEvent(QResizeEvent*) { scrollBy(0); }

void TeamColumnMenu::mouseMoveEvent(QMouseEvent* e) {
  const int next = entryAt(e->position().y());
  if (next != _hover) {
    _hover = next;
    update();
  }
}

void TeamColumnMenu::leaveEvent(QEvent*) {
  _hover = -1;
  update();
}

void TeamColumnMenu::mouseReleaseEvent(QMouseEvent* e) {
  const int i = entryAt(e->position().y());
  if (i >= 0) pick(i);
}

}  // namespace vp
