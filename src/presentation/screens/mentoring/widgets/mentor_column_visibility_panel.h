#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "state/container/provider_container.h"

class QVBoxLayout;

namespace vp {

// The "Columns" panel: each applicable column of the sheet with a check; unticking hides
// it from the mentor's table, ticking shows it again. A column without an id cannot be
// toggled.
class MentorColumnVisibilityPanel : public QWidget {
  Q_OBJECT
 public:
  MentorColumnVisibilityPanel(state::ProviderContainer& container, std::string menteeId, std::vector<Json> columns,
                              std::optional<std::string> brokerType, QWidget* parent = nullptr);
  ~MentorColumnVisibilityPanel() override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild();
  state::ProviderContainer& _container;
  std::string _menteeId;
  std::vector<Json> _columns;
  QVBoxLayout* _listLayout = nullptr;
  QWidget* _list = nullptr;
  state::Subscription _hiddenSub;
};

}  // namespace vp
