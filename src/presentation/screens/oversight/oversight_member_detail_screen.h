#pragma once
// The page at "/oversight/<user id>": one member of the team's access groups as a mentor
// sees a mentee. The member's snapshot is pulled once through the team's pull, handed to
// the mentoring state under the connection "oversight:" and the user id, and shown by the
// mentor's Tables and Setups tabs, which know nothing of where it came from.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "presentation/screens/mentoring/widgets/mentee_picker_dropdown.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"
#include "state/providers/mentee_snapshot_provider.h"

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vp {

class _AdaptiveCanvas;
class ElidedLabel;
class MenteeRithmicStrip;
class PrimaryButton;
class WorkspaceCanvas;

// The connection id the member's snapshot is kept under.
std::string oversightConnectionId(const std::string& userId);

// An ISO-8601 text as epoch milliseconds; none for anything else or text that does not parse.
std::optional<int64_t> _oversightParseIso(const Json& value);

// `_OversightTablesChip`'s items: one per sheet, with its trade count, times and kind.
std::vector<MenteePickerItem> oversightSheetItems(const state::JsonMapList& sheets,
                                                  const state::JsonMapListById& tradesBySheet);
// `_OversightSetupsChip`'s items: one per setup, by name.
std::vector<MenteePickerItem> oversightSetupItems(const state::JsonMapList& setups);

// How the page goes back: `pop` pops the router and says whether it could; `go` navigates.
struct OversightNavigation {
  std::function<bool()> pop;
  std::function<void(const std::string&)> go;
};

class OversightMemberDetailScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Phase { loading, error, empty, ready };
  enum Tab { tablesTab = 0, setupsTab = 1 };

  // `container` must outlive the screen.
  OversightMemberDetailScreen(state::ProviderContainer& container, std::string userId, OversightNavigation navigation,
                              QWidget* parent = nullptr);
  ~OversightMemberDetailScreen() override;

  const std::string& userId() const { return _userId; }
  const std::string& connectionId() const { return _connId; }
  Phase phase() const { return _phase; }
  int currentTab() const { return _tab; }
  // As a click on the tab's slot.
  void setCurrentTab(int index);

  // Waits for the member's pull and hands it over; runs at start and from `_retry`.
  void _load();
  // Back to the spinner, the kept pull dropped, and `_load` again.
  void _retry();
  std::optional<std::string> _effectiveMemberSheetId() const;
  // The back button: pops, else goes to "/oversight".
  void goBack();

  // ---- read-outs for tests ----
  bool memberKnown() const { return _memberKnown; }
  QString title() const;
  QString subtitle() const;
  // The pills' labels, in order.
  QStringList pillLabels() const;
  QWidget* navTabs() const { return _navTabs; }
  // The active tab's picker, while the tabs show and the tab has one.
  MenteePickerDropdown* picker() const { return _picker; }
  QLabel* unknownText() const { return _unknownText; }
  // The centred text of the error or empty phase; null in the others.
  QLabel* messageLabel() const;
  PrimaryButton* retryButton() const { return _retryButton; }
  QWidget* tabWidget(int index) const;
  _AdaptiveCanvas* canvas() const { return _canvas; }
  WorkspaceCanvas* workspaceCanvas() const { return _workspace; }
  QWidget* stripHost() const { return _stripHost; }

 signals:
  // `_load` ended (in any phase).
  void loadFinished();

 private:
  void _pulled(uint64_t token, state::AsyncValue<std::optional<Json>> value);
  void _handOver(uint64_t token, mentoring::MenteeSnapshotPtr snapshot);
  void _setPhase(Phase phase);
  void _rebuildHeader();
  void _rebuildNavTabs();
  void _reframe();
  void _refreshStrip();
  void _ensureTabs();
  QWidget* _slot(int index, const QString& label);
  MenteePickerDropdown* _chip(int index);

  state::ProviderContainer& _container;
  std::string _userId;
  std::string _connId;
  OversightNavigation _navigation;
  Phase _phase = Phase::loading;
  int _tab = tablesTab;
  bool _memberKnown = false;
  uint64_t _loadToken = 0;
  state::Subscription _pullWait;
  state::Subscription _connectionWatch;

  ElidedLabel* _title = nullptr;
  ElidedLabel* _subtitle = nullptr;
  QWidget* _navTabs = nullptr;
  QHBoxLayout* _navRow = nullptr;
  MenteePickerDropdown* _picker = nullptr;
  QHBoxLayout* _pillRow = nullptr;
  QLabel* _unknownText = nullptr;
  _AdaptiveCanvas* _canvas = nullptr;
  WorkspaceCanvas* _workspace = nullptr;
  QStackedWidget* _body = nullptr;
  QWidget* _spinnerPage = nullptr;
  QWidget* _errorPage = nullptr;
  QWidget* _emptyPage = nullptr;
  QLabel* _errorLabel = nullptr;
  QLabel* _emptyLabel = nullptr;
  PrimaryButton* _retryButton = nullptr;
  QStackedWidget* _tabs = nullptr;
  std::vector<QWidget*> _tabPages;
  QWidget* _stripHost = nullptr;
  MenteeRithmicStrip* _strip = nullptr;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
