#include "presentation/screens/connections/connections_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>

#include "domain/utils/log.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/ulid.h"
#include "presentation/screens/connections/broker_file_import_dispatch.h"
#include "presentation/screens/connections/broker_mark.h"
#include "presentation/screens/connections/widgets/add_file_import_dialog.h"
#include "presentation/screens/import/import_wizard_flow.h"
#include "presentation/screens/trades/dialogs/create_sheet_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/stream_faces.h"
#include "state/providers/broker_catalog_provider.h"
#include "services/platform/qt_text.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {

constexpr int kPad = 24;
constexpr int kConnectionsScreenRowHeight = 64;
constexpr int kConnectionsScreenMarkSize = 32;
constexpr int kTradesWidth = 96;
constexpr int kActionsWidth = 208;
constexpr const char* kConnectionsScreenDash = "\u2014";

QFont connectionsScreenSized(int px, QFont::Weight weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

QLabel* caption(const QString& text) {
  QFont f = connectionsScreenSized(11, QFont::Medium);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  auto* l = textLabel(text.toUpper(), f, colors::secondaryText);
  return l;
}

// The rounded #1A1D22 card with a #262A32 border that holds the list.
class ListCard : public QWidget {
 public:
  ListCard() { setObjectName(QStringLiteral("connectionsList")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// A small rounded label: the connection's status.
class StatusPill : public QWidget {
 public:
  explicit StatusPill(const QString& text) : _text(text) {
    setObjectName(QStringLiteral("connectionStatus"));
    setFont(connectionsScreenSized(11, QFont::Medium));
    const QFontMetrics fm(font());
    setFixedSize(fm.horizontalAdvance(text) + 16, fm.height() + 4);
  }
  QString text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::divider);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(colors::secondaryText);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
};

// A tile of the empty state: an icon, a title and a line, the whole box clickable.
class StartTile : public KitControl {
 public:
  StartTile(const QString& icon, const QString& title, const QString& line, std::function<void()> onTap)
      : _icon(icon), _title(title), _line(line), _onTap(std::move(onTap)) {
    setFixedSize(300, 132);
  }
  QString title() const { return _title; }
  QString accessibleLabel() const override { return _title; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 120; }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(mix(colors::divider, colors::hoveredBorder, hoverProgress()), 1));
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRectF badge(20, 20, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.14));
    p.drawRoundedRect(badge, 9, 9);
    paintMaterialIcon(p, _icon, badge.adjusted(8, 8, -8, -8), colors::accent);
    p.setFont(connectionsScreenSized(14, QFont::Medium));
    p.setPen(colors::text);
    p.drawText(QRectF(20, 68, width() - 40, 20), Qt::AlignLeft | Qt::AlignVCenter, _title);
    p.setFont(connectionsScreenSized(12));
    p.setPen(colors::secondaryText);
    p.drawText(QRectF(20, 90, width() - 40, 36), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _line);
  }

 private:
  QString _icon, _title, _line;
  std::function<void()> _onTap;
};

// The info mark in front of the live-connections line.
class InfoMark : public QWidget {
 public:
  InfoMark() { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, QStringLiteral("info_outlined"), QRectF(rect()), colors::secondaryText);
  }
};

QString tradesText(int64_t n) { return n == 1 ? QStringLiteral("1 trade") : qs(formatNumberSeparated(0, double(n))) + QStringLiteral(" trades"); }

QString quoted(const QString& s) { return QStringLiteral("\u201C") + s + QStringLiteral("\u201D"); }

}  // namespace

QString connectionRemovalMessage(const QString& name, const std::vector<db::Sheet>& sheets,
                                 const state::ConnectionRemovalCounts& counts) {
  if (sheets.empty()) return quoted(name) + QStringLiteral(" no longer feeds a sheet. Removing it deletes nothing else.");
  QString text = quoted(name) + QStringLiteral(" feeds ");
  text += sheets.size() == 1 ? quoted(qs(sheets.front().name)) + QStringLiteral(", which holds ")
                             : QString::number(sheets.size()) + QStringLiteral(" sheets, which hold ");
  if (counts.trades == 0) {
    text += QStringLiteral("no trades.");
  } else {
    text += tradesText(counts.trades);
    if (counts.userOrganized > 0)
      text += QStringLiteral(", ") + qs(formatNumberSeparated(0, double(counts.userOrganized))) +
              QStringLiteral(" of them merged or split by you");
    text += QStringLiteral(".");
  }
  text += sheets.size() == 1 ? QStringLiteral(" Removing the connection keeps the sheet and all its trades; to "
                                              "delete them too, delete the sheet from the sheet menu.")
                             : QStringLiteral(" Removing the connection keeps the sheets and all their trades; to "
                                              "delete them too, delete the sheets from the sheet menu.");
  return text;
}

// ---------------------------------------------------------------- row

ConnectionRowWidget::ConnectionRowWidget(const state::ManualConnectionRow& row, const BrokerCatalogEntry* entry,
                                         const QString& fileKind, QWidget* parent)
    : QWidget(parent), _row(row) {
  setObjectName(QStringLiteral("connectionRow"));
  setFixedHeight(kConnectionsScreenRowHeight);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(20, 0, 20, 0);
  h->setSpacing(16);

  const db::BrokerConnection& c = row.connection;
  const QString brokerName = qs(entry ? entry->name : c.displayName);
  std::optional<QString> logo;
  if (entry && entry->logo) logo = qs(*entry->logo);
  auto* broker = new QWidget;
  auto* brokerRow = new QHBoxLayout(broker);
  brokerRow->setContentsMargins(0, 0, 0, 0);
  brokerRow->setSpacing(12);
  brokerRow->addWidget(new BrokerMark(qs(c.brokerType), brokerName, logo, kConnectionsScreenMarkSize));
  auto* names = new QVBoxLayout;
  names->setSpacing(3);
  names->addStretch(1);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(8);
  _name = new ElidedLabel(qs(c.displayName), connectionsScreenSized(14, QFont::Medium), colors::text);
  _name->setObjectName(QStringLiteral("connectionName"));
  _name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  nameLine->addWidget(_name, 0);
  nameLine->addWidget(new StatusPill(QStringLiteral("Manual")), 0, Qt::AlignVCenter);
  nameLine->addStretch(1);
  names->addLayout(nameLine);
  auto* kind = new ElidedLabel(fileKind, connectionsScreenSized(12), colors::secondaryText);
  kind->setObjectName(QStringLiteral("connectionFileKind"));
  names->addWidget(kind);
  names->addStretch(1);
  brokerRow->addLayout(names, 1);
  h->addWidget(broker, 5);

  if (row.sheets.empty()) {
    _sheet = new ElidedLabel(QStringLiteral("Its sheet was deleted"), connectionsScreenSized(13), colors::error);
  } else {
    QString text = qs(row.sheets.front().name);
    if (row.sheets.size() > 1) text += QStringLiteral("  +") + QString::number(row.sheets.size() - 1);
    _sheet = new ElidedLabel(text, connectionsScreenSized(13), colors::text);
  }
  _sheet->setObjectName(QStringLiteral("connectionSheet"));
  h->addWidget(_sheet, 4);

  _trades = textLabel(row.sheets.empty() ? QString::fromUtf8(kConnectionsScreenDash) : qs(formatNumberSeparated(0, double(row.tradeCount))),
                      tabularFont(connectionsScreenSized(13, QFont::Medium)), row.sheets.empty() ? colors::secondaryText : colors::text);
  _trades->setObjectName(QStringLiteral("connectionTrades"));
  _trades->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _trades->setFixedWidth(kTradesWidth);
  h->addWidget(_trades);

  auto* actions = new QWidget;
  actions->setFixedWidth(kActionsWidth);
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  actionRow->addStretch(1);
  const bool missing = row.sheets.empty();
  _primary = new PrimaryButton(missing ? QStringLiteral("New sheet") : QStringLiteral("Import file"), [this, missing] {
    if (missing) {
      if (onCreateSheet) onCreateSheet();
    } else if (onImport) {
      onImport();
    }
  });
  _primary->setCompact(true);
  _primary->setObjectName(QStringLiteral("connectionPrimary"));
  actionRow->addWidget(_primary);
  _remove = new SecondaryButton(QStringLiteral("Remove"), [this] {
    if (onRemove) onRemove();
  });
  _remove->setObjectName(QStringLiteral("connectionRemove"));
  actionRow->addWidget(_remove);
  h->addWidget(actions);
}

void ConnectionRowWidget::paintEvent(QPaintEvent*) {
  // The line that parts it from the row or the header above.
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), 1), colors::divider);
}

// ---------------------------------------------------------------- screen

ConnectionsScreen::ConnectionsScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("connectionsScreen"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("connectionsHeader"));
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(kPad, 20, kPad, 16);
  headerColumn->setSpacing(6);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(0);
  titleRow->addWidget(textLabel(QStringLiteral("Connections"), connectionsScreenSized(24, QFont::DemiBold), colors::text));
  titleRow->addStretch(1);
  _add = new PrimaryButton(QStringLiteral("Add file import"), [this] { openAddFileImport(); });
  _add->setObjectName(QStringLiteral("connectionsAdd"));
  _add->setIcon(Glyph::plus);
  titleRow->addWidget(_add, 0, Qt::AlignVCenter);
  headerColumn->addLayout(titleRow);
  auto* noteRow = new QHBoxLayout;
  noteRow->setSpacing(6);
  noteRow->addWidget(new InfoMark, 0, Qt::AlignVCenter);
  _liveNote = textLabel(QStringLiteral("Live broker connections are not available in this version: import your "
                                       "broker's statement files instead."),
                        connectionsScreenSized(13), colors::secondaryText);
  _liveNote->setObjectName(QStringLiteral("connectionsLiveNote"));
  noteRow->addWidget(_liveNote, 0, Qt::AlignVCenter);
  noteRow->addStretch(1);
  headerColumn->addLayout(noteRow);
  page->addWidget(header);

  auto* stackHost = new QWidget;
  _stack = new QStackedLayout(stackHost);
  _error = addStreamWaitFaces(_stack, connectionsScreenSized(13));
  _error->setObjectName(QStringLiteral("connectionsError"));

  // The list.
  auto* scroll = new QScrollArea;
  makePageScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(kPad, 4, kPad, kPad);
  contentColumn->setSpacing(0);
  auto* card = new ListCard;
  _listColumn = new QVBoxLayout(card);
  _listColumn->setContentsMargins(0, 0, 0, 0);
  _listColumn->setSpacing(0);
  contentColumn->addWidget(card, 0, Qt::AlignTop);
  contentColumn->addStretch(1);
  scroll->setWidget(content);
  content->setAutoFillBackground(false);  // the scroll area turned it on
  _stack->addWidget(scroll);

  // The empty state.
  auto* empty = new QWidget;
  empty->setObjectName(QStringLiteral("connectionsEmpty"));
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setContentsMargins(kPad, 0, kPad, 64);
  emptyColumn->setSpacing(0);
  emptyColumn->addStretch(1);
  auto* emptyTitle = textLabel(QStringLiteral("No file imports yet"), connectionsScreenSized(20, QFont::DemiBold), colors::text);
  emptyTitle->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyTitle);
  emptyColumn->addSpacing(8);
  auto* emptyLine = textLabel(QStringLiteral("Bring your trades in from your broker's statement files. Each broker "
                                             "you add gets a sheet of its own."),
                              connectionsScreenSized(13), colors::secondaryText);
  emptyLine->setAlignment(Qt::AlignCenter);
  emptyLine->setWordWrap(true);
  emptyColumn->addWidget(emptyLine);
  emptyColumn->addSpacing(28);
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(16);
  tiles->addStretch(1);
  _brokerTile = new StartTile(QStringLiteral("account_balance_outlined"), QStringLiteral("Broker statement"),
                              QStringLiteral("Pick your broker from the list; its files go into a new sheet."),
                              [this] { openAddFileImport(); });
  _brokerTile->setObjectName(QStringLiteral("connectionsBrokerTile"));
  tiles->addWidget(_brokerTile);
  _manualTile = new StartTile(QStringLiteral("upload_file_outlined"), QStringLiteral("Any CSV file"),
                              QStringLiteral("Map the columns of any CSV or TSV yourself, into a new sheet."),
                              [this] { import_wizard::importFromFile(this, true, _container); });
  _manualTile->setObjectName(QStringLiteral("connectionsManualTile"));
  tiles->addWidget(_manualTile);
  tiles->addStretch(1);
  emptyColumn->addLayout(tiles);
  emptyColumn->addStretch(2);
  _stack->addWidget(empty);
  page->addWidget(stackHost, 1);

  _subscriptions.push_back(_container.listen(state::manualConnectionsProvider, [this](const auto&) { _onRows(); }));
  _onRows();
}

ConnectionsScreen::~ConnectionsScreen() = default;

void ConnectionsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::windowBackground);
}

ConnectionsScreen::Face ConnectionsScreen::face() const {
  switch (_stack->currentIndex()) {
    case kStreamLoadingFace: return Face::loading;
    case kStreamErrorFace: return Face::error;
    case kStreamContentFace: return Face::list;
    default: return Face::empty;
  }
}

ConnectionRowWidget* ConnectionsScreen::rowFor(const std::string& connectionId) const {
  for (auto* r : _rows)
    if (r->connectionId() == connectionId) return r;
  return nullptr;
}

std::vector<BrokerCatalogEntry> ConnectionsScreen::_catalog() const {
  const auto& value = _container.read(state::brokerCatalogProvider);
  return value.value ? *value.value : std::vector<BrokerCatalogEntry>{};
}

const state::ManualConnectionRow* ConnectionsScreen::_rowData(const std::string& connectionId) const {
  if (!_shown) return nullptr;
  for (const auto& r : *_shown)
    if (r.connection.id == connectionId) return &r;
  return nullptr;
}

void ConnectionsScreen::_onRows() {
  const auto& value = _container.read(state::manualConnectionsProvider);
  if (!value.value) {
    if (value.hasError()) showStreamError(_stack, _error, value.error);
    else _stack->setCurrentIndex(kStreamLoadingFace);
    return;
  }
  if (!_shown || *_shown != *value.value) _rebuildList(*value.value);
  _stack->setCurrentIndex(value.value->empty() ? kStreamContentFace + 1 : kStreamContentFace);
}

void ConnectionsScreen::_rebuildList(const state::ManualConnectionRows& rows) {
  _shown = rows;
  _rows.clear();
  while (QLayoutItem* item = _listColumn->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (rows.empty()) return;
  auto* head = new QWidget;
  head->setFixedHeight(40);
  auto* h = new QHBoxLayout(head);
  h->setContentsMargins(20, 0, 20, 0);
  h->setSpacing(16);
  h->addWidget(caption(QStringLiteral("Broker")), 5);
  h->addWidget(caption(QStringLiteral("Sheet")), 4);
  auto* trades = caption(QStringLiteral("Trades"));
  trades->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  trades->setFixedWidth(kTradesWidth);
  h->addWidget(trades);
  auto* actionsGap = new QWidget;
  actionsGap->setFixedWidth(kActionsWidth);
  h->addWidget(actionsGap);
  _listColumn->addWidget(head);

  const auto catalog = _catalog();
  for (const auto& row : rows) {
    const std::string& type = row.connection.brokerType;
    auto* w = new ConnectionRowWidget(row, brokerCatalogEntryForAdapterKey(catalog, type),
                                      qs(importPresetForBrokerType(catalog, type).title));
    const std::string id = row.connection.id;
    w->onImport = [this, id] { importFile(id); };
    w->onCreateSheet = [this, id] { createSheetFor(id); };
    w->onRemove = [this, id] { confirmRemove(id); };
    _listColumn->addWidget(w);
    _rows << w;
  }
}

void ConnectionsScreen::openAddFileImport() {
  QPointer<ConnectionsScreen> self(this);
  showAddFileImportDialog(this, _catalog(), [self](std::optional<BrokerCatalogEntry> entry) {
    if (self && entry) self->addFileImport(*entry);
  });
}

void ConnectionsScreen::addFileImport(const BrokerCatalogEntry& entry) {
  const std::string connectionId = newUlid();
  CreateSheetDialogOptions options;
  options.brokerType = brokerTypeOf(entry);
  options.brokerConnectionId = connectionId;
  QPointer<ConnectionsScreen> self(this);
  showCreateSheetDialog(this, _container, options, [self, entry, connectionId](std::optional<std::string> sheetId) {
    if (!self || !sheetId) return;
    try {
      state::addManualConnection(self->_container, entry, connectionId);
    } catch (const std::exception& e) {
      debugLog("Connections", std::string("add file import failed: ") + e.what());
      showSnackBar(self, QStringLiteral("Could not add the connection: ") + QString::fromUtf8(e.what()),
                   SnackKind::failure);
      return;
    }
    importFileForConnection(self, self->_container, brokerTypeOf(entry), entry.name, *sheetId);
  });
}

void ConnectionsScreen::importFile(const std::string& connectionId) {
  const state::ManualConnectionRow* row = _rowData(connectionId);
  if (!row || row->sheets.empty()) return;
  importFileForConnection(this, _container, row->connection.brokerType, row->connection.displayName,
                          row->sheets.front().id);
}

void ConnectionsScreen::createSheetFor(const std::string& connectionId) {
  const state::ManualConnectionRow* row = _rowData(connectionId);
  if (!row) return;
  CreateSheetDialogOptions options;
  options.brokerType = row->connection.brokerType;
  options.brokerConnectionId = connectionId;
  showCreateSheetDialog(this, _container, options, {});
}

void ConnectionsScreen::confirmRemove(const std::string& connectionId) {
  const state::ManualConnectionRow* row = _rowData(connectionId);
  if (!row) return;
  state::ConnectionRemovalCounts counts;
  try {
    counts = state::connectionRemovalCounts(_container, connectionId);
  } catch (const std::exception& e) {
    showSnackBar(this, QStringLiteral("Could not remove the connection: ") + QString::fromUtf8(e.what()),
                 SnackKind::failure);
    return;
  }
  const QString message = connectionRemovalMessage(qs(row->connection.displayName), row->sheets, counts);
  QPointer<ConnectionsScreen> self(this);
  showBlurredDialog(
      this,
      [message](const DialogClose& close) -> QWidget* {
        auto* dialog = new dialog_parts::DialogSurface;
        dialog->setObjectName(QStringLiteral("removeConnectionDialog"));
        auto* body = dialog_parts::textLabel(message, 13, colors::secondaryText, nullptr);
        body->setObjectName(QStringLiteral("removeConnectionMessage"));
        body->setWordWrap(true);
        body->setFixedWidth(380);
        auto* confirm = new PrimaryButton(QStringLiteral("Remove"), [close] { close(QVariant(true)); });
        confirm->setDestructive(true);
        confirm->setObjectName(QStringLiteral("removeConnectionConfirm"));
        dialog_parts::frame(dialog, dialog_parts::title(QStringLiteral("Remove connection"), nullptr), body,
                             new DialogActionsRow({new SecondaryButton(QStringLiteral("Cancel"),
                                                                       [close] { close(std::nullopt); }),
                                                   confirm}),
                             380);
        return dialog;
      },
      [self, connectionId](std::optional<QVariant> value) {
        if (!self || !value || !value->toBool()) return;
        try {
          state::removeConnection(self->_container, connectionId);
        } catch (const std::exception& e) {
          debugLog("Connections", std::string("remove connection failed: ") + e.what());
          showSnackBar(self, QStringLiteral("Could not remove the connection: ") + QString::fromUtf8(e.what()),
                       SnackKind::failure);
          return;
        }
        showSnackBar(self, QStringLiteral("Connection removed"), SnackKind::success);
      });
}

// ---------------------------------------------------------------- the other screens

CTraderOAuthCallbackScreen::CTraderOAuthCallbackScreen(std::optional<std::string> code,
                                                       std::optional<std::string> errorDescription,
                                                       QWidget* parent)
    : PlaceholderScreen(QStringLiteral("cTrader sign-in"),
                        errorDescription ? QString::fromStdString(*errorDescription) : QString(), parent),
      _code(std::move(code)),
      _errorDescription(std::move(errorDescription)) {}

RithmicShellStrip::RithmicShellStrip(std::optional<std::string> branchPath, QWidget* parent)
    : QWidget(parent), _branchPath(std::move(branchPath)) {
  setFixedHeight(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RithmicShellStrip::setBranchPath(std::optional<std::string> branchPath) {
  _branchPath = std::move(branchPath);
}

}  // namespace vp
