/*
 * Turns the counts of a finished import run into the closing dialog. importOutcome() boils the
 * result down to one of four outcomes, and the constructor takes icon, colour, title and note from
 * it, then adds the count tiles, the duration and the first row errors. The whole content is built
 * once from the result passed in and does not follow later state changes. Tiles and error lines
 * carry their texts as Qt properties, which tiles() and errorLines() read back through the widget
 * tree. showImportResultsDialog() puts the dialog over the window and ties "Done" to clearing the
 * import state.
 */
#include "presentation/screens/import/import_results_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "presentation/screens/import/import_dialog_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/primary_button.h"
#include "state/providers/import_provider.h"

namespace vp {

namespace {

constexpr int kImportResultsDialogWidth = 450;
constexpr int kImportResultsDialogMaxHeight = 500;
// Errors past this number are not listed but summed up in one line below the box.
constexpr int kListedErrors = 10;
const QColor kImportResultsDialogAmber(0xF5, 0xB9, 0x45);
const QColor kDarkBox(0x0C, 0x0C, 0x0E);

}  // namespace

// The order of the tests decides. One imported trade without failures is a success even beside
// duplicates, while a single failed row gives withErrors even if nothing was imported.
ImportOutcome importOutcome(const ImportResult& result) {
  if (result.failed == 0 && result.imported > 0) return ImportOutcome::success;
  // A file imported before: a run that went well and found everything already there.
  if (result.failed == 0 && result.duplicates > 0) return ImportOutcome::nothingNew;
  if (result.failed > 0) return ImportOutcome::withErrors;
  // Reached when imported, duplicates and failed are all zero, as for a file without rows or one
  // whose rows were all skipped.
  return ImportOutcome::failed;
}

// Each cast starts from the full duration and drops the remainder, so 999,999 µs gives "999ms" and
// 59,999 ms gives "59s". 125 s gives 125 / 60 = 2 and 125 % 60 = 5, hence "2m 5s". There is no
// hour unit: 3,600 s reads "60m 0s".
QString formatImportDuration(std::chrono::microseconds duration) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(duration).count();
  if (ms < 1000) return QStringLiteral("%1ms").arg(ms);
  const auto s = duration_cast<seconds>(duration).count();
  if (s < 60) return QStringLiteral("%1s").arg(s);
  return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60);
}

// `icon` is an ImportIcon passed as int, so the header does not need the enum; callers must pass a
// valid enumerator.
ImportStatItem::ImportStatItem(int icon, const QColor& color, const QString& value, const QString& label,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("vpStatItem"));
  // ImportResultsDialog::tiles() reads these two properties by name, so a renamed key has to
  // change there too.
  setProperty("statLabel", label);
  setProperty("statValue", value);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new ImportIconWidget(static_cast<ImportIcon>(icon), 20, color, this), 0, Qt::AlignHCenter);
  column->addWidget(importNumberLabel(value, 22, colors::text, this, 600), 0, Qt::AlignHCenter);
  column->addWidget(importLabel(label, 12, colors::secondaryText, this), 0, Qt::AlignHCenter);
}

ImportResultsDialog::ImportResultsDialog(const ImportResult& result, int64_t forced, std::function<void()> onDone,
                                         QWidget* parent)
    : QWidget(parent) {
  styleImportCard(this, QStringLiteral("vpImportResultsDialog"));
  setFixedWidth(kImportResultsDialogWidth);
  // The height is capped, so a long error list must give way: it is the one part added with a
  // stretch factor and it scrolls.
  setMaximumHeight(kImportResultsDialogMaxHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(0);

  // The outcome rests on the run alone. With 5 duplicates, 2 of them forced, and nothing else, it
  // stays nothingNew although 2 trades went in.
  const ImportOutcome outcome = importOutcome(result);
  const bool completed = outcome == ImportOutcome::success || outcome == ImportOutcome::nothingNew;
  const ImportIcon icon = completed                              ? ImportIcon::checkCircle
                          : outcome == ImportOutcome::withErrors ? ImportIcon::warning
                                                                 : ImportIcon::error;
  const QColor color = completed                              ? colors::accent
                       : outcome == ImportOutcome::withErrors ? kImportResultsDialogAmber
                                                              : colors::error;
  const QString title = completed                              ? QStringLiteral("Import Complete!")
                        : outcome == ImportOutcome::withErrors ? QStringLiteral("Import Completed with Errors")
                                                               : QStringLiteral("Import Failed");
  column->addWidget(new ImportIconWidget(icon, 56, color, this), 0, Qt::AlignHCenter);
  column->addSpacing(14);
  _title = importLabel(title, 20, colors::text, this, 600);
  column->addWidget(_title, 0, Qt::AlignHCenter);
  // With forced duplicates something did get imported, so the sentence would be untrue; the title
  // stays the same and _note stays null.
  if (outcome == ImportOutcome::nothingNew && forced == 0) {
    column->addSpacing(6);
    _note = importLabel(QStringLiteral("Nothing new was imported: every trade is already in the sheet."), 13,
                        colors::secondaryText, this);
    _note->setObjectName(QStringLiteral("vpImportNothingNew"));
    _note->setWordWrap(true);
    _note->setAlignment(Qt::AlignHCenter);
    column->addWidget(_note);
  }
  column->addSpacing(18);

  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("vpImportStats"));
  box->setAttribute(Qt::WA_StyledBackground);
  // The selector names the box itself, which keeps the background and the round corners off the
  // tiles inside it.
  box->setStyleSheet(QStringLiteral("#vpImportStats { background: %1; border-radius: 12px; }").arg(kDarkBox.name()));
  auto* tiles = new QHBoxLayout(box);
  tiles->setContentsMargins(12, 16, 12, 16);
  tiles->setSpacing(0);
  // The equal stretch of 1 shares the row evenly, whether three or four tiles are added.
  auto addTile = [&](ImportIcon i, const QColor& c, int64_t value, const char* label) {
    tiles->addWidget(new ImportStatItem(static_cast<int>(i), c, QString::number(value), QString::fromUtf8(label), box), 1);
  };
  // Forced duplicates move from one tile to the other: 3 imported and 5 duplicates with 2 forced
  // show as 5 and 3. This needs `forced` to be no larger than result.duplicates, or the second
  // number turns negative.
  addTile(ImportIcon::check, colors::accent, result.imported + forced, "Imported");
  addTile(ImportIcon::skipNext, colors::secondaryText, result.skipped, "Skipped");
  // The test uses the count before forcing, so the tile stays, showing 0, when all duplicates were
  // forced.
  if (result.duplicates > 0) addTile(ImportIcon::copy, kImportResultsDialogAmber, result.duplicates - forced, "Duplicates");
  addTile(ImportIcon::errorOutline, colors::error, result.failed, "Errors");
  column->addWidget(box);
  column->addSpacing(14);
  column->addWidget(importLabel(QStringLiteral("Completed in ") + formatImportDuration(result.duration), 13,
                                colors::secondaryText, this),
                    0, Qt::AlignHCenter);

  if (!result.errors.empty()) {
    column->addSpacing(16);
    column->addWidget(importLabel(QStringLiteral("Errors:"), 13, colors::text, this, 600));
    column->addSpacing(6);
    // The list scrolls inside the box when the dialog's height runs out.
    auto* frame = new QScrollArea(this);
    frame->setObjectName(QStringLiteral("vpImportErrors"));
    frame->setWidgetResizable(true);
    frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame->setMinimumHeight(96);
    frame->setStyleSheet(QStringLiteral("#vpImportErrors { background: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(colors::withOpacity(colors::error, 0.08).name(QColor::HexArgb),
                                  colors::withOpacity(colors::error, 0.35).name(QColor::HexArgb)));
    auto* list = new QWidget(frame);
    // List and viewport are left unfilled so that the tint of the frame shows behind the lines.
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    frame->setWidget(list);
    frame->viewport()->setAutoFillBackground(false);
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(4);
    // With 13 errors ten lines are built here, and the line under the box says "... and 3 more
    // errors".
    const int shown = std::min<int>(kListedErrors, static_cast<int>(result.errors.size()));
    for (int i = 0; i < shown; ++i) {
      const ImportError& e = result.errors[static_cast<size_t>(i)];
      auto* line = new QLabel(list);
      line->setObjectName(QStringLiteral("vpImportErrorLine"));
      line->setTextFormat(Qt::RichText);
      line->setWordWrap(true);
      // The label renders rich text, so the message is escaped; a "<" in it would otherwise be
      // read as markup. It is also the last argument, because a "%1" inside it would be replaced
      // by any arg() call that came after.
      line->setText(QStringLiteral("<span style=\"color:%1; font-weight:600\">Row %2:</span> %3")
                        .arg(colors::error.name())
                        .arg(e.rowNumber)
                        .arg(QString::fromStdString(e.message).toHtmlEscaped()));
      // Keeps the unescaped wording for errorLines(), since text() would return the markup.
      line->setProperty("plainText", QStringLiteral("Row %1: %2").arg(e.rowNumber).arg(QString::fromStdString(e.message)));
      QFont f = line->font();
      f.setPixelSize(12);
      line->setFont(f);
      line->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(colors::text.name()));
      lines->addWidget(line);
    }
    lines->addStretch(1);
    // The stretch hands the frame the height left over by the other rows, down to its minimum of
    // 96.
    column->addWidget(frame, 1);
    // This test also protects the subtraction below, which is unsigned and would wrap round with
    // fewer than ten errors.
    if (result.errors.size() > static_cast<size_t>(kListedErrors)) {
      column->addSpacing(8);
      _more = importLabel(QStringLiteral("... and %1 more errors").arg(result.errors.size() - kListedErrors), 12,
                          colors::secondaryText, this, 400, /*italic=*/true);
      column->addWidget(_more);
    }
  }

  column->addSpacing(20);
  _done = new PrimaryButton(QStringLiteral("Done"), std::move(onDone), this);
  _done->setButtonWidth(std::numeric_limits<double>::infinity());
  column->addWidget(_done);
}

// The tiles are children of one box and come back in the order they were created: Imported,
// Skipped, Duplicates if shown, Errors.
QList<QPair<QString, QString>> ImportResultsDialog::tiles() const {
  QList<QPair<QString, QString>> out;
  for (auto* tile : findChildren<ImportStatItem*>())
    out.append({tile->property("statLabel").toString(), tile->property("statValue").toString()});
  return out;
}

// Matches labels by object name, so at most ten entries come back; the summary line is read
// through moreErrorsText().
QStringList ImportResultsDialog::errorLines() const {
  QStringList out;
  for (auto* line : findChildren<QLabel*>(QStringLiteral("vpImportErrorLine")))
    out << line->property("plainText").toString();
  return out;
}

// _more stays null with ten errors or fewer, and the text is then empty.
QString ImportResultsDialog::moreErrorsText() const { return _more ? _more->text() : QString(); }

// The result is copied into the builder, so the caller's object may go away. The container is kept
// by pointer and must outlive the dialog.
void showImportResultsDialog(QWidget* window, int64_t forced, const ImportResult& result,
                             state::ProviderContainer& container, std::function<void()> onClosed) {
  if (!window) {
    if (onClosed) onClosed();
    return;
  }
  state::ProviderContainer* c = &container;
  showBlurredDialog(
      window,
      [result, forced, c](const DialogClose& close) {
        return new ImportResultsDialog(result, forced, [c, close] {
          // Cleared before closing, so that onClosed finds the import state already reset.
          c->notifier(state::importNotifierProvider).clear();
          close(QVariant(true));
        });
      },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        // The closing value is ignored: "Done" and a click on the barrier both end here.
        if (onClosed) onClosed();
      });
}

}  // namespace vp
