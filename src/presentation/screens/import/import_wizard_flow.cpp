/*
 * Takes an import from the choice of sheet and file to the preview dialog, keeping slow work off
 * the UI thread. Each run has one shared state object that travels through the callbacks and holds
 * the host window, the loading dialog and the way errors are shown. Reading and decoding run on a
 * worker and post back to the UI thread, which checks the text and starts a second worker task for
 * the parse. The parsed preview is stored in the providers before the caller's last step runs.
 * Widgets can vanish between any two steps, so each step tests that they are still there before
 * going on.
 */
#include "presentation/screens/import/import_wizard_flow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "presentation/screens/import/broker_import_dialogs.h"
#include "presentation/screens/import/import_new_sheet.h"
#include "presentation/screens/import/import_preview_dialog.h"
#include "presentation/screens/import/import_target_dialog.h"
#include "services/import/reading/import_file_decoder.h"
#include "services/import/reading/import_file_reader.h"
#include "services/import/wizard/import_wizard_state.h"
#include "services/platform/open_file_dialog.h"
#include "services/platform/qt_text.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/import_provider.h"
#include "state/providers/trades_table_columns.h"
#include "services/platform/worker_pool.h"

namespace vp::import_wizard {

namespace {

constexpr const char* kTag = "Import";

// A function-local static, empty unless a test has set it. It is read on the UI thread when a
// parse starts, so a change affects only later parses.
std::optional<ParseSettings>& testSettings() {
  static std::optional<ParseSettings> settings;
  return settings;
}

// Queues the task on the application object, so it runs in the main thread's event loop and never
// inside the caller, even when posted from that thread.
void post(std::function<void()> task) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

// One run of the wizard after the file was picked: the window that hosts its dialogs,
// the element that started it and the loading dialog, closed once whatever happens.
struct Flow {
  // A reference: the container must outlive every callback that still holds the flow.
  state::ProviderContainer& container;
  // Guarded pointers turn null when the widget is destroyed, which is how later steps notice that
  // the user has left.
  QPointer<QWidget> context;
  QPointer<QWidget> window;
  BrokerImportLoadingHandle loading;
  bool loadingOpen = false;
  // Only the pointer is kept, so pass a string literal; it labels the log lines.
  const char* name;
  // How a failure reaches the user; none: the broker import error dialog.
  std::function<void(QWidget* window, const QString& message)> show;
  // When set, a file that throws while being read fails with this text instead.
  std::optional<QString> unreadable;
  // Whether the parse is given up after the time-out; without it a slow machine's parse of
  // a good file is waited for.
  bool timed = true;

  // A null `ctx` also gives a null window, so `alive()` is false from the start.
  Flow(state::ProviderContainer& c, QWidget* ctx, const char* flowName)
      : container(c), context(ctx), window(ctx ? ctx->window() : nullptr), name(flowName) {}
  void openLoading() {
    loading = showBrokerImportLoadingDialog(window, QStringLiteral("Reading file..."));
    loadingOpen = true;
  }
  void setProgress(const QString& text) {
    if (loading.dialog) loading.dialog->setProgressText(text);
  }
  // Can be called from every exit path, as only the first call after opening does anything. The
  // flag drops before the close, so a call made from within the close returns at once.
  void closeLoading() {
    if (!loadingOpen) return;
    loadingOpen = false;
    // An exception from the close stops here, so that an error being reported still reaches the
    // user.
    try {
      if (window) loading.close(std::nullopt);
    } catch (...) {
    }
  }
  // The element that started the flow is still there; closes the loading dialog when not.
  bool alive() {
    if (context && window) return true;
    closeLoading();
    return false;
  }
  // The loading dialog goes first so that it does not cover the message. Only the window is needed
  // here, not the element that started the flow.
  void fail(const QString& message) {
    closeLoading();
    if (!window) return;
    if (show) show(window, message);
    else showBrokerImportError(window, message);
  }
  // For exceptions and the time-out. The log line is written even when the user has left:
  // "importFromFile failed: x" is logged, while "Import failed: x" is shown only if the flow is
  // alive.
  void failed(const std::string& error) {
    debugLog(kTag, std::string(name) + " failed: " + error + "\n");
    if (!alive()) return;
    fail(QStringLiteral("Import failed: ") + qs(error));
  }
};

// Reads and decodes on a worker; `onText` gets the text or none when it could not be
// read (or had no bytes).
void readOffThread(std::shared_ptr<Flow> flow, std::string path, bool keepBytes,
                   std::function<void(std::optional<std::string>, bool hadBytes)> onText) {
  // The worker only carries `flow` along; its widgets are touched in the posted part, on the UI
  // thread.
  vp::workerPool().start([flow, path = std::move(path), keepBytes, onText = std::move(onText)] {
    std::optional<std::string> text;
    bool hadBytes = false;
    std::string error;
    try {
      auto bytes = readImportFileBytes(path);
      if (!bytes) debugLog(kTag, "Failed to read bytes for " + path + ": the file cannot be read\n");
      // Tells two empty results apart: no bytes at all gives false and no text, while a file with
      // bytes that decode to nothing gives true and an empty text.
      hadBytes = bytes && !bytes->empty();
      if (hadBytes) text = decodedImportText(std::move(*bytes));
    } catch (const std::exception& e) {
      error = e.what();
    }
    (void)keepBytes;
    post([flow, text = std::move(text), hadBytes, error, onText]() mutable {
      // An exception ends the flow here and `onText` is not called. The fixed text replaces the
      // exception's own wording for the user, while the log keeps the real reason.
      if (!error.empty() && flow->unreadable) {
        debugLog(kTag, std::string(flow->name) + " failed: " + error + "\n");
        if (flow->alive()) flow->fail(*flow->unreadable);
        return;
      }
      if (!error.empty()) return flow->failed(error);
      onText(std::move(text), hadBytes);
    });
  });
}

// Parses on a worker and stores the preview on the UI thread; for a timed flow, after the
// time-out the error is reported, the import state cleared and a late preview dropped.
void parseOffThread(std::shared_ptr<Flow> flow, std::string text,
                    std::function<void(std::shared_ptr<const ImportPreview>)> onParsed) {
  // Settings and service are fetched before the worker starts, so the container is read on the UI
  // thread only.
  auto settings = testSettings().value_or(ParseSettings{});
  auto parse = settings.parse;
  if (!parse) {
    auto service = flow->container.read(state::importServiceProvider);
    parse = [service](std::string_view t) { return service->parseContent(t); };
  }
  // Shared by the timer and the posted result, whichever comes first. Both run on the UI thread,
  // so a plain bool needs no lock.
  auto settled = std::make_shared<bool>(false);
  if (flow->timed) {
    // The time-out does not stop the worker: the parse runs to its end and its result is then
    // ignored. With 20000 ms the message says "20 seconds".
    QTimer::singleShot(settings.timeoutMs, QCoreApplication::instance(), [flow, settled, ms = settings.timeoutMs] {
      if (*settled) return;
      *settled = true;
      flow->container.notifier(state::importNotifierProvider).clear();
      flow->failed("Parsing did not finish within " + std::to_string(ms / 1000) + " seconds");
    });
  }
  vp::workerPool().start([flow, settled, parse, text = std::move(text), onParsed]() mutable {
    std::shared_ptr<const ImportPreview> preview;
    try {
      // A throwing parser leaves `preview` null; that is passed on, and the callers report it as a
      // file without valid columns.
      preview = std::make_shared<const ImportPreview>(parse(text));
    } catch (const std::exception& e) {
      // The engine gives no preview when its parser throws.
      debugLog(kTag, std::string("parseFileContent failed: ") + e.what());
    }
    // Frees the decoded text on the worker, which matters for big files. It must stay after the
    // parse, which is handed the text itself and not a copy.
    std::string().swap(text);
    post([flow, settled, preview = std::move(preview), onParsed]() mutable {
      if (*settled) return;  // timed out: the error is shown already
      *settled = true;
      // With the user gone, the preview is not stored and the providers stay as they were.
      if (!flow->alive()) return;
      // A database error while storing, or an exception in the caller's last step, ends as a
      // reported failure of the flow.
      try {
        // Stored before `onParsed`, whose callers open dialogs on the stored preview or replace
        // the mappings set here.
        if (preview) storeParsedPreview(flow->container, preview);
        onParsed(std::move(preview));
      } catch (const std::exception& e) {
        flow->failed(e.what());
      }
    });
  });
}

// Decoded text never holds a NUL: such bytes are a binary file, not a statement.
bool looksBinary(const std::string& text) { return text.find('\0') != std::string::npos; }

// A failed parse (null) and a parse that found no headers are treated alike.
bool hasColumns(const std::shared_ptr<const ImportPreview>& preview) {
  return preview && !preview->headers.empty();
}

// The platform's file dialog for "csv" and "tsv"; none when the user cancelled or it
// failed (then the error is shown).
std::optional<std::string> pickImportFile(state::ProviderContainer& container, QWidget* window) {
  try {
    auto dialog = container.read(state::openFileDialogProvider);
    if (!dialog) throw std::runtime_error("no file dialog available");
    auto path = dialog->chooseOpenPath({"Select CSV file", "CSV", {"csv", "tsv"}});
    // An empty path counts as a cancel, so callers need to test only for none.
    if (path && path->empty()) return std::nullopt;
    return path;
  } catch (const std::exception& e) {
    if (window) showBrokerImportError(window, QStringLiteral("File picker error: ") + qs(e.what()));
    return std::nullopt;
  }
}

// The context is tested again after the file dialog, since it can disappear while that is open.
void pickAndRun(QPointer<QWidget> context, state::ProviderContainer& container) {
  if (!context) return;
  const auto path = pickImportFile(container, context->window());
  if (!path || !context) return;
  runGenericImportFromPickedFile(context, *path, container);
}

}  // namespace

// Passing none brings back the default settings.
void setParseSettingsForTesting(std::optional<ParseSettings> settings) { testSettings() = std::move(settings); }

// A file holding nothing but a byte-order mark counts as empty. The mark is looked for in the raw
// bytes, for UTF-16 in either order and UTF-8, and once more after decoding, in case only the
// UTF-8 mark is left.
std::string decodedImportText(std::string bytes) {
  if (bytes == "\xFF\xFE" || bytes == "\xFE\xFF" || bytes == "\xEF\xBB\xBF") return {};
  std::string text = decodeImportFile(std::move(bytes));
  if (text == "\xEF\xBB\xBF") text.clear();
  return text;
}

// Needs a non-null preview and must run on the UI thread. Sets the preview, then first-guess
// mappings from its headers and the columns of the template in use.
void storeParsedPreview(state::ProviderContainer& container, std::shared_ptr<const ImportPreview> preview) {
  container.notifier(state::importPreviewProvider).set(preview);
  auto db = container.read(state::databaseProvider);
  std::optional<db::TableTemplate> tpl;
  // A selected template id wins; the current template is looked at only when none is selected.
  // With neither, the mappings are built from an empty column list.
  if (const auto& selected = container.read(state::selectedTemplateIdProvider)) {
    tpl = db->templateDao().getTemplate(*selected);
  } else if (const auto& current = container.read(state::currentTemplateProvider); current.value) {
    tpl = *current.value;
  }
  std::vector<db::TemplateColumn> columns;
  if (tpl) columns = db->templateDao().getColumnsForTemplate(tpl->id);
  static const std::vector<db::FieldRegistryData> kNoRegistry;
  // The registry may not have loaded yet; the mappings are then built with an empty one.
  const auto* registry = container.read(state::fieldRegistryProvider).valueOrNull();
  container.notifier(state::importMappingsProvider)
      .set(buildInitialMappings(preview->headers, std::move(columns), registry ? *registry : kNoRegistry));
}

// A new sheet is created before the file is asked for, and giving up there ends the import.
// `newSheet` skips the destination question, and choosing a new sheet in that dialog leads to the
// same steps.
void importFromFile(QWidget* context, bool newSheet, state::ProviderContainer& container) {
  QPointer<QWidget> guard(context);
  if (!guard) return;
  auto createThenPick = [guard, &container] {
    if (!guard) return;
    openImportCreateSheetDialog(guard, container, [guard, &container](std::optional<std::string> id) {
      if (!id || !guard) return;
      pickAndRun(guard, container);
    });
  };
  if (newSheet) return createThenPick();
  showImportTargetDialog(guard, container, [guard, &container, createThenPick](std::optional<ImportTarget> target) {
    if (!target || !guard) return;
    if (*target == ImportTarget::newSheet) return createThenPick();
    pickAndRun(guard, container);
  });
}

void runGenericImportFromPickedFile(QWidget* context, const std::string& path, state::ProviderContainer& container) {
  auto flow = std::make_shared<Flow>(container, context, "importFromFile");
  if (!flow->alive()) return;
  flow->openLoading();
  readOffThread(flow, path, false, [flow](std::optional<std::string> text, bool) {
    if (!flow->alive()) return;
    // A missing text and an empty one get the same message here, unlike in the manual order
    // import.
    if (!text || text->empty()) return flow->fail(QStringLiteral("Could not read file"));
    if (looksBinary(*text)) return flow->fail(QStringLiteral("No valid columns found in file"));
    flow->setProgress(QStringLiteral("Parsing CSV data..."));
    parseOffThread(flow, std::move(*text), [flow](std::shared_ptr<const ImportPreview> preview) {
      if (!hasColumns(preview)) return flow->fail(QStringLiteral("No valid columns found in file"));
      // The loading dialog has to be gone before the preview dialog opens on the same window.
      flow->closeLoading();
      showImportPreviewDialog(flow->window, flow->container, ImportMode::trades);
    });
  });
}

void readAndParsePickedFile(QWidget* context, const std::string& path, state::ProviderContainer& container,
                            PickedFileSteps steps) {
  auto flow = std::make_shared<Flow>(container, context, "readAndParsePickedFile");
  if (!flow->alive()) return;
  // If the caller gave no `fail`, this stays empty and errors go to the broker import error
  // dialog.
  flow->show = steps.fail;
  flow->unreadable = QStringLiteral("Could not read file");
  // No timer is started, so a slow parse is waited for, however long it takes.
  flow->timed = false;
  flow->openLoading();
  readOffThread(flow, path, false, [flow, parsed = steps.parsed](std::optional<std::string> text, bool) {
    if (!flow->alive()) return;
    if (!text || text->empty()) return flow->fail(QStringLiteral("Could not read file"));
    if (looksBinary(*text)) return flow->fail(QStringLiteral("No valid columns found in file"));
    flow->setProgress(QStringLiteral("Parsing CSV data..."));
    parseOffThread(flow, std::move(*text), [flow, parsed](std::shared_ptr<const ImportPreview> preview) {
      if (!hasColumns(preview)) return flow->fail(QStringLiteral("No valid columns found in file"));
      flow->closeLoading();
      // `parsed` may be left out; the preview is then only stored. It gets the window, not the
      // element that started the flow.
      if (parsed) parsed(flow->window, std::move(preview));
    });
  });
}

void showManualOrderImportDialog(QWidget* context, state::ProviderContainer& container) {
  QPointer<QWidget> guard(context);
  if (!guard) return;
  // The sheet comes first, then the file, so a cancel at either point leaves before any loading
  // dialog is shown. The id is kept through both worker steps and handed to the preview dialog in
  // orders mode.
  pickImportSheetTarget(guard, container, [guard, &container](std::optional<std::string> sheetId) {
    if (!sheetId || !guard) return;
    const auto path = pickImportFile(container, guard->window());
    if (!path || !guard) return;
    auto flow = std::make_shared<Flow>(container, guard, "showManualOrderImportDialog");
    flow->openLoading();
    readOffThread(flow, *path, true, [flow, sheetId](std::optional<std::string> text, bool hadBytes) {
      if (!flow->alive()) return;
      // Separates two cases: a file that gave no bytes could not be read, while one holding only a
      // byte-order mark had bytes but no text and is reported as empty.
      if (!hadBytes) return flow->fail(QStringLiteral("Could not read file"));
      if (!text || text->empty()) return flow->fail(QStringLiteral("File appears to be empty"));
      if (looksBinary(*text)) return flow->fail(QStringLiteral("No valid columns found in file"));
      flow->setProgress(QStringLiteral("Parsing CSV data..."));
      parseOffThread(flow, std::move(*text), [flow, sheetId](std::shared_ptr<const ImportPreview> preview) {
        if (!hasColumns(preview)) return flow->fail(QStringLiteral("No valid columns found in file"));
        flow->closeLoading();
        showImportPreviewDialog(flow->window, flow->container, ImportMode::orders, sheetId);
      });
    });
  });
}

}  // namespace vp::import_wizard
