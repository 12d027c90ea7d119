#pragma once
// Saving the options editor of a choice column: the rows as edited become the column's
// option list, colours and categories plus a rename map, and renamed options are carried
// into the trades that hold them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/table.h"
#include "domain/utils/json.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

inline constexpr const char* kPsychologicalBucket = "psychological";
inline constexpr const char* kTechnicalBucket = "technical";

// One row of the editor.
struct DropdownOptionRow {
  std::string text;          // as typed, untrimmed
  std::string originalText;  // the option the row opened with; empty for added rows
  std::string bucket = kTechnicalBucket;
  bool operator==(const DropdownOptionRow&) const = default;
};

struct DropdownSavePlan {
  Json options = Json::array();
  // Absent: the stored colours stay; present and null: they are cleared.
  db::Value<std::optional<Json>> colors;
  db::Value<std::optional<Json>> categories;  // categorised columns only
  std::map<std::string, std::string> renames;  // old text -> new text
  bool operator==(const DropdownSavePlan&) const = default;
};

// "#F6B26B" for psychological, "#76A5AF" otherwise.
std::string bucketDefaultHex(const std::string& bucket);

// `colors` is the editor's colour per option text; `hadStoredColors` whether the column
// held a non-empty colour map, which is cleared when no colour is left.
DropdownSavePlan planDropdownSave(const std::vector<DropdownOptionRow>& rows,
                                  const std::map<std::string, std::string>& colors, bool categorized,
                                  bool hadStoredColors);

// The cell with the renames applied, or none when it does not change. A multi-select cell
// (a list, or a text holding a JSON list) comes back as JSON text; any other cell must be
// exactly an old text.
std::optional<Json> renamedCell(const Json& cell, bool multiselect, const std::map<std::string, std::string>& renames);

struct DropdownSaveTarget {
  std::string columnId;    // the column to write (the copy's when the template was copied)
  std::string templateId;  // its template: the renames reach every live sheet on it
  std::string dataType;
  bool hasCurrentSheet = false;  // without one no trade is touched
  std::string userId;
};

// Writes the column and rewrites the renamed cells of every live trade of every live
// sheet on the template, each queued as one "update" in its own namespace, all in one
// transaction: an error leaves the column and every trade as they were and reaches the
// caller. Returns how many trades were rewritten. Safe to call from a worker.
int writeDropdownOptions(db::AppDatabase& db, const DropdownSaveTarget& target, const DropdownSavePlan& plan);

}  // namespace vp
