/*
 * Shows the list of filterable columns with saved filter chips above it, and the popup that limits
 * the table to the last N trades. The panel keeps no copy of the filters: it reads them from the
 * provider container, and its subscriptions call _rebuild(), which recreates chips and rows. A tap
 * on a row opens a popup beside it; the Last N popup writes the filter map and then closes, and
 * the change comes back to the panel through the subscription. Both classes hold the container by
 * reference, so it must outlive them.
 */
#include "presentation/screens/trades/widgets/filters/trades_filter_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "domain/columns/column_filter_text.h"
#include "presentation/screens/trades/widgets/filters/column_filter_popup.h"
#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/filter_pill.h"
#include "presentation/widgets/popup_shadow.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/saved_filter_loader.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_view_state.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

// An entry with an empty value counts as no filter, so a map with one filled and one empty entry
// gives 1. The Last N entry lives in the same map and is counted too.
int activeEntries(const state::FilterMap& filters) {
  int n = 0;
  for (const auto& [key, value] : filters)
    if (!value.empty()) ++n;
  return n;
}

// An outlined funnel, drawn on the glyphs' 24-unit grid.
class FunnelIcon : public QWidget {
 public:
  explicit FunnelIcon(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    beginGlyphGrid(p, QRectF(rect()), colors::secondaryText);
    QPainterPath path;
    path.moveTo(4, 5);
    path.lineTo(20, 5);
    path.lineTo(14, 12.5);
    path.lineTo(14, 19);
    path.lineTo(10, 21);
    path.lineTo(10, 12.5);
    path.closeSubpath();
    p.drawPath(path);
    p.restore();
  }
};

// The second selector reaches the content widget, which sits two levels down inside the viewport,
// so the surface painted by the panel can show through.
QScrollArea* transparentScroll(QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  return area;
}

}  // namespace

// ---- FilterPanelRow ---------------------------------------------------------------------

FilterPanelRow::FilterPanelRow(const QString& label, bool active, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _active(active), _onTap(std::move(onTap)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Measured once, which is enough because the label and the active flag are given at
  // construction. The call runs this class's own sizeHint(), as virtual calls in a constructor do
  // not reach subclasses.
  setFixedHeight(sizeHint().height());
}

QFont FilterPanelRow::labelFont() const { return filterFont(this, 12, _active ? QFont::DemiBold : QFont::Normal); }

// The two 4s are the vertical padding that paintEvent() takes off the inner rectangle. A font 15
// px high gives a row of 25 px.
QSize FilterPanelRow::sizeHint() const { return {200, 1 + 4 + QFontMetrics(labelFont()).height() + 4 + 1}; }

void FilterPanelRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect inner = innerRect();
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.12));
    p.drawRoundedRect(QRectF(inner), 6, 6);
  }
  const QRect content = inner.adjusted(6, 4, -6, -4);
  if (_active) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::accent);
    // QRect::center() rounds down: for a content rectangle 15 px high starting at 0 it gives 7.
    // Subtracting 2.5 puts the 6 px dot from 4.5 to 10.5, centred on the true middle of 7.5.
    p.drawEllipse(QRectF(content.left(), content.center().y() - 2.5, 6, 6));
  }
  // The 12 px for the dot and its gap are kept on inactive rows too, so the names stay aligned
  // when a filter is switched on.
  const QRect text = content.adjusted(12, 0, 0, 0);
  const QFont f = labelFont();
  p.setFont(f);
  p.setPen(_active ? colors::accent : colors::text);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(_label, Qt::ElideRight, text.width()));
}

// ---- TradesFilterPanel ------------------------------------------------------------------

TradesFilterPanel::TradesFilterPanel(state::ProviderContainer& container, std::vector<db::TemplateColumn> columns,
                                     QWidget* parent)
    : QWidget(parent), _container(container), _columns(std::move(columns)) {
  setObjectName(QStringLiteral("vpTradesFilterPanel"));
  setFixedWidth(200);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(12, 10, 4, 6);
  header->setSpacing(0);
  header->addWidget(new FunnelIcon(this));
  header->addSpacing(6);
  auto* title = new QLabel(QStringLiteral("Filters"), this);
  title->setFont(filterFont(this, 12, QFont::DemiBold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  header->addWidget(title);
  header->addStretch(1);
  // Only the open flag is written; the filters stay as they are, and whoever watches the flag
  // takes the panel away.
  auto* close = new AppIconButton(Glyph::close, [this] {
    _container.notifier(state::filterPanelOpenProvider).set(false);
  }, 24, 14, this);
  close->setObjectName(QStringLiteral("vpFilterPanelClose"));
  close->setTooltipText(QStringLiteral("Close filters"));
  close->setColor(colors::secondaryText);
  header->addWidget(close);
  col->addLayout(header);

  auto* summary = new QHBoxLayout;
  summary->setContentsMargins(12, 0, 12, 8);
  _summary = new QLabel(this);
  _summary->setObjectName(QStringLiteral("vpFilterPanelSummary"));
  _summary->setFont(filterFont(this, 11));
  _summary->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  summary->addWidget(_summary);
  summary->addStretch(1);
  _clearAll = new TextLink(QStringLiteral("Clear all"), 11, QFont::Medium, [this] { clearAll(); }, this);
  _clearAll->setObjectName(QStringLiteral("vpFilterPanelClearAll"));
  summary->addWidget(_clearAll);
  col->addLayout(summary);

  _chipsHost = new QWidget(this);
  auto* chipsHostLayout = new QVBoxLayout(_chipsHost);
  chipsHostLayout->setContentsMargins(0, 0, 0, 0);
  col->addWidget(_chipsHost);

  _list = transparentScroll(this);
  _list->setObjectName(QStringLiteral("vpFilterPanelList"));
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _listHost = new QWidget;
  auto* listHostLayout = new QVBoxLayout(_listHost);
  listHostLayout->setContentsMargins(0, 4, 0, 4);
  listHostLayout->setSpacing(0);
  // Keeps a short list at the top instead of spreading its rows over the height of the panel.
  listHostLayout->setAlignment(Qt::AlignTop);
  _list->setWidget(_listHost);
  col->addWidget(_list, 1);

  // Each of the three states changes something _rebuild() draws: the filters set the summary and
  // the active rows, the other two set the chips and which of them is marked. The callbacks
  // capture `this`, so the subscriptions are kept as members.
  _filtersSub = _container.listen(state::filterStateProvider, [this](const auto&) { _rebuild(); });
  _savedSub = _container.listen(state::savedFiltersProvider, [this](const auto&) { _rebuild(); });
  _activeSub = _container.listen(state::activeSavedFilterIdProvider, [this](const auto&) { _rebuild(); });
  // The first fill. It must come last, because _rebuild() uses the summary, the link, both hosts
  // and the scroll area created above.
  _rebuild();
}

TradesFilterPanel::~TradesFilterPanel() = default;

void TradesFilterPanel::setColumns(std::vector<db::TemplateColumn> columns) {
  _columns = std::move(columns);
  _rebuild();
}

void TradesFilterPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  const QRectF r(rect());
  // Only the top-left corner is rounded. The left edge stops 8 px below the top, where the arc in
  // its 16 px box begins at 180 degrees and turns clockwise by 90 to the top edge.
  shape.moveTo(r.left(), r.bottom() + 1);
  shape.lineTo(r.left(), r.top() + 8);
  shape.arcTo(QRectF(r.left(), r.top(), 16, 16), 180, -90);
  shape.lineTo(r.right() + 1, r.top());
  shape.lineTo(r.right() + 1, r.bottom() + 1);
  shape.closeSubpath();
  p.fillPath(shape, colors::surface);
}

QString TradesFilterPanel::summaryText() const { return _summary->text(); }

// Asks whether the link would show if the panel did, so the answer also holds while the panel
// itself is hidden.
bool TradesFilterPanel::clearAllShown() const { return _clearAll->isVisibleTo(this); }

// The selected context and source are held outside the filter map, so emptying the map alone would
// leave them set. The active id is reset so that no chip stays marked. The link that triggers this
// is merely hidden by _rebuild(), not replaced, so its tap can finish.
void TradesFilterPanel::clearAll() {
  _container.notifier(state::filterStateProvider).set({});
  _container.notifier(state::selectedContextProvider).set({});
  _container.notifier(state::selectedSourceProvider).set({});
  _container.notifier(state::activeSavedFilterIdProvider).set(std::nullopt);
}

// Looks only inside the current rows box, so rows of a replaced box still waiting for deletion are
// left out. The Last N row is the first, followed by the columns in their given order.
std::vector<FilterPanelRow*> TradesFilterPanel::rows() const {
  std::vector<FilterPanelRow*> out;
  if (!_rows) return out;
  for (auto* row : _rows->findChildren<FilterPanelRow*>(QString(), Qt::FindDirectChildrenOnly)) out.push_back(row);
  return out;
}

// Searches at all depths, because the chips sit inside a scroll area and not directly in the box.
std::vector<QWidget*> TradesFilterPanel::savedFilterChips() const {
  std::vector<QWidget*> out;
  if (!_chips) return out;
  for (auto* chip : _chips->findChildren<FilterPill*>()) out.push_back(chip);
  return out;
}

// Builds new chips and rows from the container's current state on each call and swaps them in.
// Pointers from rows() or savedFilterChips() must therefore not be kept across a state change.
void TradesFilterPanel::_rebuild() {
  const auto& filters = _container.read(state::filterStateProvider);
  const int active = activeEntries(filters);
  _summary->setText(active == 0 ? QStringLiteral("No filters") : QString::number(active) + QStringLiteral(" active"));
  _clearAll->setVisible(active > 0);

  // Saved filters: a row of chips once they have loaded and there is at least one.
  const auto& saved = _container.read(state::savedFiltersProvider);
  const auto& activeId = _container.read(state::activeSavedFilterIdProvider);
  // Created even when there is nothing to show, so that an empty box replaces the old chips once
  // the last saved filter is gone.
  auto* chipsBox = new QWidget;
  auto* chipsCol = new QVBoxLayout(chipsBox);
  chipsCol->setContentsMargins(0, 0, 0, 0);
  chipsCol->setSpacing(0);
  if (saved.hasValue() && !saved.value->empty()) {
    chipsCol->addSpacing(6);
    auto* scroll = transparentScroll(chipsBox);
    scroll->setObjectName(QStringLiteral("vpSavedFilterChips"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* strip = new QWidget;
    auto* line = new QHBoxLayout(strip);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(4);
    for (const db::SavedFilter& filter : *saved.value) {
      // Without an active id no chip is marked. The tap handler holds its own copy of the filter,
      // because the list being read here may be replaced while the chip exists.
      auto* chip = new FilterPill(qs(filter.name), activeId && *activeId == filter.id,
                                  [this, filter] { state::loadSavedFilter(_container, filter); }, Glyph::none, 10, strip);
      chip->setObjectName(QStringLiteral("vpSavedFilterChip"));
      line->addWidget(chip);
    }
    line->addStretch(1);
    scroll->setWidget(strip);
    // Fixed, with both scroll bars off, so many saved filters do not make the panel's head taller.
    scroll->setFixedHeight(26);
    chipsCol->addWidget(scroll);
  }
  replaceHostContent(_chipsHost, _chips, chipsBox);

  // The rows, keeping the list where it was scrolled.
  const int scroll = _list->verticalScrollBar()->value();
  auto* rowsBox = new QWidget;
  auto* rowsCol = new QVBoxLayout(rowsBox);
  rowsCol->setContentsMargins(0, 0, 0, 0);
  rowsCol->setSpacing(0);
  auto lastN = filters.find(state::kLastNTradesKey);
  // A missing entry and an empty one both give an empty string. The row then reads "Last N trades"
  // and is inactive, while a stored "50" gives an active "Last 50 trades".
  const QString lastNValue = lastN == filters.end() ? QString() : qs(lastN->second);
  auto* lastNRow = new FilterPanelRow(
      lastNValue.isEmpty() ? QStringLiteral("Last N trades") : QStringLiteral("Last ") + lastNValue + " trades",
      !lastNValue.isEmpty(), {}, rowsBox);
  lastNRow->setObjectName(QStringLiteral("vpFilterPanelLastN"));
  // Set after construction because the handler needs the row's own pointer. The row is its own
  // anchor for placing the popup.
  lastNRow->setOnTap([this, lastNRow] { _openLastNPopup(lastNRow); });
  rowsCol->addWidget(lastNRow);
  for (const auto& column : _columns) {
    auto entry = filters.find(column.id);
    // The same rule as in activeEntries(). A filter on a column that is not in `_columns` still
    // counts in the summary but gets no row here.
    const bool isActive = entry != filters.end() && !entry->second.empty();
    auto* row = new FilterPanelRow(qs(column.displayName), isActive, {}, rowsBox);
    row->setObjectName(QStringLiteral("vpFilterPanelColumn"));
    // The column is captured by value, so the handler does not depend on `_columns`, which
    // setColumns() replaces.
    row->setOnTap([this, row, column] { _openColumnPopup(row, column); });
    rowsCol->addWidget(row);
  }
  replaceHostContent(_listHost, _rows, rowsBox);
  // Put back only after the new rows are in place; the scroll bar limits the value to its range.
  _list->verticalScrollBar()->setValue(scroll);
}

// Places the popup 4 px to the right of the row with the tops level, in window coordinates: an
// inner rectangle at x 1000 and 188 wide puts it at x 1192. The panel is passed as the context and
// not the row, since a rebuild deletes the rows.
void TradesFilterPanel::_openColumnPopup(FilterPanelRow* row, const db::TemplateColumn& column) {
  const QRect inner = row->innerRect();
  const QPoint topLeft = row->mapTo(row->window(), inner.topLeft());
  showTradesFilterPopup(this, _container, column, topLeft + QPoint(inner.width() + 4, 0));
}

void TradesFilterPanel::_openLastNPopup(FilterPanelRow* row) {
  const QRect inner = row->innerRect();
  const QPoint topLeft = row->mapTo(row->window(), inner.topLeft());
  showLastNTradesPopup(this, _container, topLeft + QPoint(inner.width() + 4, 0));
}

// ---- LastNTradesPopup -------------------------------------------------------------------

LastNTradesPopup::LastNTradesPopup(state::ProviderContainer& container, std::function<void()> close, QWidget* parent)
    : QWidget(parent), _container(container), _closeFn(std::move(close)) {
  setObjectName(QStringLiteral("vpLastNTradesPopup"));
  setFixedWidth(260);
  applyPopupShadow(this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, 12, 12, 12);
  col->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Last N trades"), this);
  title->setFont(filterFont(this, 13, QFont::DemiBold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  col->addWidget(title);
  col->addSpacing(4);
  auto* help = new QLabel(QStringLiteral("Keep only the N most recent trades by entry time."), this);
  help->setWordWrap(true);
  help->setFont(filterFont(this, 11));
  help->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  col->addWidget(help);
  col->addSpacing(10);

  const auto& filters = _container.read(state::filterStateProvider);
  auto stored = filters.find(state::kLastNTradesKey);
  // Filled once from the stored value. The popup does not listen to the filter state, so a later
  // change elsewhere does not alter the text.
  _field = new QLineEdit(stored == filters.end() ? QString() : qs(stored->second), this);
  _field->setObjectName(QStringLiteral("vpLastNField"));
  _field->setPlaceholderText(QStringLiteral("e.g. 50"));
  // This is only a hint to input methods and does not keep other characters out; apply() passes
  // the text through normaliseLastN().
  _field->setInputMethodHints(Qt::ImhDigitsOnly);
  _field->setFont(tabularFont(filterFont(this, 13)));
  _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: 1px solid %2;"
                                       " border-radius: 4px; padding: 6px 8px; }"
                                       "QLineEdit:focus { border: 1px solid %3; }")
                            .arg(colors::text.name(), colors::divider.name(), colors::accent.name()));
  QPalette pal = _field->palette();
  pal.setColor(QPalette::PlaceholderText, colors::secondaryText);
  _field->setPalette(pal);
  connect(_field, &QLineEdit::returnPressed, this, [this] { apply(); });
  col->addWidget(_field);
  // Giving focus to the popup puts the cursor in the field, so the caller need not know about the
  // field.
  setFocusProxy(_field);
  col->addSpacing(8);

  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(0);
  actions->addStretch(1);
  auto* clearButton = new SecondaryButton(QStringLiteral("Clear"), [this] { clear(); }, this);
  clearButton->setObjectName(QStringLiteral("vpLastNClear"));
  actions->addWidget(clearButton);
  actions->addSpacing(6);
  auto* applyButton = new PrimaryButton(QStringLiteral("Apply"), [this] { apply(); }, this);
  applyButton->setObjectName(QStringLiteral("vpLastNApply"));
  applyButton->setCompact(true);
  actions->addWidget(applyButton);
  col->addLayout(actions);
}

void LastNTradesPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

// Copies the whole map, changes the one key and writes the map back, so the column filters are
// kept. When normaliseLastN() returns no value the entry is erased, which makes Apply on such text
// act like Clear.
void LastNTradesPopup::apply() {
  // Enter and the buttons can arrive again before the closed popup is gone; the flag stops a
  // second write and a second close.
  if (_closed) return;
  state::FilterMap next = _container.read(state::filterStateProvider);
  if (auto n = normaliseLastN(_field->text().toStdString()))
    next[state::kLastNTradesKey] = *n;
  else
    next.erase(state::kLastNTradesKey);
  _container.notifier(state::filterStateProvider).set(std::move(next));
  _close();
}

void LastNTradesPopup::clear() {
  if (_closed) return;
  state::FilterMap next = _container.read(state::filterStateProvider);
  // Erasing a key that is not there does nothing, so Clear also works when no limit was set.
  next.erase(state::kLastNTradesKey);
  _container.notifier(state::filterStateProvider).set(std::move(next));
  _close();
}

// The flag is set before the callback runs, because closing may lead to the popup's deletion. No
// member may be used after the callback.
void LastNTradesPopup::_close() {
  _closed = true;
  if (_closeFn) _closeFn();
}

LastNTradesPopup* showLastNTradesPopup(QWidget* context, state::ProviderContainer& container, QPoint topLeft) {
  LastNTradesPopup* popup = nullptr;
  showBlurredDialog(
      context,
      [&](const DialogClose& close) {
        // Closes without a result, since apply() and clear() have already written the state
        // themselves. The builder fills `popup` by reference, so it has to run before
        // showBlurredDialog() returns; otherwise the function returns null.
        popup = new LastNTradesPopup(container, [close] { close(std::nullopt); });
        return popup;
      },
      {}, panelPopupOptions(topLeft));
  return popup;
}

}  // namespace vp
