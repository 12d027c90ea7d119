#pragma once
// The question before a setup is deleted, from its card or its page: "Delete Setup", the
// text, Cancel and a red Delete. Its parts are named `<prefix>Dialog`, `<prefix>Text`,
// `<prefix>Cancel` and `<prefix>Confirm`; the answer is true for Delete.
#include <QString>
#include <QWidget>

#include "presentation/widgets/blurred_dialog.h"

namespace vp {

QWidget* buildSetupDeleteDialog(const QString& text, const QString& namePrefix, const DialogClose& close);

}  // namespace vp
