/*
 * Carries a picked broker statement from a file path, or a text already read, to the result
 * dialog. The entry points look up a BrokerImportMember, which describes the broker, and start a
 * BrokerImportTask that owns itself and ends through finish(). The task alternates between
 * threads: reading, checking, importing and inserting chosen duplicates run on the worker pool,
 * while dialogs, options and the task's own fields stay on the UI thread. Stages hand over by
 * value structs (Prepared, Ran, Forced), and exceptions inside the pool work become texts in them.
 * The order is environment, progress dialog, check, options, account question, import, duplicates,
 * result.
 */
#include "presentation/screens/import/broker_file_import_handlers.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <stdexcept>
#include <mutex>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "domain/utils/json.h"
#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/import/broker_import_dialogs.h"
#include "presentation/screens/import/import_duplicates_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/broker_adapters/ib_account_type.h"
#include "services/import/duplicates/forced_duplicates.h"
#include "services/import/reading/import_file_decoder.h"
#include "services/import/reading/import_file_reader.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/broker_import_options_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "services/platform/worker_pool.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace state {
// Keeps the importers behind a provider, so a container that overrides it decides which importers
// a task gets. A task reads it one time in prepareEnvironment() and then shares the pointer with
// its pool work.
const Provider<std::shared_ptr<BrokerImporterFactory>> brokerImporterFactoryProvider(
    "brokerImporterFactoryProvider", [](Ref&) { return statementImporterFactory(); });
}  // namespace state

namespace {

// Rethrowing is the way to get at the type behind an exception_ptr. `error` must hold an
// exception, so call this with std::current_exception() inside a catch block. A thrown value that
// is not a std::exception, such as an int, yields "Unknown error".
std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// Runs `work` on the thread pool and `then` with its value on the thread of `context`;
// nothing runs when `context` has gone by then. `work` must not throw.
template <class T>
void inBackground(QObject* context, std::function<T()> work, std::function<void(T)> then) {
  // The watcher is a child of `context`, so it goes when `context` does and the callback goes with
  // it. That does not stop work already on the pool, which runs to its end; whatever `work`
  // captures must therefore be owned by it or outlive it.
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)] {
    T value = watcher->result();
    // Deferred, because the watcher is still emitting `finished` here and this lambda, with the
    // `then` it holds, belongs to that connection. Deleting at once would destroy `then` before
    // the call below.
    watcher->deleteLater();
    then(std::move(value));
  });
  // Set after the connection above, so that work which ends at once still reaches the callback.
  watcher->setFuture(QtConcurrent::run(&vp::workerPool(), std::move(work)));
}

// The progress text an importer reports from its thread. Reports are posted to the UI
// thread at most one at a time; a report that arrives while one is on its way only
// replaces the text, so the dialog shows the latest and a fast importer cannot flood the
// event queue.
class ProgressChannel {
 public:
  explicit ProgressChannel(QObject* receiver) : _receiver(receiver) {}
  // Takes no lock, so call it before work that posts is started; the task does so in its
  // constructor.
  void setApply(std::function<void(const std::string&)> apply) { _apply = std::move(apply); }

  // Any thread.
  void post(std::string text) {
    std::lock_guard lock(_mutex);
    _latest = std::move(text);
    // A delivery is already queued and will read `_latest` when it runs. With posts "1", "2" and
    // "3" before the UI thread gets round to it, one event is queued and the dialog shows "3".
    if (_pending) return;
    _pending = true;
    // Queued even when the caller is on the receiver's own thread. A direct call would enter
    // deliver() with `_mutex` still held and lock it a second time.
    QMetaObject::invokeMethod(_receiver, [this] { deliver(); }, Qt::QueuedConnection);
  }
  // UI thread.
  void set(std::string text) {
    {
      std::lock_guard lock(_mutex);
      _latest = std::move(text);
    }
    // Shows the text at once. `_pending` is left as it is, since an event queued by post() may
    // still be on its way; clearing it here would let a second one be queued beside it.
    deliver(false);
  }
  std::string latest() {
    std::lock_guard lock(_mutex);
    return _latest;
  }

 private:
  // Copies the text under the lock and applies it after releasing it, so a worker in post() never
  // waits for the dialog to update. `queued` tells whether this call is the event that post()
  // announced, which is what makes room for the next one.
  void deliver(bool queued = true) {
    std::string text;
    {
      std::lock_guard lock(_mutex);
      if (queued) _pending = false;
      text = _latest;
    }
    if (_apply) _apply(text);
  }

  QObject* _receiver;  // the import's task, on the UI thread; outlives every post
  std::function<void(const std::string&)> _apply;
  std::mutex _mutex;
  std::string _latest;
  bool _pending = false;
};

// What reading and checking the file found.
struct Prepared {
  // `summary` is a layout that the first importer recognises as a summary and turns down, with its
  // own help text. `unrecognised` means that no importer accepted the text, and `failed` that
  // something threw.
  enum class Status { ok, unreadable, undecodable, summary, unrecognised, failed };
  Status status = Status::failed;
  // Set once the text has been read and is not empty. The later import runs on this same text, so
  // the file is not read a second time.
  std::shared_ptr<const std::string> content;
  // Meaningful with Status::ok alone; otherwise it stays 0, which is also a valid index.
  size_t chosen = 0;                        // index into the member's importers
  std::optional<std::string> fileAccount;  // IBKR Flex
  std::string error;                        // failed
};

// The outcome of an importer's run: a present `result` is success, and without one `error` says
// why. Test `result`, not `error`, as an exception's text may be empty.
struct Ran {
  std::optional<ImportResult> result;
  std::string error;
};

// The outcome of inserting the duplicates the user chose. `count` counts when `error` is absent.
struct Forced {
  int64_t count = 0;
  std::optional<std::string> error;
};

// One import, from the progress dialog to the result. Lives on the UI thread and deletes
// itself when it ends.
class BrokerImportTask : public QObject {
 public:
  // The task gets no parent, so closing the window does not delete it in the middle of its work;
  // `_anchor` turns null instead and the stages check it where they need to ask something. Dialogs
  // hang on the window rather than on `context`, which may go earlier.
  BrokerImportTask(const BrokerImportMember& member, QWidget* context, state::ProviderContainer& ref,
                   std::string sheetId, BrokerImportDone done)
      : _member(member),
        _context(context),
        _anchor(context ? context->window() : nullptr),
        _ref(ref),
        _sheetId(std::move(sheetId)),
        _done(std::move(done)),
        _progress(this) {
    // Texts that arrive while no dialog is open are not shown, but the channel keeps the latest.
    _progress.setApply([this](const std::string& text) {
      if (_loading.dialog) _loading.dialog->setProgressText(qs(text));
    });
    // No dialog exists yet, so this just stores the text that openProgress() will open with.
    _progress.set(std::string(kReadingFileText));
  }

  // Reads `file` with the progress dialog open.
  void startWithFile(std::string file) {
    // On false the failure has been reported and finish() has run, so the caller must do nothing
    // more with the task.
    if (!prepareEnvironment()) return;
    openProgress();
    prepare(std::move(file), nullptr);
  }

  // The check and import of a text read already (TradingView's second stage).
  void startWithContent(std::shared_ptr<const std::string> content, std::optional<std::string> zoneId) {
    _failureName = "runTradingViewImport";
    _presetZone = std::move(zoneId);
    // Marks the zone as handed over even when it is empty. Without the flag, an absent zone passed
    // by the caller could not be told from no zone passed, and readOptions() would read the
    // provider instead.
    _zoneGiven = true;
    if (!prepareEnvironment()) return;
    openProgress();
    prepare({}, std::move(content));
  }

  // TradingView's first stage: the text is read with no progress dialog open, then the
  // zone of its options is taken and the second stage runs.
  void readThenHandOver(std::string file) {
    std::function<std::optional<std::string>()> work = [file] {
      try {
        return readImportFileContent(file);
      } catch (...) {
        // A read that throws ends like one that returns nothing: both give the could-not-read
        // message, as does an empty text.
        return std::optional<std::string>();
      }
    };
    inBackground<std::optional<std::string>>(this, std::move(work), [this](std::optional<std::string> text) {
      if (!text || text->empty()) return fail(std::string(kCouldNotReadFile));
      auto zoneId = _ref.read(state::tradingViewImportOptionsProvider).timezoneId;
      // The widget that began the import went away during the read, so the task ends without a
      // message. finish() still calls `_done`.
      if (!_context) return finish();
      startWithContent(std::make_shared<const std::string>(std::move(*text)), std::move(zoneId));
    });
  }

 private:
  // Fetches on the UI thread what the pool work needs, since the provider container is not touched
  // from the pool. A missing database or factory is thrown so that it takes the same path as a
  // provider that throws: logged, shown, finished.
  bool prepareEnvironment() {
    try {
      _db = _ref.read(state::databaseProvider);
      _userId = _ref.read(state::currentUserIdProvider);
      _factory = _ref.read(state::brokerImporterFactoryProvider);
      if (!_db || !_factory) throw std::runtime_error("No open database");
    } catch (...) {
      failWith(std::current_exception());
      return false;
    }
    return true;
  }

  void openProgress() {
    _loading = showBrokerImportLoadingDialog(_anchor, qs(_progress.latest()));
  }
  // May be called any number of times. The handle is emptied before the dialog is told to close,
  // so a call that comes back in during the closing finds nothing to do, and late progress finds
  // no dialog. An exception from closing is dropped, so it cannot replace the outcome about to be
  // shown.
  void closeProgress() {
    if (!_loading.close) return;
    auto close = std::move(_loading.close);
    _loading = {};
    try {
      close(std::nullopt);
    } catch (...) {
    }
  }

  // Reads (unless `given`), decodes and checks the file off the UI thread.
  void prepare(std::string file, std::shared_ptr<const std::string> given) {
    // `member` and `progress` are raw pointers used on the pool. They stay valid because the task
    // cannot reach finish() until this work has returned and its callback runs; keep that so when
    // adding a way to cancel. The database and factory are shared pointers, copied.
    const BrokerImportMember* member = &_member;
    auto db = _db;
    auto factory = _factory;
    ProgressChannel* progress = &_progress;
    std::function<Prepared()> work = [member, db, factory, progress, file = std::move(file), given]() {
      Prepared out;
      try {
        std::shared_ptr<const std::string> content = given;
        if (!content) {
          std::optional<std::string> read;
          if (member->reading == BrokerFileReading::text) {
            read = readImportFileContent(file);
          } else {
            read = readImportFileBytes(file);
          }
          if (!read || read->empty()) {
            out.status = Prepared::Status::unreadable;
            return out;
          }
          // With decodedBytes the raw bytes are turned into text first. A file with bytes that
          // decode to an empty text is reported as undecodable, which differs from the unreadable
          // of an empty file. Other byte readings hand the bytes on as they are.
          if (member->reading == BrokerFileReading::decodedBytes) {
            std::string text = decodeImportFile(std::move(*read));
            if (text.empty()) {
              out.status = Prepared::Status::undecodable;
              return out;
            }
            read = std::move(text);
          }
          content = std::make_shared<const std::string>(std::move(*read));
        }
        if (member->validatingText) progress->post(*member->validatingText);
        out.content = content;
        const std::string_view text(*content);
        bool found = false;
        // Importers are tried in the member's order and the first whose validate() accepts wins,
        // so one that accepts more loosely belongs after a stricter one. If importer 0 declines
        // and importer 1 accepts, `chosen` is 1 and any importers after it are not asked.
        for (size_t i = 0; i < member->importers.size(); ++i) {
          auto importer = factory->make(member->importers[i].kind, *db);
          // Asked of the first importer alone, and before validate(), so a summary gets its own
          // message instead of being matched by an importer. The test on `summaryHelpText` is also
          // what lets afterPrepare() dereference it for this status.
          if (i == 0 && member->summaryHelpText && importer->isSummaryRejectLayout(text)) {
            out.status = Prepared::Status::summary;
            return out;
          }
          if (importer->validate(text)) {
            out.chosen = i;
            found = true;
            // Taken now, before any trade is imported, so that the user can still stop when the
            // account is the wrong one.
            if (member->checksAccount) out.fileAccount = importer->extractAccountId(text);
            break;
          }
        }
        out.status = found ? Prepared::Status::ok : Prepared::Status::unrecognised;
      } catch (...) {
        out.status = Prepared::Status::failed;
        out.error = errorText(std::current_exception());
      }
      return out;
    };
    inBackground<Prepared>(this, std::move(work), [this](Prepared prepared) { afterPrepare(std::move(prepared)); });
  }

  // Back on the UI thread with the progress dialog still open. The statuses other than ok end the
  // task here: the four foreseen ones with a plain message, `failed` with a logged one.
  void afterPrepare(Prepared prepared) {
    switch (prepared.status) {
      case Prepared::Status::unreadable: return fail(std::string(kCouldNotReadFile));
      case Prepared::Status::undecodable: return fail(std::string(kCouldNotDecodeFile));
      case Prepared::Status::summary: return fail(*_member.summaryHelpText);
      case Prepared::Status::unrecognised: return fail(_member.helpText);
      case Prepared::Status::failed: return failWithText(prepared.error);
      case Prepared::Status::ok: break;
    }
    _content = std::move(prepared.content);
    _chosen = prepared.chosen;
    try {
      readOptions();
      // On false the task has either finished or waits for the answer to the question, whose
      // callback starts the importer itself. Going on here would import before the user has
      // answered.
      if (_member.checksAccount && !confirmAccount(prepared.fileAccount)) return;
    } catch (...) {
      return failWith(std::current_exception());
    }
    runImporter();
  }

  // The zone and plan of the member's options, read whichever importer runs.
  void readOptions() {
    using namespace state;
    std::optional<std::string> zoneId;
    switch (_member.options) {
      // Leaves the zone and both plans unset.
      case BrokerOptionsSource::none: return;
      case BrokerOptionsSource::tradovate: {
        const auto& o = _ref.read(tradovateImportOptionsProvider);
        zoneId = o.timezoneId;
        _tradovatePlan = o.plan;
        break;
      }
      case BrokerOptionsSource::ninjaTrader: {
        const auto& o = _ref.read(ninjatraderImportOptionsProvider);
        zoneId = o.timezoneId;
        _ninjaTraderPlan = o.plan;
        break;
      }
      case BrokerOptionsSource::oanda: zoneId = _ref.read(oandaImportOptionsProvider).timezoneId; break;
      case BrokerOptionsSource::lightspeed: zoneId = _ref.read(lightspeedImportOptionsProvider).timezoneId; break;
      case BrokerOptionsSource::tradingView:
        // A given zone is used even when it is empty; it then meets the same rules below as one
        // read from the options.
        zoneId = _zoneGiven ? _presetZone : _ref.read(tradingViewImportOptionsProvider).timezoneId;
        break;
      case BrokerOptionsSource::webull: zoneId = _ref.read(webullImportOptionsProvider).timezoneId; break;
      case BrokerOptionsSource::wallClock:
        zoneId = _ref.read(wallClockImportOptionsProvider(_member.wallClockKey)).timezoneId;
        break;
    }
    // For such members an unset or empty choice means that the importer gets no zone. For the
    // others even an unset choice goes to resolveBrokerImportTimezone(), which settles what to
    // use.
    if (_member.unsetZoneMeansNone && (!zoneId || zoneId->empty())) {
      _zone.reset();
      return;
    }
    _zone = resolveBrokerImportTimezone(_ref, zoneId);
  }

  // The sheet's linked account against the file's; false when the import stops here (the
  // question is then open, or the window has gone).
  bool confirmAccount(const std::optional<std::string>& fromFile) {
    std::optional<std::string> fileAccount;
    if (fromFile) fileAccount = trimUtf8(*fromFile);
    const std::optional<std::string> linked = linkedAccount();
    if (!linked || !fileAccount || fileAccount->empty() || *linked == *fileAccount) return true;
    closeProgress();
    // With no window left there is nobody to ask, so the import ends before any trade is written.
    if (!_anchor) {
      finish();
      return false;
    }
    const QString content = QStringLiteral("This file is from account ") + qs(*fileAccount) +
                            QStringLiteral(", but this sheet is linked to ") + qs(*linked) +
                            QStringLiteral(". Importing will mix trades from two different accounts into one "
                                           "sheet.\n\nContinue anyway?");
    showBlurredDialog(
        _anchor,
        [content](const DialogClose& close) {
          auto* body = new QLabel(content);
          body->setObjectName(QStringLiteral("vpAccountMismatchText"));
          body->setWordWrap(true);
          body->setMinimumWidth(320);
          body->setMaximumWidth(440);
          QFont f = body->font();
          f.setPixelSize(13);
          body->setFont(f);
          QPalette p = body->palette();
          p.setColor(QPalette::WindowText, colors::text);
          body->setPalette(p);
          auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); });
          auto* proceed = new PrimaryButton(QStringLiteral("Import anyway"), [close] { close(QVariant(true)); });
          proceed->setDestructive(true);
          return buildImportAlertBox(QStringLiteral("Account ID mismatch"), colors::error, body, {cancel, proceed});
        },
        [self = QPointer<BrokerImportTask>(this)](std::optional<QVariant> answer) {
          if (!self) return;
          // Dismissing the dialog without a button counts as Cancel. On a yes the progress dialog,
          // closed before the question, is opened again for the import.
          if (!answer || !answer->toBool()) return self->finish();
          self->openProgress();
          self->runImporter();
        });
    return false;
  }

  // Reads `accountId` from the sheet's import settings, the key runImporter() writes after an
  // account-checking import. No settings, no key, null and blanks all mean not linked. Settings of
  // the wrong form throw into the catch below, which logs them and also answers not linked, so
  // they do not stop the import.
  std::optional<std::string> linkedAccount() {
    try {
      const auto sheet = _db->sheetsDao().getSheet(_sheetId);
      if (!sheet || !sheet->importSettings || sheet->importSettings->empty()) return std::nullopt;
      const std::optional<Json> parsed = parseJson(*sheet->importSettings);
      if (!parsed) throw std::runtime_error("FormatException: the import settings are not JSON");
      const Json& settings = *parsed;
      if (!settings.is_object()) return std::nullopt;
      const auto it = settings.find("accountId");
      if (it == settings.end() || it->is_null()) return std::nullopt;
      if (!it->is_string()) throw std::runtime_error("accountId is not a text");
      std::string id = trimUtf8(it->get<std::string>());
      if (id.empty()) return std::nullopt;
      return id;
    } catch (...) {
      debugLog("ibkr_flex", "sheet importSettings read failed: " + errorText(std::current_exception()) + "\n");
      return std::nullopt;
    }
  }

  // Expects `_content`, `_chosen` and the options to be set, and the progress dialog to be open.
  // It is reached directly from afterPrepare() or from the answer to the account question.
  void runImporter() {
    const BrokerImporterChoice& choice = _member.importers[_chosen];
    if (choice.importingText) _progress.set(*choice.importingText);
    BrokerImporterRun args;
    args.content = *_content;
    args.sheetId = _sheetId;
    args.userId = _userId;
    // Zone and plan are passed to importers that ask for them. readOptions() reads them for the
    // member as a whole, so two importers of one member may differ in what they receive.
    if (choice.takesZone) args.zone = _zone;
    if (choice.takesPlan) {
      // A plan is passed only from the options the member names, so an importer that takes plans
      // gets at most one of the two.
      args.tradovatePlan = _member.options == BrokerOptionsSource::tradovate ? _tradovatePlan : std::nullopt;
      args.ninjaTraderPlan = _member.options == BrokerOptionsSource::ninjaTrader ? _ninjaTraderPlan : std::nullopt;
    }
    ProgressChannel* progress = &_progress;
    // Called on the pool thread, so it goes through post() and not set(), which would touch the
    // dialog from the wrong thread.
    args.onProgress = [progress](int done, int total, const std::string& label) {
      progress->post(brokerImportProgressText(done, total, label));
    };
    auto db = _db;
    auto factory = _factory;
    auto content = _content;  // keeps the text alive for `args.content`
    const bool recordAccount = _member.checksAccount;
    const std::string sheetId = _sheetId;
    const BrokerImporterKind kind = choice.kind;
    std::function<Ran()> work = [db, factory, content, args, recordAccount, sheetId, kind]() {
      Ran out;
      try {
        // Made anew on the pool thread; the importer that checked the file was dropped with that
        // stage.
        auto importer = factory->make(kind, *db);
        ImportResult result = importer->run(args);
        // Links the sheet to the account the importer reports, so that the next import has
        // something to compare with. This comes after run(), so a run that throws leaves the link
        // as it was. The inner catch keeps a failed write from turning a finished import into a
        // failed one.
        if (recordAccount && result.accountId && !result.accountId->empty()) {
          try {
            Json settings = Json::object();
            settings["accountId"] = *result.accountId;
            settings["accountType"] = ibAccountTypeFor(result.accountId);
            db->sheetsDao().updateImportSettings(sheetId, toCompactJson(settings));
          } catch (...) {
            debugLog("ibkr_flex", "importSettings update failed: " + errorText(std::current_exception()) + "\n");
          }
        }
        out.result = std::move(result);
      } catch (...) {
        out.error = errorText(std::current_exception());
      }
      return out;
    };
    // The progress dialog goes first in either case, so the error, the duplicates question or the
    // result does not appear together with it.
    inBackground<Ran>(this, std::move(work), [this](Ran ran) {
      closeProgress();
      if (!ran.result) return failWithText(ran.error);
      afterRun(std::move(*ran.result));
    });
  }

  // The importer has finished by now; what remains is whether to add rows it held back as
  // duplicates. With no candidates the result is shown at once.
  void afterRun(ImportResult result) {
    _result = std::make_shared<ImportResult>(std::move(result));
    if (_result->duplicateCandidates.empty()) return showResult(0);
    if (!_anchor) return finish();
    // A shared, constant copy: the dialog and later the pool work both read it, without depending
    // on the task's `_result`.
    auto candidates = std::make_shared<const std::vector<ImportDuplicateCandidate>>(_result->duplicateCandidates);
    showImportDuplicatesDialog(_anchor, candidates, _result->imported,
                               [self = QPointer<BrokerImportTask>(this), candidates](
                                   std::optional<ChosenDuplicateKeys> chosen) {
                                 if (!self) return;
                                 // Closing the dialog and choosing nothing come to the same: the
                                 // result is shown with 0 forced rows.
                                 if (!chosen || chosen->empty()) return self->showResult(0);
                                 self->insertForced(candidates, std::move(*chosen));
                               },
                               _ref.read(state::userTimezoneProvider));
  }

  // Inserts the candidates whose keys were chosen, on the pool, under the source label of the
  // importer that ran. No progress dialog is open during this. An error is reported through the
  // import's failure path and the result dialog is then not shown.
  void insertForced(std::shared_ptr<const std::vector<ImportDuplicateCandidate>> candidates,
                    ChosenDuplicateKeys chosen) {
    auto db = _db;
    const std::string sheetId = _sheetId;
    const std::string label = _member.importers[_chosen].sourceLabel;
    const std::string userId = _userId;
    std::function<Forced()> work = [db, candidates, chosen = std::move(chosen), sheetId, label, userId]() {
      Forced out;
      try {
        out.count = insertForcedDuplicates(*candidates, *db, chosen, sheetId, label, userId);
      } catch (...) {
        out.error = errorText(std::current_exception());
      }
      return out;
    };
    inBackground<Forced>(this, std::move(work), [this](Forced forced) {
      if (forced.error) return failWithText(*forced.error);
      showResult(forced.count);
    });
  }

  // `forced` is the number of duplicates added on request, kept apart from the importer's own
  // figures. The task stays alive while the result is shown and ends, calling `_done`, when that
  // dialog reports back.
  void showResult(int64_t forced) {
    BrokerImportResultCopy copy{qs(_member.resultTitle), qs(_member.totalPrefix)};
    showBrokerImportResultDialog(forced, _anchor, *_result, copy,
                                 [self = QPointer<BrokerImportTask>(this)] {
                                   if (self) self->finish();
                                 });
  }

  // An early stop with a message of the member's (nothing in the debug output).
  void fail(const std::string& message) {
    closeProgress();
    showBrokerImportError(_anchor, qs(message));
    finish();
  }
  // Use this inside a catch block with std::current_exception(); it logs and shows the text, then
  // finishes the task.
  void failWith(std::exception_ptr error) { failWithText(errorText(error)); }
  // A failure while importing: the routine's line, then "Import failed: ".
  void failWithText(const std::string& error) {
    debugLogLine(_failureName + " failed: " + error + "\n");
    closeProgress();
    showBrokerImportError(_anchor, QStringLiteral("Import failed: ") + qs(error));
    finish();
  }

  // The one way a task ends. The flag makes later calls do nothing, so `_done` runs at most one
  // time. Deletion is deferred because the callers are still inside the task's member functions;
  // after calling this they should just return.
  void finish() {
    if (_finished) return;
    _finished = true;
    closeProgress();
    if (auto done = std::move(_done)) done();
    deleteLater();
  }

 public:
  std::string _failureName;  // the routine named in failure lines

 private:
  // A reference, also used from the pool, so the member must outlive the task. A member built on
  // the caller's stack would not do.
  const BrokerImportMember& _member;
  QPointer<QWidget> _context;
  QPointer<QWidget> _anchor;  // the window; null once it has gone
  // Read on the UI thread alone; it must outlive the task.
  state::ProviderContainer& _ref;
  std::string _sheetId;
  BrokerImportDone _done;
  ProgressChannel _progress;
  BrokerImportLoadingHandle _loading;

  std::shared_ptr<db::AppDatabase> _db;
  std::shared_ptr<BrokerImporterFactory> _factory;
  std::string _userId;
  // Never changed once set, so the pool may read it while the task holds it.
  std::shared_ptr<const std::string> _content;
  size_t _chosen = 0;
  // Has meaning only when `_zoneGiven` is true, and may be empty even then.
  std::optional<std::string> _presetZone;
  bool _zoneGiven = false;
  // What an importer with `takesZone` receives; empty means no zone.
  std::optional<std::string> _zone;
  std::optional<TradovatePlan> _tradovatePlan;
  std::optional<NinjaTraderPlan> _ninjaTraderPlan;
  std::shared_ptr<ImportResult> _result;
  bool _finished = false;
};

// Creates the task without starting it. The caller starts it with exactly one of the start methods
// and must not delete it. The failure name is set here, so even a failure in prepareEnvironment()
// is logged under the handler's name.
BrokerImportTask* makeTask(const BrokerImportMember& member, QWidget* context, state::ProviderContainer& ref,
                           const std::string& sheetId, BrokerImportDone done) {
  auto* task = new BrokerImportTask(member, context, ref, sheetId, std::move(done));
  task->_failureName = member.handlerName;
  return task;
}

// An unknown name starts nothing but still calls `done`, so a caller waiting for the end is not
// left hanging. The name must match the member's handler name to the letter, which a compiler
// cannot check.
void runNamed(std::string_view handlerName, QWidget* context, state::ProviderContainer& ref,
              const std::string& file, const std::string& sheetId, BrokerImportDone done) {
  const BrokerImportMember* member = brokerImportMemberNamed(handlerName);
  if (!member) {
    if (done) done();
    return;
  }
  runBrokerFileImport(*member, context, ref, file, sheetId, std::move(done));
}

}  // namespace

// Returns before the import is over; `done` tells when it has ended, whether it succeeded, failed
// or was cancelled. `member` must stay alive until then.
void runBrokerFileImport(const BrokerImportMember& member, QWidget* context, state::ProviderContainer& ref,
                         const std::string& file, const std::string& sheetId, BrokerImportDone done) {
  BrokerImportTask* task = makeTask(member, context, ref, sheetId, std::move(done));
  if (member.readsBeforeProgress) {
    task->readThenHandOver(file);
  } else {
    task->startWithFile(file);
  }
}

// For a text the caller has read already, so no file is opened. `timezoneId` replaces the stored
// TradingView option, even when it is absent.
void runTradingViewImport(QWidget* context, std::string content, state::ProviderContainer& ref,
                          const std::string& sheetId, std::optional<std::string> timezoneId, BrokerImportDone done) {
  const BrokerImportMember* member = brokerImportMemberForKey("tradingview");
  BrokerImportTask* task = makeTask(*member, context, ref, sheetId, std::move(done));
  task->startWithContent(std::make_shared<const std::string>(std::move(content)), std::move(timezoneId));
}

// Returns an empty function for an unknown key, so test the result before calling it. The handler
// keeps a pointer to the member, not a copy.
BrokerFileImportHandler brokerFileImportHandlerFor(std::string_view key) {
  const BrokerImportMember* member = brokerImportMemberForKey(key);
  if (!member) return {};
  return [member](QWidget* context, state::ProviderContainer& ref, const std::string& file,
                  const std::string& sheetId, BrokerImportDone done) {
    runBrokerFileImport(*member, context, ref, file, sheetId, std::move(done));
  };
}

// This and the functions below differ in nothing but the name they pass on. When renaming one,
// change the string along with it: a stale string still compiles, but runNamed() would then find
// no member and just call `done`.
void runSilexxImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                    const std::string& sheetId, BrokerImportDone done) {
  runNamed("runSilexxImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runSierraChartImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done) {
  runNamed("runSierraChartImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runSterlingTraderImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                            const std::string& sheetId, BrokerImportDone done) {
  runNamed("runSterlingTraderImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runOandaImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                   const std::string& sheetId, BrokerImportDone done) {
  runNamed("runOandaImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runTc2000ImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                    const std::string& sheetId, BrokerImportDone done) {
  runNamed("runTc2000ImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runTastytradeImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                        const std::string& sheetId, BrokerImportDone done) {
  runNamed("runTastytradeImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runThinkorSwimImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done) {
  runNamed("runThinkorSwimImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runTdDirectImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                      const std::string& sheetId, BrokerImportDone done) {
  runNamed("runTdDirectImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runTradeZeroImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done) {
  runNamed("runTradeZeroImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runRithmicImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                     const std::string& sheetId, BrokerImportDone done) {
  runNamed("runRithmicImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runLightspeedImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                        const std::string& sheetId, BrokerImportDone done) {
  runNamed("runLightspeedImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runMoomooImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                    const std::string& sheetId, BrokerImportDone done) {
  runNamed("runMoomooImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runQuestradeImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done) {
  runNamed("runQuestradeImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runEtradePowerImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done) {
  runNamed("runEtradePowerImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
// Reading ahead of the progress dialog is not arranged here; it follows from the member's
// `readsBeforeProgress`, as for any other broker.
void runTradingViewImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done) {
  runNamed("runTradingViewImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runWebullImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                    const std::string& sheetId, BrokerImportDone done) {
  runNamed("runWebullImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runCapitalComImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                        const std::string& sheetId, BrokerImportDone done) {
  runNamed("runCapitalComImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runQuantowerImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done) {
  runNamed("runQuantowerImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runMotiveWaveImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                        const std::string& sheetId, BrokerImportDone done) {
  runNamed("runMotiveWaveImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runTickblazeImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done) {
  runNamed("runTickblazeImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runTefsEvolutionImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                           const std::string& sheetId, BrokerImportDone done) {
  runNamed("runTefsEvolutionImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
// The account question likewise depends on the member's `checksAccount`, not on this entry point.
void runIbkrFlexImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                      const std::string& sheetId, BrokerImportDone done) {
  runNamed("runIbkrFlexImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runFtmoImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                  const std::string& sheetId, BrokerImportDone done) {
  runNamed("runFtmoImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runMatchTraderImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done) {
  runNamed("runMatchTraderImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runCqgImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                 const std::string& sheetId, BrokerImportDone done) {
  runNamed("runCqgImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runAtasImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                  const std::string& sheetId, BrokerImportDone done) {
  runNamed("runAtasImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runTradovateImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                       const std::string& sheetId, BrokerImportDone done) {
  runNamed("runTradovateImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runNinjaTraderImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                         const std::string& sheetId, BrokerImportDone done) {
  runNamed("runNinjaTraderImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runCtraderImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                     const std::string& sheetId, BrokerImportDone done) {
  runNamed("runCtraderImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runTopStepImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                     const std::string& sheetId, BrokerImportDone done) {
  runNamed("runTopStepImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runMt5ImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                 const std::string& sheetId, BrokerImportDone done) {
  runNamed("runMt5ImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}
void runMt4ImportFromPickedFile(QWidget* context, state::ProviderContainer& ref, const std::string& file,
                                 const std::string& sheetId, BrokerImportDone done) {
  runNamed("runMt4ImportFromPickedFile", context, ref, file, sheetId, std::move(done));
}

}  // namespace vp
