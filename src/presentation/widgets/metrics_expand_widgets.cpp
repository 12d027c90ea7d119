/*
 * Picks the chevron and tooltip from the flag it is given and stores nothing, so whoever flips the
 * state must call setExpanded again.
 */
#include "presentation/widgets/metrics_expand_widgets.h"

namespace vp {

MetricExpandToggle::MetricExpandToggle(bool expanded, std::function<void()> onToggle, QWidget* parent)
    : AppIconButton(Glyph::chevronDown, std::move(onToggle), 28, 16, parent) {
  setExpanded(expanded);
}

void MetricExpandToggle::setExpanded(bool expanded) {
  setIcon(expanded ? Glyph::chevronUp : Glyph::chevronDown);
  setToolTip(expanded ? QStringLiteral("Hide details") : QStringLiteral("Show details"));
}

}  // namespace vp
