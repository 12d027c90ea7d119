#pragma once
// The dialogs every broker file import ends in: the progress dialog while it works, then
// an error dialog with a message or a result dialog with the counts. All open on the
// window's overlay and are skipped without a trace when the window has gone (pass a
// QPointer that may have become null).
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "presentation/widgets/blurred_dialog.h"
#include "services/import/records/import_records.h"

class QLabel;

namespace vp {

// The alert box the three dialogs share: #131519, rounded, an optional title, the
// content and a right-aligned action row (none when `actions` is empty).
QWidget* buildImportAlertBox(const QString& title, const QColor& titleColor, QWidget* content,
                             const QList<QWidget*>& actions);

// A spinner and the running import's progress text.
class BrokerImportLoadingDialog : public QWidget {
  Q_OBJECT
 public:
  explicit BrokerImportLoadingDialog(const QString& progressText, QWidget* parent = nullptr);
  void setProgressText(const QString& text);
  QString progressText() const;

 private:
  QLabel* _text;
};

struct BrokerImportLoadingHandle {
  QPointer<BrokerImportLoadingDialog> dialog;  // null once closed
  DialogClose close;                           // the import closes it itself
};

// Over a blurred barrier that ignores taps. Null dialog when the window has gone.
BrokerImportLoadingHandle showBrokerImportLoadingDialog(QWidget* window, const QString& progressText);

// "Import Error" with the message and "OK"; a tap beside it closes it too. Returns at once.
void showBrokerImportError(QWidget* window, const QString& message);

// The title of a result dialog and how its total line begins. The cTrader, TopStep and
// MT5 imports use their own; every other import passes its title with "Total trades: ".
struct BrokerImportResultCopy {
  QString title;
  QString totalPrefix = QStringLiteral("Total trades: ");
};
BrokerImportResultCopy ctraderImportResultCopy();
BrokerImportResultCopy topStepImportResultCopy();
BrokerImportResultCopy mt5ImportResultCopy();

// The counts of the import, `forcedCount` being the duplicates the user loaded anyway.
// `onClosed` runs once the dialog is closed (by "OK" or a tap beside it), or at once when
// it cannot be opened.
void showBrokerImportResultDialog(int64_t forcedCount, QWidget* window, const ImportResult& result,
                                  const BrokerImportResultCopy& copy, std::function<void()> onClosed = {});

// One row of a result dialog: label, then the value in its colour. Object name
// "vpResultRow", properties "rowLabel" and "rowValue" for readers.
QWidget* resultRow(const QString& label, int64_t value, const QColor& color);

}  // namespace vp
