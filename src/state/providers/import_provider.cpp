#include "state/providers/import_provider.h"

#include <exception>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include "data/database/app_database.h"
#include "data/database/daos/csv_import_templates_dao.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "services/import/mapped/sheet_template_step.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/sync_provider.h"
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

using Post = std::function<void(std::function<void()>)>;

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

ImportNotifier::~ImportNotifier() { *_alive = false; }

ImportResult ImportNotifier::executeImport() {
  auto prepared = _prepare();
  if (auto* early = std::get_if<ImportResult>(&prepared)) return *early;
  auto& run = std::get<PreparedRun>(prepared);
  run.request.onProgress = [this](int done, int total, const std::string& label) { _setProgress(done, total, label); };
  ImportResult result = _container.read(importServiceProvider)->executeImport(run.request, &_warnings);
  _finish(result, *run.step);
  return result;
}

// Reports of a fast row loop arrive faster than frames: only the newest waits to be shown,
// at most one delivery is queued at a time, and one is shown a frame or two after the one
// before, so the dialog's repaints do not fill the UI thread's time while rows are written.
struct ImportNotifier::ProgressMailbox {
  static constexpr int kIntervalMs = 33;
  std::mutex lock;
  std::optional<ImportProgress> pending;
  bool queued = false;
  bool closed = false;  // the run is over: nothing more is shown
  QElapsedTimer shown;  // the UI thread's only
};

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
      _finish(result, *run.step);
      if (onDone) onDone(std::move(result));
    } catch (const std::exception& e) {
      if (onError) onError(e.what());
    }
    return;
  }

  _running = true;
  std::weak_ptr<bool> alive = _alive;
  Post post = [app](std::function<void()> task) { QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection); };
  auto mailbox = std::make_shared<ProgressMailbox>();
  run.request.onProgress = [this, alive, post, mailbox](int done, int total, const std::string& label) {
    std::lock_guard<std::mutex> guard(mailbox->lock);
    mailbox->pending = ImportProgress{done, total, label};
    if (mailbox->queued) return;
    mailbox->queued = true;
    post([this, alive, mailbox] { _deliverProgress(mailbox, alive); });
  };

  auto service = _container.read(importServiceProvider);  // keeps the database alive
  vp::workerPool().start([this, service, request = std::move(run.request), alive, post, mailbox, step = run.step,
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
    post([this, alive, post, mailbox, result = std::move(result), error, warnings = std::move(warnings), step,
          onDone = std::move(onDone), onError = std::move(onError)]() mutable {
      const auto token = alive.lock();
      if (!token || !*token) return;
      {
        // A report still waiting for its turn would come after the hand-over's own.
        std::lock_guard<std::mutex> guard(mailbox->lock);
        mailbox->closed = true;
      }
      _warnings = std::move(warnings);
      if (!result) {
        _running = false;
        debugLog(kTag, "executeImport failed: " + error);
        _container.invalidate(displayTradesProvider);
        if (onError) onError(error);
        return;
      }
      // The state's part here, at once: in a later turn the old lists it lets go of are
      // freed while the screens' readers fill new ones on workers, and the allocator's lock
      // held the window several times as long. The result (the dialogs that follow) comes
      // in a turn of its own. The run counts as going until it is handed on.
      _finish(*result, *step);
      post([this, alive, result = std::move(*result), onDone = std::move(onDone)]() mutable {
        const auto live = alive.lock();
        if (!live || !*live) return;
        _running = false;
        if (onDone) onDone(std::move(result));
      });
    });
  });
}

void ImportNotifier::_deliverProgress(const std::shared_ptr<ProgressMailbox>& mailbox,
                                      const std::weak_ptr<bool>& alive) {
  const auto live = alive.lock();
  if (!live || !*live) return;
  const qint64 since = mailbox->shown.isValid() ? mailbox->shown.elapsed() : ProgressMailbox::kIntervalMs;
  if (since < ProgressMailbox::kIntervalMs) {
    QTimer::singleShot(static_cast<int>(ProgressMailbox::kIntervalMs - since), QCoreApplication::instance(),
                       [this, mailbox, alive] { _deliverProgress(mailbox, alive); });
    return;
  }
  std::optional<ImportProgress> next;
  {
    std::lock_guard<std::mutex> guard(mailbox->lock);
    next = std::exchange(mailbox->pending, std::nullopt);
    mailbox->queued = false;
    if (mailbox->closed) return;
  }
  if (!next || !_running) return;
  mailbox->shown.start();
  setState(std::move(*next));
}

void ImportNotifier::_finish(const ImportResult& result, const TemplateStepRecord& step) {
  // What the template, sheet, lists and columns feed is made again once, after all of them.
  ProviderContainer::Batch batch;
  // Turned to the template copy and the carried-over mappings only now that they are
  // stored: after a run that kept nothing they would name what is not there.
  if (step.kept) {
    if (step.templateId != step.fromTemplateId)
      adoptTemplateCopy(_container, step.sheetId, step.fromTemplateId, step.templateId);
    _container.notifier(importMappingsProvider).set(step.mappings);
  }
  if (step.early) return;
  _setProgress(static_cast<int>(result.total), static_cast<int>(result.total), "Complete");
  _container.invalidate(displayTradesProvider);
  if (step.createdColumns) _container.invalidate(allColumnsProvider);
}

std::variant<ImportResult, ImportNotifier::PreparedRun> ImportNotifier::_prepare() {
  _warnings.clear();
  const auto preview = _container.read(importPreviewProvider);
  if (!preview) return earlyResult("No data to import");
  // Without a live sheet the run would change a template for trades that nothing shows.
  const auto sheet = liveCurrentSheet(_container);
  if (!sheet) return earlyResult(kNoImportSheetMessage);
  const auto tpl = currentTemplate(_container);
  if (!tpl) return earlyResult("No template selected");

  // The template step runs on the run's thread: it gets copies of the state it needs.
  SheetTemplateStepInput input;
  input.sheetId = sheet->id;
  input.templateId = tpl->id;
  input.templateIsSystem = tpl->isSystem;
  const auto sync = _container.read(syncServiceProvider);
  input.recordCopy = sync && sync->isEnabled();
  input.userId = _container.read(currentUserIdProvider);
  input.mappings = _container.read(importMappingsProvider);
  if (const auto* registry = loadedRegistry(_container)) input.registry = *registry;
  input.fallbackCurrency = _container.read(importFallbackCurrencyProvider);

  auto step = std::make_shared<TemplateStepRecord>();
  step->sheetId = sheet->id;
  step->fromTemplateId = tpl->id;
  step->templateId = tpl->id;

  MappedImportRequest request;
  request.assetClass = _container.read(importAssetClassProvider);
  request.dateFormat = _container.read(importDateFormatProvider);
  request.preview = *preview;
  request.sheetId = sheet->id;
  request.timezone = _container.read(importTimezoneProvider);
  request.userId = input.userId;
  auto db = _container.read(databaseProvider);
  request.beforeRows = [db, input = std::move(input), step](const MappedImportRequest& r) -> BeforeRowsOutcome {
    SheetTemplateStep done = prepareSheetTemplate(*db, input, r.preview, r.onProgress);
    step->templateId = done.templateId;
    step->mappings = std::move(done.mappings);
    step->createdColumns = done.createdColumns;
    if (done.active.empty()) {
      step->early = true;
      return earlyResult("No columns mapped");
    }
    return std::move(done.active);
  };
  request.onKept = [step] { step->kept = true; };
  return PreparedRun{std::move(request), std::move(step)};
}

}  // namespace vp::state
