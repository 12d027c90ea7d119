#pragma once
// The mentoring hub at "/mentoring". A mentor account sees its mentees (its own and those
// of its team groups), the dashboard sections and a refresh of every mentee's snapshot;
// every other account sees its mentors and team groups, the entry of an invite code and
// the reconnect requests mentors sent it. The side follows the account's role only. An
// `invite` query parameter opens the accept dialog with that code, once per code.
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "presentation/screens/mentoring/widgets/mentoring_hub_parts.h"
#include "state/container/provider_container.h"

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace vp {

class AppIconButton;

class MentoringScreen : public QWidget {
  Q_OBJECT
 public:
  // `location` is the route the screen shows (its query holds `invite`); `container`
  // outlives the screen.
  MentoringScreen(state::ProviderContainer& container, const std::string& location, MentoringNavigate navigate,
                  QWidget* parent = nullptr);
  ~MentoringScreen() override;

  bool mentorSide() const { return _mentorSide; }
  bool inviteHandled() const { return !_handledInvite.empty(); }
  bool analyticsView() const { return _analyticsView; }
  bool refreshing() const { return _refreshing; }
  bool teamScopeSelected() const { return _teamScopeSelected; }
  // The team scope is selected and still offered.
  bool teamScopeInEffect() const { return _teamScopeInEffect; }
  void setAnalyticsView(bool on);
  void selectTeamScope(bool team);
  // `_refreshAllMenteeData`; `done` runs when it is over (tests).
  void refreshAllMenteeData(std::function<void()> done = {});
  void showEnterCodeDialog();
  // The page's sections (below the header), top to bottom.
  QWidget* sections() const { return _sections; }
  QWidget* header() const { return _header; }
  // Builds the page again from the watched providers (they call it on every change).
  void rebuild();

 protected:
  // Each visit reads the team invitations and the own membership again.
  void showEvent(QShowEvent*) override;

 private:
  void _rebuildHeader();
  void _buildMentorSections(QVBoxLayout* column);
  void _buildTeamInvitations(QVBoxLayout* column);
  void _buildTraderSections(QVBoxLayout* column);
  void _handleInvite();

  state::ProviderContainer& _container;
  MentoringNavigate _navigate;
  std::string _invite;
  std::string _handledInvite;
  bool _analyticsView = false;
  bool _refreshing = false;
  bool _teamScopeSelected = false;
  bool _teamScopeInEffect = false;
  bool _mentorSide = false;
  QWidget* _header;
  QHBoxLayout* _headerControls;
  QScrollArea* _scroll;
  QWidget* _sections = nullptr;
  std::vector<state::Subscription> _subs;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vp
