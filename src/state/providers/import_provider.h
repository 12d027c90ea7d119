#pragma once
// The state of the generic mapped import: the previewed file, one mapping per file
// column, the import's options and the progress of a running import. The wizard's
// screens read and edit these; `ImportNotifier::executeImport` consumes them.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/database/tables/csv_import_templates.h"
#include "data/database/tables/field_registry.h"
#include "services/import/mapped/import_service.h"
#include "services/import/wizard/import_wizard_state.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

// The progress of the running import, none while idle.
class ImportNotifier : public Notifier<std::optional<ImportProgress>> {
 public:
  // `container` owns this notifier and outlives it.
  explicit ImportNotifier(ProviderContainer& container) : _container(container) {}
  ~ImportNotifier() override;

  // Reads the file's text into the preview and builds the initial mappings; null when
  // that failed (the previous preview and mappings then stay, as far as they got).
  std::shared_ptr<const ImportPreview> parseFileContent(std::string_view text);

  void updateMapping(int sourceIndex, std::optional<std::string> targetColumnId,
                     std::optional<std::string> targetSemanticType, bool isAutoCreate = false);
  // Each sets one field of the mapping with that source index; none clears it.
  void updateMappingTimeSplit(int sourceIndex, std::optional<std::string> semanticType);
  void updateMappingValueMap(int sourceIndex, std::optional<std::map<std::string, std::string>> valueMap);
  void updateMappingBooleanMap(int sourceIndex, std::optional<std::map<std::string, bool>> booleanMap);
  void updateMappingDataType(int sourceIndex, std::optional<std::string> dataType);

  // Forgets the file, its mappings and the progress; the options stay.
  void clear();

  // Runs the import into the current sheet. The sheet's template is prepared first
  // (copy-on-write, carried-over mappings, time-split and new columns, option values, the
  // sheet's currency) inside the import's own transaction, so a run that fails, is
  // cancelled or keeps nothing leaves the sheet and its template as they were; only a run
  // that kept its writes turns the state to the copy and stores the carried-over mappings.
  ImportResult executeImport();

  // The same import on a worker thread, the template steps included (the UI thread must
  // read no database meanwhile, the run's transaction holds it); the progress, then
  // `onDone` with the result or `onError` with the error's text, arrive back on this
  // thread. Nothing arrives once the notifier is gone. Without an application object the
  // whole run happens here.
  void executeImportAsync(std::function<void(ImportResult)> onDone, std::function<void(std::string)> onError);
  bool isRunning() const { return _running; }

  // What the last run worked around (an unknown time zone); empty after a clean run.
  const std::vector<std::string>& lastWarnings() const { return _warnings; }

 private:
  // What the template step did, written on the run's thread and read here once the run
  // is over.
  struct TemplateStepRecord {
    std::string sheetId;
    std::string fromTemplateId;
    std::string templateId;  // after the step: the copy when one was made
    std::vector<ColumnMapping> mappings;
    bool createdColumns = false;
    bool early = false;  // the step ended the run with its own result
    bool kept = false;   // the run's writes were committed
  };
  struct PreparedRun {
    MappedImportRequest request;
    std::shared_ptr<TemplateStepRecord> step;
  };
  // What the run needs of the state, read here; an early result when there is nothing to run.
  std::variant<ImportResult, PreparedRun> _prepare();
  // The state's part of a finished run, on this thread.
  void _finish(const ImportResult& result, const TemplateStepRecord& step);
  struct ProgressMailbox;
  // On this thread: shows the newest report of the run's thread.
  void _deliverProgress(const std::shared_ptr<ProgressMailbox>& mailbox, const std::weak_ptr<bool>& alive);
  void _initializeMappings(const ImportPreview& preview);
  void _setProgress(int done, int total, std::string label) {
    setState(ImportProgress{done, total, std::move(label)});
  }

  ProviderContainer& _container;  // not owned
  std::vector<std::string> _warnings;
  bool _running = false;
  // False once the notifier is gone; deliveries from the worker check it on this thread.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const NotifierProvider<ImportNotifier> importNotifierProvider;

// Null: no file.
inline const NotifierProvider<ValueNotifier<std::shared_ptr<const ImportPreview>>> importPreviewProvider(
    "importPreviewProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<std::shared_ptr<const ImportPreview>>>(); });
inline const NotifierProvider<ValueNotifier<std::vector<ColumnMapping>>> importMappingsProvider(
    "importMappingsProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::vector<ColumnMapping>>>(); });
inline const NotifierProvider<ValueNotifier<OrderAssetClass>> importAssetClassProvider(
    "importAssetClassProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<OrderAssetClass>>(OrderAssetClass::stocksForexCrypto); });
inline const NotifierProvider<ValueNotifier<std::optional<std::string>>> importFallbackCurrencyProvider(
    "importFallbackCurrencyProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });
inline const NotifierProvider<ValueNotifier<std::optional<std::string>>> importDateFormatProvider(
    "importDateFormatProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });
inline const NotifierProvider<ValueNotifier<std::optional<std::string>>> importTimezoneProvider(
    "importTimezoneProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });

extern const Provider<std::shared_ptr<ImportService>> importServiceProvider;
extern const Provider<AsyncValue<std::vector<db::FieldRegistryData>>> fieldRegistryProvider;
// The current user's live saved mapping templates, most recently updated first.
extern const NotifierProvider<StreamNotifier<std::vector<db::CsvImportTemplate>>> userCsvImportTemplatesProvider;

}  // namespace vp::state
