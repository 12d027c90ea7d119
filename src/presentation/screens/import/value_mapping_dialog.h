#pragma once
// The value mapping dialog of the import wizard for one column. It opens nothing until the
// import wizard lands; callers may already offer it.
#include <QWidget>

#include "data/database/tables/template_columns.h"
#include "state/container/provider_container.h"

namespace vp {

void showValueMappingDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container);

}  // namespace vp
