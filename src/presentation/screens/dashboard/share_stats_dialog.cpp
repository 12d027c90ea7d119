#include "presentation/screens/dashboard/share_stats_dialog.h"

namespace vp {

void showShareStatsDialog(QWidget* context, state::ProviderContainer& container, std::function<void()> onClosed) {
  (void)context, (void)container;
  if (onClosed) onClosed();
}

}  // namespace vp
