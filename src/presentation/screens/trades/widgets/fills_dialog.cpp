/*
 * Shows a trade's fills and lets the user pick some of them to split off into a new trade.
 * Provider changes arrive through _onFills or go straight to _refresh, which recomputes the
 * visible state from the mode, the selection, the busy flag and the fills. User actions change
 * those fields first and then call _refresh too, so the widgets hold no state of their own that
 * could drift. The split runs through the trades DAO, then invalidates the cached details of the
 * trades involved, closes the dialog and reports on the window behind it. Rules and texts come
 * from the `fills` functions.
 */
#include "presentation/screens/trades/widgets/fills_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "presentation/screens/trades/widgets/fills_provenance_banner.h"
#include "presentation/screens/trades/widgets/trade_fills_rules.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_columns.h"

namespace vp {

namespace {

const QColor kFillsDialogGreen{0x4D, 0x9C, 0x76};
const QColor kFillsDialogPurple{0x3C, 0x2B, 0x85};
const QColor kFillsDialogViolet{0xD5, 0xD0, 0xF0};
const QColor kFillsDialogAmber{0xF5, 0xB9, 0x45};

// The font is taken by value, so the caller's font keeps its size and weight.
QFont fillsDialogSized(QFont f, int px, int weight = QFont::Normal) {
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// WindowText is the palette role QLabel draws its text with; the rest of the palette is kept.
void fillsDialogPaintText(QLabel* l, const QColor& c) {
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, c);
  l->setPalette(pal);
}

// The rounded tile at the left of the header. `splitMode` is a plain field, so whoever changes it
// must call update() afterwards, as _refresh does.
class IconTile : public QWidget {
 public:
  IconTile() { setFixedSize(36, 36); }
  bool splitMode = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // 31 / 255 is about 12 % opacity, a faint green behind the solid green glyph.
    p.setBrush(splitMode ? kFillsDialogPurple : colors::withOpacity(kFillsDialogGreen, 31 / 255.0));
    p.drawRoundedRect(QRectF(rect()), 9, 9);
    // The glyph is centred: 8 px margin + 20 px glyph + 8 px margin = the 36 px tile.
    paintFillsGlyph(p, splitMode ? FillsGlyph::split : FillsGlyph::receipt, QRectF(8, 8, 20, 20),
                    splitMode ? kFillsDialogViolet : kFillsDialogGreen);
  }
};

// A pill-shaped control: the split entry chip and the footer's split button.
class PillButton : public QWidget {
 public:
  PillButton(QString label, std::function<void()> onPressed) : _label(std::move(label)), _onPressed(std::move(onPressed)) {
    setFont(fillsDialogSized(font(), 12, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // The width follows the text, so the layout must be told to ask for the size hint again;
  // update() alone would draw the new label in the old width.
  void setLabel(const QString& label) {
    _label = label;
    updateGeometry();
    update();
  }
  // Changes the look and the click check only. The widget stays enabled for Qt, so hover events
  // still reach it and a tooltip can explain why it does nothing.
  void setEnabledLook(bool enabled) {
    _enabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  bool enabledLook() const { return _enabled; }
  QString label() const { return _label; }
  // Text width plus 14 px on each side: a 50 px label gives a 78 x 30 button.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_label) + 28, 30}; }
  // Faded instead of grey when disabled (the footer's button).
  bool fadeWhenDisabled = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Three looks: enabled is solid purple, disabled with `fadeWhenDisabled` is the same purple at
    // 40 % opacity, and plain disabled is a grey outline without fill.
    const bool purple = _enabled || fadeWhenDisabled;
    if (!_enabled && fadeWhenDisabled) p.setOpacity(0.4);
    p.setPen(purple ? Qt::NoPen : QPen(colors::divider, 1));
    p.setBrush(purple ? kFillsDialogPurple : Qt::transparent);
    if (_enabled && underMouse()) p.setBrush(kFillsDialogPurple.lighter(118));
    // The half-pixel inset puts the centre of the 1 px outline on pixel centres, which keeps it
    // sharp under antialiasing.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(purple ? kFillsDialogViolet : colors::disabledText);
    p.drawText(rect(), Qt::AlignCenter, _label);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Fires on release inside the bounds, so dragging off the button before letting go cancels the
    // click. An empty callback is allowed.
    if (e->button() == Qt::LeftButton && _enabled && rect().contains(e->position().toPoint()) && _onPressed)
      _onPressed();
  }

 private:
  QString _label;
  std::function<void()> _onPressed;
  bool _enabled = true;
};

// A button without a background, used for Cancel. It follows the same click rule as PillButton:
// left button, released inside, and enabled.
class TextButton : public QWidget {
 public:
  TextButton(QString label, std::function<void()> onPressed) : _label(std::move(label)), _onPressed(std::move(onPressed)) {
    setFont(fillsDialogSized(font(), 12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
  }
  void setEnabledLook(bool enabled) {
    _enabled = enabled;
    update();
  }
  bool enabledLook() const { return _enabled; }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_label) + 24, 30}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(_enabled ? colors::secondaryText : colors::disabledText);
    p.drawText(rect(), Qt::AlignCenter, _label);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && _enabled && rect().contains(e->position().toPoint()) && _onPressed)
      _onPressed();
  }

 private:
  QString _label;
  std::function<void()> _onPressed;
  bool _enabled = true;
};

}  // namespace

// Builds the widgets from top to bottom, then subscribes. In a read-only dialog the chip, footer,
// status, Cancel and Split pointers stay null, so code that touches them has to check first.
FillsDialog::FillsDialog(state::ProviderContainer& container, db::Trade trade, FillsDialogMode mode, bool readOnly,
                         std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _trade(std::move(trade)),
      _readOnly(readOnly),
      _close(std::move(close)),
      _mode(mode) {
  setObjectName(QStringLiteral("vpFillsDialog"));
  setAttribute(Qt::WA_StyledBackground, false);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 12);
  col->setSpacing(0);

  auto* header = new QWidget;
  auto* headLine = new QHBoxLayout(header);
  headLine->setContentsMargins(20, 16, 14, 12);
  headLine->setSpacing(12);
  _iconTile = new IconTile;
  headLine->addWidget(_iconTile, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  _title = new QLabel;
  _title->setFont(fillsDialogSized(font(), 16, QFont::DemiBold));
  fillsDialogPaintText(_title, colors::text);
  _meta = new QLabel;
  _meta->setFont(fillsDialogSized(font(), 12));
  fillsDialogPaintText(_meta, colors::secondaryText);
  titles->addWidget(_title);
  titles->addWidget(_meta);
  headLine->addLayout(titles, 1);
  if (!_readOnly) {
    auto* chip = new PillButton(QStringLiteral("Split this trade"), [this] { enterSplitMode(); });
    chip->setObjectName(QStringLiteral("splitEntryChip"));
    _chip = chip;
    headLine->addWidget(_chip, 0, Qt::AlignVCenter);
  }
  _closeButton = new AppIconButton(Glyph::close, [this] {
    if (_close) _close();
  });
  _closeButton->setTooltipText(QStringLiteral("Close"));
  headLine->addWidget(_closeButton, 0, Qt::AlignVCenter);
  col->addWidget(header);

  // The host follows the mode, the banner inside it its provenance.
  _bannerHost = new QWidget;
  auto* hostLine = new QVBoxLayout(_bannerHost);
  hostLine->setContentsMargins(0, 0, 0, 0);
  // The banner closes the whole dialog after an unmerge or unsplit, through the same callback as
  // the close button.
  _banner = new FillsProvenanceBanner(_container, _trade, _readOnly, [this] {
    if (_close) _close();
  });
  hostLine->addWidget(_banner);
  col->addWidget(_bannerHost);

  _table = new FillsTableSection(_trade, _container.read(state::dateTimeFormatterProvider),
                                 [this](const std::string& id) { toggle(id); });
  // The stretch gives the table the height that the header, banner, plan and footer leave over.
  col->addWidget(_table, 1);

  _plan = new SplitPlanSection;
  col->addWidget(_plan);

  if (!_readOnly) {
    _footer = new QWidget;
    auto* foot = new QHBoxLayout(_footer);
    foot->setContentsMargins(20, 8, 20, 0);
    foot->setSpacing(8);
    _status = new QLabel;
    _status->setFont(fillsDialogSized(font(), 12));
    foot->addWidget(_status, 1);
    _cancel = new TextButton(QStringLiteral("Cancel"), [this] {
      if (!_busy) cancelSplitMode();
    });
    _cancel->setObjectName(QStringLiteral("splitCancel"));
    foot->addWidget(_cancel);
    auto* split = new PillButton(QStringLiteral("Split"), [this] { confirmSplit(); });
    split->fadeWhenDisabled = true;
    split->setObjectName(QStringLiteral("splitConfirm"));
    _split = split;
    foot->addWidget(_split);
    col->addWidget(_footer);
  }

  auto db = _container.read(state::databaseProvider);
  // The provider is looked up by database and trade id. _onFills has to build the same arguments,
  // or it would read a different list from the one listened to here.
  const auto fillsProvider = state::fillsForTradeProvider(state::FillsForTradeArgs{db, _trade.id});
  // The callbacks capture `this`, so the subscriptions are held as a member and share the dialog's
  // lifetime.
  _subs.push_back(_container.listen(fillsProvider, [this](const auto&) { _onFills(); }));
  _subs.push_back(_container.listen(state::allColumnsProvider, [this](const auto&) { _refresh(); }));
  _subs.push_back(_container.listen(state::excludedCommissionSemsProvider, [this](const auto&) { _refresh(); }));
  _subs.push_back(_container.listen(state::propRiskPerTradeProvider, [this](const auto&) { _refresh(); }));
  // Fills the dialog with the state the providers have now. It comes last because _refresh uses
  // the widgets created above.
  _onFills();
}

FillsDialog::~FillsDialog() = default;

// Turns the provider's state into one of three table states. Whenever there is nothing to show,
// _fills is emptied too, so the split rules never judge fills that are no longer displayed.
void FillsDialog::_onFills() {
  auto db = _container.read(state::databaseProvider);
  const auto& value = _container.read(state::fillsForTradeProvider(state::FillsForTradeArgs{db, _trade.id}));
  if (value.hasError()) {
    _fills.clear();
    _table->setFailed();
  } else if (value.isLoading() && !value.hasValue()) {
    // Reached only by a first load. A reload that still has its previous value takes the last
    // branch and keeps the old fills on screen.
    _fills.clear();
    _table->setLoading();
  } else {
    _fills = value.value.value_or(state::FillList{});
    _table->setFills(_fills);
  }
  _refresh();
}

bool FillsDialog::canSplit() const { return fills::canSplit(_fills); }
bool FillsDialog::canConfirm() const { return fills::canConfirm(_busy, _fills, _selection); }

// Brings the widgets in line with the fields; calling it again without a change is harmless.
// `changed` is the id of the fill just toggled and is empty for other causes; only the table
// receives it.
void FillsDialog::_refresh(const std::string& changed) {
  const bool split = _mode == FillsDialogMode::split;
  const auto& columns = state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::allColumnsProvider));
  static_cast<IconTile*>(_iconTile)->splitMode = split;
  _iconTile->update();
  _title->setText(fills::dialogTitle(split, _trade, columns));
  fills::PnlContext context{_container.read(state::excludedCommissionSemsProvider),
                            _container.read(state::propRiskPerTradeProvider)};
  _meta->setText(fills::metaLine(_trade, columns, _fills, _container.read(state::dateTimeFormatterProvider), context));
  // Null in the read-only form.
  if (_chip) {
    auto* chip = static_cast<PillButton*>(_chip);
    chip->setVisible(!split);
    const bool can = canSplit();
    chip->setEnabledLook(can);
    // The empty text switches the hint off again once the trade can be split.
    setDelayedToolTip(chip, can ? QString() : QStringLiteral("Need at least 3 fills with both sides represented"), 300);
  }
  _bannerHost->setVisible(!split);
  _table->setMode(_mode);
  _table->setSelection(_selection, changed);
  if (split) _plan->set(_trade, _fills, _selection, columns);
  else _plan->setVisible(false);
  if (_footer) {
    _footer->setVisible(split);
    _status->setText(fills::splitStatusText(_fills, _selection));
    // Passes false for busy so that the colour judges the selection alone. An empty or confirmable
    // selection is grey; a selection that cannot be confirmed is amber, and the text does not
    // change colour while a split runs.
    const bool balancedOrEmpty = _selection.empty() || fills::canConfirm(false, _fills, _selection);
    fillsDialogPaintText(_status, balancedOrEmpty ? colors::secondaryText : kFillsDialogAmber);
    static_cast<TextButton*>(_cancel)->setEnabledLook(!_busy);
    auto* button = static_cast<PillButton*>(_split);
    button->setLabel(fills::splitButtonLabel(_selection.size()));
    button->setEnabledLook(canConfirm());
  }
}

QString FillsDialog::titleText() const { return _title->text(); }
QString FillsDialog::metaText() const { return _meta->text(); }
QString FillsDialog::statusText() const { return _status ? _status->text() : QString(); }
QString FillsDialog::splitButtonText() const { return _split ? static_cast<PillButton*>(_split)->label() : QString(); }

// Does nothing when read-only or when the fills do not allow a split, so callers need no check of
// their own. An old selection never carries over.
void FillsDialog::enterSplitMode() {
  if (_readOnly || !canSplit()) return;
  _mode = FillsDialogMode::split;
  _selection.clear();
  _refresh();
}

// Ignored while a split runs, because confirmSplit still relies on the mode and selection.
void FillsDialog::cancelSplitMode() {
  if (_busy) return;
  _mode = FillsDialogMode::view;
  _selection.clear();
  _refresh();
}

// Adds the fill or, if it is already picked, removes it, so no id occurs twice. The order is that
// of picking: clicking a, b, c and then a again leaves b, c.
void FillsDialog::toggle(const std::string& fillId) {
  if (_mode != FillsDialogMode::split) return;
  std::vector<std::string> next = _selection;
  auto it = std::find(next.begin(), next.end(), fillId);
  if (it != next.end()) next.erase(it);
  else next.push_back(fillId);
  _selection = std::move(next);
  _refresh(fillId);
}

// Runs the split once. The busy flag is set before the refresh so that both footer buttons already
// look disabled, and a second call returns at the top.
void FillsDialog::confirmSplit() {
  if (_busy || !canConfirm()) return;
  _busy = true;
  _refresh();
  // The split and the invalidation can set off listeners that close the dialog. From here to the
  // `self` check the code after the DAO call uses local copies, not members.
  QPointer<FillsDialog> self(this);
  QPointer<QWidget> window(this->window());
  auto db = _container.read(state::databaseProvider);
  auto& container = _container;
  const std::string tradeId = _trade.id;
  std::optional<db::SplitTradeResult> result;
  std::string failure;
  try {
    result = db->tradesDao().splitTrade(tradeId, _selection);
    // The new trade is linked from the parent; both may have cached detail values.
    std::vector<std::string> touched{tradeId};
    // Read after the split, so that the parent's list of links already includes the new trade.
    if (auto parent = db->tradesDao().getTradeById(tradeId); parent && parent->rare->linkedTradeIds) {
      // With exceptions turned off, malformed JSON gives a discarded value that is not an array;
      // then only the parent itself is invalidated.
      const Json linked = Json::parse(*parent->rare->linkedTradeIds, nullptr, false);
      if (linked.is_array())
        for (const auto& id : linked)
          if (id.is_string()) touched.push_back(id.get<std::string>());
    }
    state::invalidateTradeDetailFor(container, db, touched);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!self) return;  // closed meanwhile: the result goes unreported
  _busy = false;
  // The result decides, not the failure text: if something throws after splitTrade has returned,
  // the split exists and is reported as done.
  if (result) {
    if (_close) _close();
    // Shown on the window because the dialog is closing. After _close() only locals are used, as
    // the dialog may be gone.
    if (window) showTradeDetailSnack(window, fills::splitSuccessText(result->remainingQuantity, result->extractedQuantity), false);
    return;
  }
  // The mode and selection are kept, so the user can try again with the same fills.
  _refresh();
  showTradeDetailSnack(this, fills::failureText("Split", failure), true);
}

// Draws the card itself, with rounded corners and a hairline border; the styled background is
// switched off in the constructor.
void FillsDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void showFillsDialog(QWidget* context, state::ProviderContainer& container, FillsDialogMode mode,
                     const db::Trade& trade, std::function<void()> onClosed) {
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  QWidget* window = context ? context->window() : nullptr;
  showBlurredDialog(
      context,
      [&container, trade, mode, window](const DialogClose& close) {
        auto* dialog = new FillsDialog(container, trade, mode, false, [close] { close(std::nullopt); });
        const int windowHeight = window ? window->height() : 768;
        // Leaves 48 px of the window's height free, up to 720 px: a 700 px window gives 652, a
        // 1000 px window 720. Without a window, 768 - 48 is also 720.
        dialog->setFixedSize(920, std::min(720, windowHeight - 48));
        return dialog;
      },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        // The dialog has no result to hand over, so the value is dropped and only the closing is
        // passed on.
        if (onClosed) onClosed();
      },
      options);
}

}  // namespace vp
