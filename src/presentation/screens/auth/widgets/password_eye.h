#pragma once
// The eye button of a password field: struck through while the text is hidden.
#include "presentation/widgets/auth_form_field.h"

namespace vp {

// Hides the field's text and adds the eye that toggles it.
void addPasswordEye(AuthFormField* field);

}  // namespace vp
