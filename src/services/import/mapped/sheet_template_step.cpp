/*
 * Readies a sheet's template for an import and works out which column each mapping writes to. The
 * template id is settled first, as the later steps look up or create columns under it; then
 * mappings are carried over, time columns added, missing columns made and dropdown options merged.
 * Mappings marked for creation go through `resolved`, where a successful one gets its column id,
 * and are joined with the existing ones in `step.active`. Each template or sheet change made here
 * directly is paired with an outbox entry in one transaction. Without an active mapping the
 * function returns before it touches the currency.
 */
#include "services/import/mapped/sheet_template_step.h"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/helpers/outbox_namespace.h"
#include "domain/utils/json.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "domain/utils/unicode.h"
#include "services/import/wizard/import_wizard_state.h"

namespace vp {
namespace {

constexpr const char* kTag = "Import";

// Null when the mapping has no type, the registry does not know it or the registry is still empty;
// callers then fall back to the mapping's own data. The pointer leads into the given vector.
const db::FieldRegistryData* registryEntry(const std::vector<db::FieldRegistryData>& registry,
                                           const std::optional<std::string>& semanticType) {
  if (!semanticType) return nullptr;
  for (const auto& r : registry)
    if (r.semanticType == *semanticType) return &r;
  return nullptr;
}

bool hasColumn(const std::vector<db::TemplateColumn>& columns, const std::string& id) {
  return std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return c.id == id; });
}

// Silent: inside the run's transaction the entries may still go back; the run wakes the
// pusher once it has committed.
void enqueueWrite(db::AppDatabase& db, const std::string& table, const std::string& recordId,
                  const char* operation, const std::string& userId) {
  db::enqueueUnderRowNamespace(db, table, recordId, operation, userId, nowSeconds(), /*silent=*/true);
}

// Adds every value not yet in `options` (compared without case), in order.
bool appendNew(std::vector<std::string>& options, const std::vector<std::string>& values) {
  // Values just added go into the set as well, so "Buy" and "buy" from the same file add one
  // option, spelled as it first appeared.
  std::set<std::string> seen;
  for (const auto& o : options) seen.insert(toLowerUtf8(o));
  bool grew = false;
  for (const auto& v : values) {
    if (!seen.insert(toLowerUtf8(v)).second) continue;
    options.push_back(v);
    grew = true;
  }
  return grew;
}

// The distinct option values of one file column over the preview's display rows.
std::vector<std::string> collectValues(const ImportPreview& preview, const ColumnMapping& m, bool multiselect) {
  std::vector<std::string> values;
  for (const auto& row : preview.rows) {
    // Rows may be shorter than the header. A negative source index turns into a huge number in the
    // cast and is skipped here too.
    if (static_cast<size_t>(m.sourceIndex) >= row.size()) continue;
    const std::string cell = trimUtf8(row[static_cast<size_t>(m.sourceIndex)]);
    if (cell.empty()) continue;
    // Text the value map translates is not an option itself; column creation adds the mapped
    // options separately. The whole cell is looked up before a multiselect cell is split.
    if (m.valueMap && m.valueMap->count(cell)) continue;
    if (multiselect) {
      for (auto& part : splitMultiselectValue(cell)) values.push_back(std::move(part));
    } else {
      values.push_back(cell);
    }
  }
  return values;
}

// A column without stored options gives an empty list, so merging starts from nothing.
std::vector<std::string> optionsOf(const db::TemplateColumn& column) {
  return column.dropdownOptions ? jsonTextList(*column.dropdownOptions) : std::vector<std::string>{};
}

// A mapping whose column has no counterpart on the template in use becomes a column to
// create there: values written under another template's column id would be stored but
// never shown.
void carryOver(db::TemplateDao& templates, const std::string& templateId, std::vector<ColumnMapping>& mappings) {
  const auto live = templates.getColumnsForTemplate(templateId);
  // Most lists fit the template already; they are left untouched and no counterpart is looked up.
  const bool stale = std::any_of(mappings.begin(), mappings.end(), [&](const ColumnMapping& m) {
    return !m.isAutoCreate && m.targetColumnId && !hasColumn(live, *m.targetColumnId);
  });
  if (!stale) return;
  std::vector<ColumnMapping> rebuilt;
  for (const auto& m : mappings) {
    if (m.isAutoCreate || !m.targetColumnId || hasColumn(live, *m.targetColumnId)) {
      rebuilt.push_back(m);
      continue;
    }
    const std::string oldId = *m.targetColumnId;
    // A counterpart on this template is preferred to a new column, so values keep going into the
    // column that matches the old one.
    if (auto mapped = templates.findMappedColumnId(oldId, templateId)) {
      debugLog(kTag, "Remapped column \"" + m.sourceHeader + "\" " + oldId + " \u2192 " + *mapped);
      ColumnMapping::Changes c;
      c.targetColumnId = std::optional<std::string>(*mapped);
      rebuilt.push_back(m.copyWith(c));
      continue;
    }
    debugLog(kTag, "WARNING: Could not remap column \"" + m.sourceHeader + "\" (" + oldId +
                       "); creating it on the sheet's template");
    ColumnMapping::Changes c;
    // The stale id is taken off and the mapping marked for creation, which sends it through the
    // same create, reuse or revive path as a new column.
    c.targetColumnId = std::optional<std::string>();
    c.isAutoCreate = true;
    // The old column's data type is taken along when the mapping names none; otherwise creation
    // would fall back to the registry's type or to text.
    if (!m.dataType) {
      if (auto old = templates.getColumnRaw(oldId)) c.dataType = std::optional<std::string>(old->dataType);
    }
    rebuilt.push_back(m.copyWith(c));
  }
  mappings = std::move(rebuilt);
}

// Time columns of time splits.
void addTimeSplitMappings(db::TemplateDao& templates, const std::string& templateId,
                          std::vector<ColumnMapping>& mappings) {
  const auto live = templates.getColumnsForTemplate(templateId);
  std::set<std::string> typesInTemplate, mapped;
  for (const auto& c : live)
    if (c.semanticType) typesInTemplate.insert(*c.semanticType);
  for (const auto& m : mappings)
    if (m.targetSemanticType) mapped.insert(*m.targetSemanticType);
  // The loop appends to the list it walks, so the count is fixed beforehand and elements are
  // reached by index. The split type is copied for the same reason: growth may move the elements.
  const size_t count = mappings.size();
  for (size_t i = 0; i < count; ++i) {
    const auto split = mappings[i].timeSplitTargetSemanticType;
    // A time type that some mapping already feeds is left to that mapping.
    if (!split || mapped.count(*split)) continue;
    ColumnMapping t;
    // No file column stands behind this mapping. The -1 keeps it out of option collection and
    // makes the later lookup match it by semantic type.
    t.sourceIndex = -1;
    t.targetSemanticType = *split;
    t.sourceHeader = *split == "ENTRY_TIME" ? "Entry Time" : "Exit Time";
    t.dataType = "time";
    if (typesInTemplate.count(*split)) {
      for (const auto& c : live) {
        if (c.semanticType == *split) {
          t.targetColumnId = c.id;
          break;
        }
      }
    } else {
      t.isAutoCreate = true;
      // Noted as mapped, so a second split of the same type does not ask for another new column.
      mapped.insert(*split);
    }
    mappings.push_back(std::move(t));
  }
}

}  // namespace

SheetTemplateStep prepareSheetTemplate(db::AppDatabase& db, const SheetTemplateStepInput& input,
                                       const ImportPreview& preview, const ImportProgressCallback& onProgress) {
  auto progress = [&](const std::string& label) {
    // The done count stays 0 because no row is written in this step; just the label changes.
    if (onProgress) onProgress(0, static_cast<int>(preview.totalRows), label);
  };
  db::TemplateDao& templates = db.templateDao();
  const std::string& userId = input.userId;

  SheetTemplateStep step;
  // A system template is never edited in place: the sheet moves onto the user's own copy.
  step.templateId = input.templateId;
  // This comes before the column work, which uses the resulting id: columns added under the system
  // template's id would miss the copy the sheet now uses.
  if (input.templateIsSystem)
    step.templateId =
        templates.ensureMutableTemplate(input.sheetId, input.templateId, userId, input.recordCopy).templateId;
  const std::string& templateId = step.templateId;

  std::vector<ColumnMapping> list = input.mappings;
  carryOver(templates, templateId, list);
  addTimeSplitMappings(templates, templateId, list);
  step.mappings = list;

  const std::vector<ColumnMapping>& mappings = step.mappings;
  // These pointers lead into step.mappings, so that list must not grow or be reassigned while they
  // are in use.
  std::vector<const ColumnMapping*> autoCreate;
  for (const auto& m : mappings)
    if (m.isAutoCreate) autoCreate.push_back(&m);
  step.createdColumns = !autoCreate.empty();

  // Create, reuse or revive the columns the mappings ask for; one failing column costs
  // only its own mapping.
  std::vector<ColumnMapping> resolved;
  if (!autoCreate.empty()) {
    progress("Creating " + std::to_string(autoCreate.size()) + " new columns...");
    auto live = templates.getColumnsForTemplate(templateId);
    int64_t sortOrder = 0;
    // New columns go behind the last live one; on an empty template numbering starts at 1.
    for (const auto& c : live) sortOrder = std::max(sortOrder, c.sortOrder);
    for (const ColumnMapping* m : autoCreate) {
      try {
        const std::string id = newUlid();
        const int64_t now = nowSeconds();
        // The number moves on even when the mapping ends up reusing a column, which leaves
        // harmless gaps: with a highest order of 5, a reused first mapping uses up 6 and a column
        // created next gets 7.
        ++sortOrder;
        const db::FieldRegistryData* r = registryEntry(input.registry, m->targetSemanticType);
        const std::string name = r && !r->defaultDisplayName.empty() ? r->defaultDisplayName : m->sourceHeader;
        // The mapping's own type comes first, then the registry's, then plain text.
        const std::string dataType = m->dataType ? *m->dataType : r ? r->dataType : "text";
        ColumnMapping::Changes done;
        done.isAutoCreate = false;

        if (m->targetSemanticType) {
          const std::string& type = *m->targetSemanticType;
          // A live column of the type is taken before a deleted one is revived or a new one made.
          // As `live` grows with the loop, two mappings of one type end up on the same column.
          auto same = std::find_if(live.begin(), live.end(), [&](const auto& c) { return c.semanticType == type; });
          if (same != live.end()) {
            debugLog(kTag, "Reusing live column \"" + same->displayName + "\" for " + type);
            done.targetColumnId = std::optional<std::string>(same->id);
            resolved.push_back(m->copyWith(done));
            continue;
          }
          if (auto deleted = templates.findDeletedColumn(templateId, type)) {
            // The restored column and its outbox entry share a transaction, so that one is not
            // committed without the other.
            db.transaction([&] {
              templates.restoreColumn(deleted->id);
              enqueueWrite(db, "template_columns", deleted->id, "update", userId);
            });
            debugLog(kTag, "Restored soft-deleted column \"" + deleted->displayName + "\" for " + type);
            // This copy was read before the restore and still bears the deletion time, which has
            // to go before it joins the live columns.
            deleted->deletedAt.reset();
            live.push_back(*deleted);  // a second mapping of the type takes it too
            done.targetColumnId = std::optional<std::string>(deleted->id);
            resolved.push_back(m->copyWith(done));
            continue;
          }
        }

        std::optional<std::vector<std::string>> options;
        if (dataType == "dropdown" || dataType == "multiselect") {
          std::vector<std::string> list;
          if (r && r->defaultDropdownOptions) {
            auto parsed = parseJson(*r->defaultDropdownOptions);
            // The throw lands in the catch below, so broken defaults cost this one column. Valid
            // JSON that is not a list of strings is ignored instead, and the options start out
            // empty.
            if (!parsed) throw std::runtime_error("default options are not JSON");
            if (parsed->is_array() && std::all_of(parsed->begin(), parsed->end(), [](const Json& v) {
                  return v.is_string();
                })) {
              list = parsed->get<std::vector<std::string>>();
            }
          }
          std::vector<std::string> collected;
          if (m->sourceIndex >= 0) collected = collectValues(preview, *m, dataType == "multiselect");
          if (m->valueMap)
            for (const auto& [raw, option] : *m->valueMap)
              if (!option.empty()) collected.push_back(option);
          // Options are set when the file or the value map supplies at least one. Registry
          // defaults come first in the list, but on their own they are not written to the column.
          if (!collected.empty()) {
            appendNew(list, collected);
            options = std::move(list);
          }
        }

        db::TemplateColumnsCompanion c;
        c.id = id;
        c.templateId = templateId;
        c.displayName = name;
        c.semanticType = m->targetSemanticType;
        c.dataType = dataType;
        c.sortOrder = sortOrder;
        c.isVisible = true;
        c.isRequired = false;
        if (options) c.dropdownOptions = std::optional<Json>(Json(*options));
        c.width = int64_t(120);
        c.createdAt = now;
        c.updatedAt = now;
        db.transaction([&] {
          templates.addColumn(c);
          enqueueWrite(db, "template_columns", id, "create", userId);
        });
        debugLog(kTag, "Auto-created column \"" + name + "\" \u2192 " + id);
        // The stored row joins `live`, so a later mapping of the same type reuses it instead of
        // creating a twin.
        if (auto added = templates.getColumnRaw(id)) live.push_back(*added);
        done.targetColumnId = std::optional<std::string>(id);
        resolved.push_back(m->copyWith(done));
      } catch (const std::exception& e) {
        // Nothing was added to `resolved` for this mapping, so it is counted as unresolved below
        // and the loop goes on with the next.
        debugLog(kTag, "Failed to auto-create column \"" + m->sourceHeader + "\": " + e.what());
      }
    }
  }

  // Option values of the file that existing dropdown columns lack.
  {
    const auto live = templates.getColumnsForTemplate(templateId);
    for (const auto& m : mappings) {
      // Columns made or reused above belong to mappings marked for creation and are passed over; a
      // time-split mapping has no file column to collect from.
      if (m.isAutoCreate || !m.targetColumnId || m.sourceIndex < 0) continue;
      auto column = std::find_if(live.begin(), live.end(), [&](const auto& c) { return c.id == *m.targetColumnId; });
      if (column == live.end() || (column->dataType != "dropdown" && column->dataType != "multiselect")) continue;
      const auto collected = collectValues(preview, m, column->dataType == "multiselect");
      if (collected.empty()) continue;
      std::vector<std::string> options = optionsOf(*column);
      const size_t before = options.size();
      // When the column knows the values already, neither an update nor an outbox entry is
      // written.
      if (!appendNew(options, collected)) continue;
      db::TemplateColumnsCompanion c;
      c.dropdownOptions = std::optional<Json>(Json(options));
      c.updatedAt = nowSeconds();
      db.transaction([&] {
        templates.updateColumnFields(column->id, c);
        enqueueWrite(db, "template_columns", column->id, "update", userId);
      });
      debugLog(kTag, "Merged " + std::to_string(options.size() - before) + " new dropdown values into \"" +
                         column->displayName + "\"");
    }
  }

  // The mappings the rows are written through.
  int unresolved = 0;
  for (const auto& m : mappings) {
    ColumnMapping use = m;
    if (m.isAutoCreate) {
      // Finds the resolved twin of a mapping by file column, or by semantic type for one without a
      // file column. A mapping at index 4 matches on 4; an added ENTRY_TIME mapping at -1 matches
      // on its type, since two time splits would share the -1. A mapping with neither falls back
      // to the index.
      const bool bySource = m.sourceIndex >= 0 || !m.targetSemanticType;
      auto found = std::find_if(resolved.begin(), resolved.end(), [&](const ColumnMapping& r) {
        return bySource ? r.sourceIndex == m.sourceIndex : r.targetSemanticType == m.targetSemanticType;
      });
      if (found != resolved.end()) use = *found;
      else ++unresolved;
    }
    // A failed creation normally leaves the mapping without a column id, and it drops out here.
    if (use.targetColumnId) step.active.push_back(std::move(use));
  }
  if (unresolved > 0)
    debugLog(kTag, "WARNING: " + std::to_string(unresolved) + " auto-create mappings failed to resolve");
  {
    // Values under an id the sheet's template does not show would be stored but invisible.
    const auto live = templates.getColumnsForTemplate(templateId);
    std::erase_if(step.active, [&](const ColumnMapping& m) {
      if (hasColumn(live, *m.targetColumnId)) return false;
      debugLog(kTag, "WARNING: Skipping column \"" + m.sourceHeader + "\": " + *m.targetColumnId +
                         " is not a column of the template");
      return true;
    });
  }
  // The caller learns of this from the empty active list. Template changes made so far stay in its
  // transaction, for it to commit or take back.
  if (step.active.empty()) {
    debugLog(kTag, "ERROR: No active mappings after resolution. total=" + std::to_string(mappings.size()) +
                       ", resolved=" + std::to_string(resolved.size()));
    return step;
  }

  // The code is stored in capitals, so "usd" becomes "USD". Without a fallback the sheet keeps its
  // currency.
  if (input.fallbackCurrency && !input.fallbackCurrency->empty()) {
    db.transaction([&] {
      db.sheetsDao().updateSheetCurrency(input.sheetId, toUpperUtf8(*input.fallbackCurrency));
      enqueueWrite(db, "sheets", input.sheetId, "update", userId);
    });
  }
  debugLog(kTag, "mappings: " + std::to_string(mappings.size()) + " total, " + std::to_string(autoCreate.size()) +
                     " autoCreate, " + std::to_string(step.active.size()) + " active");
  debugLog(kTag, "sheetId=" + input.sheetId + ", templateId=" + templateId);
  progress("Starting import...");
  return step;
}

}  // namespace vp
