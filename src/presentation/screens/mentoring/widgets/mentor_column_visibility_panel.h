#pragma once
// The "Columns" dialog of a mentee's table: every column the table can show with a check;
// unticking hides it from this mentee's table only, ticking shows it again. It changes the
// mentor's in-memory view state, nothing of the mentee's.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "state/container/provider_container.h"

class QVBoxLayout;

namespace vp {

class MentorColumnVisibilityPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;
  static constexpr int kMaxHeight = 460;
  // `container` is not owned and outlives the panel; `onClose` closes its dialog.
  MentorColumnVisibilityPanel(state::ProviderContainer& container, std::string menteeId, std::vector<Json> columns,
                              std::optional<std::string> brokerType, QWidget* parent = nullptr,
                              std::function<void()> onClose = {});
  ~MentorColumnVisibilityPanel() override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild();
  // Hides a shown column or shows a hidden one; an empty id changes nothing.
  void _toggle(const std::string& columnId, bool shown);

  state::ProviderContainer& _container;
  std::string _menteeId;
  std::vector<Json> _columns;
  QVBoxLayout* _listLayout = nullptr;
  QWidget* _list = nullptr;
  state::Subscription _hiddenSub;
};

// Opens the panel over a blurred barrier above `context` and returns at once.
void showMentorColumnVisibilityPanel(const std::optional<std::string>& brokerType, std::vector<Json> columns,
                                     QWidget* context, state::ProviderContainer& container,
                                     const std::string& menteeId);

}  // namespace vp
