#pragma once
// Adds the columns of semantic types a feature needs to a template, bringing back a
// deleted column of the type where one exists, then fills the auto-computed outputs the
// new columns make possible on the current sheet.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

// `columns`: the template's live columns, hidden ones included (a hidden column counts as
// present and stays hidden). Types already present, repeated, or unknown to the field
// registry are skipped. New columns go to the end, each with a "create" outbox entry;
// restored ones go to the end too, visible, under their old id, with an "upsert" entry.
// Returns how many were added or restored. Database errors reach the caller; columns
// written before stay.
int addRequiredColumns(db::AppDatabase& db, const std::string& templateId, const std::string& userId,
                       const std::vector<db::TemplateColumn>& columns, const std::vector<std::string>& semanticTypes,
                       const std::optional<std::string>& currentSheetId, const std::set<std::string>& excludedFeeTypes,
                       double activeRisk);

// "Added 1 column to this sheet", "Added 3 columns to this sheet".
std::string addedColumnsMessage(int count);

}  // namespace vp
