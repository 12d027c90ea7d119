/*
 * Passes label and handler on to the primary button, then sets large size and unbounded width.
 */
#include "presentation/widgets/auth_button.h"

#include <limits>

namespace vp {

AuthButton::AuthButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : PrimaryButton(label, std::move(onPressed), parent) {
  setLarge(true);
  setButtonWidth(std::numeric_limits<double>::infinity());
}

}  // namespace vp
