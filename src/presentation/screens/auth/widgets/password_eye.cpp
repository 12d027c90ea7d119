#include "presentation/screens/auth/widgets/password_eye.h"

#include <QPointer>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"

namespace vp {

void addPasswordEye(AuthFormField* field) {
  field->setObscured(true);
  auto* eye = new AppIconButton(Glyph::none, {}, 32, 18);
  eye->setObjectName(QStringLiteral("passwordEye"));
  const auto show = [eye](bool hidden) {
    eye->setCustomIcon(materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                    colors::secondaryText));
  };
  show(true);
  QPointer<AuthFormField> guard(field);
  eye->setOnPressed([guard, show] {
    if (!guard) return;
    guard->setObscured(!guard->obscured());
    show(guard->obscured());
  });
  field->setTrailing(eye);
}

}  // namespace vp
