#pragma once
// The page of "/trades": the grid of the current sheet once its template is known, a
// progress indicator or the error while it resolves, and the offer to create the default
// template when there is none. It also opens the add-trade dialog that another screen
// asked for before navigating here.
#include <QPointer>
#include <QWidget>

#include <vector>

#include "state/container/provider_container.h"

class QLabel;
class QStackedLayout;

namespace vp {

class TradesFilterPanel;
class TradesTable;

class TradesScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Content { loading, error, noTemplate, grid };

  // `container` is not owned and outlives the screen.
  explicit TradesScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~TradesScreen() override;

  Content content() const { return _content; }
  TradesTable* table() const { return _table; }
  TradesFilterPanel* filterPanel() const { return _filterPanel; }
  // Shows or hides the filter panel beside the grid (the panel state holder decides).
  void setFilterPanelOpen(bool open);
  // Inserts the default template for the current user and resolves the template again.
  void createDefaultTemplate();
  bool addTradeScheduled() const { return _addTradeScheduled; }

 private:
  void _onTemplateChanged();
  void _buildWorkspace();
  void _onAddTradeRequest(bool requested);
  void _openRequestedAddTrade();
  void _resetAddTradeRequest();

  state::ProviderContainer& _container;
  Content _content = Content::loading;
  QStackedLayout* _stack = nullptr;
  QWidget* _spinner = nullptr;
  QLabel* _error = nullptr;
  QWidget* _noTemplate = nullptr;
  QWidget* _workspace = nullptr;
  TradesFilterPanel* _filterPanel = nullptr;
  TradesTable* _table = nullptr;
  bool _addTradeScheduled = false;
  state::Subscription _templateSub;
  state::Subscription _pendingSub;
  state::Subscription _awaitTemplateSub;
  state::Subscription _panelColumnsSub;
  state::Subscription _panelOpenSub;
};

}  // namespace vp
