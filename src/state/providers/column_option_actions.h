#pragma once
// The container side of the options editor and the fee bindings: both move the sheet off
// a system template first and then write the copy's counterpart of the column.
#include <functional>
#include <optional>
#include <string>

#include "data/database/tables/template_columns.h"
#include "services/columns/dropdown_options_save.h"
#include "state/container/provider_container.h"

namespace vp::state {

using SnackBarFn = std::function<void(const std::string&)>;

// The column (and template) an options save writes, after making the template writable;
// none when nothing may be written: no writable template, or no counterpart in the copy.
std::optional<DropdownSaveTarget> dropdownSaveTarget(ProviderContainer& container, const db::TemplateColumn& column,
                                                     SnackBarFn showSnackBar = {});

// Binds the picked column (or its counterpart in the copy) to the fee type and recomputes
// the current sheet's outputs it feeds, with the saved excluded set. False when nothing
// was written. Database errors reach the caller.
bool bindColumnToFeeType(ProviderContainer& container, const db::TemplateColumn& column, const std::string& feeType,
                         SnackBarFn showSnackBar = {});

}  // namespace vp::state
