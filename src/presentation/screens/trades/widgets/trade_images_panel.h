#pragma once
// The screenshot viewer's side panel with the shown trade's cells, one row per visible
// template column. While it is shown it keeps a hosted live session supplied with the same
// rows; removing it clears them.
#include <QFrame>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trades.h"
#include "state/container/provider_container.h"

class QVBoxLayout;
class QLabel;

namespace vp {
namespace live {
class LiveSessionController;
}

class TradeDataPanel : public QFrame {
  Q_OBJECT
 public:
  TradeDataPanel(state::ProviderContainer& container, db::Trade trade, int indexInList, int totalInList,
                 QWidget* parent = nullptr);
  ~TradeDataPanel() override;

  void setTrade(db::Trade trade, int indexInList, int totalInList);
  // Read-outs for tests.
  QLabel* header() const { return _header; }
  int rowCount() const { return _rowCount; }
  bool showsNoColumns() const { return _empty != nullptr; }

 private:
  void _rebuild();

  state::ProviderContainer& _container;
  db::Trade _trade;
  int _index = 0;
  int _total = 0;
  std::shared_ptr<live::LiveSessionController> _session;  // read once, never watched
  std::vector<state::Subscription> _subs;
  QVBoxLayout* _layout = nullptr;
  QWidget* _body = nullptr;
  QLabel* _header = nullptr;
  QLabel* _empty = nullptr;
  int _rowCount = 0;
  int _generation = 0;
};

}  // namespace vp
