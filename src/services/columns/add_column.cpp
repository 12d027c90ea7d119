/*
 * Builds, places and writes a single template column, from a registry field or from a user's
 * definition. Both entry points, `addRegistryFieldColumn` and `addCustomColumn`, work inside one
 * transaction and use `placeColumn` to settle the position before the column is written. The
 * registry path prefers reviving a deleted column and then fills computed cells, while the custom
 * path refuses a type already taken. The decoding helpers turn stored JSON or form text into the
 * plain lists and maps that both paths use.
 */
#include "services/columns/add_column.h"

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "domain/compute/auto_compute_deps.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "domain/utils/unicode.h"
#include "services/auto_compute/persist_auto_computed.h"

namespace vp {

namespace {

// Applies to new columns of both kinds; a restored column keeps the width it had.
constexpr int64_t kNewColumnWidth = 120;

// Keeps the first of equal items and the order of the rest: b, a, b becomes b, a. The search is
// linear per item, which suits short option lists.
std::vector<std::string> withoutRepeats(std::vector<std::string> items) {
  std::vector<std::string> kept;
  kept.reserve(items.size());
  for (auto& item : items)
    if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(std::move(item));
  return kept;
}

// Makes room at `insertAt` (columns from there move one up) or finds the place after the
// last column. Runs inside the caller's transaction, so the place stays free until the
// column is written.
int64_t placeColumn(db::AppDatabase& db, const std::string& templateId, std::optional<int64_t> insertAt) {
  // With columns at 0, 1 and 2, inserting at 1 moves the last two to 2 and 3 and returns 1. The
  // position is taken as given, without a range check.
  if (insertAt) {
    db.templateDao().shiftColumnsFrom(templateId, *insertAt);
    return *insertAt;
  }
  // Takes the highest position plus one, not the number of columns, since positions may have gaps:
  // 0, 1 and 5 give 6.
  int64_t next = 0;
  for (const auto& c : db.templateDao().getColumnsForTemplate(templateId)) next = std::max(next, c.sortOrder + 1);
  return next;
}

// The database's one-column-per-type key would refuse it too, but with a text no user reads.
void refuseTakenType(db::AppDatabase& db, const std::string& templateId, const std::optional<std::string>& type) {
  // A column without a type can't collide, so a template may hold several of them.
  if (!type) return;
  for (const auto& c : db.templateDao().getColumnsForTemplate(templateId))
    if (c.semanticType == type) throw ColumnTypeTakenError(*type, false);
  // Deleted columns are looked up separately because the user needs a different message: that
  // field can be brought back from the list.
  if (db.templateDao().findDeletedColumn(templateId, *type)) throw ColumnTypeTakenError(*type, true);
}

}  // namespace

ColumnTypeTakenError::ColumnTypeTakenError(const std::string& semanticType, bool deleted)
    : std::runtime_error(deleted ? "this template has a deleted " + semanticType +
                                       " column; add that field from the list to bring it back"
                                 : "this template already has a " + semanticType + " column") {}

// None and an empty list are different results: "[]" decodes to an empty list, while absent or
// malformed text gives none.
std::optional<std::vector<std::string>> decodeTextList(const std::optional<std::string>& json) {
  if (!json) return std::nullopt;
  auto parsed = parseJson(*json);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<std::string> items;
  for (const auto& v : *parsed) items.push_back(db::jsonValueText(v));
  return items;
}

std::optional<std::map<std::string, std::string>> decodeTextMap(const std::optional<std::string>& json) {
  if (!json) return std::nullopt;
  auto parsed = parseJson(*json);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  std::map<std::string, std::string> entries;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) entries[it.key()] = db::jsonValueText(it.value());
  return entries;
}

// Only builds the row and writes nothing; the id is made here, so callers know it before the
// insert.
db::TemplateColumnsCompanion newRegistryColumn(const std::string& templateId, const db::FieldRegistryData& field,
                                               int64_t sortOrder, int64_t now) {
  db::TemplateColumnsCompanion c;
  c.id = newUlid();
  c.templateId = templateId;
  c.displayName = field.defaultDisplayName;
  // The companion's nullable fields have two layers: the outer one says the field is written, the
  // inner one holds the value or null.
  c.semanticType = std::optional<std::string>(field.semanticType);
  c.dataType = field.dataType;
  c.sortOrder = sortOrder;
  c.isVisible = true;
  c.isRequired = field.isRequiredForStats;
  if (auto options = decodeTextList(field.defaultDropdownOptions)) c.dropdownOptions = std::optional<Json>(Json(*options));
  c.width = kNewColumnWidth;
  c.createdAt = now;
  c.updatedAt = now;
  return c;
}

// Neither opens a transaction nor makes room: the caller must pass a `sortOrder` that is already
// free.
PlacedColumn restoreOrInsertRegistryColumn(db::AppDatabase& db, const std::string& templateId,
                                           const db::FieldRegistryData& field, int64_t sortOrder, int64_t now,
                                           const std::function<void(db::TemplateColumnsCompanion&)>& adjustNew) {
  if (auto deleted = db.templateDao().findDeletedColumn(templateId, field.semanticType)) {
    db::TemplateColumnsCompanion restore;
    restore.sortOrder = sortOrder;
    restore.isVisible = true;
    // An engaged outer value with an empty inner one writes null, which undeletes the column.
    // Leaving the field unset would not change the stored deletion time.
    restore.deletedAt = std::optional<int64_t>();
    restore.updatedAt = now;
    db.templateDao().updateColumnFields(deleted->id, restore);
    return {deleted->id, true};
  }
  db::TemplateColumnsCompanion column = newRegistryColumn(templateId, field, sortOrder, now);
  // Runs before the insert and for new columns only, so a restored column is not altered by it. It
  // must leave the id set, as the id is read below.
  if (adjustNew) adjustNew(column);
  db.templateDao().addColumn(column);
  return {*column.id, false};
}

std::vector<std::string> backfillOutputsFor(const std::string& semanticType) {
  std::vector<std::string> outputs;
  if (isAutoOutput(semanticType)) outputs.push_back(semanticType);
  for (auto& o : outputsAffectedBy(semanticType)) outputs.push_back(std::move(o));
  // An output may feed another, so they are sorted to have inputs computed before the outputs that
  // use them.
  return inComputationOrder(outputs);
}

AddedColumn addRegistryFieldColumn(db::AppDatabase& db, const std::string& templateId,
                                   const db::FieldRegistryData& field, std::optional<int64_t> insertAtSortOrder,
                                   const BackfillScope& scope) {
  return db.transaction([&] {
    // Room is made before the column is written; shifting afterwards would move the new column
    // along with the others.
    const int64_t sortOrder = placeColumn(db, templateId, insertAtSortOrder);
    PlacedColumn placed = restoreOrInsertRegistryColumn(db, templateId, field, sortOrder, nowSeconds());
    AddedColumn added{placed.id, placed.restored, 0};
    const auto outputs = backfillOutputsFor(field.semanticType);
    // Without a sheet the column is still added and `backfilled` stays 0. The fill comes after the
    // column is in place, and an error in it undoes the column too.
    if (!outputs.empty() && scope.sheetId && !scope.sheetId->empty())
      added.backfilled =
          persistAutoComputedColumns(outputs, db, scope.excludedFeeTypes, *scope.sheetId, scope.activeRisk);
    return added;
  });
}

std::string addCustomColumn(db::AppDatabase& db, const std::string& templateId, const CustomColumnSpec& spec,
                            std::optional<int64_t> insertAtSortOrder) {
  return db.transaction([&] {
    // Checked before any column is shifted, and in the same transaction as the insert, so the
    // answer still holds when the row is written.
    refuseTakenType(db, templateId, spec.semanticType);
    const int64_t now = nowSeconds();
    db::TemplateColumnsCompanion c;
    c.id = newUlid();
    c.templateId = templateId;
    c.displayName = spec.displayName;
    if (spec.semanticType) c.semanticType = spec.semanticType;
    c.dataType = spec.dataType;
    c.sortOrder = placeColumn(db, templateId, insertAtSortOrder);
    c.isVisible = true;
    c.isRequired = false;
    if (spec.dropdownOptions) c.dropdownOptions = std::optional<Json>(Json(*spec.dropdownOptions));
    if (spec.dropdownOptionColors) {
      // Starts as an object so that an empty map is stored as {}; a default Json would stay null.
      Json colours = Json::object();
      for (const auto& [option, colour] : *spec.dropdownOptionColors) colours[option] = colour;
      c.dropdownOptionColors = std::optional<Json>(std::move(colours));
    }
    if (spec.defaultValue) c.defaultValue = spec.defaultValue;
    c.width = kNewColumnWidth;
    c.createdAt = now;
    c.updatedAt = now;
    db.templateDao().addColumn(c);
    return *c.id;
  });
}

std::vector<std::string> splitOptionsText(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // "a, b,,a" gives a, b, an empty piece that is dropped, and a; removing repeats leaves a, b. The
  // last piece sets `start` past the end, which stops the loop. After a trailing comma `start`
  // equals the size, and the empty piece found there is dropped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string piece = trimUtf8(std::string_view(text).substr(start, comma - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    start = comma + 1;
  }
  return withoutRepeats(std::move(pieces));
}

CustomColumnSpec customColumnSpecFrom(const db::UserCustomColumn& definition) {
  CustomColumnSpec spec;
  spec.displayName = definition.displayName;
  spec.dataType = definition.dataType;
  // An empty type text counts as no type; otherwise it would be checked and stored as a type of
  // its own.
  if (definition.semanticType && !definition.semanticType->empty()) spec.semanticType = definition.semanticType;
  if (auto options = decodeTextList(definition.dropdownOptions)) spec.dropdownOptions = withoutRepeats(*options);
  spec.dropdownOptionColors = decodeTextMap(definition.dropdownOptionColors);
  spec.defaultValue = definition.defaultValue;
  return spec;
}

}  // namespace vp
