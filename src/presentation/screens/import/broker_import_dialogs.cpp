/*
 * Builds the progress, error and result dialogs of an import from one alert box and opens them
 * with showBlurredDialog. Each show function hands over a builder that receives the dialog's close
 * function, makes the content and wraps it with buildImportAlertBox. The error and result dialogs
 * close through their OK button, while the progress dialog gives its close function back to the
 * caller in a handle. With a null window nothing opens, but a result dialog's onClosed still runs,
 * so the import that waits for it can finish.
 */
#include "presentation/screens/import/broker_import_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"

namespace vp {

namespace {

const QColor kDialogBackground(0x13, 0x15, 0x19);
const QColor kBrokerImportDialogsGreen(0x4D, 0x9C, 0x76);
const QColor kBrokerImportDialogsGrey(0x9E, 0x9E, 0xA3);
const QColor kBrokerImportDialogsRed(0xF0, 0x66, 0x66);

// Paints the rounded fill by hand. The corners outside the radius of 16 stay unpainted, so what
// lies behind the box shows there.
class AlertBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kDialogBackground);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }
};

// color.name() writes #rrggbb and drops the alpha, so pass opaque colours. The font is set on the
// label and not in the style sheet, which lets callers change weight or size afterwards.
QLabel* text(const QString& value, int pixelSize, const QColor& color, QWidget* parent = nullptr) {
  auto* label = new QLabel(value, parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  return label;
}

// 20 x 20 with a stroke of 2: the shared spinner is drawn for larger boxes.
class SmallSpinner : public QWidget {
 public:
  explicit SmallSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(20, 20);
    setObjectName(QStringLiteral("vpImportSpinner"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::accent, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negated start makes
    // the arc turn clockwise, and 270 * 16 leaves a gap of 90 degrees. The inset of 1 is half the
    // stroke, which keeps the line inside the 20 x 20 box.
    p.drawArc(QRectF(1, 1, 18, 18), -_angle * 16, 270 * 16);
  }
  // The timer runs only while the spinner is shown. A second show event without a hide between
  // them must not start another timer, whose predecessor's id would be lost.
  void showEvent(QShowEvent*) override {
    if (!_timer) _timer = startTimer(16);
  }
  void hideEvent(QHideEvent*) override {
    if (_timer) killTimer(_timer);
    _timer = 0;
  }
  void timerEvent(QTimerEvent*) override {
    // 6 degrees each 16 ms gives a full turn in 60 ticks, a little under a second.
    _angle = (_angle + 6) % 360;
    update();
  }

 private:
  int _timer = 0;
  int _angle = 0;
};

}  // namespace

// The returned box has no parent, so the caller has to place or delete it; content becomes its
// child and is freed with it.
QWidget* buildImportAlertBox(const QString& title, const QColor& titleColor, QWidget* content,
                             const QList<QWidget*>& actions) {
  auto* box = new AlertBox;
  // The box paints its own fill; a window style must not paint the rows over it.
  box->setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(24, 20, 24, actions.isEmpty() ? 20 : 16);
  column->setSpacing(16);
  if (!title.isEmpty()) {
    QLabel* heading = text(title, 14, titleColor, box);
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    heading->setObjectName(QStringLiteral("vpDialogTitle"));
    column->addWidget(heading);
  }
  content->setParent(box);
  column->addWidget(content);
  if (!actions.isEmpty()) column->addWidget(new DialogActionsRow(actions, box));
  // The fixed-size constraint ties the box to its layout's size hint, so it follows content that
  // grows or shrinks.
  column->setSizeConstraint(QLayout::SetFixedSize);
  return box;
}

// ---- progress ----

BrokerImportLoadingDialog::BrokerImportLoadingDialog(const QString& progressText, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  row->addWidget(new SmallSpinner(this));
  _text = text(progressText, 13, colors::text, this);
  row->addWidget(_text);
  row->setSizeConstraint(QLayout::SetFixedSize);
}

// Sizes are settled from the inside out: label, this row, then the box. The box is moved last
// because centring needs its new width; on a layer 800 wide, a box that grew to 300 goes to x =
// 250.
void BrokerImportLoadingDialog::setProgressText(const QString& value) {
  _text->setText(value);
  _text->adjustSize();
  adjustSize();
  // Grow the box and keep it centred on its layer.
  if (QWidget* box = parentWidget()) {
    box->adjustSize();
    if (QWidget* layer = box->parentWidget())
      box->move((layer->width() - box->width()) / 2, (layer->height() - box->height()) / 2);
  }
}

QString BrokerImportLoadingDialog::progressText() const { return _text->text(); }

BrokerImportLoadingHandle showBrokerImportLoadingDialog(QWidget* window, const QString& progressText) {
  BrokerImportLoadingHandle handle;
  if (!window) {
    // A callable that does nothing lets the import call close without asking whether a dialog ever
    // opened.
    handle.close = [](std::optional<QVariant>) {};
    return handle;
  }
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  // made is captured by reference and read right after the call, so the builder has to run inside
  // showBlurredDialog. The close function lives in a shared holder instead, because the handle
  // uses it long after this frame has gone.
  QPointer<BrokerImportLoadingDialog> made;
  auto holder = std::make_shared<DialogClose>();
  showBlurredDialog(
      window,
      [&made, &progressText, holder](const DialogClose& close) {
        *holder = close;
        auto* dialog = new BrokerImportLoadingDialog(progressText);
        made = dialog;
        return buildImportAlertBox(QString(), colors::text, dialog, {});
      },
      {}, options);
  handle.dialog = made;
  handle.close = [holder](std::optional<QVariant> v) {
    if (*holder) (*holder)(std::move(v));
  };
  return handle;
}

// ---- error ----

void showBrokerImportError(QWidget* window, const QString& message) {
  if (!window) return;
  showBlurredDialog(
      window,
      [message](const DialogClose& close) {
        // message was captured by value, so the caller's string need not outlive the call.
        // Wrapping between 280 and 420 pixels keeps a long message from stretching the box.
        QLabel* body = text(message, 13, QColor(0xF5, 0xF5, 0xF7));
        body->setWordWrap(true);
        body->setMinimumWidth(280);
        body->setMaximumWidth(420);
        body->setObjectName(QStringLiteral("vpErrorMessage"));
        auto* ok = new PrimaryButton(QStringLiteral("OK"), [close] { close(QVariant(true)); });
        return buildImportAlertBox(QStringLiteral("Import Error"), kBrokerImportDialogsRed, body, {ok});
      },
      {});
}

// ---- result ----

BrokerImportResultCopy ctraderImportResultCopy() { return {QStringLiteral("cTrader Import"), QStringLiteral("Total trades: ")}; }
BrokerImportResultCopy topStepImportResultCopy() { return {QStringLiteral("TopStep Import"), QStringLiteral("Total rows: ")}; }
BrokerImportResultCopy mt5ImportResultCopy() { return {QStringLiteral("MT5 Import"), QStringLiteral("Total positions: ")}; }

// The row has no parent until a layout adopts it. The number is kept as a property too, so a
// reader need not parse the label's text.
QWidget* resultRow(const QString& label, int64_t value, const QColor& color) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("vpResultRow"));
  row->setProperty("rowLabel", label);
  row->setProperty("rowValue", QVariant::fromValue<qlonglong>(value));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 3, 0, 3);
  layout->setSpacing(8);
  layout->addWidget(text(label, 13, colors::text, row), 1);
  QLabel* number = text(QString::number(value), 13, color, row);
  QFont f = tabularFont(number->font());
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  number->setFont(f);
  layout->addWidget(number);
  return row;
}

void showBrokerImportResultDialog(int64_t forcedCount, QWidget* window, const ImportResult& result,
                                  const BrokerImportResultCopy& copy, std::function<void()> onClosed) {
  if (!window) {
    if (onClosed) onClosed();
    return;
  }
  // The forced rows are counted among the duplicates, so they move from one line to the other.
  // With imported 40, duplicates 10 and forcedCount 4 the dialog shows Imported 44, forced 4 and
  // Duplicates skipped 6. forcedCount must not exceed result.duplicates, or the last figure turns
  // negative.
  const int64_t skippedDuplicates = result.duplicates - forcedCount;
  showBlurredDialog(
      window,
      [=](const DialogClose& close) {
        auto* content = new QWidget;
        content->setFixedWidth(320);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Imported and Duplicates skipped are shown even at zero; the other rows appear only when
        // they have something to count.
        column->addWidget(resultRow(QStringLiteral("Imported"), result.imported + forcedCount, kBrokerImportDialogsGreen));
        if (forcedCount > 0)
          column->addWidget(resultRow(QStringLiteral("  · loaded as forced duplicates"), forcedCount, kBrokerImportDialogsGrey));
        column->addWidget(resultRow(QStringLiteral("Duplicates skipped"), skippedDuplicates, kBrokerImportDialogsGrey));
        if (result.skipped > 0) column->addWidget(resultRow(QStringLiteral("Skipped (empty rows)"), result.skipped, kBrokerImportDialogsGrey));
        if (result.failed > 0) column->addWidget(resultRow(QStringLiteral("Errors"), result.failed, kBrokerImportDialogsRed));
        column->addSpacing(8);
        // The division drops the remainder: a count of 1999 shows as 1ms and 999 as 0ms.
        const int64_t ms = result.duration.count() / 1000;  // toward zero
        QLabel* total = text(copy.totalPrefix + QString::number(result.total) + QStringLiteral(" · ") +
                                 QString::number(ms) + QStringLiteral("ms"),
                             11, kBrokerImportDialogsGrey, content);
        QFont f = tabularFont(total->font());
        f.setPixelSize(11);
        total->setFont(f);
        total->setObjectName(QStringLiteral("vpResultTotal"));
        column->addWidget(total);
        auto* ok = new PrimaryButton(QStringLiteral("OK"), [close] { close(QVariant(true)); });
        return buildImportAlertBox(copy.title, colors::text, content, {ok});
      },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp
