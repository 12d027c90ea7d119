#pragma once
// The "/setups" page: the grid of the user's playbook setups (or the empty state), creating
// one, and the card flows: delete, share with a mentor, withdraw the share.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/setups.h"
#include "presentation/widgets/card_flow_grid.h"
#include "state/container/provider_container.h"

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vp {

class PrimaryButton;
class SetupCard;

// Cards in rows: as many columns as fit at most SetupCard::kMaxWidth wide, 16 apart both
// ways, each card SetupCard::kHeight high.
using SetupCardGrid = TypedCardFlowGrid<SetupCard>;

class SetupsScreen : public QWidget {
  Q_OBJECT
 public:
  using Navigate = std::function<void(const std::string& location)>;

  // `container` must outlive the screen.
  SetupsScreen(state::ProviderContainer& container, Navigate navigate, QWidget* parent = nullptr);
  ~SetupsScreen() override;

  enum class View { loading, error, empty, grid };
  View view() const { return _view; }
  QString errorText() const;
  PrimaryButton* newSetupButton() const { return _newSetup; }
  PrimaryButton* createSetupButton() const { return _createSetup; }
  QWidget* header() const { return _header; }
  SetupCardGrid* grid() const { return _grid; }
  SetupCard* cardFor(const std::string& setupId) const;

  // The card flows, as the card's menu runs them.
  void openCreateDialog();
  void deleteFlow(SetupCard* card);
  void shareFlow(SetupCard* card);
  void disconnectFlow(SetupCard* card);

 private:
  void _rebuild();
  void _rebuildCards(const std::vector<db::Setup>& setups);
  SetupCard* _makeCard(const db::Setup& setup, bool isShared, bool hasMentor);
  void _buildDeferredCards(int generation);

  state::ProviderContainer& _container;  // not owned
  Navigate _navigate;
  View _view = View::loading;
  QStackedWidget* _pages = nullptr;
  QLabel* _error = nullptr;
  QWidget* _header = nullptr;
  PrimaryButton* _newSetup = nullptr;
  PrimaryButton* _createSetup = nullptr;
  QScrollArea* _scroll = nullptr;
  SetupCardGrid* _grid = nullptr;
  std::map<std::string, SetupCard*> _cardsById;
  // Cards not made yet: a long list is made over several turns of the event loop, the
  // first screenful at once, so that opening the page never holds the UI thread long.
  std::vector<db::Setup> _deferred;
  int _cardsGeneration = 0;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
