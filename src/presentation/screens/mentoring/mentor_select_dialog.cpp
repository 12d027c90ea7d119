#include "presentation/screens/mentoring/mentor_select_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "presentation/screens/mentoring/widgets/mentor_initials.h"
#include "presentation/screens/mentoring/widgets/mentor_profile_name.h"
#include "presentation/screens/mentoring/widgets/mentoring_hub_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

namespace {

QWidget* mentorSelectTile(state::ProviderContainer& container, const db::MentorRelationship& rel) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(12);
  auto* avatar = new MentoringInitialsDisc(32, 11, QString(), content);
  avatar->setObjectName(QStringLiteral("mentorSelectAvatar"));
  row->addWidget(avatar);
  auto* name = dialog_parts::textLabel({}, 13, colors::text, content);
  name->setObjectName(QStringLiteral("mentorSelectName"));
  row->addWidget(name, 1);
  watchMentorProfileName(container, rel.mentorId, content, [avatar, name](const QString& text) {
    name->setText(text);
    const QString initials = mentorInitials(text);
    avatar->setText(initials);
    avatar->setAccessibleName(initials);
  });
  return content;
}

}  // namespace

void showMentorSelectDialog(QWidget* context, state::ProviderContainer& container,
                            const std::vector<db::MentorRelationship>& relationships,
                            std::function<void(std::optional<db::MentorRelationship>)> onResult) {
  if (relationships.empty()) {
    if (onResult) onResult(std::nullopt);
    return;
  }
  if (relationships.size() == 1) {
    if (onResult) onResult(relationships.front());
    return;
  }
  auto* c = &container;
  showBlurredDialog(
      context,
      [c, relationships](const DialogClose& close) -> QWidget* {
        auto* dialog = new dialog_parts::DialogSurface;
        dialog->setObjectName(QStringLiteral("mentorSelectDialog"));
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        for (size_t i = 0; i < relationships.size(); ++i) {
          auto* row = new AppInkWell(mentorSelectTile(*c, relationships[i]), [close, i] { close(QVariant(int(i))); },
                                     6, body);
          row->setObjectName(QStringLiteral("mentorSelectRow"));
          column->addWidget(row);
        }
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
        cancel->setObjectName(QStringLiteral("mentorSelectCancel"));
        dialog_parts::frame(dialog, dialog_parts::title(QStringLiteral("Select Mentor"), nullptr), body,
                            new DialogActionsRow({cancel}), 300);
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
