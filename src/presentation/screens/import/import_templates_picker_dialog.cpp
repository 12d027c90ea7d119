/*
 * Shows the user's saved column mappings as a scrolling list and lets each be renamed, deleted or
 * applied to a new import. The list is redrawn whole from the templates provider on every
 * notification, so rename and delete only write to the database and leave the redraw to the
 * subscription. Applying closes the picker first, then asks in turn for the destination, a new
 * sheet if wanted, and the file. The chosen path goes to the wizard's read-and-parse step, and the
 * template's mappings and reading options are put into the import providers before the progress
 * dialog opens.
 */
#include "presentation/screens/import/import_templates_picker_dialog.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/import/import_new_sheet.h"
#include "presentation/screens/import/import_progress_dialog.h"
#include "presentation/screens/import/import_target_dialog.h"
#include "presentation/screens/import/import_wizard_flow.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/mapped/csv_import_template_store.h"
#include "services/import/mapped/import_template.h"
#include "services/platform/open_file_dialog.h"
#include "services/platform/qt_text.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/import_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp {

namespace {

constexpr int kImportTemplatesPickerDialogPickerWidth = 480;
constexpr int kPickerHeight = 400;

// A null window means there is nowhere left to show the message, so it is dropped silently.
void toast(QWidget* window, const QString& message) {
  if (window) showSnackBar(window, message, 4000, colors::elevated);
}

// "Rename Template": on "Save" or Enter the trimmed text goes to `write`, and the dialog
// closes with it only once the write succeeded (a failed one keeps what was typed); none on
// "Cancel".
class RenameTemplateDialog : public dialog_parts::DialogSurface {
 public:
  // `write` decides whether the dialog may close: false keeps it open with the typed text. Without
  // a `write` function, saving just closes with the name.
  RenameTemplateDialog(const QString& current, DialogClose close, std::function<bool(const QString&)> write)
      : _close(std::move(close)), _write(std::move(write)) {
    QLineEdit* field = nullptr;
    auto* body = dialog_parts::labeledField(QStringLiteral("Template name"), QString(), &field, nullptr);
    field->setText(current);
    field->selectAll();
    field->setFixedWidth(280);
    // Shared by the Enter key and the "Save" button, so both trim and write alike: "  Broker A "
    // is handed on as "Broker A".
    auto save = [this, field] {
      const QString name = field->text().trimmed();
      if (_write && !_write(name)) return;
      _close(QVariant(name));
    };
    dialog_parts::onEnter(field, save);
    auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
    auto* ok = new PrimaryButton(QStringLiteral("Save"), save);
    dialog_parts::frame(this, dialog_parts::title(QStringLiteral("Rename Template"), nullptr), body,
                         new DialogActionsRow({cancel, ok}), 280);
    field->setFocus();
  }

 private:
  DialogClose _close;
  std::function<bool(const QString&)> _write;
};

class DeleteTemplateDialog : public dialog_parts::DialogSurface {
 public:
  // Closes with true for "Delete" and false for "Cancel". The deletion itself is left to whoever
  // opened the dialog.
  DeleteTemplateDialog(const QString& name, DialogClose close) : _close(std::move(close)) {
    auto* text = dialog_parts::textLabel(
        QStringLiteral("Delete template \"") + name + QStringLiteral("\"? This can't be undone."), 13, colors::text,
        nullptr);
    text->setWordWrap(true);
    auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(QVariant(false)); });
    auto* del = new PrimaryButton(QStringLiteral("Delete"), [this] { _close(QVariant(true)); });
    del->setDestructive(true);
    dialog_parts::frame(this, dialog_parts::title(QStringLiteral("Delete Template"), nullptr), text,
                         new DialogActionsRow({cancel, del}), 320);
  }

 private:
  DialogClose _close;
};

}  // namespace

// Counts only mappings that point at a column: three stored mappings, one of them without a
// target, give "2 columns".
QString importTemplateSubtitle(const db::CsvImportTemplate& row) {
  int mapped = 0;
  for (const auto& m : decodeMappings(row))
    if (m.targetColumnId && !m.targetColumnId->empty()) ++mapped;
  // The day is that of the user's local time zone, so one stored second can show as different
  // dates on two machines: 0 is Jan 1, 1970 in UTC but Dec 31, 1969 in New York.
  const QDateTime updated = QDateTime::fromSecsSinceEpoch(row.updatedAt).toLocalTime();
  const QString date = QLocale(QLocale::English, QLocale::UnitedStates).toString(updated.date(), QStringLiteral("MMM d, yyyy"));
  // Only a tab delimiter is labelled TSV; a semicolon or any other delimiter still reads CSV.
  return QString::number(mapped) + QStringLiteral(" columns \u00B7 ") +
         (row.delimiter == "\t" ? QStringLiteral("TSV") : QStringLiteral("CSV")) + QStringLiteral(" \u00B7 Updated ") +
         date;
}

// Keeps just the id of `row`; the labels are filled once here, so a changed template shows only
// when the picker builds a new row widget.
UserTemplateRow::UserTemplateRow(const db::CsvImportTemplate& row, std::function<void()> onApply,
                                 std::function<void()> onRename, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), _id(row.id), _onApply(std::move(onApply)) {
  setCursor(Qt::PointingHandCursor);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(8, 8, 4, 8);
  line->setSpacing(4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  _name = dialog_parts::textLabel(qs(row.name), 14, colors::text, this, true);
  _subtitle = dialog_parts::textLabel(importTemplateSubtitle(row), 12, colors::secondaryText, this);
  texts->addWidget(_name);
  texts->addWidget(_subtitle);
  line->addLayout(texts, 1);
  _rename = new AppIconButton(Glyph::edit, std::move(onRename), 32, 18, this);
  _rename->setTooltipText(QStringLiteral("Rename"));
  _delete = new AppIconButton(Glyph::trash, std::move(onDelete), 32, 18, this);
  _delete->setTooltipText(QStringLiteral("Delete"));
  _delete->setColor(colors::error);
  line->addWidget(_rename);
  line->addWidget(_delete);
}

// Acts on release rather than press, and only inside the row, so dragging off the row before
// letting go cancels the click.
void UserTemplateRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onApply) _onApply();
}

// `container` is held by reference and must outlive the dialog. The layout in `_list` has to exist
// before the first `_rebuild`, which is why the subscription and the first fill come last.
ImportTemplatesPickerDialog::ImportTemplatesPickerDialog(state::ProviderContainer& container, DialogClose close,
                                                         QWidget* parent)
    : DialogSurface(parent), _container(container), _close(std::move(close)) {
  auto* titleRow = new QWidget;
  auto* titleLine = new QHBoxLayout(titleRow);
  titleLine->setContentsMargins(0, 0, 0, 0);
  titleLine->addWidget(dialog_parts::title(QStringLiteral("Import Templates"), titleRow), 1);
  auto* closeButton = new AppIconButton(Glyph::close, [this] { _close(std::nullopt); }, 28, 18, titleRow);
  closeButton->setTooltipText(QStringLiteral("Close"));
  titleLine->addWidget(closeButton);

  auto* body = new QWidget;
  body->setFixedSize(kImportTemplatesPickerDialogPickerWidth, kPickerHeight);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(dialog_parts::textLabel(
      QStringLiteral("Pick a saved column mapping to start an import with mappings pre-filled."), 13,
      colors::secondaryText, body));
  auto* scroll = new QScrollArea(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The selectors name the viewport (Qt's own object name for it) and the rows widget, so the
  // transparency does not spread to the widgets inside the rows.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#vpTemplateRows "
                                       "{ background: transparent; }"));
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("vpTemplateRows"));
  _list = new QVBoxLayout(rows);
  _list->setContentsMargins(0, 0, 0, 0);
  _list->setSpacing(0);
  scroll->setWidget(rows);
  column->addWidget(scroll, 1);
  // The actions slot gets an empty widget, as this dialog is left through the close icon or by
  // applying a template.
  dialog_parts::frame(this, titleRow, body, new QWidget, kImportTemplatesPickerDialogPickerWidth);

  _sub = _container.listen(state::userCsvImportTemplatesProvider, [this](const auto&) { _rebuild(); });
  // Draws whatever the provider holds now; the listener above takes care of later changes.
  _rebuild();
}

// Throws away the whole list and builds it again. Three outcomes can be told apart afterwards:
// loading leaves no rows and a null `_empty`, an empty list sets `_empty`, and otherwise `_rows`
// is filled in the provider's order.
void ImportTemplatesPickerDialog::_rebuild() {
  while (auto* item = _list->takeAt(0)) {
    // A rebuild may be set off from a click inside one of these rows, so the widget is deleted
    // later, from the event loop, and not under its own handler. Stretches have no widget; only
    // their layout item is freed.
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The old pointers go at once, as their widgets are already due for deletion.
  _rows.clear();
  _empty = nullptr;
  QWidget* host = _list->parentWidget();
  const auto& loaded = _container.read(state::userCsvImportTemplatesProvider);
  if (!loaded.value) {
    _list->addStretch();
    return;  // still loading: the list arrives through the subscription
  }
  if (loaded.value->empty()) {
    _empty = dialog_parts::textLabel(QStringLiteral("No saved templates yet.\nSave a mapping during your next CSV "
                                                     "import to see it here."),
                                      13, colors::secondaryText, host);
    _empty->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below keep the text vertically centred.
    _list->addStretch();
    _list->addWidget(_empty);
    _list->addStretch();
    return;
  }
  bool first = true;
  for (const auto& row : *loaded.value) {
    // Dividers go between rows only: three templates get two. They are in the layout but not in
    // `_rows`.
    if (!first) {
      auto* divider = new QFrame(host);
      divider->setFixedHeight(1);
      divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20);"));
      _list->addWidget(divider);
    }
    first = false;
    // Each callback holds its own copy of the template, because the provider's list can be
    // replaced while the row is still on screen.
    auto* r = new UserTemplateRow(
        row, [this, row] { applyTemplate(row); }, [this, row] { renameTemplate(row); },
        [this, row] { deleteTemplate(row); }, host);
    _list->addWidget(r);
    _rows << r;
  }
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  _list->addStretch();
}

void ImportTemplatesPickerDialog::renameTemplate(const db::CsvImportTemplate& row) {
  QPointer<ImportTemplatesPickerDialog> self(this);
  // Copied because the callback runs later, when `row` may no longer exist.
  const std::string id = row.id, current = row.name;
  // Returns whether the rename dialog may close. An empty or unchanged name counts as done without
  // touching the database, and so does a picker that has gone in the meantime.
  auto write = [self, id, current](const QString& typed) {
    const std::string name = ss(typed);
    if (!self || name.empty() || name == current) return true;  // nothing to write
    auto db = self->_container.read(state::databaseProvider);
    auto sync = self->_container.read(state::syncServiceProvider);
    // An exception is turned into false here, so the user sees the reason and can try again with
    // the text still in the field.
    try {
      renameCsvImportTemplate(*db, sync.get(), id, name);
      return true;
    } catch (const std::exception& e) {
      errorLog("ImportTemplates", std::string("rename failed: ") + e.what());
      showSnackBar(self, QStringLiteral("Failed to rename template: ") + qs(e.what()), SnackKind::failure);
      return false;
    }
  };
  showBlurredDialog(
      this,
      [name = qs(row.name), write](const DialogClose& close) { return new RenameTemplateDialog(name, close, write); },
      [](std::optional<QVariant>) {});
}

void ImportTemplatesPickerDialog::deleteTemplate(const db::CsvImportTemplate& row) {
  QPointer<ImportTemplatesPickerDialog> self(this);
  const std::string id = row.id;
  showBlurredDialog(
      this, [name = qs(row.name)](const DialogClose& close) { return new DeleteTemplateDialog(name, close); },
      [self, id](std::optional<QVariant> result) {
        // A dismissal without a result is treated like "Cancel"; only an explicit true deletes.
        if (!self || !result || !result->toBool()) return;
        auto db = self->_container.read(state::databaseProvider);
        auto sync = self->_container.read(state::syncServiceProvider);
        try {
          // The row is not taken out of the list here; it goes when the provider reports the new
          // list.
          deleteCsvImportTemplate(*db, sync.get(), id);
        } catch (const std::exception& e) {
          errorLog("ImportTemplates", std::string("delete failed: ") + e.what());
          showSnackBar(self, QStringLiteral("Failed to delete template: ") + qs(e.what()), SnackKind::failure);
        }
      });
}

void ImportTemplatesPickerDialog::applyTemplate(const db::CsvImportTemplate& row) {
  // The window and the container are taken into locals before `_close`, since the later steps run
  // when this dialog is gone and must not go through `this`.
  QPointer<QWidget> window(this->window());
  state::ProviderContainer& container = _container;
  _close(std::nullopt);  // the picker closes before the destination dialog
  if (!window) return;
  // The last step for every destination. It owns a copy of the template, as it may run long after
  // the picker and its rows were closed.
  auto pickAndRun = [window, &container, row] {
    if (!window) return;
    std::optional<std::string> path;
    try {
      auto dialog = container.read(state::openFileDialogProvider);
      // Thrown into the handler below, so a missing dialog and a failing one reach the user the
      // same way: "File picker error: no file dialog available".
      if (!dialog) throw std::runtime_error("no file dialog available");
      path = dialog->chooseOpenPath({"Select CSV file", "CSV", {"csv", "tsv"}});
    } catch (const std::exception& e) {
      return toast(window, QStringLiteral("File picker error: ") + qs(e.what()));
    }
    // An absent or empty path is a cancel and ends quietly. The window is tested again because it
    // may have gone while the file dialog was open.
    if (!path || path->empty() || !window) return;
    runTemplateImportFromPath(window, container, row, *path);
  };
  showImportTargetDialog(window, container, [window, &container, pickAndRun](std::optional<ImportTarget> target) {
    if (!target || !window) return;
    // For the current or an existing sheet the destination dialog has already settled the
    // selection, so only the file is still to be chosen.
    if (*target != ImportTarget::newSheet) return pickAndRun();
    openImportCreateSheetDialog(window, container, [pickAndRun](std::optional<std::string> id) {
      // Just the presence of an id matters: none means the sheet was not created, and the import
      // stops before a file is asked for.
      if (id) pickAndRun();
    });
  });
}

void runTemplateImportFromPath(QWidget* window, state::ProviderContainer& container, const db::CsvImportTemplate& row,
                               const std::string& path) {
  // Reading and parsing run on a worker behind the loading dialog, as in the wizard; the
  // saved mappings are fitted once the preview is stored.
  import_wizard::PickedFileSteps steps;
  steps.fail = [](QWidget* w, const QString& message) { toast(w, message); };
  // Called only with a preview that has headers, so `preview` can be dereferenced. It runs after
  // this function has returned, hence the copy of `row`.
  steps.parsed = [&container, row](QWidget* w, std::shared_ptr<const ImportPreview> preview) {
    // If the columns have not loaded, the template is fitted against an empty list.
    const auto& columns = container.read(state::allColumnsProvider);
    const std::vector<db::TemplateColumn> present = columns.value ? *columns.value : std::vector<db::TemplateColumn>{};
    const ImportTemplate tpl = ImportTemplate::fromRow(row);
    // Replaces the guessed mappings that storing the preview has just set, so this has to come
    // after that step.
    container.notifier(state::importMappingsProvider).set(ImportTemplateApplier::apply(present, preview->headers, tpl));
    // An option the template does not hold leaves its provider as it was.
    if (tpl.fallbackCurrency) container.notifier(state::importFallbackCurrencyProvider).set(tpl.fallbackCurrency);
    if (tpl.timezone) container.notifier(state::importTimezoneProvider).set(tpl.timezone);
    if (tpl.dateFormat) container.notifier(state::importDateFormatProvider).set(tpl.dateFormat);
    if (w) showImportProgressDialog(w, container);
  };
  import_wizard::readAndParsePickedFile(window, path, container, std::move(steps));
}

// Does nothing without a context. `container` is captured by reference and must outlive the
// dialog.
void openImportTemplatesPickerDialog(QWidget* context, state::ProviderContainer& container) {
  if (!context) return;
  showBlurredDialog(
      context,
      [&container](const DialogClose& close) { return new ImportTemplatesPickerDialog(container, close); },
      [](std::optional<QVariant>) {});
}

}  // namespace vp
