#include "state/providers/import_provider.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include "data/database/app_database.h"
#include "data/database/daos/csv_import_templates_dao.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "domain/utils/unicode.h"
#include "services/push_scope_helper.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_provider.h"
#include "services/platform/worker_pool.h"

namespace vp::state {

const NotifierProvider<ImportNotifier> importNotifierProvider(
    "importNotifierProvider", [](Ref& ref) { return std::make_shared<ImportNotifier>(ref.container()); });

const Provider<std::shared_ptr<ImportService>> importServiceProvider("importServiceProvider", [](Ref& ref) {
  auto db = ref.watch(databaseProvider);
  // The service borrows the database; its deleter keeps the database alive as long.
  return std::shared_ptr<ImportService>(new ImportService(*db), [db](ImportService* s) { delete s; });
});

const Provider<AsyncValue<std::vector<db::FieldRegistryData>>> fieldRegistryProvider(
    "fieldRegistryProvider", [](Ref& ref) -> AsyncValue<std::vector<db::FieldRegistryData>> {
      auto db = ref.watch(databaseProvider);
      try {
        return AsyncValue<std::vector<db::FieldRegistryData>>::data(db->fieldRegistryDao().getAllFields());
      } catch (const std::exception& e) {
        return AsyncValue<std::vector<db::FieldRegistryData>>::failure(e.what());
      }
    });

const NotifierProvider<StreamNotifier<std::vector<db::CsvImportTemplate>>> userCsvImportTemplatesProvider(
    "userCsvImportTemplatesProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<std::vector<db::CsvImportTemplate>>::start([db, userId](auto onRows, auto onError) {
        return db->csvImportTemplatesDao().watchTemplatesForUser(userId, onRows, onError);
      });
    });

namespace {

constexpr const char* kTag = "Import";

ImportResult earlyResult(const std::string& message) {
  ImportResult r;
  r.failed = 1;
  r.errors.push_back(ImportError{0, message, Json::object()});
  return r;
}

std::optional<db::TableTemplate> currentTemplate(ProviderContainer& c) {
  const auto& value = c.read(currentTemplateProvider);
  return value.value ? *value.value : std::nullopt;
}

const std::vector<db::FieldRegistryData>* loadedRegistry(ProviderContainer& c) {
  return c.read(fieldRegistryProvider).valueOrNull();
}

const db::FieldRegistryData* registryEntry(const std::vector<db::FieldRegistryData>* registry,
                                           const std::optional<std::string>& semanticType) {
  if (!registry || !semanticType) return nullptr;
  for (const auto& r : *registry)
    if (r.semanticType == *semanticType) return &r;
  return nullptr;
}

bool hasColumn(const std::vector<db::TemplateColumn>& columns, const std::string& id) {
  return std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return c.id == id; });
}

void enqueueWrite(db::AppDatabase& db, const std::string& table, const std::string& recordId,
                        const char* operation, const std::string& userId) {
  // The row's push namespace: the sheet of a mentor-shared sheet goes under "mentor".
  const std::string ns = PushScopeHelper(db).namespaceFor(table, recordId);
  db.syncQueueDao().enqueue(db::makeOutboxEntry(table, recordId, operation, userId, nowSeconds(), ns));
}

// Adds every value not yet in `options` (compared without case), in order.
bool appendNew(std::vector<std::string>& options, const std::vector<std::string>& values) {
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
    if (static_cast<size_t>(m.sourceIndex) >= row.size()) continue;
    const std::string cell = trimUtf8(row[static_cast<size_t>(m.sourceIndex)]);
    if (cell.empty()) continue;
    if (m.valueMap && m.valueMap->count(cell)) continue;
    if (multiselect) {
      for (auto& part : splitMultiselectValue(cell)) values.push_back(std::move(part));
    } else {
      values.push_back(cell);
    }
  }
  return values;
}

std::vector<std::string> optionsOf(const db::TemplateColumn& column) {
  return column.dropdownOptions ? jsonTextList(*column.dropdownOptions) : std::vector<std::string>{};
}

}  // namespace

std::shared_ptr<const ImportPreview> ImportNotifier::parseFileContent(std::string_view text) {
  try {
    auto preview = std::make_shared<const ImportPreview>(_container.read(importServiceProvider)->parseContent(text));
    _container.notifier(importPreviewProvider).set(preview);
    _initializeMappings(*preview);
    return preview;
  } catch (const std::exception& e) {
    debugLog(kTag, std::string("parseFileContent failed: ") + e.what());
    return nullptr;
  }
}

void ImportNotifier::_initializeMappings(const ImportPreview& preview) {
  auto db = _container.read(databaseProvider);
  std::optional<db::TableTemplate> tpl;
  if (const auto& selected = _container.read(selectedTemplateIdProvider)) {
    tpl = db->templateDao().getTemplate(*selected);
  } else {
    tpl = currentTemplate(_container);
  }
  std::vector<db::TemplateColumn> columns;
  if (tpl) columns = db->templateDao().getColumnsForTemplate(tpl->id);
  static const std::vector<db::FieldRegistryData> kNoRegistry;
  const auto* registry = loadedRegistry(_container);
  _container.notifier(importMappingsProvider)
      .set(buildInitialMappings(preview.headers, std::move(columns), registry ? *registry : kNoRegistry));
}

void ImportNotifier::updateMapping(int sourceIndex, std::optional<std::string> targetColumnId,
                                   std::optional<std::string> targetSemanticType, bool isAutoCreate) {
  const auto& columns = _container.read(allColumnsProvider);
  auto next = vp::updateMapping(_container.read(importMappingsProvider), sourceIndex, std::move(targetColumnId),
                                std::move(targetSemanticType), isAutoCreate, columns.valueOrNull(),
                                loadedRegistry(_container));
  _container.notifier(importMappingsProvider).set(std::move(next));
}

void ImportNotifier::updateMappingTimeSplit(int sourceIndex, std::optional<std::string> semanticType) {
  ColumnMapping::Changes c;
  c.timeSplitTargetSemanticType = std::move(semanticType);
  _container.notifier(importMappingsProvider).set(changeMapping(_container.read(importMappingsProvider), sourceIndex, c));
}

void ImportNotifier::updateMappingValueMap(int sourceIndex, std::optional<std::map<std::string, std::string>> valueMap) {
  ColumnMapping::Changes c;
  c.valueMap = std::move(valueMap);
  _container.notifier(importMappingsProvider).set(changeMapping(_container.read(importMappingsProvider), sourceIndex, c));
}

void ImportNotifier::updateMappingBooleanMap(int sourceIndex, std::optional<std::map<std::string, bool>> booleanMap) {
  ColumnMapping::Changes c;
  c.booleanMap = std::move(booleanMap);
  _container.notifier(importMappingsProvider).set(changeMapping(_container.read(importMappingsProvider), sourceIndex, c));
}

void ImportNotifier::updateMappingDataType(int sourceIndex, std::optional<std::string> dataType) {
  ColumnMapping::Changes c;
  c.dataType = std::move(dataType);
  _container.notifier(importMappingsProvider).set(changeMapping(_container.read(importMappingsProvider), sourceIndex, c));
}

void ImportNotifier::clear() {
  _container.notifier(importPreviewProvider).set(nullptr);
  _container.notifier(importMappingsProvider).set({});
  _warnings.clear();
  setState(std::nullopt);
}

void ImportNotifier::_ensureMutableTemplate() { ensureMutableTemplate(_container); }

ImportNotifier::~ImportNotifier() { *_alive = false; }

ImportResult ImportNotifier::executeImport() {
  auto prepared = _prepare();
  if (auto* early = std::get_if<ImportResult>(&prepared)) return *early;
  auto& run = std::get<PreparedRun>(prepared);
  run.request.onProgress = [this](int done, int total, const std::string& label) { _setProgress(done, total, label); };
  ImportResult result = _container.read(importServiceProvider)->executeImport(run.request, &_warnings);
  _finish(result, run.createdColumns);
  return result;
}

void ImportNotifier::executeImportAsync(std::function<void(ImportResult)> onDone,
                                        std::function<void(std::string)> onError) {
  std::variant<ImportResult, PreparedRun> prepared;
  try {
    prepared = _prepare();
  } catch (const std::exception& e) {
    debugLog(kTag, std::string("executeImport failed: ") + e.what());
    if (onError) onError(e.what());
    return;
  }
  if (auto* early = std::get_if<ImportResult>(&prepared)) {
    if (onDone) onDone(std::move(*early));
    return;
  }
  auto* app = QCoreApplication::instance();
  PreparedRun run = std::move(std::get<PreparedRun>(prepared));
  if (!app) {
    // No event loop to hand results back to: run here.
    try {
      run.request.onProgress = [this](int done, int total, const std::string& label) { _setProgress(done, total, label); };
      ImportResult result = _container.read(importServiceProvider)->executeImport(run.request, &_warnings);
      _finish(result, run.createdColumns);
      if (onDone) onDone(std::move(result));
    } catch (const std::exception& e) {
      if (onError) onError(e.what());
    }
    return;
  }

  _running = true;
  std::weak_ptr<bool> alive = _alive;
  auto post = [app](std::function<void()> task) { QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection); };
  // Reports of a fast row loop arrive faster than frames: only the newest waits to be
  // shown, and at most one delivery is queued at a time.
  struct Mailbox {
    std::mutex lock;
    std::optional<ImportProgress> pending;
    bool queued = false;
  };
  auto mailbox = std::make_shared<Mailbox>();
  run.request.onProgress = [this, alive, post, mailbox](int done, int total, const std::string& label) {
    std::lock_guard<std::mutex> guard(mailbox->lock);
    mailbox->pending = ImportProgress{done, total, label};
    if (mailbox->queued) return;
    mailbox->queued = true;
    post([this, alive, mailbox] {
      std::optional<ImportProgress> next;
      {
        std::lock_guard<std::mutex> guard(mailbox->lock);
        next = std::exchange(mailbox->pending, std::nullopt);
        mailbox->queued = false;
      }
      if (alive.expired() || !*alive.lock() || !next || !_running) return;
      setState(std::move(*next));
    });
  };

  auto service = _container.read(importServiceProvider);  // keeps the database alive
  const bool createdColumns = run.createdColumns;
  vp::workerPool().start([this, service, request = std::move(run.request), alive, post, createdColumns,
                                        onDone = std::move(onDone), onError = std::move(onError)]() mutable {
    std::vector<std::string> warnings;
    std::optional<ImportResult> result;
    std::string error;
    try {
      result = service->executeImport(request, &warnings);
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown error";
    }
    post([this, alive, result = std::move(result), error, warnings = std::move(warnings), createdColumns,
          onDone = std::move(onDone), onError = std::move(onError)]() mutable {
      const auto token = alive.lock();
      if (!token || !*token) return;
      _running = false;
      _warnings = std::move(warnings);
      if (!result) {
        debugLog(kTag, "executeImport failed: " + error);
        _container.invalidate(displayTradesProvider);
        if (onError) onError(error);
        return;
      }
      _finish(*result, createdColumns);
      if (onDone) onDone(std::move(*result));
    });
  });
}

void ImportNotifier::_finish(const ImportResult& result, bool createdColumns) {
  _setProgress(static_cast<int>(result.total), static_cast<int>(result.total), "Complete");
  _container.invalidate(displayTradesProvider);
  if (createdColumns) _container.invalidate(allColumnsProvider);
}

std::variant<ImportResult, ImportNotifier::PreparedRun> ImportNotifier::_prepare() {
  _warnings.clear();
  const auto preview = _container.read(importPreviewProvider);
  if (!preview) return earlyResult("No data to import");
  // Before the template is touched: without a live sheet the run would change a template
  // for trades that nothing shows.
  if (!liveCurrentSheet(_container)) return earlyResult(kNoImportSheetMessage);
  auto db = _container.read(databaseProvider);
  db::TemplateDao& templates = db->templateDao();

  _ensureMutableTemplate();

  // Carry the mappings over to the template now in use. A mapping whose column has no
  // counterpart there becomes a column to create on this template: values written under
  // another template's column id would be stored but never shown.
  if (auto tpl = currentTemplate(_container)) {
    const auto live = templates.getColumnsForTemplate(tpl->id);
    const auto& mappings = _container.read(importMappingsProvider);
    const bool stale = std::any_of(mappings.begin(), mappings.end(), [&](const ColumnMapping& m) {
      return !m.isAutoCreate && m.targetColumnId && !hasColumn(live, *m.targetColumnId);
    });
    if (stale) {
      std::vector<ColumnMapping> rebuilt;
      for (const auto& m : mappings) {
        if (m.isAutoCreate || !m.targetColumnId || hasColumn(live, *m.targetColumnId)) {
          rebuilt.push_back(m);
          continue;
        }
        const std::string oldId = *m.targetColumnId;
        if (auto mapped = templates.findMappedColumnId(oldId, tpl->id)) {
          debugLog(kTag, "Remapped column \"" + m.sourceHeader + "\" " + oldId + " \u2192 " + *mapped);
          ColumnMapping::Changes c;
          c.targetColumnId = std::optional<std::string>(*mapped);
          rebuilt.push_back(m.copyWith(c));
          continue;
        }
        debugLog(kTag, "WARNING: Could not remap column \"" + m.sourceHeader + "\" (" + oldId +
                           "); creating it on the sheet's template");
        ColumnMapping::Changes c;
        c.targetColumnId = std::optional<std::string>();
        c.isAutoCreate = true;
        if (!m.dataType) {
          if (auto old = templates.getColumnRaw(oldId)) c.dataType = std::optional<std::string>(old->dataType);
        }
        rebuilt.push_back(m.copyWith(c));
      }
      _container.notifier(importMappingsProvider).set(std::move(rebuilt));
    }
  }

  auto tpl = currentTemplate(_container);
  const std::string userId = _container.read(currentUserIdProvider);
  if (!tpl) return earlyResult("No template selected");
  const std::string templateId = tpl->id;

  // Time columns of time splits.
  {
    std::vector<ColumnMapping> mappings = _container.read(importMappingsProvider);
    const auto live = templates.getColumnsForTemplate(templateId);
    std::set<std::string> typesInTemplate, mapped;
    for (const auto& c : live)
      if (c.semanticType) typesInTemplate.insert(*c.semanticType);
    for (const auto& m : mappings)
      if (m.targetSemanticType) mapped.insert(*m.targetSemanticType);
    const size_t count = mappings.size();
    for (size_t i = 0; i < count; ++i) {
      const auto split = mappings[i].timeSplitTargetSemanticType;
      if (!split || mapped.count(*split)) continue;
      ColumnMapping t;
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
        mapped.insert(*split);
      }
      mappings.push_back(std::move(t));
    }
    _container.notifier(importMappingsProvider).set(std::move(mappings));
  }

  const std::vector<ColumnMapping> mappings = _container.read(importMappingsProvider);
  std::vector<const ColumnMapping*> autoCreate;
  for (const auto& m : mappings)
    if (m.isAutoCreate) autoCreate.push_back(&m);

  // Create, reuse or revive the columns the mappings ask for; one failing column costs
  // only its own mapping.
  std::vector<ColumnMapping> resolved;
  if (!autoCreate.empty()) {
    _setProgress(0, static_cast<int>(preview->totalRows),
                 "Creating " + std::to_string(autoCreate.size()) + " new columns...");
    auto live = templates.getColumnsForTemplate(templateId);
    int64_t sortOrder = 0;
    for (const auto& c : live) sortOrder = std::max(sortOrder, c.sortOrder);
    const auto* registry = loadedRegistry(_container);
    for (const ColumnMapping* m : autoCreate) {
      try {
        const std::string id = newUlid();
        const int64_t now = nowSeconds();
        ++sortOrder;
        const db::FieldRegistryData* r = registryEntry(registry, m->targetSemanticType);
        const std::string name = r && !r->defaultDisplayName.empty() ? r->defaultDisplayName : m->sourceHeader;
        const std::string dataType = m->dataType ? *m->dataType : r ? r->dataType : "text";
        ColumnMapping::Changes done;
        done.isAutoCreate = false;

        if (m->targetSemanticType) {
          const std::string& type = *m->targetSemanticType;
          auto same = std::find_if(live.begin(), live.end(), [&](const auto& c) { return c.semanticType == type; });
          if (same != live.end()) {
            debugLog(kTag, "Reusing live column \"" + same->displayName + "\" for " + type);
            done.targetColumnId = std::optional<std::string>(same->id);
            resolved.push_back(m->copyWith(done));
            continue;
          }
          if (auto deleted = templates.findDeletedColumn(templateId, type)) {
            db->transaction([&] {
              templates.restoreColumn(deleted->id);
              enqueueWrite(*db, "template_columns", deleted->id, "update", userId);
            });
            debugLog(kTag, "Restored soft-deleted column \"" + deleted->displayName + "\" for " + type);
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
            if (!parsed) throw std::runtime_error("default options are not JSON");
            if (parsed->is_array() && std::all_of(parsed->begin(), parsed->end(), [](const Json& v) {
                  return v.is_string();
                })) {
              list = parsed->get<std::vector<std::string>>();
            }
          }
          std::vector<std::string> collected;
          if (m->sourceIndex >= 0) collected = collectValues(*preview, *m, dataType == "multiselect");
          if (m->valueMap)
            for (const auto& [raw, option] : *m->valueMap)
              if (!option.empty()) collected.push_back(option);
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
        db->transaction([&] {
          templates.addColumn(c);
          enqueueWrite(*db, "template_columns", id, "create", userId);
        });
        debugLog(kTag, "Auto-created column \"" + name + "\" \u2192 " + id);
        if (auto added = templates.getColumnRaw(id)) live.push_back(*added);
        done.targetColumnId = std::optional<std::string>(id);
        resolved.push_back(m->copyWith(done));
      } catch (const std::exception& e) {
        debugLog(kTag, "Failed to auto-create column \"" + m->sourceHeader + "\": " + e.what());
      }
    }
  }

  // Option values of the file that existing dropdown columns lack.
  {
    const auto live = templates.getColumnsForTemplate(templateId);
    for (const auto& m : mappings) {
      if (m.isAutoCreate || !m.targetColumnId || m.sourceIndex < 0) continue;
      auto column = std::find_if(live.begin(), live.end(), [&](const auto& c) { return c.id == *m.targetColumnId; });
      if (column == live.end() || (column->dataType != "dropdown" && column->dataType != "multiselect")) continue;
      const auto collected = collectValues(*preview, m, column->dataType == "multiselect");
      if (collected.empty()) continue;
      std::vector<std::string> options = optionsOf(*column);
      const size_t before = options.size();
      if (!appendNew(options, collected)) continue;
      db::TemplateColumnsCompanion c;
      c.dropdownOptions = std::optional<Json>(Json(options));
      c.updatedAt = nowSeconds();
      db->transaction([&] {
        templates.updateColumnFields(column->id, c);
        enqueueWrite(*db, "template_columns", column->id, "update", userId);
      });
      debugLog(kTag, "Merged " + std::to_string(options.size() - before) + " new dropdown values into \"" +
                         column->displayName + "\"");
    }
  }

  // The mappings the rows are written through.
  std::vector<ColumnMapping> active;
  int unresolved = 0;
  for (const auto& m : mappings) {
    ColumnMapping use = m;
    if (m.isAutoCreate) {
      const bool bySource = m.sourceIndex >= 0 || !m.targetSemanticType;
      auto found = std::find_if(resolved.begin(), resolved.end(), [&](const ColumnMapping& r) {
        return bySource ? r.sourceIndex == m.sourceIndex : r.targetSemanticType == m.targetSemanticType;
      });
      if (found != resolved.end()) use = *found;
      else ++unresolved;
    }
    if (use.targetColumnId) active.push_back(std::move(use));
  }
  if (unresolved > 0)
    debugLog(kTag, "WARNING: " + std::to_string(unresolved) + " auto-create mappings failed to resolve");
  {
    // Values under an id the sheet's template does not show would be stored but invisible.
    const auto live = templates.getColumnsForTemplate(templateId);
    std::erase_if(active, [&](const ColumnMapping& m) {
      if (hasColumn(live, *m.targetColumnId)) return false;
      debugLog(kTag, "WARNING: Skipping column \"" + m.sourceHeader + "\": " + *m.targetColumnId +
                         " is not a column of the template");
      return true;
    });
  }
  if (active.empty()) {
    debugLog(kTag, "ERROR: No active mappings after resolution. total=" + std::to_string(mappings.size()) +
                       ", resolved=" + std::to_string(resolved.size()));
    return earlyResult("No columns mapped");
  }

  const auto sheet = liveCurrentSheet(_container);
  if (!sheet) return earlyResult(kNoImportSheetMessage);
  const auto& currency = _container.read(importFallbackCurrencyProvider);
  if (currency && !currency->empty()) {
    db->transaction([&] {
      db->sheetsDao().updateSheetCurrency(sheet->id, toUpperUtf8(*currency));
      enqueueWrite(*db, "sheets", sheet->id, "update", userId);
    });
  }
  debugLog(kTag, "mappings: " + std::to_string(mappings.size()) + " total, " + std::to_string(autoCreate.size()) +
                     " autoCreate, " + std::to_string(active.size()) + " active");
  debugLog(kTag, "sheetId=" + sheet->id + ", templateId=" + templateId);

  const int totalRows = static_cast<int>(preview->totalRows);
  _setProgress(0, totalRows, "Starting import...");
  MappedImportRequest request;
  request.assetClass = _container.read(importAssetClassProvider);
  request.dateFormat = _container.read(importDateFormatProvider);
  request.mappings = std::move(active);
  request.preview = *preview;
  request.sheetId = sheet->id;
  request.timezone = _container.read(importTimezoneProvider);
  request.userId = userId;
  return PreparedRun{std::move(request), !autoCreate.empty()};
}

}  // namespace vp::state
