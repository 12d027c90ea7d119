/*
 * Rebuilds trades from raw order rows, previews them with totals and warnings, and on confirmation
 * writes them to a sheet. Parsed rows, the column mapping and a default multiplier go through
 * ManualOrderImporter; the outcome sits in one result member that the body, the footer and the
 * list model all read. The first run is synchronous in the constructor, while later multiplier
 * edits run on the worker pool and are matched by a generation number when they return. Importing
 * prepares the sheet's columns on the GUI thread, commits on a worker, and posts progress back.
 * Widgets and shared state are touched from queued calls on the application thread, not from
 * workers.
 */
#include "presentation/screens/import/order_reconstruction_preview_dialog.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <mutex>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/number_text.h"
#include "presentation/screens/import/broker_import_dialogs.h"
#include "presentation/screens/import/import_dialog_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/orders/reconstructed_trade_writer.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_provider.h"
#include "services/platform/worker_pool.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

// Caps both width and height; the constructor also sets a minimum width of 640, so the card's
// width can vary only between 640 and 720.
constexpr int kMaxSide = 720;
constexpr int kOrderReconstructionPreviewDialogListHeight = 260;
constexpr int kOrderReconstructionPreviewDialogRowHeight = 30;
const QColor kOrderReconstructionPreviewDialogGreen(0x6F, 0xB9, 0x96);
const QColor kOrderReconstructionPreviewDialogRed(0xF0, 0x66, 0x66);
const QColor kOrderReconstructionPreviewDialogNeutral(0xD4, 0xD4, 0xD4);
const QColor kOrderReconstructionPreviewDialogAmber(0xF5, 0x9E, 0x0B);
// Relative widths for symbol, side, quantity, prices and profit. They sum to 13, the divisor
// written out in columnRects, and also serve as stretch factors for the header labels, so changing
// a weight means changing that divisor too.
const int kColumnWeights[] = {3, 2, 2, 3, 3};

// Joins at most n items and adds an ellipsis only when some were left out. With n = 2, three items
// A, B, C give "A, B…", while two items give "A, B" with no ellipsis.
QString joinFirst(const std::vector<std::string>& items, size_t n) {
  QStringList parts;
  for (size_t i = 0; i < items.size() && i < n; ++i) parts << qs(items[i]);
  QString text = parts.join(QStringLiteral(", "));
  if (items.size() > n) text += QStringLiteral("…");
  return text;
}

// Builds a fresh importer for each call, so runs share no importer state. It lets exceptions
// through: both callers, the synchronous one and the worker one, catch them and turn them into the
// error banner.
ReconstructionResult runReconstruction(const ReconstructionConfig& config, const std::map<OrderField, int>& mapping,
                                       const FillTimeParser& parse, const std::vector<std::vector<std::string>>& rows) {
  ManualOrderImporter importer(config);
  return importer.run(mapping, parse, rows);
}

}  // namespace

// Handed to each run as skipStatuses by makeConfig. The entries are lower case, and variants such
// as "cancelled" and "canceled" are listed separately because each one is its own set element.
std::set<std::string> reconstructionIgnoredStatuses() {
  return {"cancelled", "canceled",    "rejected", "expired", "pending", "open",   "replaced", "working",
          "partialfill", "partial_fill", "partial", "stopped", "failed", "new", "queued"};
}

// Blank text, text that does not parse, infinities, NaN, zero and negative numbers all become
// nullopt, meaning no default is supplied. So " 50 " yields 50, while "0" and "-2" behave like an
// empty field.
std::optional<double> parseDefaultMultiplier(const QString& text) {
  const auto value = parseDouble(text.trimmed().toStdString());
  if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
  return value;
}

// The set iterates in sorted order, so the same symbols give the same text on each rebuild. Eight
// symbols give the count 8, the first six names and an ellipsis. The count is substituted before
// the names are appended, so a "%1" inside a symbol is left alone.
QString unknownMultiplierText(const std::set<std::string>& symbols) {
  const std::vector<std::string> sorted(symbols.begin(), symbols.end());
  return QStringLiteral("Unknown multiplier for %1 ticker(s): ").arg(symbols.size()) + joinFirst(sorted, 6);
}

// Quotes each value so that blanks or stray spaces in the source column stay visible. The plural
// "s" appears from two distinct values on; repeats of one value count once because the input is a
// set.
QString unknownSidesText(const std::set<std::string>& sides) {
  QStringList quoted;
  for (const auto& s : sides) quoted << QStringLiteral("'%1'").arg(qs(s));
  return QStringLiteral("Unrecognized Side value") + (sides.size() >= 2 ? QStringLiteral("s") : QString()) +
         QStringLiteral(": ") + quoted.join(QStringLiteral(", ")) +
         QStringLiteral(". Those rows were skipped — re-export your file with Buy/Sell, Long/Short, BTO/STO, or "
                        "Bid/Ask in the Side column and the importer will pick them up.");
}

// The count and the symbol list are separate inputs and need not be equal in size. At most eight
// symbols are named, in the order given.
QString openPositionsText(int64_t count, const std::vector<std::string>& symbols) {
  return QStringLiteral("%1 open position(s) will NOT be imported: ").arg(count) + joinFirst(symbols, 8);
}

QString parseErrorsText(int64_t invalidRows) {
  return QStringLiteral("%1 row(s) skipped — bad date / non-numeric quantity / missing required fields.")
      .arg(invalidRows);
}

// Zero falls through to the neutral colour, and so does NaN, since both comparisons are false for
// it.
QColor reconstructedPnlColor(double value) { return value > 0 ? kOrderReconstructionPreviewDialogGreen : value < 0 ? kOrderReconstructionPreviewDialogRed : kOrderReconstructionPreviewDialogNeutral; }

// ---- trades list ----

class ReconstructedTradesModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // Stores a pointer, not a copy, and the reset signals make attached views drop their cached
  // rows. Replacing the contents behind the pointer without another reset, or without discarding
  // the model, would leave a view with an outdated row count.
  void reset(const ReconstructionResult* result) {
    beginResetModel();
    _result = result;
    endResetModel();
  }
  // A valid parent reports zero rows because the list is flat, and a null result reports zero so
  // that a model that has not been reset yet is harmless to a view.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !_result ? 0 : static_cast<int>(_result->trades.size());
  }
  // Returns nothing for each role: the delegate fetches its text through cells() and gross()
  // instead. A view with the stock delegate would therefore show blank rows.
  QVariant data(const QModelIndex&, int) const override { return {}; }
  // Produces the five strings in the order of the column weights. The row is used as an index
  // without a check, so the caller must pass 0 to rowCount() - 1 with a result set. The net figure
  // is appended only when the source had fee columns, giving "gross / net" in one cell.
  QStringList cells(int row) const {
    const ReconstructedTrade& t = _result->trades[static_cast<size_t>(row)];
    QString pnl = qs(formatReconstructedPnl(t.grossPnl));
    if (_result->hasFeeColumns) pnl += QStringLiteral(" / ") + qs(formatReconstructedPnl(t.netPnl));
    return {qs(t.trade.symbol), qs(t.trade.direction), qs(formatReconstructedQty(t.trade.quantity)),
            qs(formatReconstructedPrice(t.trade.avgEntryPrice)) + QStringLiteral(" → ") +
                qs(formatReconstructedPrice(t.trade.avgExitPrice)),
            pnl};
  }
  double gross(int row) const { return _result->trades[static_cast<size_t>(row)].grossPnl; }

 private:
  const ReconstructionResult* _result = nullptr;  // the dialog's; outlives the model's use
};

namespace {

// Splits `width` by the list's relative column widths.
std::vector<QRect> columnRects(const QRect& r) {
  // Insets the row by 12 pixels on each side, matching the header's margins, then walks left to
  // right. For a row 644 wide, inner is 620 and the columns are 143, 95, 95, 143 and 143; integer
  // division leaves one pixel unused at the right.
  std::vector<QRect> out;
  int x = r.left() + 12;
  const int inner = r.width() - 24;
  for (int w : kColumnWeights) {
    const int width = inner * w / 13;
    out.emplace_back(x, r.top(), width, r.height());
    x += width;
  }
  return out;
}

class TradeRowDelegate : public QStyledItemDelegate {
 public:
  TradeRowDelegate(ReconstructedTradesModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}
  // The width is a nominal value, while the height is the fixed row height. The list relies on it
  // twice: uniform item sizes are switched on, and the list's own height is computed from the same
  // constant.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kOrderReconstructionPreviewDialogRowHeight}; }
  // Draws the row entirely by itself without calling the base class, since the model supplies no
  // data through roles. Painter state is saved and restored because the view reuses one painter
  // for all rows.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    const QStringList cells = _model->cells(index.row());
    const auto rects = columnRects(option.rect);
    QFont f = option.font;
    f.setPixelSize(12);
    for (int i = 0; i < 4; ++i) {
      p->setFont(i >= 2 ? tabularFont(f) : f);
      p->setPen(i == 0 ? colors::text : colors::secondaryText);
      if (i >= 2) {
        QFont t = tabularFont(f);
        t.setPixelSize(12);
        p->setFont(t);
      }
      // The first four columns are elided to their own width with the font just set, so a long
      // symbol cannot run into its neighbour. The profit cell below is drawn without eliding.
      p->drawText(rects[static_cast<size_t>(i)], Qt::AlignVCenter | Qt::AlignLeft,
                  QFontMetrics(p->font()).elidedText(cells[i], Qt::ElideRight, rects[static_cast<size_t>(i)].width()));
    }
    QFont t = tabularFont(f);
    t.setPixelSize(12);
    p->setFont(t);
    // The colour follows the gross figure even when the cell also shows a net one, so a trade with
    // +5 gross and -1 net is drawn in green.
    p->setPen(reconstructedPnlColor(_model->gross(index.row())));
    p->drawText(rects[4], Qt::AlignVCenter | Qt::AlignRight, cells[4]);
    p->setPen(colors::divider);
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
  }

 private:
  ReconstructedTradesModel* _model;
};

// Builds one notice. A kind other than "warning" or "error" falls back to the info look. The
// optional extra widget is placed under the text and becomes a child of the box, so it is
// destroyed with the banner unless it is detached first.
QWidget* banner(const QString& kind, const QString& text, QWidget* extra = nullptr) {
  const QColor tint = kind == "warning" ? kOrderReconstructionPreviewDialogAmber : kind == "error" ? kOrderReconstructionPreviewDialogRed : colors::secondaryText;
  const ImportIcon icon = kind == "warning" ? ImportIcon::warning : kind == "error" ? ImportIcon::errorOutline
                                                                                    : ImportIcon::info;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("vpReconBanner"));
  // Keeps the kind and text together in a property, which banners() reads back without walking
  // through the labels.
  box->setProperty("bannerText", kind + QStringLiteral(": ") + text);
  box->setAttribute(Qt::WA_StyledBackground);
  // The object-name selector keeps the border and background on the box itself; a bare declaration
  // would cascade to the icon and labels inside it.
  box->setStyleSheet(QStringLiteral("#vpReconBanner { background: %1; border: 1px solid %2; border-radius: 8px; }")
                         .arg(colors::withOpacity(tint, 0.10).name(QColor::HexArgb),
                              colors::withOpacity(tint, 0.35).name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(new ImportIconWidget(icon, 18, tint, box), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  QLabel* label = importLabel(text, 12, colors::text, box);
  label->setWordWrap(true);
  column->addWidget(label);
  if (extra) column->addWidget(extra);
  row->addLayout(column, 1);
  return box;
}

}  // namespace

// ---- dialog ----

OrderReconstructionPreviewDialog::OrderReconstructionPreviewDialog(state::ProviderContainer& container, QWidget* window,
                                                                   std::string sheetId, OrderRows rows,
                                                                   std::map<OrderField, int> mapping,
                                                                   OrderAssetClass assetClass,
                                                                   FillTimeParser parseFillTime, DialogClose close,
                                                                   QWidget* parent)
    : QWidget(parent), _container(container), _window(window), _sheetId(std::move(sheetId)),
      _rows(rows ? std::move(rows) : std::make_shared<const std::vector<std::vector<std::string>>>()),
      _mapping(std::move(mapping)), _assetClass(assetClass), _parseFillTime(std::move(parseFillTime)),
      _close(std::move(close)) {
  // A null rows pointer was replaced by an empty table in the initialiser list, so later code may
  // dereference _rows without a check.
  styleImportCard(this, QStringLiteral("vpOrderReconstructionDialog"));
  setMaximumSize(kMaxSide, kMaxSide);
  setMinimumWidth(640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 18, 24, 18);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->addWidget(importLabel(QStringLiteral("Reconstructed trades"), 17, colors::text, this, 600));
  header->addStretch(1);
  // Closing without a value stands for "nothing imported"; a successful import closes with true
  // instead.
  auto* closeButton = new AppIconButton(Glyph::close, [this] { _close(std::nullopt); }, 32, 18, this);
  closeButton->setTooltipText(QStringLiteral("Close"));
  _closeButton = closeButton;
  header->addWidget(closeButton);
  column->addLayout(header);

  _scroll = new QScrollArea(this);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(_scroll, 1);

  // The multiplier input outlives the rebuilds of the body so typing is never cut off.
  _multiplierBox = new QWidget;
  auto* mrow = new QHBoxLayout(_multiplierBox);
  mrow->setContentsMargins(0, 0, 0, 0);
  mrow->setSpacing(10);
  mrow->addWidget(importLabel(QStringLiteral("Default multiplier for unknown tickers"), 12, colors::secondaryText,
                              _multiplierBox));
  _multiplier = new QLineEdit(_multiplierBox);
  _multiplier->setFixedWidth(90);
  _multiplier->setPlaceholderText(QStringLiteral("1"));
  _multiplier->setFont(tabularFont(_multiplier->font()));
  _multiplier->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                            " border-radius: 6px; padding: 4px 8px; font-size: 12px; }")
                                 .arg(colors::tallField.name(), colors::text.name(), colors::divider.name()));
  // textEdited fires for typing but not for setText(), so changing the field from code would not
  // start a rerun.
  connect(_multiplier, &QLineEdit::textEdited, this, [this](const QString& t) { onMultiplierChanged(t); });
  mrow->addWidget(_multiplier);
  mrow->addStretch(1);

  _footer = new QWidget(this);
  column->addWidget(_footer);
  new QHBoxLayout(_footer);

  // The order matters: rebuild() reads the result, the multiplier box, the scroll area and the
  // footer, so all of them must exist before it. Running synchronously here means the dialog opens
  // with figures already in place.
  rerunNow();
  rebuild();
}

OrderReconstructionPreviewDialog::~OrderReconstructionPreviewDialog() {
  *_alive = false;
  // While a banner holds the box, Qt's parent chain destroys it; without a parent nobody else
  // would. Deleting it in both cases would also work in Qt, but the check keeps ownership
  // explicit.
  if (_multiplierBox && !_multiplierBox->parent()) delete _multiplierBox;
}

// Used by both the synchronous and the worker run so that they cannot drift apart in their
// settings. A nullopt multiplier is passed on as it is, not replaced by 1.
static ReconstructionConfig makeConfig(OrderAssetClass assetClass, std::optional<double> multiplier) {
  ReconstructionConfig config;
  config.assetClass = assetClass;
  config.defaultMultiplier = multiplier;
  config.pairingStrategy = OrderPairingStrategy::position;
  config.skipStatuses = reconstructionIgnoredStatuses();
  return config;
}

// On failure the result is replaced by an empty one, so the footer has no trades to offer and an
// earlier run's trades cannot be imported under an error banner.
void OrderReconstructionPreviewDialog::rerunNow() {
  try {
    _result = runReconstruction(makeConfig(_assetClass, _defaultMultiplier), _mapping, _parseFillTime, *_rows);
    _runError.reset();
  } catch (const std::exception& e) {
    debugLog("Import", std::string("ManualOrderImporter.run threw: ") + e.what());
    _runError = e.what();
    _result = ReconstructionResult{};
  }
}

// Text that does not parse clears the default rather than keeping the previous one. Each edit
// starts a run; nothing waits for typing to pause.
void OrderReconstructionPreviewDialog::onMultiplierChanged(const QString& text) {
  _defaultMultiplier = parseDefaultMultiplier(text);
  rerunOnWorker();
}

void OrderReconstructionPreviewDialog::rerunOnWorker() {
  // Numbers each run so that only the latest is shown. Typing "50" starts run 1 for "5" and run 2
  // for "50"; if run 1 finishes last, 1 differs from the current 2 and its result is dropped.
  // Outdated runs are not cancelled, they just go unused.
  const uint64_t generation = ++_generation;
  _pendingGeneration = generation;
  auto* app = QCoreApplication::instance();
  QPointer<OrderReconstructionPreviewDialog> self(this);
  std::weak_ptr<bool> alive = _alive;
  auto config = makeConfig(_assetClass, _defaultMultiplier);
  // The closure holds its own copies of the configuration, mapping and parser plus shared
  // ownership of the rows, so the worker does not read the dialog's members and can outlast the
  // dialog.
  vp::workerPool().start([app, self, alive, generation, config, mapping = _mapping,
                                        parse = _parseFillTime, rows = _rows] {
    std::optional<ReconstructionResult> result;
    std::string error;
    try {
      result = runReconstruction(config, mapping, parse, *rows);
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The application object is the receiver, not the dialog, because the dialog may be gone by
    // the time the worker finishes. The queued call runs on the application's thread, where
    // testing and using the pointer cannot interleave with the dialog's destruction.
    QMetaObject::invokeMethod(
        app,
        [self, alive, generation, result = std::move(result), error]() mutable {
          if (alive.expired() || !self) return;
          // A newer edit has its own run under way: this one is stale.
          if (generation != self->_generation || self->_importing) return;
          self->_pendingGeneration = 0;
          if (result) {
            self->_result = std::move(*result);
            self->_runError.reset();
          } else {
            debugLog("Import", "ManualOrderImporter.run threw: " + error);
            self->_runError = error;
            self->_result = ReconstructionResult{};
          }
          // Must follow the assignment in the same call. The old list model still points at
          // _result, and no paint event can get in before rebuild() deletes it.
          self->rebuild();
        },
        Qt::QueuedConnection);
  });
}

void OrderReconstructionPreviewDialog::rebuild() {
  // Read before the box is detached, since removing the field from its window loses the focus.
  const bool hadFocus = _multiplier->hasFocus();
  // Must come before the body is deleted: as a child of the old banner the box would be destroyed
  // with it, leaving _multiplier dangling in the middle of typing.
  if (_multiplierBox->parentWidget()) _multiplierBox->setParent(nullptr);
  delete _body;
  // Both were children of the deleted body. Clearing them keeps tradeRow() from using a dangling
  // model when the new body has no list.
  _list = nullptr;
  _model = nullptr;
  _body = new QWidget;
  _body->setAttribute(Qt::WA_TranslucentBackground);
  _bodyLayout = new QVBoxLayout(_body);
  _bodyLayout->setContentsMargins(0, 0, 6, 0);
  _bodyLayout->setSpacing(12);
  const ReconstructionResult& r = _result;

  if (_runError) {
    QLabel* text = nullptr;
    auto* extra = new QWidget;
    auto* col = new QVBoxLayout(extra);
    col->setContentsMargins(0, 0, 0, 0);
    // An exception with an empty message still gets readable text. The same label text goes into
    // the banner's property below, so banners() reports the detail as well as the headline.
    text = importLabel(qs(*_runError).isEmpty() ? QStringLiteral("Unknown error.") : qs(*_runError), 12, colors::text, extra);
    text->setWordWrap(true);
    col->addWidget(text);
    QLabel* hint = importLabel(QStringLiteral("Cancel and revisit the column mapping — make sure ticker, side, quantity, "
                                              "price (or avg price), and fill time are each assigned to a CSV column."),
                               12, colors::secondaryText, extra);
    hint->setWordWrap(true);
    col->addWidget(hint);
    QWidget* b = banner(QStringLiteral("error"), QStringLiteral("Could not reconstruct trades"), extra);
    b->setProperty("bannerText", QStringLiteral("error: Could not reconstruct trades\n") + text->text());
    _bodyLayout->addWidget(b);
  } else {
    // Statistics.
    auto* grid = new QWidget(_body);
    auto* gl = new QHBoxLayout(grid);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(10);
    // Adds one statistic to the row with equal stretch. The values are stored as properties too,
    // and tiles() finds the widgets by object name and reads them from there. An empty sub-text
    // adds no label.
    auto tile = [&](const QString& label, const QString& value, const QString& sub, const QColor& color) {
      auto* t = new QWidget(grid);
      t->setObjectName(QStringLiteral("vpReconTile"));
      t->setProperty("tileLabel", label);
      t->setProperty("tileValue", value);
      t->setProperty("tileSub", sub);
      t->setProperty("tileColor", color);
      t->setAttribute(Qt::WA_StyledBackground);
      t->setStyleSheet(QStringLiteral("#vpReconTile { background: #0C0C0E; border-radius: 10px; }"));
      auto* c = new QVBoxLayout(t);
      c->setContentsMargins(12, 10, 12, 10);
      c->setSpacing(4);
      c->addWidget(importLabel(label, 11, colors::secondaryText, t));
      c->addWidget(importNumberLabel(value, 20, color, t, 600));
      if (!sub.isEmpty()) c->addWidget(importLabel(sub, 11, colors::secondaryText, t));
      c->addStretch(1);
      gl->addWidget(t, 1);
    };
    tile(QStringLiteral("Orders parsed"), QString::number(r.totalRows),
         r.skippedByStatus >= 1 ? QStringLiteral("%1 skipped (status)").arg(r.skippedByStatus) : QString(), kOrderReconstructionPreviewDialogNeutral);
    tile(QStringLiteral("Trades reconstructed"), QString::number(r.trades.size()),
         r.openPositionCount >= 1 ? QStringLiteral("%1 open positions").arg(r.openPositionCount) : QString(), kOrderReconstructionPreviewDialogNeutral);
    tile(QStringLiteral("Total Gross"), qs(formatReconstructedPnl(r.totalGrossPnl)), QString(),
         reconstructedPnlColor(r.totalGrossPnl));
    // Without fee columns there is no meaningful net figure, so a dash and a hint are shown rather
    // than a number equal to the gross.
    if (r.hasFeeColumns)
      tile(QStringLiteral("Total Net"), qs(formatReconstructedPnl(r.totalNetPnl)), QString(),
           reconstructedPnlColor(r.totalNetPnl));
    else
      tile(QStringLiteral("Total Net"), QStringLiteral("—"), QStringLiteral("Map commission/fee columns"),
           colors::secondaryText);
    _bodyLayout->addWidget(grid);

    // The one place where the multiplier field is shown. For other asset classes, or with no
    // unknown tickers, the box stays without a parent until a later rebuild.
    if (_assetClass == OrderAssetClass::futures && !r.unknownMultiplierSymbols.empty())
      _bodyLayout->addWidget(banner(QStringLiteral("warning"), unknownMultiplierText(r.unknownMultiplierSymbols),
                                    _multiplierBox));
    if (!r.unknownSides.empty()) _bodyLayout->addWidget(banner(QStringLiteral("warning"), unknownSidesText(r.unknownSides)));
    if (!r.openPositionSymbols.empty())
      _bodyLayout->addWidget(banner(QStringLiteral("info"), openPositionsText(r.openPositionCount, r.openPositionSymbols)));
    if (r.skippedInvalid > 0) _bodyLayout->addWidget(banner(QStringLiteral("error"), parseErrorsText(r.skippedInvalid)));

    if (!r.trades.empty()) {
      auto* table = new QWidget(_body);
      auto* tl = new QVBoxLayout(table);
      tl->setContentsMargins(0, 0, 0, 0);
      tl->setSpacing(0);
      auto* head = new QWidget(table);
      head->setFixedHeight(26);
      auto* hl = new QHBoxLayout(head);
      hl->setContentsMargins(12, 0, 12, 0);
      hl->setSpacing(0);
      const char* names[] = {"Symbol", "Side", "Qty", "Entry → Exit", "Gross / Net"};
      for (int i = 0; i < 5; ++i) {
        QLabel* h = importLabel(QString::fromUtf8(names[i]), 11, colors::secondaryText, head, 500);
        if (i == 4) h->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Stretch factors reuse the row weights, which keeps headings roughly over the cells that
        // the delegate places by its own arithmetic.
        hl->addWidget(h, kColumnWeights[i]);
      }
      tl->addWidget(head);
      auto* line = new QWidget(table);
      line->setFixedHeight(1);
      line->setStyleSheet(QStringLiteral("background: %1;").arg(colors::divider.name()));
      tl->addWidget(line);
      _model = new ReconstructedTradesModel(table);
      // The model reads the member itself, so a new result needs a new model. rebuild() provides
      // one each time.
      _model->reset(&_result);
      _list = new QListView(table);
      _list->setModel(_model);
      _list->setItemDelegate(new TradeRowDelegate(_model, _list));
      _list->setUniformItemSizes(true);
      _list->setSelectionMode(QAbstractItemView::NoSelection);
      _list->setFocusPolicy(Qt::NoFocus);
      _list->setFrameShape(QFrame::NoFrame);
      _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
      _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
      _list->viewport()->setAutoFillBackground(false);
      // Grows with the trades up to a limit, after which the list scrolls. Three trades need 3 *
      // 30 + 2 = 92 pixels; nine would need 272 and are held at 260.
      _list->setFixedHeight(std::min<int>(kOrderReconstructionPreviewDialogListHeight, static_cast<int>(r.trades.size()) * kOrderReconstructionPreviewDialogRowHeight + 2));
      tl->addWidget(_list);
      _bodyLayout->addWidget(table);
    }
  }
  _bodyLayout->addStretch(1);
  _scroll->setWidget(_body);
  // Restores focus only if the box found a place in the new body; focusing a field outside the
  // dialog would have no use.
  if (hadFocus && _multiplierBox->parentWidget()) _multiplier->setFocus();
  rebuildFooter();
  if (parentWidget()) adjustSize();
}

// Replaces the whole footer for the current state: progress while importing, otherwise Cancel plus
// one primary button. It runs after each rebuild and again for each progress update.
void OrderReconstructionPreviewDialog::rebuildFooter() {
  auto* layout = static_cast<QHBoxLayout*>(_footer->layout());
  while (auto* item = layout->takeAt(0)) {
    // Deferred deletion is required because commitImport() runs inside the primary button's own
    // click callback and calls this; deleting the button on the spot would destroy it while its
    // handler is still running. The layout item is a separate object and can go at once.
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The old widgets are still waiting to be deleted, so the members are cleared now. The accessors
  // below treat null as "not shown".
  _primary = nullptr;
  _cancel = nullptr;
  _progressText = nullptr;
  _errorText = nullptr;
  if (auto* b = qobject_cast<AppIconButton*>(_closeButton)) b->setButtonEnabled(!_importing);
  if (_importing) {
    auto* spinner = new ProgressSpinner(_footer);
    spinner->setFixedSize(16, 16);
    layout->addWidget(spinner);
    _progressText = importNumberLabel(QString(), 12, colors::secondaryText, _footer);
    layout->addWidget(_progressText);
    _errorText = importNumberLabel(QString(), 12, kOrderReconstructionPreviewDialogRed, _footer);
    layout->addWidget(_errorText);
    layout->addStretch(1);
    // Failed trades count as processed. With 7 imported and 2 failed out of 20, the text reads
    // "Importing 9 / 20…" and the error label shows 2.
    _progressText->setText(QStringLiteral("Importing %1 / %2…").arg(_importedCount + _errorCount).arg(_result.trades.size()));
    _errorText->setText(_errorCount > 0 ? QStringLiteral("%1 error(s)").arg(_errorCount) : QString());
    _errorText->setVisible(_errorCount > 0);
    return;
  }
  layout->addStretch(1);
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); }, _footer);
  layout->addWidget(_cancel);
  if (!_result.trades.empty()) {
    _primary = new PrimaryButton(QStringLiteral("Import %1 Trades").arg(_result.trades.size()), [this] { commitImport(); },
                                 _footer);
  } else if (!_result.openPositionSymbols.empty()) {
    _primary = new PrimaryButton(QStringLiteral("Close"), [this] { _close(std::nullopt); }, _footer);
  } else {
    _primary = new PrimaryButton(QStringLiteral("Nothing to import"), {}, _footer);
    _primary->setEnabled(false);
  }
  layout->addWidget(_primary);
}

// Derives the label from the same conditions, in the same order, as rebuildFooter(), so the two
// must be changed together. It is empty during an import because the button is absent then.
QString OrderReconstructionPreviewDialog::primaryLabel() const {
  if (!_primary) return {};
  if (!_result.trades.empty()) return QStringLiteral("Import %1 Trades").arg(_result.trades.size());
  if (!_result.openPositionSymbols.empty()) return QStringLiteral("Close");
  return QStringLiteral("Nothing to import");
}

QString OrderReconstructionPreviewDialog::footerProgressText() const { return _progressText ? _progressText->text() : QString(); }
QString OrderReconstructionPreviewDialog::footerErrorText() const {
  return _errorText && _errorCount > 0 ? _errorText->text() : QString();
}

QList<OrderReconstructionPreviewDialog::Tile> OrderReconstructionPreviewDialog::tiles() const {
  QList<Tile> out;
  if (!_body) return out;
  for (auto* t : _body->findChildren<QWidget*>(QStringLiteral("vpReconTile")))
    out.append({t->property("tileLabel").toString(), t->property("tileValue").toString(),
                t->property("tileSub").toString(), t->property("tileColor").value<QColor>()});
  return out;
}

QStringList OrderReconstructionPreviewDialog::banners() const {
  QStringList out;
  if (!_body) return out;
  for (auto* b : _body->findChildren<QWidget*>(QStringLiteral("vpReconBanner"))) out << b->property("bannerText").toString();
  return out;
}

// Does the range check that cells() leaves to its callers, and returns an empty list for a bad row
// or when no list is shown.
QStringList OrderReconstructionPreviewDialog::tradeRow(int row) const {
  if (!_model || row < 0 || row >= _model->rowCount()) return {};
  return _model->cells(row);
}

// The window pointer is copied first because closing can destroy this dialog and its members.
// After _close the method uses only locals and its argument, and the guarded pointer covers the
// window going away too.
void OrderReconstructionPreviewDialog::fail(const QString& message) {
  QPointer<QWidget> window = _window;
  _close(std::nullopt);
  showBrokerImportError(window, QStringLiteral("Import failed: ") + message);
}

void OrderReconstructionPreviewDialog::commitImport() {
  // Stops a second click from starting another commit. It is checked before the database is
  // touched.
  if (_importing) return;
  if (_result.trades.empty()) return _close(std::nullopt);
  auto db = _container.read(state::databaseProvider);
  const std::string userId = _container.read(state::currentUserIdProvider);
  const bool feeMapped = hasFeeFieldMapped(_mapping);

  // The target sheet's own template, made writable first: a system template is shared by
  // every sheet on it, and cells must land under the columns this sheet shows.
  std::map<std::string, std::string> columnByType;
  try {
    const auto sheet = db->sheetsDao().getSheet(_sheetId);
    if (!sheet) throw std::runtime_error("The target sheet no longer exists");
    std::string templateId = sheet->templateId;
    const auto& current = _container.read(state::currentSheetProvider);
    const auto& currentTpl = _container.read(state::currentTemplateProvider);
    // True only when both the loaded sheet and the loaded template match the target. Then the
    // provider-level helper is used; for another sheet the DAO makes the template writable
    // directly. Either way the returned id replaces the old one, as it may belong to a new copy.
    const bool isCurrent = current.value && *current.value && (*current.value)->id == _sheetId &&
                           currentTpl.value && *currentTpl.value && (*currentTpl.value)->id == templateId;
    if (isCurrent) {
      const auto made = state::ensureMutableTemplate(_container);
      if (!made.mayWrite || made.templateId.empty()) throw std::runtime_error("The sheet's template cannot be changed");
      templateId = made.templateId;
    } else if (!templateId.empty()) {
      templateId = db->templateDao().ensureMutableTemplate(_sheetId, templateId, userId).templateId;
    }
    if (templateId.empty()) throw std::runtime_error("The target sheet has no template");
    // Runs before anything is marked as importing, so a failure here ends in fail() with no trades
    // written. Option columns depend on the result holding option metadata, and fee columns on a
    // fee field being mapped.
    columnByType = ensureReconstructionColumns(*db, templateId, userId,
                                               manualOrderColumns(_assetClass, !_result.optionsMetaBySymbol.empty(), feeMapped));
  } catch (const std::exception& e) {
    debugLog("Import", std::string("ensure-columns failed: ") + e.what());
    return fail(QString::fromUtf8(e.what()));
  }

  _importing = true;
  _importedCount = 0;
  _errorCount = 0;
  ++_generation;  // a rerun still on its way no longer applies
  _pendingGeneration = 0;
  // The committed trades are fixed from here on, so the field is locked to keep the preview from
  // departing from what is being written.
  _multiplier->setEnabled(false);
  rebuildFooter();

  auto* app = QCoreApplication::instance();
  QPointer<OrderReconstructionPreviewDialog> self(this);
  std::weak_ptr<bool> alive = _alive;
  // Trades and option metadata are copied into shared immutable objects, so the worker is
  // independent of _result and of the dialog's lifetime.
  auto trades = std::make_shared<const std::vector<ReconstructedTrade>>(_result.trades);
  auto meta = std::make_shared<const std::map<std::string, OptionsRowMeta>>(_result.optionsMetaBySymbol);
  TradeDataContext context{_assetClass, feeMapped, nullptr};
  auto post = [app](std::function<void()> task) { QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection); };
  // Merges progress reports. The worker overwrites the latest counts and posts a GUI update only
  // if none is waiting, so 500 quick reports during one busy moment cause a single footer rebuild
  // with the newest numbers. The lock is needed because both threads use these fields.
  struct Mailbox {
    std::mutex lock;
    ReconstructionCommitCounts latest;
    bool queued = false;
  };
  auto mailbox = std::make_shared<Mailbox>();
  // Runs on the GUI thread and ignores counts that arrive after the dialog is gone or when no
  // import is running.
  auto show = [self, alive](ReconstructionCommitCounts c) {
    if (alive.expired() || !self || !self->_importing) return;
    self->_importedCount = c.imported;
    self->_errorCount = c.errors;
    self->rebuildFooter();
  };
  vp::workerPool().start([db, trades, meta, context, sheetId = _sheetId, userId, columnByType, post,
                                        mailbox, show, self, alive]() mutable {
    // The context holds a raw pointer, so it is filled in here, where the closure's own shared
    // pointer keeps the map alive for the whole commit.
    context.optionsMeta = meta.get();
    std::string error;
    ReconstructionCommitCounts counts;
    try {
      counts = commitReconstructedTrades(*db, *trades, sheetId, userId, columnByType, context,
                                         [&](const ReconstructionCommitCounts& c) {
                                           std::lock_guard<std::mutex> guard(mailbox->lock);
                                           mailbox->latest = c;
                                           if (mailbox->queued) return;
                                           mailbox->queued = true;
                                           post([mailbox, show] {
                                             ReconstructionCommitCounts next;
                                             {
                                               std::lock_guard<std::mutex> guard(mailbox->lock);
                                               next = mailbox->latest;
                                               // Cleared under the same lock as the read. A report
                                               // arriving afterwards sees false and posts again, so
                                               // the newest counts are not lost. The lock is
                                               // released before show() so the worker does not wait
                                               // for widgets.
                                               mailbox->queued = false;
                                             }
                                             show(next);
                                           });
                                         });
    } catch (const std::exception& e) {
      error = e.what();
    }
    // Posted from the same thread to the same receiver as the progress updates, so it is handled
    // after them and the final counts are not overwritten by older ones.
    post([self, alive, counts, error, show] {
      if (alive.expired() || !self) return;
      if (!error.empty()) {
        debugLog("Import", "commit failed: " + error);
        // Invalidated on failure as well as on success, so the sheet and trade views reload
        // whatever the database now holds. This comes before fail(), which may destroy the dialog.
        self->_container.invalidate(state::currentSheetProvider);
        self->_container.invalidate(state::displayTradesProvider);
        return self->fail(QString::fromStdString(error));
      }
      show(counts);
      self->_container.invalidate(state::currentSheetProvider);
      self->_container.invalidate(state::displayTradesProvider);
      // The short delay leaves the final count visible before closing. _importing stays true
      // meanwhile, so the close button remains disabled. Passing the dialog as context cancels the
      // timer if it is destroyed first.
      QTimer::singleShot(80, self, [self] {
        if (self) self->_close(QVariant(true));
      });
    });
  });
}

void showOrderReconstructionPreviewDialog(QWidget* window, state::ProviderContainer& container, std::string sheetId,
                                          OrderRows rows, std::map<OrderField, int> mapping,
                                          OrderAssetClass assetClass, FillTimeParser parseFillTime,
                                          std::function<void()> onClosed) {
  // Without a window nothing can be shown, but the callback still runs, so a caller that continues
  // from onClosed is not left waiting.
  if (!window) {
    if (onClosed) onClosed();
    return;
  }
  BlurredDialogOptions options;
  // A click outside must not dismiss the dialog, since that would bypass the footer and the
  // disabled close button during an import.
  options.barrierDismissible = false;
  QPointer<QWidget> host(window);
  showBlurredDialog(
      window,
      [&container, host, sheetId = std::move(sheetId), rows = std::move(rows), mapping = std::move(mapping), assetClass,
       parse = std::move(parseFillTime)](const DialogClose& close) {
        return new OrderReconstructionPreviewDialog(container, host, sheetId, rows, mapping, assetClass, parse, close);
      },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed) onClosed();
      },
      options);
}

}  // namespace vp
