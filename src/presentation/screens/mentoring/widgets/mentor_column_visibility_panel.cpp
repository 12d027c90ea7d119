#include "presentation/screens/mentoring/widgets/mentor_column_visibility_panel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/screens/mentoring/widgets/mentor_filter_editor.h"
#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/selectable_row.h"
#include "services/mentor_column_resolver.h"
#include "services/platform/qt_text.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp {

MentorColumnVisibilityPanel::MentorColumnVisibilityPanel(state::ProviderContainer& container, std::string menteeId,
                                                         std::vector<Json> columns,
                                                         std::optional<std::string> brokerType, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("vpMentorColumnsPanel"));
  setFixedWidth(220);
  _columns = resolveMentorVisibleColumns(columns, brokerType);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 10, 8, 8);
  outer->setSpacing(6);
  auto* title = new QLabel(QStringLiteral("Columns"), this);
  title->setFont(filterFont(this, 13, QFont::DemiBold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  outer->addWidget(title);
  _list = new QWidget(this);
  _listLayout = new QVBoxLayout(_list);
  _listLayout->setContentsMargins(0, 0, 0, 0);
  _listLayout->setSpacing(0);
  outer->addWidget(_list);
  outer->addStretch(1);
  _hiddenSub = _container.listen(state::mentorHiddenColumnsProvider(_menteeId), [this](const auto&) { _rebuild(); });
  _rebuild();
}

MentorColumnVisibilityPanel::~MentorColumnVisibilityPanel() = default;

void MentorColumnVisibilityPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::elevated);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void MentorColumnVisibilityPanel::_rebuild() {
  while (QLayoutItem* item = _listLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const auto& hidden = _container.read(state::mentorHiddenColumnsProvider(_menteeId));
  for (const Json& column : _columns) {
    const std::string id = mentorColumnId(column);
    const bool shown = !hidden.count(id);
    auto toggle = [this, id] {
      if (id.empty()) return;
      auto next = _container.read(state::mentorHiddenColumnsProvider(_menteeId));
      if (!next.erase(id)) next.insert(id);
      _container.notifier(state::mentorHiddenColumnsProvider(_menteeId)).set(std::move(next));
    };
    auto* check = new RoundCheckbox(shown, id.empty() ? std::function<void(bool)>() : [toggle](bool) { toggle(); }, 16);
    auto* row = new SelectableRow(qs(mentorColumnName(column)), toggle, check, nullptr, !id.empty());
    row->setObjectName(QStringLiteral("vpMentorColumnToggle"));
    row->setAccessibleName(qs(mentorColumnName(column)));
    _listLayout->addWidget(row);
  }
}

}  // namespace vp
