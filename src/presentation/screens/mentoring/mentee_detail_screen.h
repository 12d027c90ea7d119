#pragma once
// The mentor's workspace of one mentee ("/mentoring/mentee/" and the mentee's id): finds the
// mentor's newest active relationship with the mentee, pulls its snapshot into the store
// every mentor view reads, writes the pulled comments locally, and hosts the Tables, Setups,
// Studies and Notes tabs under a header with the mentee's name, the tab bar with the current
// tab's picker, and the report and refresh actions.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/mentoring/mentee_snapshot.h"
#include "state/container/provider_container.h"

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vp::db {
class WatchQuery;
}

namespace vp {

class MenteeRithmicStrip;

class ElidedLabel;
class MenteePickerDropdown;
class PrimaryButton;
class WorkspaceCanvas;

// Where the body's canvas goes in `available` px: its left edge and width.
struct MenteeCanvasFrame {
  int left = 0;
  int width = 0;
  bool operator==(const MenteeCanvasFrame&) const = default;
};
// Adaptive: 1000 px for content up to 1000 px, else the content width within the available
// width but never under 1000; filling the area when that is no wider, else centred. Not
// adaptive: centred, at most 1000 px.
MenteeCanvasFrame menteeCanvasFrame(bool adaptive, double contentWidth, int available);

// The detail pages' header: back and title on the left, the tab bar in the middle, the
// page's own controls on the right, 56 px high and centred at most 1000 px wide. The
// caller fills the three rows and adds `outer` to its column.
struct DetailHeaderFrame {
  QWidget* outer = nullptr;
  QWidget* left = nullptr;
  QHBoxLayout* leftRow = nullptr;
  QWidget* navTabs = nullptr;
  QHBoxLayout* navRow = nullptr;
  QWidget* right = nullptr;
  QHBoxLayout* rightRow = nullptr;
};
DetailHeaderFrame buildDetailHeaderFrame(QWidget* page, int rightSpacing);

// Frames the body: `child` placed by menteeCanvasFrame, full height.
class _AdaptiveCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit _AdaptiveCanvas(QWidget* child, QWidget* parent = nullptr);
  void setFraming(bool adaptive, double contentWidth);
  bool adaptive() const { return _adaptive; }
  QWidget* child() const { return _child; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _place();
  QWidget* _child;
  bool _adaptive = false;
  double _contentWidth = 0;
};

class MenteeDetailScreen : public QWidget {
  Q_OBJECT
 public:
  using Navigate = std::function<void(const std::string& location)>;
  enum Tab { tablesTab = 0, setupsTab = 1, studiesTab = 2, notesTab = 3 };
  enum class Body { loading, waiting, error, tabs };

  // `container` must outlive the screen.
  MenteeDetailScreen(state::ProviderContainer& container, std::string menteeId, Navigate navigate,
                     QWidget* parent = nullptr);
  ~MenteeDetailScreen() override;

  const std::string& menteeId() const { return _menteeId; }
  const std::optional<std::string>& connectionId() const { return _connectionId; }
  bool isLoading() const { return _loading; }
  const std::optional<QString>& errorText() const { return _error; }
  bool noData() const { return _noData; }
  Body body() const;
  QString title() const;

  int currentTab() const { return _tab; }
  // As a tap on the tab's slot.
  void setCurrentTab(int index);

  // Pulls and stores the snapshot of the connection; nothing without one.
  void _loadData();
  std::optional<std::string> _effectiveMenteeSheetId() const;
  void goBack();
  void exportReport();

  // ---- read-outs for tests ----
  QWidget* tabWidget(int index);
  // The picker of the current tab, while the tab bar is shown and the tab has one.
  MenteePickerDropdown* picker() const { return _picker; }
  QWidget* navTabs() const { return _navTabs; }
  QWidget* exportButton() const { return _exportButton; }
  QWidget* refreshButton() const { return _refreshButton; }
  QLabel* errorLabel() const { return _errorLabel; }
  PrimaryButton* retryButton() const { return _retry; }
  PrimaryButton* waitingRefreshButton() const { return _waitingRefresh; }
  _AdaptiveCanvas* canvas() const { return _canvas; }
  WorkspaceCanvas* workspaceCanvas() const { return _workspace; }
  QWidget* frameHolder() const { return _frameHolder; }
  QWidget* stripHost() const { return _stripHost; }

 signals:
  // The relationship look-up ended (with a connection or without).
  void lookupFinished();
  // A pull ended, stored or failed.
  void loadFinished();

 private:
  void _lookUpConnection();
  void _connectionFound(std::optional<std::string> connectionId, std::optional<QString> failure);
  void _pullFinished(const std::string& connectionId, mentoring::MenteeSnapshotPtr snapshot, std::exception_ptr error);
  void _loadEnded(std::exception_ptr error);
  void _watchSnapshot();
  void _apply();
  void _ensureTabs();
  QWidget* _ensureTab(int index);
  void _buildNextTabLater();
  void _rebuildHeader();
  void _rebuildNavTabs();
  void _reframe();
  QWidget* _buildSlot(int index, const QString& label);
  MenteePickerDropdown* _buildPicker(int index);

  state::ProviderContainer& _container;
  std::string _menteeId;
  Navigate _navigate;
  std::optional<std::string> _connectionId;
  bool _loading = true;
  std::optional<QString> _error;
  bool _noData = false;
  int _tab = tablesTab;
  std::unique_ptr<db::WatchQuery> _sessions;
  bool _lookedUp = false;

  ElidedLabel* _title = nullptr;
  QHBoxLayout* _navRow = nullptr;
  QWidget* _navTabs = nullptr;
  MenteePickerDropdown* _picker = nullptr;
  QWidget* _exportButton = nullptr;
  QWidget* _refreshButton = nullptr;
  _AdaptiveCanvas* _canvas = nullptr;
  QWidget* _frameHolder = nullptr;
  QVBoxLayout* _frameLayout = nullptr;
  WorkspaceCanvas* _workspace = nullptr;
  QStackedWidget* _body = nullptr;
  QWidget* _spinnerPage = nullptr;
  QWidget* _waitingPage = nullptr;
  QWidget* _errorPage = nullptr;
  QLabel* _errorLabel = nullptr;
  PrimaryButton* _retry = nullptr;
  PrimaryButton* _waitingRefresh = nullptr;
  QStackedWidget* _tabs = nullptr;
  std::vector<QWidget*> _tabPages;
  QWidget* _stripHost = nullptr;
  MenteeRithmicStrip* _strip = nullptr;
  std::vector<state::Subscription> _subs;
  std::vector<state::Subscription> _snapshotSubs;
};

}  // namespace vp
