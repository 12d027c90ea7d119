/*
 * Tells where a merged or split trade came from and offers to undo it. The provenance provider
 * drives _rebuild, which clears the previous lines and action and builds new ones, or hides the
 * banner when there is nothing to tell. The undo actions call the trades DAO, invalidate the
 * cached details of the trades involved, close the surrounding dialog and report on its window.
 * The invalidation can trigger _rebuild again, so the actions copy what they need from the
 * provenance beforehand. The delayed tooltip and the snack bar helper are shared with the fills
 * dialog.
 */
#include "presentation/screens/trades/widgets/fills_provenance_banner.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "presentation/screens/trades/widgets/trade_fills_rules.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_columns.h"

namespace vp {

namespace {

// Shows a tooltip after a delay of its own instead of Qt's. It is a child of the widget it watches
// and is destroyed with it.
class DelayedTip : public QObject {
 public:
  DelayedTip(QWidget* owner, int delayMs) : QObject(owner), _owner(owner) {
    _timer.setSingleShot(true);
    _timer.setInterval(delayMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
      // The pointer or the text may have changed while the timer ran, so both are checked again
      // when it fires.
      if (_owner->underMouse() && !text.isEmpty()) QToolTip::showText(QCursor::pos(), text, _owner);
    });
    owner->installEventFilter(this);
  }
  QString text;
  void setDelay(int ms) { _timer.setInterval(ms); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Enter: _timer.start(); break;
      case QEvent::Leave:
      // A widget can be hidden under a resting pointer, so hiding also stops the timer and removes
      // a tip already on screen.
      case QEvent::Hide:
        _timer.stop();
        QToolTip::hideText();
        break;
      // Returning true swallows Qt's own tooltip event; without it the text set by setToolTip
      // would also appear on Qt's delay. The other events pass through unchanged.
      case QEvent::ToolTip: return true;  // ours alone, on our own delay
      default: break;
    }
    return false;
  }

 private:
  QWidget* _owner;
  QTimer _timer;
};

// The label has no parent yet; the layout it is added to gives it one.
QLabel* fillsProvenanceBannerLabel(const QString& text, const QColor& color, int px, int weight = QFont::Normal) {
  auto* l = new QLabel(text);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

// One line of the banner: a bullet and the summary, cut with an ellipsis when too long.
class ChildRow : public QLabel {
 public:
  explicit ChildRow(const QString& summary) : _summary(QStringLiteral("• ") + summary) {
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colors::secondaryText);
    setPalette(pal);
    setMinimumWidth(40);
    // Ignored lets the layout make the row narrower than its text. With the label's usual policy a
    // long summary would force the banner wider instead of being cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setText(_summary);
  }
  QString summary() const { return _summary; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    // Cuts from the full summary each time, not from the shown text, so widening the row brings
    // the hidden part back.
    setText(fontMetrics().elidedText(_summary, Qt::ElideRight, width()));
  }

 private:
  QString _summary;
};

}  // namespace

// An empty `text` turns the tip off, because the timer then shows nothing when it fires.
void setDelayedToolTip(QWidget* widget, const QString& text, int delayMs) {
  auto* tip = widget->findChild<DelayedTip*>(QString(), Qt::FindDirectChildrenOnly);
  if (!tip) tip = new DelayedTip(widget, delayMs);
  tip->setDelay(delayMs);
  tip->text = text;
  widget->setToolTip(text);  // read by tests and accessibility; shown only by the filter
}

// A failure differs from a success in the text colour only; the background is the same. Nothing is
// styled when no bar could be shown.
void showTradeDetailSnack(QWidget* context, const QString& text, bool failure) {
  QWidget* bar = showSnackBar(context, text, 4000, colors::elevated);
  if (!bar) return;
  bar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px;"
                                    " padding: 10px 16px; font-family: 'Geist'; font-size: 12px; }")
                         .arg(colors::elevated.name(), (failure ? colors::error : colors::text).name()));
}

// ---- BareButton ----------------------------------------------------------------------

BareButton::BareButton(const QString& fillsProvenanceBannerLabel, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), _label(fillsProvenanceBannerLabel), _onPressed(std::move(onPressed)) {
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(QFont::Medium);
  setFont(f);
  // An empty callback is what makes this button disabled: the cursor, label colour, hover tint and
  // click all depend on it, and there is no separate flag.
  if (_onPressed) setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor BareButton::labelColor() const { return _onPressed ? colors::error : colors::disabledText; }

// 10 px on each side of the text: a 52 px label gives a 72 x 28 button.
QSize BareButton::sizeHint() const { return {fontMetrics().horizontalAdvance(_label) + 20, 28}; }

void BareButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_onPressed && underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::error, 0.08));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  p.setPen(labelColor());
  p.drawText(rect(), Qt::AlignCenter, _label);
}

void BareButton::mouseReleaseEvent(QMouseEvent* e) {
  // The callback comes last because it may lead to a rebuild that discards this very button.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onPressed) _onPressed();
}

// ---- the banner ----------------------------------------------------------------------

FillsProvenanceBanner::FillsProvenanceBanner(state::ProviderContainer& container, db::Trade trade, bool readOnly,
                                             std::function<void()> closeDialog, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _trade(std::move(trade)),
      _readOnly(readOnly),
      _closeDialog(std::move(closeDialog)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(28, 10, 20, 10);
  row->setSpacing(12);
  auto* col = new QVBoxLayout;
  col->setSpacing(3);
  _title = fillsProvenanceBannerLabel(QString(), colors::text, 12, QFont::DemiBold);
  col->addWidget(_title);
  _linesBox = new QVBoxLayout;
  _linesBox->setSpacing(2);
  col->addLayout(_linesBox);
  row->addLayout(col, 1);
  // Starts hidden; _rebuild shows the banner once there is a provenance to tell.
  setVisible(false);
  const auto provider =
      state::tradeProvenanceProvider(state::TradeProvenanceArgs{_container.read(state::databaseProvider), _trade.id});
  _sub = _container.listen(provider, [this](const auto& v) { _rebuild(v); });
  // Shows the provider's present state at once, without waiting for its next change.
  _rebuild(_container.read(provider));
}

// Starts from an empty banner each time, so title(), lines() and the actions never see leftovers
// of an earlier value.
void FillsProvenanceBanner::_rebuild(const state::AsyncValue<std::optional<state::TradeProvenance>>& value) {
  // Deferred: a rebuild can run inside the action button's own click.
  for (auto* l : _lineLabels) {
    l->hide();
    l->deleteLater();
  }
  _lineLabels.clear();
  if (_action) {
    _action->hide();
    _action->deleteLater();
  }
  _action = nullptr;
  _provenance.reset();
  _kind = Kind::none;
  // Needs finished data and both optionals filled: the outer one is empty without a value, the
  // inner one when the trade was neither merged nor split. Loading and errors hide the banner as
  // well.
  if (value.kind != state::AsyncValue<std::optional<state::TradeProvenance>>::Kind::data || !value.value ||
      !*value.value) {
    setVisible(false);
    return;
  }
  // The member is filled first because `anchor` and the pointers in `shown` lead into it; it must
  // not change until the lines are built.
  _provenance = **value.value;
  const auto& columns = state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::allColumnsProvider));
  const DateTimeFormatter formatter = _container.read(state::dateTimeFormatterProvider);
  std::vector<const db::Trade*> shown;
  bool canUnmerge = true;
  if (const auto* anchor = std::get_if<state::MergeAnchorProvenance>(&*_provenance)) {
    _kind = Kind::mergeAnchor;
    for (const auto& child : anchor->children) shown.push_back(&child);
    canUnmerge = anchor->canUnmerge;
    // Three children give "Combined from 3 trades" and three lines; a split child gives "Split
    // from" and one line for its parent.
    _title->setText(QStringLiteral("Combined from %1 trades").arg(anchor->children.size()));
  } else {
    _kind = Kind::splitChild;
    shown.push_back(&std::get<state::SplitChildProvenance>(*_provenance).parent);
    _title->setText(QStringLiteral("Split from"));
  }
  for (const auto* t : shown) {
    auto* line = new ChildRow(fills::summarizeTrade(*t, columns, formatter));
    _linesBox->addWidget(line);
    _lineLabels.push_back(line);
  }
  if (!_readOnly) {
    if (_kind == Kind::splitChild) {
      _action = new BareButton(QStringLiteral("Unsplit"), [this] { runUnsplit(); });
    } else if (canUnmerge) {
      _action = new BareButton(QStringLiteral("Unmerge"), [this] { runUnmerge(); });
    } else {
      // The button stays visible but disabled, so that the tooltip can say why unmerging is not
      // possible.
      _action = new BareButton(QStringLiteral("Unmerge"), {});
      setDelayedToolTip(_action,
                        QStringLiteral("Unmerge unavailable — this merge happened before provenance tracking was "
                                       "added (1.5.0-beta.22+)."),
                        250);
    }
    _action->setObjectName(QStringLiteral("provenanceAction"));
    // The cast relies on the constructor having installed a QHBoxLayout. The action is added after
    // the text column, which puts it at the right edge.
    static_cast<QHBoxLayout*>(layout())->addWidget(_action, 0, Qt::AlignVCenter);
  }
  setVisible(true);
}

QString FillsProvenanceBanner::title() const { return _kind == Kind::none ? QString() : _title->text(); }

QStringList FillsProvenanceBanner::lines() const {
  QStringList out;
  // The cast holds because _rebuild puts only ChildRow objects into _lineLabels. The summaries are
  // returned in full, even where the display cuts them.
  for (auto* l : _lineLabels) out << static_cast<ChildRow*>(l)->summary();
  return out;
}

// Undoes a merge; without a merge provenance it does nothing.
void FillsProvenanceBanner::runUnmerge() {
  const auto* anchor = _provenance ? std::get_if<state::MergeAnchorProvenance>(&*_provenance) : nullptr;
  if (!anchor) return;
  // Count and ids are copied before the DAO call: the invalidation may run _rebuild, which resets
  // _provenance and leaves `anchor` dangling. An anchor with 3 children gives 4 ids, its own
  // included.
  const std::size_t n = anchor->children.size();
  std::vector<std::string> touched{_trade.id};
  for (const auto& child : anchor->children) touched.push_back(child.id);
  QPointer<FillsProvenanceBanner> self(this);
  QPointer<QWidget> window(this->window());
  auto db = _container.read(state::databaseProvider);
  auto& container = _container;
  std::optional<std::string> failure;
  try {
    db->tradesDao().unmergeTrade(_trade.id);
    state::invalidateTradeDetailFor(container, db, touched);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The banner may have been destroyed during the calls above; then neither outcome is reported.
  if (!self) return;
  if (failure) {
    showTradeDetailSnack(this, fills::failureText("Unmerge", *failure), true);
    return;
  }
  // Closing may destroy the banner and its _closeDialog member, so a local copy is called to keep
  // the function alive while it runs.
  auto close = _closeDialog;
  if (close) close();
  if (window) showTradeDetailSnack(window, fills::unmergeSuccessText(n), false);
}

// Undoes a split in the same sequence as runUnmerge. Two trades are affected, this one and its
// parent, and their ids are again copied before the provenance can change.
void FillsProvenanceBanner::runUnsplit() {
  const auto* split = _provenance ? std::get_if<state::SplitChildProvenance>(&*_provenance) : nullptr;
  if (!split) return;
  const std::vector<std::string> touched{_trade.id, split->parent.id};
  QPointer<FillsProvenanceBanner> self(this);
  QPointer<QWidget> window(this->window());
  auto db = _container.read(state::databaseProvider);
  auto& container = _container;
  std::optional<std::string> failure;
  try {
    db->tradesDao().unsplitTrade(_trade.id);
    state::invalidateTradeDetailFor(container, db, touched);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // As in runUnmerge, members may be used only after this check.
  if (!self) return;
  if (failure) {
    showTradeDetailSnack(this, fills::failureText("Unsplit", *failure), true);
    return;
  }
  auto close = _closeDialog;
  if (close) close();
  if (window) showTradeDetailSnack(window, QStringLiteral("Unsplit · fills restored to parent trade"), false);
}

void FillsProvenanceBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The box sits 16 px from the sides and 4 px from top and bottom, plus half a pixel for a sharp
  // border. The text starts at the layout's 28 px margin, about 12 px inside the box.
  const QRectF box = QRectF(rect()).adjusted(16.5, 4.5, -16.5, -4.5);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::withOpacity(colors::white, 0.02));
  p.drawRoundedRect(box, 8, 8);
}

}  // namespace vp
