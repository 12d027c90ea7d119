#pragma once
// The main button of the signed-out pages: the large primary button across the full width.
#include "presentation/widgets/primary_button.h"

namespace vp {

class AuthButton : public PrimaryButton {
  Q_OBJECT
 public:
  explicit AuthButton(const QString& label, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

}  // namespace vp
