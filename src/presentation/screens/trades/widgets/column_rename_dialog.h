#pragma once
// "Rename Column": one name field, "Cancel" and "Rename" (Enter renames as well).
#include <QWidget>

#include <functional>

#include "data/database/tables/template_columns.h"
#include "state/container/provider_container.h"

namespace vp {

// `onClosed` runs when the dialog closes, whatever closed it.
void showColumnRenameDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container,
                            std::function<void()> onClosed = {});

}  // namespace vp
