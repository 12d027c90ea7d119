/*
 * Paints a round plus button, counts the pointer being over it in a shared provider, and on a tap
 * offers the metric's non-empty requirement options in a menu. A tap reaches _open(), which builds
 * the menu and hands the picked option to the stored action. Enter, leave and the destructor go
 * through _countHover(), with _counted recording whether this button's own share is in the count.
 */
#include "presentation/screens/trades/widgets/metric_add_button.h"

#include <QPainter>
#include <QPointer>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/app_menu.h"
#include "services/platform/qt_text.h"
#include "state/providers/metric_columns.h"

namespace vp {

MetricAddButton::MetricAddButton(state::ProviderContainer& container, MetricId metric, Action action, int size,
                                 QWidget* parent)
    : KitControl(parent), _container(container), _metric(metric), _action(std::move(action)), _size(size) {
  setObjectName(QStringLiteral("vpMetricAddButton"));
  setFixedSize(size, size);
}

MetricAddButton::~MetricAddButton() {
  // A button that gives way to a value while under the pointer would leave the count up.
  if (_counted) _countHover(false);
}

QStringList MetricAddButton::menuTexts(MetricId metric) {
  QStringList out;
  for (const auto& option : metricRequirementOptions(metric)) {
    if (!option.empty()) out << qs(requirementOptionMenuText(option));
  }
  return out;
}

// Adds or takes back this button's share of the shared count, which stops at zero on the way down.
// Callers test _counted first, so a repeated enter or leave does not count twice.
void MetricAddButton::_countHover(bool inside) {
  auto& count = _container.notifier(state::metricAddHoverCountProvider);
  if (inside) {
    count.set(count.state() + 1);
  } else if (count.state() > 0) {
    count.set(count.state() - 1);
  }
  _counted = inside;
}

void MetricAddButton::enterEvent(QEnterEvent* e) {
  KitControl::enterEvent(e);
  if (!_counted) _countHover(true);
}

void MetricAddButton::leaveEvent(QEvent* e) {
  KitControl::leaveEvent(e);
  if (_counted) _countHover(false);
}

void MetricAddButton::_open() {
  if (!isLaidOutAndVisible(this)) return;
  const QPoint anchor = mapToGlobal(QPoint(width() / 2, height() + 4));
  // The menu ids are indexes into this list, so it must drop the same empty options as
  // menuTexts(): with options A, empty, C, id 1 has to mean C in both.
  std::vector<RequirementOption> options;
  for (const auto& option : metricRequirementOptions(_metric))
    if (!option.empty()) options.push_back(option);
  if (options.empty()) return;
  const QStringList texts = menuTexts(_metric);
  QList<AppMenuItem> items;
  for (int i = 0; i < texts.size(); ++i) items.push_back(AppMenuItem(i, texts[i]));
  QPointer<MetricAddButton> self(this);
  // The action outlives the button: a pick may rebuild the banner that holds it.
  Action action = _action;
  showAppMenu(anchor, this, items, [self, action, options](std::optional<QVariant> picked) {
    if (!picked || !action) return;
    const int index = picked->toInt();
    if (index < 0 || index >= int(options.size())) return;
    action(options[size_t(index)]);
  });
}

void MetricAddButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::accent, 0.10));
  p.drawEllipse(QRectF(0, 0, _size, _size));
  const double icon = _size * 0.65;  // 10.4 px on the 16 px button
  paintGlyph(p, Glyph::plus, QRectF((_size - icon) / 2, (_size - icon) / 2, icon, icon), colors::accent);
}

}  // namespace vp
