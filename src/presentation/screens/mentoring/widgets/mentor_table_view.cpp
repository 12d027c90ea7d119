/*
 * Shows a mentee's trades as a painted grid with a header, a horizontal scroll bar and an optional
 * screenshot pane above. User actions write to per-mentee providers; the listeners set up in the
 * constructor then bring the change back, through _reprocess when columns or rows may differ and
 * through a lighter refresh otherwise. The view owns the inputs, the visible columns, their widths
 * and the row pointers, and the body reads these directly while painting, so they must stay in
 * step. Row pointers lead into the held trades, which means new trades must be followed by
 * _reprocess before the rows are read again. Painted cells are cached and dropped whenever their
 * source changes.
 */
#include "presentation/screens/mentoring/widgets/mentor_table_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "presentation/screens/mentoring/widgets/mentor_cells.h"
#include "presentation/screens/mentoring/widgets/mentor_table_header.h"
#include "presentation/screens/mentoring/widgets/mentor_table_rows.h"
#include "presentation/screens/mentoring/widgets/mentor_trades_fullscreen.h"
#include "presentation/screens/trades/widgets/fills_dialog.h"
#include "presentation/screens/trades/widgets/trade_comments_panel.h"
#include "presentation/screens/trades/widgets/trades_grid_model.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/cached_shapes.h"
#include "presentation/widgets/kit_control.h"
#include "services/mentor_column_resolver.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/hidden_trades_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trade_comments_provider.h"
#include "state/providers/trade_detail_provider.h"

namespace vp {

namespace {

const QColor kMentorUnreadAmber(0xF5, 0xB9, 0x45);

// Gives empty text for a value that is not a map, a missing key or a value that is not a string,
// so callers need no checks of their own.
std::string mentorViewText(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One shared empty list, so the preview panel gets a valid list for a trade without screenshots.
const MentorImageList& mentorNoImages() {
  static const MentorImageList kNone = std::make_shared<const std::vector<Json>>();
  return kNone;
}

// The eye in the header that opens and closes the preview.
class MentorPreviewToggle : public KitControl {
 public:
  MentorPreviewToggle(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
    setFixedSize(kMentorIndicatorWidth, kMentorHeaderHeight);
    setObjectName(QStringLiteral("vpMentorPreviewToggle"));
  }
  // Only mirrors the state it is given. A tap does not flip the eye by itself: it goes through the
  // view to the provider, and _relayout then calls this.
  void setOpen(bool open) {
    _open = open;
    update();
  }
  bool isOpen() const { return _open; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF icon((width() - 14) / 2.0, (height() - 14) / 2.0, 14, 14);
    paintMaterialIcon(p, _open ? QStringLiteral("visibility") : QStringLiteral("visibility_outlined"), icon,
                      _open ? colors::accent : colors::secondaryText);
  }

 private:
  std::function<void()> _onTap;
  bool _open = false;
};

}  // namespace

// Images are gathered in plain vectors first and then frozen into shared const lists, so a list
// can be handed to the preview without copying its images. Images without a text `trade_id` are
// left out; the others keep their order within a trade.
std::shared_ptr<const MentorScreenshotsByTrade> groupMentorScreenshots(const std::vector<Json>& images) {
  std::map<std::string, std::vector<Json>> grouped;
  for (const Json& image : images) {
    if (!image.is_object()) continue;
    const auto it = image.find("trade_id");
    if (it == image.end() || !it->is_string()) continue;
    grouped[it->get<std::string>()].push_back(image);
  }
  auto out = std::make_shared<MentorScreenshotsByTrade>();
  for (auto& [id, list] : grouped) out->emplace(id, std::make_shared<const std::vector<Json>>(std::move(list)));
  return out;
}

// ---- the view --------------------------------------------------------------------------

MentorTableView::MentorTableView(state::ProviderContainer& container, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("vpMentorTableView"));
  setFocusPolicy(Qt::StrongFocus);
  _group = new grid::HorizontalGroup(this);
  // The formatter is read up front because cells are built with it; later changes come through the
  // listener below, which also throws away the cells built with the old one.
  _formatter = _container.read(state::dateTimeFormatterProvider);

  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);

  _previewPane = new QWidget(this);
  auto* paneStack = new QStackedLayout(_previewPane);
  QFont hintFont = font();
  hintFont.setPixelSize(13);
  _previewHint = textLabel(QStringLiteral("Select a row to preview screenshots"), hintFont, colors::secondaryText);
  _previewHint->setAlignment(Qt::AlignCenter);
  paneStack->addWidget(_previewHint);
  // The pane's 60 and the body's 40 are stretch factors that share the free height while the
  // preview is open; _relayout changes the body's when it closes.
  _column->addWidget(_previewPane, 60);

  _headerRow = new QWidget(this);
  _headerRow->setFixedHeight(kMentorHeaderHeight);
  auto* headerLayout = new QHBoxLayout(_headerRow);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  _header = new MentorTableHeader(_container, _menteeId, _group, _headerRow);
  headerLayout->addWidget(_header);
  _header->onWidthOverride = [this](const std::string& id, std::optional<double> width) { setWidthOverride(id, width); };
  _toggle = new MentorPreviewToggle([this] { togglePreview(); }, _headerRow);
  // Placed by hand over the header, just right of the row-number column, and not added to the
  // layout; resizeEvent keeps it on top.
  _toggle->move(kMentorRowNumberWidth, 0);
  _column->addWidget(_headerRow);

  _body = new MentorTableBody(*this, this);
  _column->addWidget(_body, 40);

  _hbar = new QScrollBar(Qt::Horizontal, this);
  _hbar->setFixedHeight(12);
  _hbar->setSingleStep(24);
  _column->addWidget(_hbar);
  // The bar and the group drive each other: moving the bar sets the group's offset, and a new
  // offset moves the bar. The comparison below ends the round trip once both agree.
  connect(_hbar, &QScrollBar::valueChanged, _group, [this](int v) { _group->setOffset(v); });
  connect(_group, &grid::HorizontalGroup::offsetChanged, this, [this](int offset) {
    if (_hbar->value() != offset) _hbar->setValue(offset);
    _body->update();
  });

  QFont emptyFont = font();
  emptyFont.setPixelSize(13);
  _noColumns = textLabel(QStringLiteral("No columns configured"), emptyFont, colors::secondaryText, this);
  _noColumns->setAlignment(Qt::AlignCenter);
  _column->addWidget(_noColumns, 1);

  // Both values must be in place before the first _reprocess, which lays out by the one and checks
  // the other against the trades.
  _previewOpen = _container.read(state::mentorScreenshotPreviewProvider(_menteeId));
  _selected = _container.read(state::mentorSelectedTradeProvider(_menteeId));
  // Shared by the settings that can change which columns or rows show, or how many columns are
  // frozen.
  auto reprocess = [this](const auto&) { _reprocess(); };
  _subs.push_back(_container.listen(state::mentorHiddenColumnsProvider(_menteeId), reprocess));
  _subs.push_back(_container.listen(state::mentorColumnOrderProvider(_menteeId), reprocess));
  _subs.push_back(_container.listen(state::mentorFilterStateProvider(_menteeId), reprocess));
  _subs.push_back(_container.listen(state::mentorHiddenTradeIdsProvider(_menteeId), reprocess));
  _subs.push_back(_container.listen(state::mentorSortStateProvider(_menteeId), reprocess));
  _subs.push_back(_container.listen(state::mentorFrozenColumnProvider(_menteeId), reprocess));
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, [this](const DateTimeFormatter& f) {
    _formatter = f;
    _body->dropCells();
    _body->update();
  }));
  _subs.push_back(_container.listen(state::mentorScreenshotPreviewProvider(_menteeId), [this](bool open) {
    _previewOpen = open;
    _relayout();
  }));
  // Selecting a trade changes neither rows nor columns, so refreshing the preview and repainting
  // is enough.
  _subs.push_back(_container.listen(state::mentorSelectedTradeProvider(_menteeId), [this](const auto& id) {
    _selected = id;
    _syncPreview();
    _body->update();
  }));
  // Key presses arrive through keyPressEvent; the filter on the body and on the view itself is
  // there for the releases.
  _body->installEventFilter(this);
  installEventFilter(this);
  _reprocess();
  // Focus is requested from the event loop, after construction has finished; with the view as
  // context, the timer does nothing if the view is destroyed first.
  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

MentorTableView::~MentorTableView() {
  // The listeners capture `this`, so they are dropped before the members they use go away.
  _subs.clear();
  _fillsScope.reset();
}

void MentorTableView::setInputs(MentorTableInputs inputs) {
  // A null map is replaced by an empty one, because painting and the preview dereference it
  // without a check.
  if (!inputs.screenshots) inputs.screenshots = std::make_shared<const MentorScreenshotsByTrade>();
  // Must be worked out before the move below overwrites the old inputs. When only the screenshots
  // differ, the row pointers stay usable and the full pass is skipped; otherwise _reprocess has to
  // run before anything reads _rows.
  const bool same = inputs.columns.sharesRowsWith(_in.columns) && inputs.trades.sharesRowsWith(_in.trades) &&
                    inputs.brokerType == _in.brokerType;
  _in = std::move(inputs);
  _body->dropCells();
  if (!same) _reprocess();
  _syncPreview();
  _body->update();
}

// A width set in the header wins over the template's own, and 120 is used when neither exists.
double MentorTableView::effectiveWidth(const Json& column) const {
  const auto it = _widthOverrides.find(mentorViewText(column, "id"));
  if (it != _widthOverrides.end()) return it->second;
  if (column.is_object()) {
    const auto w = column.find("width");
    if (w != column.end() && w->is_number()) return w->get<double>();
  }
  return kMentorDefaultColumnWidth;
}

double MentorTableView::contentWidth() const {
  double sum = kMentorLeadingWidth;
  for (double w : _widths) sum += w;
  return sum;
}

// A width replaces the override and none removes it, returning the column to its template width.
// The set of rows and columns is untouched, so only widths, scroll range and painting are
// refreshed.
void MentorTableView::setWidthOverride(const std::string& columnId, std::optional<double> width) {
  if (width)
    _widthOverrides[columnId] = *width;
  else
    _widthOverrides.erase(columnId);
  _widths.clear();
  for (const Json& c : _visible) _widths.push_back(effectiveWidth(c));
  // The current model is taken and only its widths replaced, which keeps its columns, frozen count
  // and row source.
  MentorHeaderModel model = _header->model();
  model.widths = _widths;
  _header->setModel(std::move(model));
  _syncScrollRange();
  _body->update();
  _writeContentWidth();
}

// Rebuilds what depends on inputs and view settings, in order: columns and widths, rows, frozen
// count, selection, header, then layout and scroll ranges. The frozen count needs the visible
// columns, and the layout needs the checked selection.
void MentorTableView::_reprocess() {
  ++_processCount;
  const auto& hiddenColumns = _container.read(state::mentorHiddenColumnsProvider(_menteeId));
  const auto& order = _container.read(state::mentorColumnOrderProvider(_menteeId));
  // An empty stored order is passed as "no order" rather than as an order containing no columns.
  _visible = resolveMentorVisibleColumns(_in.columns.rows(), _in.brokerType, hiddenColumns,
                                         order.empty() ? std::nullopt : std::optional(order));
  _widths.clear();
  // _widths runs parallel to _visible; painting uses one index for both, so they are always
  // rebuilt together.
  for (const Json& c : _visible) _widths.push_back(effectiveWidth(c));

  MentorRowsInput rowsIn;
  rowsIn.trades = &_in.trades.rows();
  rowsIn.columns = &_in.columns.rows();
  rowsIn.filters = _container.read(state::mentorFilterStateProvider(_menteeId));
  rowsIn.hiddenTradeIds = _container.read(state::mentorHiddenTradeIdsProvider(_menteeId));
  rowsIn.sort = _container.read(state::mentorSortStateProvider(_menteeId));
  _rows = mentorProcessedTrades(rowsIn);
  _rowsCopy.reset();
  // Cached cells are found by trade address and column index, so a new column order or new trades
  // would otherwise show old content in the wrong place.
  _body->dropCells();
  // Hiding columns can leave fewer than the stored frozen count: with 2 frozen and 1 visible, this
  // gives 1. The stored value itself is not changed.
  _frozen = std::clamp(_container.read(state::mentorFrozenColumnProvider(_menteeId)), 0, int(_visible.size()));

  // A selected trade the snapshot no longer holds is let go.
  if (_selected) {
    const auto& trades = _in.trades.rows();
    // Checked against all trades of the snapshot, not the shown rows, so a trade that is merely
    // filtered out or hidden stays selected.
    const bool held = std::any_of(trades.begin(), trades.end(),
                                  [this](const Json& t) { return mentorTradeId(t) == *_selected; });
    if (!held) {
      // Cleared here as well as in the provider, so the rest of this pass sees no selection
      // whenever the listener happens to run.
      _selected.reset();
      _container.notifier(state::mentorSelectedTradeProvider(_menteeId)).set(std::nullopt);
    }
  }

  MentorHeaderModel model;
  model.columns = _visible;
  model.widths = _widths;
  model.frozenCount = _frozen;
  // Leaves room for the screenshot and comment columns, which the body paints between the row
  // number and the first cell.
  model.leadingGap = 2 * kMentorIndicatorWidth;
  model.frozenDivider = true;
  // The function below is kept in the header's model and may be called later, so it holds a
  // guarded pointer and returns null once the view is gone.
  QPointer<MentorTableView> self(this);
  model.rowsSource = [self]() -> std::shared_ptr<const std::vector<Json>> {
    if (!self) return nullptr;
    // The rows are copied in full, so this waits until someone asks. The copy is then shared until
    // the next _reprocess clears it.
    if (!self->_rowsCopy) {
      std::vector<Json> copy;
      copy.reserve(self->_rows.size());
      for (const Json* r : self->_rows) copy.push_back(*r);
      self->_rowsCopy = std::make_shared<const std::vector<Json>>(std::move(copy));
    }
    return self->_rowsCopy;
  };
  _header->setModel(std::move(model));
  _relayout();
  _syncScrollRange();
  _body->syncRange();
  _body->update();
  _writeContentWidth();
}

void MentorTableView::_relayout() {
  const bool noColumns = _visible.empty();
  // The message and the table exclude each other: without visible columns the header, body, scroll
  // bar and preview all disappear.
  _noColumns->setVisible(noColumns);
  _headerRow->setVisible(!noColumns);
  _body->setVisible(!noColumns);
  _hbar->setVisible(!noColumns);
  _previewPane->setVisible(!noColumns && _previewOpen);
  // Against the pane's 60, the 40 gives the body two fifths of the stretched height. With the pane
  // hidden, any positive factor serves.
  _column->setStretchFactor(_body, _previewOpen ? 40 : 1);
  static_cast<MentorPreviewToggle*>(_toggle)->setOpen(_previewOpen);
  _syncPreview();
  _body->syncRange();
}

// Brings the pane to one of three states: closed with no panel, open with the hint, or open with
// the selected trade's screenshots. The panel exists only in the last one.
void MentorTableView::_syncPreview() {
  if (!_previewOpen) {
    if (_preview) {
      _previewPane->layout()->removeWidget(_preview);
      delete _preview;
      _preview = nullptr;
    }
    return;
  }
  auto* stack = static_cast<QStackedLayout*>(_previewPane->layout());
  if (!_selected) {
    if (_preview) {
      stack->removeWidget(_preview);
      delete _preview;
      _preview = nullptr;
    }
    stack->setCurrentWidget(_previewHint);
    return;
  }
  const auto it = _in.screenshots->find(*_selected);
  const MentorImageList& images = it != _in.screenshots->end() ? it->second : mentorNoImages();
  // An existing panel is given the new images rather than rebuilt, so moving through the rows
  // keeps the same widget.
  if (_preview) {
    _preview->setImages(images);
  } else {
    _preview = new MentorScreenshotPreviewPanel(_container, images);
    stack->addWidget(_preview);
  }
  stack->setCurrentWidget(_preview);
}

void MentorTableView::_syncScrollRange() {
  double scrolling = 0;
  double frozen = kMentorLeadingWidth;
  // Each width goes to the fixed or to the scrolling part by its index. Only the scrolling part
  // counts towards the range: 700.5 pixels of columns in a room of 400 round up to 701 and give a
  // maximum of 301.
  for (size_t i = 0; i < _widths.size(); ++i) (int(i) < _frozen ? frozen : scrolling) += _widths[i];
  // The one-pixel divider that _paintRow draws after the frozen columns.
  if (_frozen > 0) frozen += 1;
  const int room = std::max(0, width() - int(frozen));
  const int maximum = std::max(0, int(std::ceil(scrolling)) - room);
  _group->setMaximum(maximum);
  _hbar->setRange(0, maximum);
  _hbar->setPageStep(std::max(1, room));
  // Comes last, because a scroll bar clamps its value to the range in force: set earlier, an
  // offset could be cut to the old maximum.
  _hbar->setValue(_group->offset());
}

void MentorTableView::_writeContentWidth() {
  QPointer<MentorTableView> self(this);
  // The write waits for the event loop, since _reprocess often runs inside a provider's own
  // notification. The width is measured when the timer fires, so several queued calls agree on the
  // latest value, and an unchanged width is not written again.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible()) return;
    const double width = self->contentWidth();
    auto& n = self->_container.notifier(state::menteeTableContentWidthProvider(self->_menteeId));
    if (n.state() != width) n.set(width);
  });
}

void MentorTableView::resizeEvent(QResizeEvent*) {
  // The toggle overlaps the header inside the same parent, so it is lifted above it again after a
  // resize.
  _toggle->raise();
  _syncScrollRange();
}

void MentorTableView::togglePreview() {
  const bool open = !_previewOpen;
  // _previewOpen is not set here; the provider's listener does that and lays out the view again.
  _container.notifier(state::mentorScreenshotPreviewProvider(_menteeId)).set(open);
  // Opening starts at the first row, replacing an earlier selection, and takes the focus so that
  // the arrow keys work at once.
  if (open && !_rows.empty()) {
    _selectRow(0);
    setFocus(Qt::OtherFocusReason);
  }
}

// Out-of-range rows are ignored. The selection travels through the provider, whose listener
// updates _selected, the preview and the painting.
void MentorTableView::_selectRow(int row) {
  if (row < 0 || row >= int(_rows.size())) return;
  _container.notifier(state::mentorSelectedTradeProvider(_menteeId)).set(mentorTradeId(*_rows[size_t(row)]));
}

void MentorTableView::tapRow(int row) {
  if (row < 0 || row >= int(_rows.size())) return;
  // With the preview open a tap only selects; with it closed, a tap opens the full-screen viewer
  // on that trade.
  if (_previewOpen) {
    _selectRow(row);
    setFocus(Qt::OtherFocusReason);
    return;
  }
  // The second click of a double click lands here before the viewer's barrier is hit.
  if (_viewerOpen) return;
  // Stays set until the viewer reports that it has closed; the guarded pointer covers a view
  // destroyed in the meantime.
  _viewerOpen = true;
  QPointer<MentorTableView> self(this);
  showMentorTradesFullscreen(this, _container, _in.columns, _in.screenshots, mentorTradeId(*_rows[size_t(row)]),
                             _menteeId, _in.trades, [self] {
                               if (self) self->_viewerOpen = false;
                             });
}

void MentorTableView::showRowContextMenu(QPoint globalPos, const std::string& tradeId) {
  QList<AppMenuItem> items;
  items.append(AppMenuItem(QStringLiteral("fills"), QStringLiteral("Fills")));
  // The two "_ro" entries only explain by their tooltips that the action is the trader's; the
  // handler below acts on "fills" and "hide" alone.
  AppMenuItem split(QStringLiteral("split_ro"), QStringLiteral("Split trade\u2026"), Glyph::none, false);
  split.tooltip = QStringLiteral("Read-only \u2014 only the trader can split.");
  items.append(split);
  AppMenuItem merge(QStringLiteral("merge_ro"), QStringLiteral("Merge into this trade\u2026"), Glyph::none, false);
  merge.tooltip = QStringLiteral("Read-only \u2014 only the trader can merge.");
  items.append(merge);
  items.append(AppMenuItem::divider());
  items.append(AppMenuItem(QStringLiteral("hide"), QStringLiteral("Hide row")));
  QPointer<MentorTableView> self(this);
  showAppMenu(globalPos, this, items, [self, tradeId](std::optional<QVariant> chosen) {
    // The choice arrives later, when the view may be gone or hidden, and is empty when nothing was
    // picked.
    if (!self || !self->isVisible() || !chosen) return;
    const QString value = chosen->toString();
    if (value == QStringLiteral("fills")) {
      self->openFillsDialog(tradeId);
    } else if (value == QStringLiteral("hide")) {
      auto& hidden = self->_container.notifier(state::mentorHiddenTradeIdsProvider(self->_menteeId));
      // Works on a copy and sets it as a whole; the listener on the hidden ids then runs
      // _reprocess, which takes the row out.
      auto next = hidden.state();
      next.insert(tradeId);
      hidden.set(std::move(next));
    }
  });
}

void MentorTableView::openFillsDialog(const std::string& tradeId) {
  const auto& trades = _in.trades.rows();
  // Looked up again by id, since the snapshot may have been replaced while the menu was open. A
  // trade that has gone, or cannot be read as a row, opens no dialog.
  const auto it = std::find_if(trades.begin(), trades.end(), [&](const Json& t) { return mentorTradeId(t) == tradeId; });
  if (it == trades.end()) return;
  const auto trade = menteeTradeFromJson(*it);
  if (!trade) return;
  // The dialog reads the snapshot's fills of the trade, never the local fills table, and
  // follows re-pulls of them.
  const std::string menteeId = _menteeId;
  // A child container for this dialog replaces one provider and leaves the view's container as it
  // is. The lambda captures the mentee id by value, so it does not depend on the view.
  _fillsScope = std::make_unique<state::ProviderContainer>(
      _container, std::vector<state::Override>{state::fillsForTradeProvider.overrideWith(
                      [menteeId](state::Ref& ref, const state::FillsForTradeArgs& key) {
                        // Watched rather than read once, so that new fills rebuild the value; a
                        // trade without an entry gives an empty list.
                        const auto& fills = ref.watch(state::menteeFillsByTradeIdProvider(menteeId));
                        const auto found = fills.find(key.tradeId);
                        return state::StreamNotifier<state::FillList>::single(
                            found != fills.end() ? found->second : state::FillList{});
                      })});
  // This raw pointer also serves as the identity of the scope in the closing callback.
  state::ProviderContainer* scope = _fillsScope.get();
  QPointer<MentorTableView> self(this);
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  showBlurredDialog(
      this,
      [scope, trade](const DialogClose& close) -> QWidget* {
        return new FillsDialog(*scope, *trade, FillsDialogMode::view, true, [close] { close({}); });
      },
      [self, scope](std::optional<QVariant>) {
        // The dialog is gone by now; its scope may go too unless another one replaced it.
        if (self && self->_fillsScope.get() == scope) self->_fillsScope.reset();
      },
      options);
}

// Returns true when the event is used up. The arrow keys are claimed on press and on release while
// the preview is open, but the selection moves only on a press, so one keystroke does not count
// twice.
bool MentorTableView::handlePreviewKeyEvent(QKeyEvent* event) {
  if (!_previewOpen) return false;
  const int key = event->key();
  if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
  if (event->type() == QEvent::KeyPress && !_rows.empty()) {
    // Stays -1 when nothing is selected or the selected trade is not among the shown rows.
    int i = -1;
    if (_selected)
      for (size_t r = 0; r < _rows.size(); ++r)
        if (mentorTradeId(*_rows[r]) == *_selected) {
          i = int(r);
          break;
        }
    // From -1, Down gives 0 and Up gives -2, clamped to 0, so either key starts at the first row.
    // With 5 rows, Down on index 4 gives 5 and is clamped back to 4.
    const int next = std::clamp(key == Qt::Key_Down ? i + 1 : i - 1, 0, int(_rows.size()) - 1);
    _selectRow(next);
  }
  return true;
}

void MentorTableView::keyPressEvent(QKeyEvent* event) {
  if (handlePreviewKeyEvent(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool MentorTableView::eventFilter(QObject* watched, QEvent* event) {
  // Without an open preview the handler returns false and the release goes on as usual.
  if (event->type() == QEvent::KeyRelease && (watched == _body || watched == this))
    return handlePreviewKeyEvent(static_cast<QKeyEvent*>(event));
  return QWidget::eventFilter(watched, event);
}

// ---- the body ----------------------------------------------------------------------------

MentorTableBody::MentorTableBody(MentorTableView& view, QWidget* parent) : QWidget(parent), _view(view) {
  setObjectName(QStringLiteral("vpMentorTableBody"));
  // Without tracking, Qt sends move events only while a button is held, and rows would not light
  // up under the pointer.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  // Focus given to the body lands on the view, where the arrow keys are handled.
  setFocusProxy(&view);
  _vbar = new QScrollBar(Qt::Vertical, this);
  _vbar->setSingleStep(kMentorRowHeight);
  connect(_vbar, &QScrollBar::valueChanged, this, [this] { update(); });
  auto& c = _view._container;
  _commentSubs.push_back(c.listen(state::tradeCommentMarksProvider, [this](const auto&) {
    _readCommentMarks();
    update();
  }));
  // A repaint is enough here: commentMark asks for the last-read time on each call and keeps no
  // copy.
  _commentSubs.push_back(c.listen(state::commentLastReadProvider, [this](const auto&) { update(); }));
  _readCommentMarks();
}

MentorTableBody::~MentorTableBody() = default;

int MentorTableBody::verticalOffset() const { return _vbar->value(); }
void MentorTableBody::setVerticalOffset(int offset) { _vbar->setValue(offset); }

// Must follow a change in row count or height. Setting the range also clamps the scroll value, so
// a filter that shortens the list cannot leave the offset beyond its end.
void MentorTableBody::syncRange() {
  const int total = int(_view._rows.size()) * kMentorRowHeight;
  _vbar->setRange(0, std::max(0, total - height()));
  _vbar->setPageStep(std::max(1, height()));
  _vbar->setVisible(total > height());
}

void MentorTableBody::resizeEvent(QResizeEvent*) {
  _vbar->setGeometry(width() - 10, 0, 10, height());
  syncRange();
}

int MentorTableBody::rowAt(int y) const {
  // Tested before dividing, because integer division rounds towards zero: a y slightly above the
  // body would otherwise give row 0.
  if (y < 0) return -1;
  const int row = (y + verticalOffset()) / kMentorRowHeight;
  return row < int(_view._rows.size()) ? row : -1;
}

// The inverse of rowAt: the same offset and row height, so hit testing and painting agree.
QRect MentorTableBody::rowRect(int row) const {
  return QRect(0, row * kMentorRowHeight - verticalOffset(), width(), kMentorRowHeight);
}

void MentorTableBody::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  paintRows(p, event->rect());
}

void MentorTableBody::paintRows(QPainter& p, const QRect& area) {
  if (_view._rows.empty()) {
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(colors::secondaryText);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No trades"));
    return;
  }
  QFont numberFont = tabularFont(font());
  numberFont.setPixelSize(10);
  // The cached number texts are laid out for one font, so they are thrown away when it changes.
  if (numberFont != _numberFont) {
    _numberFont = numberFont;
    _numberTexts.clear();
  }
  // Only rows touching the area are painted, so the cost follows the exposed part and not the
  // number of trades. Both ends are clamped to rows that exist.
  const int first = std::max(0, (area.top() + verticalOffset()) / kMentorRowHeight);
  const int last = std::min(int(_view._rows.size()) - 1, (area.bottom() + verticalOffset()) / kMentorRowHeight);
  for (int r = first; r <= last; ++r) _paintRow(p, r, rowRect(r));
}

void MentorTableBody::_paintRow(QPainter& p, int row, const QRect& box) {
  const Json& trade = *_view._rows[size_t(row)];
  const std::string id = mentorTradeId(trade);
  // The highlight shows only while the preview is open; a remembered selection stays unmarked
  // otherwise.
  const bool selected = _view._previewOpen && _view._selected && *_view._selected == id;
  if (selected)
    p.fillRect(box, colors::withOpacity(colors::accent, 0.07));
  else if (row == _hover)
    p.fillRect(box, colors::withOpacity(Qt::white, 0.04));

  p.setFont(_numberFont);
  p.setPen(colors::secondaryText);
  {
    auto it = _numberTexts.constFind(row + 1);
    if (it == _numberTexts.constEnd()) {
      // Keeps the cache bounded when scrolling through very long tables; the numbers are simply
      // laid out again.
      if (_numberTexts.size() > 4096) _numberTexts.clear();
      QStaticText text(QString::number(row + 1));
      text.setTextFormat(Qt::PlainText);
      text.setPerformanceHint(QStaticText::AggressiveCaching);
      text.prepare(QTransform(), _numberFont);
      it = _numberTexts.insert(row + 1, text);
    }
    // Centred as drawText centres a line in a box.
    const QSizeF size = it->size();
    p.drawStaticText(QPointF(box.left() + (kMentorRowNumberWidth - size.width()) / 2.0,
                             box.top() + (kMentorRowHeight - size.height()) / 2.0),
                     *it);
  }

  const auto shots = _view._in.screenshots->find(id);
  // A missing entry and a null list both count as no screenshots. One image and several images get
  // different icons.
  const size_t shotCount = shots != _view._in.screenshots->end() && shots->second ? shots->second->size() : 0;
  if (shotCount > 0) {
    const QRectF icon(kMentorRowNumberWidth + 7, box.top() + 5, 14, 14);
    drawCachedMaterialIcon(p, shotCount == 1 ? QStringLiteral("image") : QStringLiteral("collections"), icon,
                           colors::secondaryText);
  }
  _paintCommentCell(p, id, QRect(kMentorRowNumberWidth + kMentorIndicatorWidth, box.top(), kMentorIndicatorWidth,
                                 kMentorRowHeight));

  const Json& cells = mentorTradeCells(trade);
  // The key is the address of the trade map, valid only while the trades stay in place; dropCells
  // is therefore called whenever the inputs or rows change.
  auto held = _cells.find(&trade);
  if (held == _cells.end()) {
    // A screenful or two of rows is plenty; scrolling far starts again.
    if (_cells.size() > 400) _cells.clear();
    held = _cells.emplace(&trade, std::vector<std::optional<MentorCell>>(_view._visible.size())).first;
  }
  auto& rowCells = held->second;
  rowCells.resize(_view._visible.size());
  // Builds a cell the first time it is painted, so columns that are never scrolled into sight cost
  // nothing.
  auto paintCell = [&](size_t index, double x) {
    auto& cell = rowCells[index];
    if (!cell) {
      const Json& column = _view._visible[index];
      const std::string columnId = mentorViewText(column, "id");
      const Json* value = nullptr;
      // A column without an id has no value to look up; its cell is built from a null pointer, as
      // for a missing value.
      if (!columnId.empty()) {
        const auto it = cells.find(columnId);
        if (it != cells.end()) value = &*it;
      }
      cell = buildMentorCell(value, mentorCellDataType(column), column, _view._formatter);
    }
    const double w = _view._widths[index];
    // 8 pixels of padding on each side: a column 120 wide leaves 104 for content, and one 10 wide
    // leaves 0 instead of a negative width.
    const QRectF cellBox(x + 8, box.top(), std::max(0.0, w - 16), kMentorRowHeight);
    paintMentorCell(p, cellBox, *cell, &_cellTexts);
  };
  double x = kMentorLeadingWidth;
  const int frozen = _view._frozen;
  // A cell's content is cut to its padded box already: only a cell partly under the
  // frozen columns, or one too narrow for an icon, needs a clip.
  constexpr double kRoomyCell = 48;
  for (int i = 0; i < frozen; ++i) {
    const double w = _view._widths[size_t(i)];
    // Saving and restoring the painter for a clip costs time on each cell, so wide frozen cells
    // are painted without one.
    if (w < kRoomyCell) {
      p.save();
      p.setClipRect(QRectF(x, box.top(), w, kMentorRowHeight));
      paintCell(size_t(i), x);
      p.restore();
    } else {
      paintCell(size_t(i), x);
    }
    x += w;
  }
  if (frozen > 0) {
    p.fillRect(QRectF(x, box.top(), 1, kMentorRowHeight), colors::divider);
    x += 1;
  }
  const double scrollLeft = x;
  // Scrolling columns start to the right of the frozen ones and are shifted left by the group's
  // offset. With scrollLeft 300 and offset 50, a first column 120 wide starts at 250 and ends at
  // 370.
  double sx = scrollLeft - _view._group->offset();
  const double right = width();
  for (size_t i = size_t(frozen); i < _view._visible.size(); ++i) {
    const double w = _view._widths[i];
    if (sx + w > scrollLeft && sx < right) {
      if (sx < scrollLeft || w < kRoomyCell) {
        p.save();
        // Cuts off what lies under the frozen columns: a cell from 250 to 370 with scrollLeft 300
        // is clipped to 70 pixels starting at 300.
        p.setClipRect(QRectF(std::max(sx, scrollLeft), box.top(), sx + w - std::max(sx, scrollLeft), kMentorRowHeight));
        paintCell(i, sx);
        p.restore();
      } else {
        paintCell(i, sx);
      }
    }
    sx += w;
    // The columns after this one lie further right still, so none of them can be visible.
    if (sx >= right) break;
  }
}

void MentorTableBody::_readCommentMarks() {
  // Rebuilt from scratch each time, so trades that lost their comments do not keep an old tally.
  _commentTallies.clear();
  // A stream still loading, or one that failed, reads as no comments.
  const auto& marks = state::StreamNotifier<state::TradeCommentMarkList>::liveValue(
      _view._container.read(state::tradeCommentMarksProvider));
  _commentTallies.reserve(marks.size());
  for (const auto& m : marks) _commentTallies[m.tradeId] = {m.count, m.newestByOthers};
}

MentorTableBody::CommentMark MentorTableBody::commentMark(const std::string& tradeId) const {
  const auto it = _commentTallies.find(tradeId);
  if (tradeId.empty() || it == _commentTallies.end()) return CommentMark::none;
  const CommentTally& t = it->second;
  // Unread takes precedence over the plain mark, and only the newest comment by others is weighed,
  // so one's own comment does not raise it.
  if (t.newestByOthers &&
      state::commentIsAfterLastRead(*t.newestByOthers,
                                    _view._container.notifier(state::commentLastReadProvider).lastReadMs(tradeId)))
    return CommentMark::unread;
  return t.count >= 1 ? CommentMark::comments : CommentMark::none;
}

void MentorTableBody::_paintCommentCell(QPainter& p, const std::string& tradeId, const QRect& box) {
  if (tradeId.empty()) return;
  const QRectF icon(box.left() + 7, box.top() + 5, 14, 14);
  switch (commentMark(tradeId)) {
    case CommentMark::unread:
      drawCachedMaterialIcon(p, QStringLiteral("notifications_active"), icon, kMentorUnreadAmber);
      return;
    case CommentMark::comments:
      drawCachedMaterialIcon(p, QStringLiteral("chat_bubble_outline"), icon, colors::text);
      return;
    case CommentMark::none:
      // Trades without comments still get a faint bubble, showing where to tap to open the
      // comments panel.
      drawCachedMaterialIcon(p, QStringLiteral("chat_bubble_outline"), icon,
                             colors::withOpacity(colors::secondaryText, 0.4));
  }
}

void MentorTableBody::_setHover(int row) {
  // Mouse moves within one row end here without a repaint.
  if (row == _hover) return;
  QRect dirty;
  // The old and the new row are joined into one area. Its bounding rectangle also covers the rows
  // between them when the pointer jumps; -1 stands for no row and adds nothing.
  if (_hover >= 0) dirty |= rowRect(_hover);
  _hover = row;
  if (_hover >= 0) dirty |= rowRect(_hover);
  _lastDirty = dirty;
  if (!dirty.isEmpty()) update(dirty);
}

void MentorTableBody::mouseMoveEvent(QMouseEvent* e) { _setHover(rowAt(int(e->position().y()))); }

void MentorTableBody::leaveEvent(QEvent*) { _setHover(-1); }

void MentorTableBody::mousePressEvent(QMouseEvent* e) {
  // The right button acts on press, while left clicks wait for the release below.
  if (e->button() == Qt::RightButton) {
    const int row = rowAt(int(e->position().y()));
    if (row >= 0) _view.showRowContextMenu(e->globalPosition().toPoint(), mentorTradeId(*_view._rows[size_t(row)]));
  }
}

void MentorTableBody::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint pos = e->position().toPoint();
  const int row = rowAt(pos.y());
  if (row < 0) {
    // The filler under the rows lets go of the selection.
    _view._container.notifier(state::mentorSelectedTradeProvider(_view._menteeId)).set(std::nullopt);
    return;
  }
  const std::string id = mentorTradeId(*_view._rows[size_t(row)]);
  // The row is split by x: the number column opens the context menu, the comment column opens the
  // comments, and the rest, including the screenshot icon, counts as a tap on the row.
  if (pos.x() < kMentorRowNumberWidth) {
    _view.showRowContextMenu(e->globalPosition().toPoint(), id);
    return;
  }
  const int commentLeft = kMentorRowNumberWidth + kMentorIndicatorWidth;
  // A trade without an id has no comments to show, so a click there falls through to the ordinary
  // row tap.
  if (pos.x() >= commentLeft && pos.x() < commentLeft + kMentorIndicatorWidth && !id.empty()) {
    _view._container.notifier(state::commentLastReadProvider).markRead(id);
    showTradeCommentsPanel(&_view, _view._container, id);
    return;
  }
  _view.tapRow(row);
}

void MentorTableBody::wheelEvent(QWheelEvent* e) {
  const QPoint delta = e->angleDelta();
  if (delta.x() != 0 || (e->modifiers() & Qt::ShiftModifier)) {
    // A real sideways delta wins; with Shift held, the vertical delta is used as the horizontal
    // one.
    const int d = delta.x() != 0 ? delta.x() : delta.y();
    _view._group->setOffset(_view._group->offset() - d / 2);
  } else {
    // A usual wheel notch of 120 moves the rows by 60 pixels. The scroll bar clamps the result to
    // its range and repaints through its valueChanged signal.
    _vbar->setValue(_vbar->value() - delta.y() / 2);
  }
  // Accepted even at the end of the range, so the wheel does not go on to scroll a parent.
  e->accept();
}

}  // namespace vp
