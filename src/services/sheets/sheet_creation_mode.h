#pragma once
// How a new sheet gets its columns: shared by the sheet dialog and the import wizard.

namespace vp {

enum class SheetCreationMode { defaultColumns, empty, fromTemplate };

}  // namespace vp
