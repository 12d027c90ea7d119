#pragma once
// What the study's "Add Column" dialog offers and writes: the default template's columns
// that the study lacks, grouped by the registry category of their semantic type, and the
// new study column a picked system or custom column becomes. No widgets here.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/user_custom_columns.h"
#include "presentation/screens/research/wizard_column_picker_model.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::research {

// Groups by category key in display order (the thirteen known keys first, every other key
// after them in the order first met) and the first two categories, which start open.
using PickerPayload = WizardPayload;

// The offer for a study: the default template's live columns without "computed" and "file"
// columns, without those whose semantic type a live column of the study already has, and
// without free columns whose lower-cased name a study column already bears. No default
// template: an empty payload. Throws what the reads throw (two default templates).
PickerPayload loadPickerPayload(db::AppDatabase& db, const std::string& userId, const std::string& studyTemplateId);

// The stored option list and colour map of a custom column: a JSON array gives its items
// as text, a JSON object its keys and values as text; text that is not JSON, or JSON of
// another shape, gives an empty list or map.
std::vector<std::string> decodePickerOptions(const std::string& text);
std::map<std::string, std::string> decodePickerOptionColors(const std::string& text);

// The study column a picked source becomes; id and sort order are set by the insert.
db::TemplateColumnsCompanion pickedColumnValues(const db::TemplateColumn& source, const std::string& templateId,
                                                int64_t now);
db::TemplateColumnsCompanion pickedColumnValues(const db::UserCustomColumn& source, const std::string& templateId,
                                                int64_t now);

// Gives the column a new id and the sort order one above the template's highest live one
// (0 when it has none), and inserts it. The read and the insert are one transaction, so
// two inserts never share a sort order. The new id.
std::string insertPickedColumn(db::AppDatabase& db, db::TemplateColumnsCompanion values);

}  // namespace vp::research
