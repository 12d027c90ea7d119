#include "presentation/screens/time_analysis/heatmap_header_controls.h"

#include <QHBoxLayout>
#include <QPainter>

#include "presentation/screens/time_analysis/hourly_bucket_picker.h"
#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "state/providers/time_analysis_provider.h"

namespace vp {

namespace {
const QColor kOn{0x3C, 0x2B, 0x85};
const QColor kOff{0x13, 0x15, 0x19};
const QColor kOffHover{0x1A, 0x1D, 0x22};
const QString kText = QStringLiteral("Show values");
}  // namespace

ShowValuesToggle::ShowValuesToggle(bool isOn, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _isOn(isOn), _onTap(std::move(onTap)) {}

void ShowValuesToggle::setOn(bool on) {
  if (on == _isOn) return;
  _isOn = on;
  update();
}

QColor ShowValuesToggle::background() const { return _isOn ? kOn : mix(kOff, kOffHover, hoverProgress()); }

QSize ShowValuesToggle::sizeHint() const {
  const QFontMetrics fm(viewFont(10, QFont::Medium));
  return {11 + 11 + 5 + fm.horizontalAdvance(kText) + 11, 6 + std::max(11, fm.height()) + 6};
}

void ShowValuesToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  const QColor ink = _isOn ? colors::white : colors::secondaryText;
  const double cy = height() / 2.0;
  paintMaterialIcon(p, QStringLiteral("visibility_outlined"), QRectF(11, cy - 5.5, 11, 11), ink);
  p.setFont(viewFont(10, QFont::Medium));
  p.setPen(ink);
  p.drawText(QRectF(27, 0, width() - 27 - 11, height()), Qt::AlignLeft | Qt::AlignVCenter, kText);
}

HeatmapHeaderControls::HeatmapHeaderControls(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  _toggle = new ShowValuesToggle(_container.read(state::heatmapShowValuesProvider), [this] {
    _container.notifier(state::heatmapShowValuesProvider).set(!_toggle->isOn());
  }, this);
  _picker = new HourlyBucketPicker(_container, &state::heatmapBucketMinutesProvider, this);
  line->addWidget(_toggle);
  line->addWidget(_picker);
  _subscription = _container.listen(state::heatmapShowValuesProvider, [this](bool on) { _toggle->setOn(on); });
}

}  // namespace vp
