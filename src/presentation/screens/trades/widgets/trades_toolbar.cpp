#include "presentation/screens/trades/widgets/trades_toolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "presentation/screens/import/import_entry_points.h"
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"
#include "presentation/screens/trades/widgets/column_visibility_panel.h"
#include "presentation/screens/trades/widgets/current_sheet_broker_import.h"
#include "presentation/screens/trades/widgets/toolbar_icon_button.h"
#include "presentation/screens/trades/widgets/trades_filter_menu.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/qt_save_file_dialog.h"
#include "presentation/widgets/add_column_icon.h"
#include "presentation/widgets/dialog_keyboard.h"
#include "presentation/widgets/hover_highlight.h"
#include "services/export/csv_export_service.h"
#include "services/platform/qt_text.h"
#include "services/push_scope_helper.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/trades_table_view_state.h"

namespace vp {

namespace {

// The toolbar's keys where the desktop has a habit: New, Import, Find.
const QKeySequence kAddTradeKeys(Qt::CTRL | Qt::Key_N);
const QKeySequence kImportKeys(Qt::CTRL | Qt::Key_I);
const QKeySequence kFilterKeys(Qt::CTRL | Qt::Key_F);

QString withShortcut(const QString& tip, const QKeySequence& keys) {
  return tip + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

// "Add Trade": the green plus and label with the borderless green hover.
class AddTradeButton : public KitControl {
 public:
  AddTradeButton(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("vpToolbarAddTrade"));
    QFont f(QStringLiteral("Geist"));
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    setFont(f);
    setFixedSize(10 + 18 + 4 + QFontMetrics(f).horizontalAdvance(text()) + 10, 32);
    setToolTip(withShortcut(text(), kAddTradeKeys));
  }
  static QString text() { return QStringLiteral("Add Trade"); }
  QString accessibleLabel() const override { return text(); }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HoverTintColors tint = hoverTintColors(HoverTint::primaryBorderless);
    const QColor fill = mix(tint.idleBackground, tint.hoverBackground, hoverProgress());
    if (fill.alpha()) {
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    paintGlyph(p, Glyph::plus, QRectF(10, (height() - 18) / 2.0, 18, 18), colors::accent);
    p.setFont(font());
    p.setPen(colors::accent);
    p.drawText(QRect(10 + 18 + 4, 0, width() - (10 + 18 + 4), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  std::function<void()> _onTap;
};

// The notes glyph with the green plus badge 2 px beyond its lower right corner.
void paintQuickAddIcon(QPainter& p, const QRectF& box, const QColor& color) {
  paintToolbarGlyph(p, ToolbarGlyph::notes, box, color);
  const QRectF badge(box.right() + 2 - 11, box.bottom() + 2 - 11, 11, 11);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawEllipse(badge);
  p.restore();
  paintGlyph(p, Glyph::plus, badge.adjusted(1, 1, -1, -1), colors::accent);
}

// The left part scrolls sideways under a vertical wheel too.
class SidewaysScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void wheelEvent(QWheelEvent* e) override {
    const int delta = e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta / 2);
    e->accept();
  }
};

}  // namespace

std::optional<std::string> addEmptyTrade(state::ProviderContainer& container,
                                         const std::vector<db::TemplateColumn>& columns) {
  const auto sheet = state::liveCurrentSheet(container);
  if (!sheet) return std::nullopt;
  const std::string sheetId = sheet->id;
  const std::string tradeId = newUlid();
  const int64_t now = nowSeconds();
  const std::string userId = container.read(state::currentUserIdProvider);
  db::TradesCompanion row;
  row.id = tradeId;
  row.userId = userId;
  row.sheetId = std::optional<std::string>(sheetId);
  row.data = Json::object();
  row.createdAt = now;
  row.updatedAt = now;
  auto db = container.read(state::databaseProvider);
  // The row and its outbox entry go in together, and the entry takes the namespace of
  // the trade's sheet: a row without its entry, or under a namespace that is never
  // pushed, would never reach the cloud.
  db->transaction([&] {
    db->tradesDao().insertTrade(row);
    PushScopeHelper::enqueueWithNamespace(*db, tradeId, userId, "create");
  });
  if (!columns.empty()) container.notifier(state::focusedCellProvider).set(state::CellAddress{tradeId, columns.front().id});
  return tradeId;
}

std::optional<std::string> currentSheetImportBrokerType(state::ProviderContainer& container) {
  const auto& sheet = container.read(state::currentSheetProvider);
  if (!sheet.value || !*sheet.value) return std::nullopt;
  const db::Sheet& s = **sheet.value;
  if (s.brokerType) return s.brokerType;
  if (!s.brokerConnectionId) return std::nullopt;
  const auto& connections = container.read(state::brokerConnectionsProvider);
  if (!connections.value) return std::nullopt;
  for (const auto& c : *connections.value)
    if (c.id == *s.brokerConnectionId) return c.brokerType;
  return std::nullopt;
}

QList<AppMenuItem> importMenuItems(const std::optional<std::string>& brokerType) {
  QList<AppMenuItem> items;
  const auto label = brokerImportShortcutLabel(brokerType);
  if (brokerHasFileImportShortcut(brokerType) && label) {
    items << AppMenuItem(QStringLiteral("broker_file"), QStringLiteral("Import ") + qs(*label) + QStringLiteral(" file"));
    items << AppMenuItem::divider();
  }
  items << AppMenuItem(QStringLiteral("file"), QStringLiteral("Import Trades CSV"));
  items << AppMenuItem(QStringLiteral("orders"), QStringLiteral("Import Orders CSV"));
  items << AppMenuItem::divider();
  items << AppMenuItem(QStringLiteral("my_templates"), QStringLiteral("My Templates…"));
  return items;
}

ToolbarImportActions defaultToolbarImportActions() {
  ToolbarImportActions a;
  a.brokerFile = [](const std::string& label, const std::string& type, QWidget* context, const std::string& sheet,
                    state::ProviderContainer& c) { importBrokerFileToCurrentSheet(label, type, context, sheet, c); };
  a.tradesCsv = [](QWidget* context, state::ProviderContainer& c) { importFromFile(context, false, c); };
  a.ordersCsv = [](QWidget* context, state::ProviderContainer& c) { showManualOrderImportDialog(context, c); };
  a.templates = [](QWidget* context, state::ProviderContainer& c) { openImportTemplatesPicker(context, c); };
  return a;
}

TradesToolbar::TradesToolbar(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _imports(defaultToolbarImportActions()) {
  setObjectName(QStringLiteral("vpTradesToolbar"));
  setFixedHeight(42);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(0);

  auto* scroll = new SidewaysScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setFixedHeight(42);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls in it
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* strip = new QWidget;
  _strip = new QHBoxLayout(strip);
  _strip->setContentsMargins(0, 0, 0, 0);
  _strip->setSpacing(0);
  scroll->setWidget(strip);
  row->addWidget(scroll, 1);

  _selector = new QWidget(strip);
  _selector->setFixedWidth(0);
  _strip->addWidget(_selector);
  _strip->addSpacing(4);

  auto* c = &_container;
  _addTrade = new AddTradeButton([this] { showAddTradeDialog(_liveColumns(), this, _container); }, strip);
  _quickAdd = new ToolbarIconButton(ToolbarGlyph::notes, [this] { quickAdd(); }, 32, 18, strip);
  _quickAdd->setObjectName(QStringLiteral("vpToolbarQuickAdd"));
  _quickAdd->setPainter(paintQuickAddIcon);
  _quickAdd->setToolTip(QStringLiteral("Quick Add (empty row)"));
  _addColumn = new ToolbarIconButton(ToolbarGlyph::viewColumn, [this, c] { showAddColumnDialog(this, *c); }, 32, 18, strip);
  _addColumn->setObjectName(QStringLiteral("vpToolbarAddColumn"));
  _addColumn->setPainter([](QPainter&, const QRectF&, const QColor&) {});
  auto* addColumnIcon = new AddColumnIcon(_addColumn);
  addColumnIcon->move(7, 7);
  _addColumn->setToolTip(QStringLiteral("Add Column"));
  _visibility =
      new ToolbarIconButton(ToolbarGlyph::viewColumn, [this, c] { showColumnVisibilityPanel(this, *c); }, 32, 18, strip);
  _visibility->setObjectName(QStringLiteral("vpToolbarVisibility"));
  _visibility->setToolTip(QStringLiteral("Column Visibility"));
  _filterIcon = new FilterIconButton(_container, strip);
  _undo = new ToolbarIconButton(ToolbarGlyph::undo, [this] {
    try {
      _container.notifier(state::undoRedoProvider).undo();
    } catch (const std::exception& e) {
      debugLog("Trades", std::string("undo failed: ") + e.what());
      showSnackBar(this, qs(e.what()), SnackKind::failure);
    }
  }, 32, 18, strip);
  _undo->setObjectName(QStringLiteral("vpToolbarUndo"));
  _undo->setToolTip(QStringLiteral("Undo (Ctrl+Z)"));
  _redo = new ToolbarIconButton(ToolbarGlyph::redo, [this] {
    try {
      _container.notifier(state::undoRedoProvider).redo();
    } catch (const std::exception& e) {
      debugLog("Trades", std::string("redo failed: ") + e.what());
      showSnackBar(this, qs(e.what()), SnackKind::failure);
    }
  }, 32, 18, strip);
  _redo->setObjectName(QStringLiteral("vpToolbarRedo"));
  _redo->setToolTip(QStringLiteral("Redo (Ctrl+Shift+Z)"));
  _import = new ToolbarIconButton(ToolbarGlyph::uploadFile, [this] { openImportMenu(); }, 32, 18, strip);
  _import->setObjectName(QStringLiteral("vpToolbarImport"));
  _import->setToolTip(withShortcut(QStringLiteral("Import CSV"), kImportKeys));
  _export = new ToolbarIconButton(ToolbarGlyph::download, [this] { exportCsv(); }, 32, 18, strip);
  _export->setObjectName(QStringLiteral("vpToolbarExport"));
  _export->setToolTip(QStringLiteral("Export CSV"));

  bool first = true;
  for (QWidget* w : controls()) {
    if (!first) _strip->addSpacing(2);
    first = false;
    _strip->addWidget(w, 0, Qt::AlignVCenter);
  }
  _strip->addStretch(1);

  row->addSpacing(4);
  _filterPopup = new FilterPopupButton(_container, this, this);
  row->addWidget(_filterPopup, 0, Qt::AlignVCenter);

  _subs.push_back(_container.listen(state::undoRedoProvider, [this](const auto&) { _onUndoState(); }));
  _onUndoState();

  // The shortcuts wait while a dialog holds the keyboard; an open cell editor keeps its
  // keys (the grid takes them before any shortcut).
  auto shortcut = [this](const QKeySequence& keys, KitControl* target) {
    auto* s = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(s, &QShortcut::activated, target, [this, target] {
      if (dialogHoldsKeyboard(window()) || !target->isVisible()) return;
      target->activate();
    });
  };
  shortcut(kAddTradeKeys, _addTrade);
  shortcut(kImportKeys, _import);
  shortcut(kFilterKeys, _filterIcon);
}

TradesToolbar::~TradesToolbar() = default;

QList<QWidget*> TradesToolbar::controls() const {
  return {_addTrade, _quickAdd, _addColumn, _visibility, _filterIcon, _undo, _redo, _import, _export};
}

void TradesToolbar::setSheetSelector(QWidget* selector) {
  const int index = _strip->indexOf(_selector);
  _strip->removeWidget(_selector);
  _selector->deleteLater();
  _selector = selector;
  _strip->insertWidget(index, selector, 0, Qt::AlignVCenter);
}

void TradesToolbar::setColumns(std::vector<db::TemplateColumn> columns) {
  _columns = std::move(columns);
  _columnsGiven = true;
}

const std::vector<db::TemplateColumn>& TradesToolbar::_liveColumns() const {
  if (_columnsGiven) return _columns;
  return state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::templateColumnsProvider));
}

void TradesToolbar::paintEvent(QPaintEvent*) {}

void TradesToolbar::_onUndoState() {
  const auto& undo = _container.read(state::undoRedoProvider);
  _undo->setButtonEnabled(undo.canUndo());
  _redo->setButtonEnabled(undo.canRedo());
}

void TradesToolbar::quickAdd() {
  try {
    if (!addEmptyTrade(_container, _liveColumns()))
      showSnackBar(this, QString::fromUtf8(state::kNoSheetForTradeMessage), SnackKind::failure);
  } catch (const std::exception& e) {
    debugLog("Trades", std::string("quick add failed: ") + e.what());
    showSnackBar(this, QStringLiteral("Failed to add trade: ") + qs(e.what()), SnackKind::failure);
  }
}

void TradesToolbar::openImportMenu() {
  const QPoint anchor = _import->mapToGlobal(QPoint(0, _import->height() + 4));
  QPointer<TradesToolbar> self(this);
  showAppMenu(anchor, this, importMenuItems(currentSheetImportBrokerType(_container)),
              [self](std::optional<QVariant> choice) {
                if (!self || !choice) return;
                self->_onImportChoice(*choice);
              });
}

void TradesToolbar::_onImportChoice(const QVariant& value) {
  const QString choice = value.toString();
  if (choice == QLatin1String("broker_file")) {
    const auto type = currentSheetImportBrokerType(_container);
    const auto label = brokerImportShortcutLabel(type);
    const auto& sheet = _container.read(state::currentSheetProvider);
    if (!type || !label || !sheet.value || !*sheet.value) return;
    if (_imports.brokerFile) _imports.brokerFile(*label, *type, this, (*sheet.value)->id, _container);
  } else if (choice == QLatin1String("file")) {
    if (_imports.tradesCsv) _imports.tradesCsv(this, _container);
  } else if (choice == QLatin1String("orders")) {
    if (_imports.ordersCsv) _imports.ordersCsv(this, _container);
  } else if (choice == QLatin1String("my_templates")) {
    if (_imports.templates) _imports.templates(this, _container);
  }
}

void TradesToolbar::exportCsv() {
  const auto& sheet = _container.read(state::currentSheetProvider);
  if (!sheet.value || !*sheet.value) return;
  const db::Sheet current = **sheet.value;
  std::vector<db::Trade> trades;
  try {
    trades = _container.read(state::databaseProvider)->tradesDao().getTradesForSheet(current.id);
  } catch (const std::exception& e) {
    showSnackBar(this, QStringLiteral("Export failed: ") + qs(e.what()), SnackKind::failure);
    return;
  }
  if (!_saveDialog) _saveDialog = std::make_shared<QtSaveFileDialog>(this);
  const ExportOutcome outcome = exportTradesCsv(*_saveDialog, _liveColumns(),
                                                _container.read(state::dateTimeFormatterProvider), current.name, trades);
  _lastExport = outcome;
  switch (outcome.kind) {
    case ExportOutcome::Kind::cancelled: break;
    case ExportOutcome::Kind::nothingToExport:
      showSnackBar(this, qs(outcome.message), 2000, colors::elevated);
      break;
    case ExportOutcome::Kind::exported:
      showSnackBar(this, qs(outcome.message), ExportOutcome::successDurationMs, QColor::fromRgba(ExportOutcome::successColor));
      break;
    case ExportOutcome::Kind::failed:
      showSnackBar(this, qs(outcome.message), 4000, QColor::fromRgba(ExportOutcome::errorColor));
      break;
  }
}

}  // namespace vp
