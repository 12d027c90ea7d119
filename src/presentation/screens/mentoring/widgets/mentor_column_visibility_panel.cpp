/*
 * The columns are resolved once, when the panel is built, while the set of hidden ids lives in a
 * provider keyed by the mentee. A tap on a row or its check goes to `_toggle()`, which writes a
 * changed copy of that set back; the listener then calls `_rebuild()`, which replaces the rows
 * from the stored set. The rows keep no state of their own that outlasts a change, so the provider
 * is the single source for what is ticked.
 */
#include "presentation/screens/mentoring/widgets/mentor_column_visibility_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/mentoring/widgets/mentor_filter_editor.h"
#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/selectable_row.h"
#include "services/mentor_column_resolver.h"
#include "services/platform/qt_text.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp {

namespace {
constexpr int kColumnPanelHeaderHeight = 44;
constexpr int kColumnPanelRowHeight = 32;
}  // namespace

MentorColumnVisibilityPanel::MentorColumnVisibilityPanel(state::ProviderContainer& container, std::string menteeId,
                                                         std::vector<Json> columns,
                                                         std::optional<std::string> brokerType, QWidget* parent,
                                                         std::function<void()> onClose)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("vpMentorColumnsPanel"));
  setFixedWidth(kWidth);
  setMaximumHeight(kMaxHeight);
  // The columns passed in are narrowed here for the broker type; later changes to the mentee's
  // columns do not reach an open panel.
  _columns = resolveMentorVisibleColumns(columns, brokerType);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 10, 8, 10);
  outer->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(4, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("Columns"), this);
  title->setFont(filterFont(this, 14, QFont::DemiBold));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  header->addWidget(title);
  header->addStretch(1);
  auto* close = new AppIconButton(Glyph::close, [onClose] {
    if (onClose) onClose();
  }, 26, 16, this);
  close->setObjectName(QStringLiteral("vpMentorColumnsClose"));
  close->setColor(colors::secondaryText);
  header->addWidget(close);
  outer->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport and the list must be transparent, or they would cover the rounded background
  // drawn in `paintEvent()`.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _list = new QWidget;
  _listLayout = new QVBoxLayout(_list);
  _listLayout->setContentsMargins(0, 0, 4, 0);
  _listLayout->setSpacing(0);
  scroll->setWidget(_list);
  outer->addWidget(scroll, 1);
  _hiddenSub = _container.listen(state::mentorHiddenColumnsProvider(_menteeId), [this](const auto&) { _rebuild(); });
  _rebuild();
}

MentorColumnVisibilityPanel::~MentorColumnVisibilityPanel() = default;

// The 26 equals the outer margins, 10 + 10, plus the spacing of 6. Five columns give 44 + 160 + 26
// = 230; thirteen would give 486, so from there on the height stays at 460 and the list scrolls.
QSize MentorColumnVisibilityPanel::sizeHint() const {
  const int rows = int(_columns.size()) * kColumnPanelRowHeight;
  return {kWidth, std::min(kMaxHeight, kColumnPanelHeaderHeight + rows + 26)};
}

void MentorColumnVisibilityPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::elevated);
  // The half pixel inset centres the 1 px outline inside the edge pixels; on the bare rectangle
  // half of it would be clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// `shown` is the state before the tap, so true means the column is now to be hidden and its id
// goes into the set. Inserting an id twice or erasing a missing one changes nothing.
void MentorColumnVisibilityPanel::_toggle(const std::string& columnId, bool shown) {
  if (columnId.empty()) return;
  // A copy, not a reference: the stored set changes only through the notifier, which is what leads
  // to the rebuild.
  auto next = _container.read(state::mentorHiddenColumnsProvider(_menteeId));
  if (shown)
    next.insert(columnId);
  else
    next.erase(columnId);
  _container.notifier(state::mentorHiddenColumnsProvider(_menteeId)).set(std::move(next));
}

void MentorColumnVisibilityPanel::_rebuild() {
  // Takes out every item, the closing stretch included, so repeated rebuilds don't pile up
  // stretches. `takeAt()` hands over the item but not its widget, hence the separate deletes.
  while (QLayoutItem* item = _listLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, so the old row is hidden now to keep it from showing
      // among the new ones.
      w->hide();
      w->deleteLater();  // the tap that toggled may be inside it
    }
    delete item;
  }
  const auto& hidden = _container.read(state::mentorHiddenColumnsProvider(_menteeId));
  for (const Json& column : _columns) {
    const std::string id = mentorColumnId(column);
    const bool shown = !hidden.count(id);
    // Captures the state this row was built with. Row and check share the action, and the check's
    // own new value is ignored, so a tap on either means the same.
    auto toggle = [this, id, shown] { _toggle(id, shown); };
    auto* check = new RoundCheckbox(shown, [toggle](bool) { toggle(); }, 16);
    auto* row = new SelectableRow(qs(mentorColumnName(column)), toggle, check, nullptr, !id.empty());
    row->setObjectName(QStringLiteral("vpMentorColumnToggle"));
    row->setAccessibleName(qs(mentorColumnName(column)));
    row->setFixedHeight(kColumnPanelRowHeight);
    _listLayout->addWidget(row);
  }
  _listLayout->addStretch(1);
}

void showMentorColumnVisibilityPanel(const std::optional<std::string>& brokerType, std::vector<Json> columns,
                                     QWidget* context, state::ProviderContainer& container,
                                     const std::string& menteeId) {
  // The builder captures by reference and moves `columns` out, so it has to run during this call,
  // and only once. `close` is copied into the panel's callback because that callback outlives the
  // builder.
  showBlurredDialog(
      context,
      [&](const DialogClose& close) -> QWidget* {
        auto* panel = new MentorColumnVisibilityPanel(container, menteeId, std::move(columns), brokerType, nullptr,
                                                      [close] { close(std::nullopt); });
        panel->resize(panel->sizeHint());
        return panel;
      },
      {});
}

}  // namespace vp
