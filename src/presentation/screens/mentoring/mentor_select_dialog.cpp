#include "presentation/screens/mentoring/mentor_select_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

// Profiles arrive with the backend; until then a mentor is known by the start of its id.
QString mentorLabel(const db::MentorRelationship& rel) {
  return QStringLiteral("Mentor ") + qs(rel.mentorId.substr(0, 8));
}

}  // namespace

void showMentorSelectDialog(QWidget* context, const std::vector<db::MentorRelationship>& relationships,
                            std::function<void(std::optional<db::MentorRelationship>)> onResult) {
  if (relationships.empty()) {
    if (onResult) onResult(std::nullopt);
    return;
  }
  if (relationships.size() == 1) {
    if (onResult) onResult(relationships.front());
    return;
  }
  showBlurredDialog(
      context,
      [relationships](const DialogClose& close) -> QWidget* {
        auto* dialog = new sheet_dialogs::DialogSurface;
        dialog->setObjectName(QStringLiteral("mentorSelectDialog"));
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        for (size_t i = 0; i < relationships.size(); ++i) {
          auto* label = sheet_dialogs::textLabel(mentorLabel(relationships[i]), 13, colors::text, nullptr);
          label->setContentsMargins(8, 8, 8, 8);
          auto* row = new AppInkWell(label, [close, i] { close(QVariant(int(i))); }, 6, body);
          row->setObjectName(QStringLiteral("mentorSelectRow"));
          column->addWidget(row);
        }
        sheet_dialogs::frame(dialog, sheet_dialogs::title(QStringLiteral("Select Mentor"), nullptr), body,
                             new DialogActionsRow({new SecondaryButton(QStringLiteral("Cancel"),
                                                                       [close] { close(std::nullopt); })}),
                             300);
        return dialog;
      },
      [relationships, onResult](std::optional<QVariant> value) {
        if (!onResult) return;
        if (value && value->isValid()) {
          const int i = value->toInt();
          if (i >= 0 && i < int(relationships.size())) return onResult(relationships[size_t(i)]);
        }
        onResult(std::nullopt);
      });
}

}  // namespace vp
