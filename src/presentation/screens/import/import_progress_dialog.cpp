/*
 * Shows a modal card that runs the pending import, mirrors its progress, and leads on to what
 * follows it. Showing the dialog schedules the import once, while a subscription to the import
 * notifier keeps the label, step count, percentage and bar current. Success closes the card and
 * passes the result to a free function that outlives it, which asks about duplicate candidates if
 * there are some and then opens the results. Failure closes the card and shows an error. The
 * container is held by reference through all these callbacks, so it must outlive them.
 */
#include "presentation/screens/import/import_progress_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "data/database/app_database.h"
#include "domain/utils/log.h"
#include "presentation/screens/import/broker_import_dialogs.h"
#include "presentation/screens/import/import_dialog_parts.h"
#include "presentation/screens/import/import_duplicates_dialog.h"
#include "presentation/screens/import/import_results_dialog.h"
#include "presentation/theme/app_colors.h"
#include "services/import/duplicates/forced_duplicates.h"
#include "services/import/wizard/import_wizard_state.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/import_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_provider.h"

namespace vp {

namespace {
constexpr int kImportProgressDialogWidth = 400;
}

ImportProgressBar::ImportProgressBar(QWidget* parent) : QWidget(parent) { setFixedHeight(8); }

// Clamps to 0..1, so 1.2 is stored as 1.0, and repaints only when the stored value changes.
void ImportProgressBar::setFraction(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (fraction == _fraction) return;
  _fraction = fraction;
  update();
}

void ImportProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF r(rect());
  const double radius = r.height() / 2;
  p.setBrush(colors::divider);
  p.drawRoundedRect(r, radius, radius);
  // Zero has to stop here, because the minimum width used below would otherwise draw a dot of
  // accent colour for an import that has not moved.
  if (_fraction <= 0) return;
  p.setBrush(colors::accent);
  // The fill is never narrower than the bar is high, which keeps its ends round. In a bar 344 wide
  // and 8 high, 1% would be 3.44 wide and is drawn as 8.
  p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * _fraction), r.height()), radius, radius);
}

ImportProgressDialog::ImportProgressDialog(state::ProviderContainer& container, QWidget* window, DialogClose close,
                                           std::function<void()> onFinished, QWidget* parent)
    : QWidget(parent), _container(container), _window(window), _close(std::move(close)),
      _onFinished(std::move(onFinished)) {
  styleImportCard(this, QStringLiteral("vpImportProgressDialog"));
  setFixedWidth(kImportProgressDialogWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(0);
  column->addWidget(new ImportIconWidget(ImportIcon::upload, 48, colors::accent, this), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(importLabel(QStringLiteral("Importing Trades"), 18, colors::text, this, 600), 0, Qt::AlignHCenter);
  column->addSpacing(8);
  _label = importLabel(QString(), 13, colors::secondaryText, this);
  _label->setAlignment(Qt::AlignHCenter);
  column->addWidget(_label);
  column->addSpacing(20);
  _bar = new ImportProgressBar(this);
  column->addWidget(_bar);
  column->addSpacing(12);
  _steps = importNumberLabel(QString(), 13, colors::secondaryText, this);
  column->addWidget(_steps, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  _percent = importNumberLabel(QString(), 28, colors::accent, this, 600);
  column->addWidget(_percent, 0, Qt::AlignHCenter);

  // The labels were created empty, so they are filled once from the current state before listening
  // for changes.
  showProgress(_container.read(state::importNotifierProvider));
  _progress = _container.listen(state::importNotifierProvider,
                                [this](const std::optional<ImportProgress>& p) { showProgress(p); });
}

// With no progress yet the card reads "Starting...", "0 / 1" and "0%"; the total of 1 is only a
// placeholder. The percentage is rounded to the nearest whole number, so 0.426 shows as 43%.
void ImportProgressDialog::showProgress(const std::optional<ImportProgress>& progress) {
  const int done = progress ? progress->done : 0;
  const int total = progress ? progress->total : 1;
  const double fraction = progress ? progress->fraction() : 0.0;
  _label->setText(progress ? QString::fromStdString(progress->label) : QStringLiteral("Starting..."));
  _steps->setText(QStringLiteral("%1 / %2").arg(done).arg(total));
  _percent->setText(QStringLiteral("%1%").arg(static_cast<int>(std::lround(fraction * 100))));
  _bar->setFraction(fraction);
}

void ImportProgressDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown more than once, for instance after being hidden; only the first show
  // queues the import.
  if (_scheduled) return;
  _scheduled = true;
  // After the first frame, so the dialog is on screen before the first report.
  QTimer::singleShot(0, this, [this] { startImport(); });
}

// Returns true only for the call that actually starts the import. The flag is set before the
// notifier is called, so a repeated call returns false and cannot launch a second run.
bool ImportProgressDialog::startImport() {
  if (_started) return false;
  _started = true;
  ++_starts;
  // The import can end after the dialog has been deleted, so the callbacks hold a guarded pointer
  // and do nothing once it is null.
  QPointer<ImportProgressDialog> self(this);
  _container.notifier(state::importNotifierProvider)
      .executeImportAsync(
          [self](ImportResult result) {
            // In a turn of its own: the import's end has the screens under the dialog take
            // the new trades in this one, and the results dialog opening (with the paint of
            // the window it uncovers) would add a frame's work to theirs.
            if (self)
              QTimer::singleShot(0, self, [self, result = std::move(result)]() mutable {
                if (self) self->finished(std::move(result));
              });
          },
          [self](std::string error) {
            if (self) self->failed(error);
          });
  return true;
}

// Everything needed afterwards is copied out of the members first, because closing gives up the
// dialog. The subscription is dropped before that too, so its callback, which captures this
// dialog, is not left registered while the dialog goes away.
void ImportProgressDialog::finished(ImportResult result) {
  QPointer<QWidget> window = _window;
  state::ProviderContainer& container = _container;
  auto onFinished = _onFinished;
  _progress = {};
  _close(QVariant(true));  // deletes this dialog later; nothing of `this` after here
  continueAfterImport(window, container, std::move(result), std::move(onFinished));
}

// Same order as on success: copy, drop the subscription, close. The flow ends here, so the finish
// callback is run directly instead of being handed on to a results dialog.
void ImportProgressDialog::failed(const std::string& error) {
  QPointer<QWidget> window = _window;
  auto onFinished = _onFinished;
  _progress = {};
  _close(QVariant(false));
  showBrokerImportError(window, QStringLiteral("Import failed: ") + QString::fromStdString(error));
  if (onFinished) onFinished();
}

// Without duplicate candidates the results open at once with a forced count of 0; otherwise the
// duplicates dialog comes first and its answer decides the count. The finish callback is either
// passed to the results dialog or run here when the flow stops early.
void continueAfterImport(QWidget* windowPtr, state::ProviderContainer& container, ImportResult result,
                         std::function<void()> onFinished) {
  QPointer<QWidget> window(windowPtr);
  auto showResults = [window, &container, onFinished](int64_t forced, const ImportResult& r) {
    // The window may have been destroyed while the duplicates dialog was open, so it is checked
    // again when the results are due.
    if (!window) {
      if (onFinished) onFinished();
      return;
    }
    showImportResultsDialog(window, forced, r, container, onFinished);
  };
  if (result.duplicateCandidates.empty()) return showResults(0, result);
  if (!window) {
    if (onFinished) onFinished();
    return;
  }
  // The candidates get their own shared copy, which the dialog and its callback can both hold
  // while the result itself is moved into the callback.
  auto candidates = std::make_shared<const std::vector<ImportDuplicateCandidate>>(result.duplicateCandidates);
  // Read before the call, since the order in which arguments are evaluated is unspecified and the
  // move of the result could come first.
  const int64_t imported = result.imported;
  showImportDuplicatesDialog(
      window, candidates, imported,
      [window, &container, candidates, result = std::move(result), showResults,
       onFinished](std::optional<ChosenDuplicateKeys> keys) {
        // Stays 0 when no keys come back, the chosen set is empty or there is no current sheet;
        // the results are shown all the same.
        int64_t forced = 0;
        if (keys && !keys->empty()) {
          // The sheet is looked up when the user answers, so the rows go to the sheet that is
          // current at that moment.
          const auto& sheet = container.read(state::currentSheetProvider);
          if (sheet.value && *sheet.value) {
            try {
              auto db = container.read(state::databaseProvider);
              forced = insertForcedDuplicates(*candidates, *db, *keys, (*sheet.value)->id, "CSV import",
                                              container.read(state::currentUserIdProvider));
              container.invalidate(state::displayTradesProvider);
            } catch (const std::exception& e) {
              debugLog("Import", std::string("insertForcedDuplicates failed: ") + e.what());
              // The displayed trades are refreshed after a failure as well, so the table does not
              // depend on how far the insert got.
              container.invalidate(state::displayTradesProvider);
              showBrokerImportError(window, QStringLiteral("Import failed: ") + QString::fromUtf8(e.what()));
              // A failed insert ends the flow with the error message: the results dialog is
              // skipped, so the finish callback must run here.
              if (onFinished) onFinished();
              return;
            }
          }
        }
        showResults(forced, result);
      },
      container.read(state::userTimezoneProvider));
}

// Showing the dialog is enough to start the import. With a null window nothing is imported, yet
// the finish callback still runs so the caller is not left waiting.
void showImportProgressDialog(QWidget* window, state::ProviderContainer& container, std::function<void()> onFinished) {
  if (!window) {
    if (onFinished) onFinished();
    return;
  }
  BlurredDialogOptions options;
  // A click outside the card must not close it while the import is running.
  options.barrierDismissible = false;
  QPointer<QWidget> host(window);
  showBlurredDialog(
      window,
      [&container, host, onFinished](const DialogClose& close) {
        return new ImportProgressDialog(container, host, close, onFinished);
      },
      {}, options);
}

}  // namespace vp
