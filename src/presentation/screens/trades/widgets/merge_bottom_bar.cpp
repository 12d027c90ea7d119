/*
 * Shows what a pending merge adds up to and carries it out. Changes of the anchor, the chosen
 * trades, the columns, the trade list or the fills of an involved trade all lead to _refresh,
 * which reads the providers again, rebuilds the summary through MergeSummary::from and
 * mergeSummaryPieces, and updates the line, the hint and the combine button. combine() hands the
 * ids to the trades DAO, invalidates the details of the touched trades, ends merge mode and
 * reports the outcome in a snack bar. The selection lives in the providers, so the bar keeps only
 * derived state.
 */
#include "presentation/screens/trades/widgets/merge_bottom_bar.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/import_format.h"
#include "domain/utils/json.h"
#include "domain/utils/log.h"
#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "presentation/screens/trades/widgets/toolbar_glyphs.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/kit_control.h"
#include "services/platform/qt_text.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/merge_mode.h"
#include "state/providers/trade_detail_provider.h"
#include "state/providers/trades_table_provider.h"

namespace vp {

namespace {

const QColor kMergeFill(0x3C, 0x2B, 0x85);
const QColor kMergeInk(0xD5, 0xD0, 0xF0);
const QColor kProfit(0x6F, 0xB9, 0x96);

QFont mergeBottomBarGeist(int px, QFont::Weight weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// The last column of that semantic type.
std::optional<std::string> lastColumnOfType(const std::vector<db::TemplateColumn>& columns, const char* type) {
  // There is no early exit, so a later match replaces an earlier one. Without a match the id stays
  // empty, and cellOf turns that into a null cell.
  std::optional<std::string> id;
  for (const auto& c : columns)
    if (c.semanticType == std::optional<std::string>(type)) id = c.id;
  return id;
}

// Points into `trade.data`, so the result is valid only while that trade lives unchanged. A
// missing column id, data that is not an object and an absent key all give null; a stored JSON
// null gives a real pointer, which callers sort out by checking the type.
const Json* cellOf(const db::Trade& trade, const std::optional<std::string>& columnId) {
  if (!columnId || !trade.data.is_object()) return nullptr;
  auto it = trade.data.find(*columnId);
  return it == trade.data.end() ? nullptr : &*it;
}

// Takes numbers as they are and text with a decimal comma, so "12,5" is read as 12.5. Other cell
// types count as no value rather than as zero.
std::optional<double> pnlOf(const Json* cell) {
  if (!cell) return std::nullopt;
  if (cell->is_number()) return cell->get<double>();
  if (!cell->is_string()) return std::nullopt;
  std::string text = cell->get<std::string>();
  std::replace(text.begin(), text.end(), ',', '.');
  const auto value = parseDouble(text);
  // One infinite or NaN cell would spoil the whole sum, so it is treated as absent.
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A text button of the bar: "Cancel" plain, the combine button filled.
class MergeBarButton : public KitControl {
 public:
  MergeBarButton(QString text, bool filled, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _text(std::move(text)), _filled(filled), _onTap(std::move(onTap)) {
    setFixedHeight(12 + 2 * 10 + 2);
    _relayout();
  }
  void setText(const QString& text) {
    _text = text;
    _relayout();
    update();
  }
  // acceptsPointer() answers from `_enabled`, so the flag has to change before
  // refreshInteractivity() is called.
  void setButtonEnabled(bool enabled) {
    _enabled = enabled;
    refreshInteractivity();
    update();
  }
  const QString& text() const { return _text; }
  bool buttonEnabled() const { return _enabled; }

 protected:
  bool acceptsPointer() const override { return _enabled; }
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = _filled ? kMergeInk : colors::secondaryText;
    if (_filled) {
      p.setPen(Qt::NoPen);
      p.setBrush(_enabled ? kMergeFill : colors::withOpacity(kMergeFill, 0.4));
      p.drawRoundedRect(QRectF(rect()), 6, 6);
      if (!_enabled) ink = colors::withOpacity(kMergeInk, 0.5);
    } else if (hovered() && interactive()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::secondaryText, 0.08));
      p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    p.setFont(font());
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  // The width follows the text plus 18 pixels on either side, so it must run after each change of
  // `_text`; otherwise a longer label such as "Combine 12 trades" would be cut off. The font is
  // set first because the measurement uses it.
  void _relayout() {
    setFont(mergeBottomBarGeist(12, _filled ? QFont::Medium : QFont::Normal));
    setFixedWidth(QFontMetrics(font()).horizontalAdvance(_text) + 2 * 18);
  }
  QString _text;
  bool _filled;
  std::function<void()> _onTap;
  bool _enabled = true;
};

// The violet badge with the merge glyph.
class MergeBadge : public QWidget {
 public:
  explicit MergeBadge(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kMergeFill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    paintToolbarGlyph(p, ToolbarGlyph::merge, QRectF(6, 6, 16, 16), kMergeInk);
  }
};

// The summary pieces on one line; no space at all without pieces.
class MergeSummaryLine : public QWidget {
 public:
  explicit MergeSummaryLine(QWidget* parent) : QWidget(parent) {}
  void setPieces(std::vector<MergeSummaryPiece> pieces) {
    _pieces = std::move(pieces);
    int width = 0;
    // Measured with the same fontFor() that paintEvent uses to advance `x`. If the two differed,
    // the last piece would be clipped or leave a gap.
    for (const auto& piece : _pieces) width += QFontMetrics(fontFor(piece)).horizontalAdvance(piece.text);
    setFixedSize(width, _pieces.empty() ? 0 : 16);
    setVisible(!_pieces.empty());
    update();
  }
  QString text() const {
    QString out;
    for (const auto& piece : _pieces) out += piece.text;
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    int x = 0;
    for (const auto& piece : _pieces) {
      const QFont f = fontFor(piece);
      p.setFont(f);
      p.setPen(piece.color);
      const int w = QFontMetrics(f).horizontalAdvance(piece.text);
      p.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, piece.text);
      x += w;
    }
  }

 private:
  static QFont fontFor(const MergeSummaryPiece& piece) {
    return tabularFont(mergeBottomBarGeist(11, piece.medium ? QFont::Medium : QFont::Normal));
  }
  std::vector<MergeSummaryPiece> _pieces;
};

// A snack bar on the menu colour with its own text colour.
void showMergeSnack(QWidget* context, const QString& text, const QColor& ink, int durationMs) {
  QWidget* bar = showSnackBar(context, text, durationMs, colors::elevated);
  // Replaces the style sheet on the returned bar, which is how the text gets its own colour:
  // showSnackBar is given only a background.
  bar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px;"
                                    " padding: 10px 16px; font-family: 'Geist'; font-size: 12px; }")
                         .arg(colors::elevated.name(), ink.name()));
}

}  // namespace

// A missing direction is handled like empty text, and an unknown word also falls through to the
// fills. With no fills either, the trade counts as short. For example, no direction with a SELL at
// 10:00 and a BUY at 10:05 gives false, whatever the order of the list; on equal times the fill
// listed first decides.
bool mergeIsLongFromContext(const std::optional<std::string>& direction, const std::vector<db::TradeFill>& fills) {
  const std::string d = toLowerUtf8(trimUtf8(direction.value_or(std::string())));
  if (d == "long" || d == "l") return true;
  if (d == "short" || d == "s") return false;
  if (fills.empty()) return false;
  const auto earliest = std::min_element(fills.begin(), fills.end(), [](const auto& a, const auto& b) {
    return a.fillTime < b.fillTime;
  });
  return toUpperUtf8(earliest->side) == "BUY";
}

std::string formatMergeQuantity(double value) { return stringifyNum(value).value_or(std::string()); }

// Adds up one pass over the trades. A long trade with fills BUY 2, BUY 1 and SELL 3 contributes 3,
// since closing fills are skipped; a short one contributes its SELL fills. Both are added as
// positive amounts, with no netting between long and short.
MergeSummary MergeSummary::from(const std::vector<db::TemplateColumn>& columns,
                                const std::map<std::string, std::vector<db::TradeFill>>& fills,
                                const std::vector<db::Trade>& involved) {
  const auto tickerId = lastColumnOfType(columns, "TICKER");
  const auto pnlId = lastColumnOfType(columns, "PNL_NET");
  const auto directionId = lastColumnOfType(columns, "DIRECTION");
  std::vector<std::string> symbols;  // ordered, no repeats
  double quantity = 0, pnl = 0;
  // These flags tell a sum that is really 0 from one to which no trade contributed; the latter
  // leaves the field empty and drops its piece from the line.
  bool quantityKnown = false, pnlKnown = false;
  for (const auto& trade : involved) {
    if (const Json* cell = cellOf(trade, tickerId); cell && cell->is_string()) {
      // Trimmed and upper-cased before the comparison, so " nq" and "NQ" count as one symbol.
      const std::string symbol = toUpperUtf8(trimUtf8(cell->get<std::string>()));
      if (!symbol.empty() && std::find(symbols.begin(), symbols.end(), symbol) == symbols.end())
        symbols.push_back(symbol);
    }
    if (auto it = fills.find(trade.id); it != fills.end() && !it->second.empty()) {
      const Json* cell = cellOf(trade, directionId);
      const std::optional<std::string> direction =
          cell && cell->is_string() ? std::optional<std::string>(cell->get<std::string>()) : std::nullopt;
      const std::string opening = mergeIsLongFromContext(direction, it->second) ? "BUY" : "SELL";
      for (const auto& fill : it->second) {
        if (toUpperUtf8(fill.side) != opening) continue;
        quantity += fill.quantity;
        quantityKnown = true;
      }
    }
    if (const auto value = pnlOf(cellOf(trade, pnlId))) {
      pnl += *value;
      pnlKnown = true;
    }
  }
  MergeSummary summary;
  // With several symbols the name stays empty and only the count is passed on.
  if (symbols.size() == 1) summary.symbol = symbols.front();
  summary.symbolCount = static_cast<int>(symbols.size());
  if (quantityKnown) summary.quantity = quantity;
  if (pnlKnown) summary.pnl = pnl;
  return summary;
}

// Symbol NQ, quantity 3 and P&L -125.5 give "NQ · 3 qty · PnL -$125.50". A separator is added only
// when something stands before it, so a missing part leaves no stray dot.
std::vector<MergeSummaryPiece> mergeSummaryPieces(const MergeSummary& summary) {
  std::vector<MergeSummaryPiece> pieces;
  const QString separator = QStringLiteral(" · ");
  if (summary.symbol) {
    pieces.push_back({qs(*summary.symbol), colors::secondaryText});
  } else if (summary.symbolCount > 1) {
    pieces.push_back({QString::number(summary.symbolCount) + QStringLiteral(" symbols"), colors::secondaryText});
  }
  if (summary.quantity) {
    const QString text = qs(formatMergeQuantity(*summary.quantity)) + QStringLiteral(" qty");
    pieces.push_back({(pieces.empty() ? QString() : separator) + text, colors::secondaryText});
  }
  if (summary.pnl) {
    // Zero counts as a gain and reads "+$0.00". The sign is written by hand in front of the dollar
    // sign, hence the absolute value below.
    const bool gain = *summary.pnl >= 0;
    // A piece of its own, because the P&L piece has another colour and weight.
    if (!pieces.empty()) pieces.push_back({separator, colors::secondaryText});
    pieces.push_back({QStringLiteral("PnL ") + (gain ? QStringLiteral("+") : QStringLiteral("-")) +
                          QStringLiteral("$") + qs(fixedText(std::fabs(*summary.pnl), 2)),
                      gain ? kProfit : colors::error, true});
  }
  return pieces;
}

MergeBottomBar::MergeBottomBar(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _guard(std::make_unique<state::MergeModeSheetGuard>(container)) {
  setObjectName(QStringLiteral("vpMergeBottomBar"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 138));
  // Shifted upwards, so the shadow falls on what lies above the bar.
  shadow->setOffset(0, -8);
  shadow->setBlurRadius(24);
  setGraphicsEffect(shadow);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(22, 12, 22, 12);
  row->setSpacing(0);
  row->addWidget(new MergeBadge(this));
  row->addSpacing(12);
  // The summary line and the hint share this place in the row; _refresh shows one of them at a
  // time.
  _line = new MergeSummaryLine(this);
  row->addWidget(_line, 0, Qt::AlignVCenter);
  _hint = new QLabel(QStringLiteral("Pick rows to fold into the anchor"), this);
  _hint->setObjectName(QStringLiteral("vpMergeHint"));
  _hint->setFont(mergeBottomBarGeist(12));
  _hint->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  row->addWidget(_hint, 0, Qt::AlignVCenter);
  row->addStretch(1);
  _cancel = new MergeBarButton(QStringLiteral("Cancel"), false, [this] { state::endMergeMode(_container); }, this);
  _cancel->setObjectName(QStringLiteral("vpMergeCancel"));
  row->addWidget(_cancel);
  row->addSpacing(10);
  _combine = new MergeBarButton(QStringLiteral("Combine"), true, [this] { combine(); }, this);
  _combine->setObjectName(QStringLiteral("vpMergeCombine"));
  row->addWidget(_combine);

  // Generic, so that one listener fits providers of different value types. The value passed in is
  // ignored, as _refresh reads the current state itself.
  auto refresh = [this](const auto&) { _refresh(); };
  _subs.push_back(_container.listen(state::mergeAnchorIdProvider, refresh));
  _subs.push_back(_container.listen(state::mergeSelectedChildrenIdsProvider, refresh));
  _subs.push_back(_container.listen(state::allColumnsProvider, refresh));
  _subs.push_back(_container.listen(state::rawTradesProvider, refresh));
  // Fills the bar at once instead of waiting for a first change.
  _refresh();
}

// Defined here because the header only forward-declares MergeModeSheetGuard, and destroying the
// unique_ptr needs the complete type.
MergeBottomBar::~MergeBottomBar() = default;

void MergeBottomBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::elevated);
}

// Makes the fill subscriptions match `ids`. Going from {a, b} to {b, c} moves b's subscription
// over, opens one for c and lets go of a's when the old map is replaced. The ids must not repeat:
// a second pass over a kept id would put a moved-from subscription in place of the live one.
void MergeBottomBar::_followFills(const std::vector<std::string>& ids) {
  auto db = _container.read(state::databaseProvider);
  std::map<std::string, state::Subscription> next;
  for (const auto& id : ids) {
    if (auto it = _fillSubs.find(id); it != _fillSubs.end()) {
      next[id] = std::move(it->second);
      continue;
    }
    next[id] = _container.listen(state::fillsForTradeProvider(state::FillsForTradeArgs{db, id}),
                                 [this](const auto&) { _refresh(); });
  }
  _fillSubs = std::move(next);
}

void MergeBottomBar::_refresh() {
  // Listening and reading below may notify listeners that lead back here; the flag makes such a
  // nested call return at once. Any early return added further down would have to reset it.
  if (_refreshing) return;
  _refreshing = true;
  const auto anchor = _container.read(state::mergeAnchorIdProvider);
  const auto chosen = _container.read(state::mergeSelectedChildrenIdsProvider);
  std::vector<db::Trade> involved;
  std::vector<std::string> involvedIds;
  if (anchor) {
    const auto& raw = state::StreamNotifier<state::TradeList>::liveValue(_container.read(state::rawTradesProvider));
    for (const auto& trade : raw) {
      // Keeps the anchor and the chosen trades, in the order of the list and not of the choosing.
      // An id that is not in the list is passed over.
      if (trade->id != *anchor && std::find(chosen.begin(), chosen.end(), trade->id) == chosen.end()) continue;
      involved.push_back(*trade);
      involvedIds.push_back(trade->id);
    }
  }
  // Comes before the fills are read, so that a later change to them triggers another refresh. With
  // just an anchor set, its fills are already followed.
  _followFills(involvedIds);
  _summary.reset();
  if (!chosen.empty() && !involved.empty()) {
    auto db = _container.read(state::databaseProvider);
    std::map<std::string, std::vector<db::TradeFill>> fills;
    for (const auto& id : involvedIds)
      fills[id] = state::StreamNotifier<state::FillList>::liveValue(
          _container.read(state::fillsForTradeProvider(state::FillsForTradeArgs{db, id})));
    const auto& columns = state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::allColumnsProvider));
    _summary = MergeSummary::from(columns, fills, involved);
  }
  // False guarantees that `_summary` holds a value, which makes the dereference below valid. This
  // has to be asked after the summary is rebuilt.
  const bool hint = showsHint();
  static_cast<MergeSummaryLine*>(_line)->setPieces(hint ? std::vector<MergeSummaryPiece>{}
                                                        : mergeSummaryPieces(*_summary));
  _hint->setVisible(hint);
  auto* combine = static_cast<MergeBarButton*>(_combine);
  // The extra one is the anchor: two chosen trades read "Combine 3 trades".
  combine->setText(chosen.empty() ? QStringLiteral("Combine")
                                  : QStringLiteral("Combine %1 trades").arg(chosen.size() + 1));
  combine->setButtonEnabled(!chosen.empty());
  _refreshing = false;
}

bool MergeBottomBar::showsHint() const { return !_summary || _summary->isEmpty(); }

QString MergeBottomBar::summaryText() const {
  return showsHint() ? _hint->text() : static_cast<MergeSummaryLine*>(_line)->text();
}

QString MergeBottomBar::combineLabel() const { return static_cast<MergeBarButton*>(_combine)->text(); }
bool MergeBottomBar::combineEnabled() const { return static_cast<MergeBarButton*>(_combine)->buttonEnabled(); }

// Does nothing without an anchor and at least one chosen trade. The ids are copied up front, so
// ending merge mode later cannot change them. Merge mode ends after a failed merge as well, and
// the message then stays for 4 seconds instead of 2.
void MergeBottomBar::combine() {
  const auto anchor = _container.read(state::mergeAnchorIdProvider);
  const auto chosen = _container.read(state::mergeSelectedChildrenIdsProvider);
  if (!anchor || chosen.empty()) return;
  // The calls below can change state that the surrounding widgets follow, and the bar may be
  // deleted on the way. The window is remembered now, while it can still be reached through the
  // bar.
  QPointer<MergeBottomBar> self(this);
  QPointer<QWidget> window(this->window());
  std::optional<db::MergeTradesResult> result;
  QString failure;
  try {
    auto db = _container.read(state::databaseProvider);
    result = db->tradesDao().mergeTrades(*anchor, chosen);
    // The anchor's details change too, so it is invalidated along with the trades folded into it.
    std::vector<std::string> touched = chosen;
    touched.push_back(*anchor);
    state::invalidateTradeDetailFor(_container, db, touched);
  } catch (const std::exception& e) {
    debugLog("Merge", std::string("Merge failed: ") + e.what());
    failure = qs(e.what());
  }
  // `_container` is reached through this object, so nothing more can be done once the bar is gone.
  if (!self) return;
  state::endMergeMode(_container);
  // Checked a second time because ending merge mode may itself remove the bar; the message then
  // appears on the window.
  QWidget* context = self ? static_cast<QWidget*>(self.data()) : window.data();
  if (!context) return;
  if (result) {
    // Counts the trades the DAO reports as merged, plus the anchor, rather than those that were
    // chosen.
    const QString text = QStringLiteral("Combined %1 trades · qty %2 · PnL %3")
                             .arg(result->mergedChildIds.size() + 1)
                             .arg(qs(formatMergeQuantity(result->combinedQuantity)))
                             .arg(qs(fixedText(result->combinedNetPnl, 2)));
    showMergeSnack(context, text, colors::text, 2000);
  } else {
    showMergeSnack(context, QStringLiteral("Merge failed: ") + failure, colors::error, 4000);
  }
}

RithmicTableStrip::RithmicTableStrip(state::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpRithmicTableStrip"));
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(12, 10, 12, 4);
  box->addWidget(new RithmicAttributionStrip(RithmicAttributionStrip::Variant::compact, this));
  _sub = container.listen(state::currentSheetIsRithmicProvider, [this](bool rithmic) { setVisible(rithmic); });
  // Sets the visibility for the current sheet; the subscription above covers later changes.
  setVisible(container.read(state::currentSheetIsRithmicProvider));
}

}  // namespace vp
