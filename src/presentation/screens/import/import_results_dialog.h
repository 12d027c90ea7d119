#pragma once
// The last step of the generic import: the outcome, the counts, the time taken and the
// first row errors.
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>

#include "presentation/widgets/blurred_dialog.h"
#include "services/import/records/import_records.h"
#include "state/container/provider_container.h"

class QLabel;

namespace vp {

class PrimaryButton;

enum class ImportOutcome { success, nothingNew, withErrors, failed };

// Success: nothing failed and something was imported; nothing new: nothing failed and
// every trade was a duplicate of one the sheet holds; with errors: anything failed.
// Forced duplicates play no part.
ImportOutcome importOutcome(const ImportResult& result);
// "450ms", "59s", "2m 5s"; whole units cut towards zero.
QString formatImportDuration(std::chrono::microseconds duration);

// One tile: icon, value, label. Properties "statLabel" and "statValue" for readers.
class ImportStatItem : public QWidget {
  Q_OBJECT
 public:
  ImportStatItem(int icon, const QColor& color, const QString& value, const QString& label, QWidget* parent = nullptr);
};

class ImportResultsDialog : public QWidget {
  Q_OBJECT
 public:
  // `forced`: the duplicates the user loaded anyway. `onDone` runs for "Done".
  ImportResultsDialog(const ImportResult& result, int64_t forced, std::function<void()> onDone,
                      QWidget* parent = nullptr);

  QLabel* titleLabel() const { return _title; }
  // The line under the title of a run that found nothing new; null otherwise.
  QLabel* noteLabel() const { return _note; }
  PrimaryButton* doneButton() const { return _done; }
  // label -> value text of each tile, in order.
  QList<QPair<QString, QString>> tiles() const;
  // The texts of the listed errors, then the more-errors line when there is one.
  QStringList errorLines() const;
  QString moreErrorsText() const;

 private:
  QLabel* _title = nullptr;
  QLabel* _note = nullptr;
  QLabel* _more = nullptr;
  PrimaryButton* _done = nullptr;
};

// Over a barrier that a click dismisses (which leaves the import's state set); "Done"
// clears the import's state first. `onClosed` runs once it has closed, or at once when
// there is no window.
void showImportResultsDialog(QWidget* window, int64_t forced, const ImportResult& result,
                             state::ProviderContainer& container, std::function<void()> onClosed = {});

}  // namespace vp
