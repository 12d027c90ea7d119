#pragma once
// The first control of the trades toolbar: the current sheet's name, opening the
// searchable sheet menu with a row per sheet (and its row menu: share with a mentor,
// disconnect, rename, clear, delete) and the actions "New Sheet", "Save as Template" and
// "Manage Templates…".
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/broker_connections.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/sheets.h"
#include "domain/broker/broker_catalog.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/sheet_menu/sheet_menu_model.h"
#include "state/container/provider_container.h"
#include "state/providers/broker_catalog_provider.h"

class QVariantAnimation;

namespace vp {

class SearchableSheetMenu;

// ---- the rules, apart from the widgets ----

// The trigger's text: "..." without a sheet; past 20 characters the first 19 and "…".
QString sheetSelectorLabel(const std::optional<db::Sheet>& sheet);

// Text-keyed lookups made from the connections and the catalogue at every rebuild. The
// two logo tables stay empty while broker logos are switched off.
struct SheetLookupTables {
  std::map<std::string, QString> connectionLabel;
  std::map<std::string, std::string> connectionLogo;
  std::map<std::string, std::string> platformLogo;
  std::map<std::string, QString> platformLabel;
  std::map<std::string, state::SubBrokerKey> subBrokerKey;
};
SheetLookupTables buildSheetLookupTables(const std::vector<db::BrokerConnection>& connections,
                                         const std::vector<BrokerCatalogEntry>& catalog, bool showLogos);
// "Manual", the platform label of its broker type, its connection's label, else "Broker".
QString sheetSourceLabel(const db::Sheet& sheet, const SheetLookupTables& tables);
// The connection's logo for a connected sheet, else the platform logo of its broker type.
std::optional<std::string> sheetLogo(const db::Sheet& sheet, const SheetLookupTables& tables);

// A platform logo and a sub-broker's logo side by side, in place of the row's logo.
struct SubBrokerLeading {
  std::string platformLogo;
  std::string subBrokerLogo;  // an image address
  bool operator==(const SubBrokerLeading&) const = default;
};
// None unless logos are shown, the sub-broker exists, is not "paper", and both logos are
// non-empty.
std::optional<SubBrokerLeading> platformSubBrokerLeading(const std::optional<SubBrokerEntry>& subBroker,
                                                         const std::optional<std::string>& platformLogo,
                                                         bool logosShown);
// The 16-px platform chip, a 3-px gap and the 16-px sub-broker picture.
QWidget* buildSubBrokerLeading(const SubBrokerLeading& leading, QWidget* parent);

// The row menu's entries by whether the user has a mentor and the sheet is shared.
QList<AppMenuItem> sheetRowMenuItems(bool hasMentor, bool shared);

// "Remove all 2 trades from "Name"? The sheet itself will remain. You can undo this."
QString clearSheetMessage(int64_t tradeCount, const std::string& sheetName);

// ---- the widgets ----

// Label and drop-down arrow; colours and fill fade over 150 ms with the pointer. The
// menu around it takes the pointer and tells it when it enters and leaves.
class SelectorTrigger : public QWidget {
  Q_OBJECT
 public:
  explicit SelectorTrigger(QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setHovered(bool hovered);
  QString label() const { return _label; }
  bool hovered() const { return _hovered; }
  QColor currentFill() const;
  QColor currentForeground() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  bool _hovered = false;
  double _t = 0;  // 0 idle, 1 hovered
  QVariantAnimation* _fade = nullptr;
};

// The 24-px three-dot button at the end of a sheet row.
class SheetRowMenuButton : public QWidget {
  Q_OBJECT
 public:
  SheetRowMenuButton(std::function<void(SheetRowMenuButton*)> onTap, QWidget* parent = nullptr);
  bool hovered() const { return _hovered; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void(SheetRowMenuButton*)> _onTap;
  bool _hovered = false;
  double _t = 0;
  QVariantAnimation* _fade = nullptr;
};

class SheetSelector : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the selector.
  explicit SheetSelector(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~SheetSelector() override;

  SelectorTrigger* trigger() const { return _trigger; }
  SearchableSheetMenu* menu() const { return _menu; }
  // The items and the sheets of the last rebuild.
  const std::vector<SheetMenuItem>& items() const { return _items; }
  const std::vector<db::Sheet>& sheets() const { return _sheets; }
  const std::vector<SheetMenuAction>& actions() const { return _actions; }

  // The row menu's actions, as the row menu runs them.
  void switchSheet(const std::string& sheetId);
  void showRenameDialog(const std::string& sheetId, const std::string& name);
  void showClearSheetDialog(const std::string& sheetId, const std::string& name);
  void showDeleteDialog(const std::string& sheetId, const std::vector<db::Sheet>& sheets);
  void showSaveAsTemplateDialog();
  void shareSheet(const std::string& sheetId);
  void disconnectSheet(const std::string& sheetId);
  void runRowAction(const QString& value, const db::Sheet& sheet);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _rebuild();
  void _openRowMenu(SheetRowMenuButton* button, const std::string& sheetId);
  void _share(const db::MentorRelationship& relationship, const std::string& sheetId);
  QWidget* _rowTrailing(const std::string& sheetId, bool shared, QWidget* parent);

  state::ProviderContainer& _container;  // not owned
  SelectorTrigger* _trigger = nullptr;
  SearchableSheetMenu* _menu = nullptr;
  std::vector<SheetMenuItem> _items;
  std::vector<db::Sheet> _sheets;
  std::vector<SheetMenuAction> _actions;
  bool _hasMentor = false;
  std::vector<state::Subscription> _subs;
  std::map<std::string, state::Subscription> _subBrokerSubs;
  bool _rebuilding = false;
};

}  // namespace vp
