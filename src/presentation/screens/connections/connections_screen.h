#pragma once
// The connections screens. "/connections" lists the user's file-import connections (each
// with its broker, the sheet it feeds and that sheet's trades) and adds, imports into and
// removes them; live broker connections are not available, and the screen says so. The
// cTrader sign-in callback is a titled page; the Rithmic attribution strip takes no space.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/broker/broker_catalog.h"
#include "presentation/screens/placeholder/placeholder_screen.h"
#include "state/container/provider_container.h"
#include "state/providers/manual_connections_provider.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vp {

class ElidedLabel;
class PrimaryButton;
class SecondaryButton;

// One connection of the list: broker, sheet, trades and its actions.
class ConnectionRowWidget : public QWidget {
  Q_OBJECT
 public:
  // `entry` may be null (a broker the catalogue lacks); `fileKind` names the file it reads.
  ConnectionRowWidget(const state::ManualConnectionRow& row, const BrokerCatalogEntry* entry, const QString& fileKind,
                      QWidget* parent = nullptr);
  const state::ManualConnectionRow& row() const { return _row; }
  std::string connectionId() const { return _row.connection.id; }
  bool sheetMissing() const { return _row.sheets.empty(); }

  ElidedLabel* nameLabel() const { return _name; }
  ElidedLabel* sheetLabel() const { return _sheet; }
  QLabel* tradesLabel() const { return _trades; }
  // "Import file" while the connection has a sheet, else "New sheet".
  PrimaryButton* primaryButton() const { return _primary; }
  SecondaryButton* removeButton() const { return _remove; }

  std::function<void()> onImport, onCreateSheet, onRemove;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  state::ManualConnectionRow _row;
  ElidedLabel* _name = nullptr;
  ElidedLabel* _sheet = nullptr;
  QLabel* _trades = nullptr;
  PrimaryButton* _primary = nullptr;
  SecondaryButton* _remove = nullptr;
};

class ConnectionsScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Face { loading, error, list, empty };

  // `container` is not owned and outlives the screen.
  explicit ConnectionsScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~ConnectionsScreen() override;

  Face face() const;
  QList<ConnectionRowWidget*> rows() const { return _rows; }
  ConnectionRowWidget* rowFor(const std::string& connectionId) const;
  PrimaryButton* addButton() const { return _add; }
  QLabel* liveNote() const { return _liveNote; }
  QWidget* brokerTile() const { return _brokerTile; }
  QWidget* manualTile() const { return _manualTile; }

  // The searchable list of brokers; a chosen one goes on to `addFileImport`.
  void openAddFileImport();
  // The connection's sheet first (the create-sheet dialog), then the connection, then the
  // broker file import dialog into that sheet. Cancelling the sheet writes nothing.
  void addFileImport(const BrokerCatalogEntry& entry);
  void importFile(const std::string& connectionId);
  // A new sheet for a connection whose sheet was deleted.
  void createSheetFor(const std::string& connectionId);
  // The counts of the connection's sheets, then the connection alone goes.
  void confirmRemove(const std::string& connectionId);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _onRows();
  void _rebuildList(const state::ManualConnectionRows& rows);
  const state::ManualConnectionRow* _rowData(const std::string& connectionId) const;
  std::vector<BrokerCatalogEntry> _catalog() const;

  state::ProviderContainer& _container;  // not owned
  std::vector<state::Subscription> _subscriptions;
  std::optional<state::ManualConnectionRows> _shown;
  QStackedLayout* _stack = nullptr;
  QLabel* _error = nullptr;
  QVBoxLayout* _listColumn = nullptr;
  QList<ConnectionRowWidget*> _rows;
  PrimaryButton* _add = nullptr;
  QLabel* _liveNote = nullptr;
  QWidget* _brokerTile = nullptr;
  QWidget* _manualTile = nullptr;
};

// Completes the cTrader sign-in ("/oauth/ctrader").
class CTraderOAuthCallbackScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  CTraderOAuthCallbackScreen(std::optional<std::string> code, std::optional<std::string> errorDescription,
                             QWidget* parent = nullptr);
  const std::optional<std::string>& code() const { return _code; }
  const std::optional<std::string>& errorDescription() const { return _errorDescription; }

 private:
  std::optional<std::string> _code;
  std::optional<std::string> _errorDescription;
};

// Under the shell's content; `branchPath` is the current branch's path or none.
class RithmicShellStrip : public QWidget {
  Q_OBJECT
 public:
  explicit RithmicShellStrip(std::optional<std::string> branchPath, QWidget* parent = nullptr);
  void setBranchPath(std::optional<std::string> branchPath);
  QSize sizeHint() const override { return {0, 0}; }

 private:
  std::optional<std::string> _branchPath;
};

// The remove dialog's message for the connection `name` and its sheets' counts.
QString connectionRemovalMessage(const QString& name, const std::vector<db::Sheet>& sheets,
                                 const state::ConnectionRemovalCounts& counts);

}  // namespace vp
