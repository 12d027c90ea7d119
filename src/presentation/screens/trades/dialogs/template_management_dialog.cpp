/*
 * Lists the user's templates and lets them be created, renamed, duplicated, deleted or opened for
 * column editing. `_loadData` reads the overview into `_templates`, or the failure into `_error`,
 * and `_rebuildContent` replaces the visible content from those two. Each successful change goes
 * through a state action and then `_loadData` again, so the list is reread and not patched. The
 * small dialogs above the list hold guarded pointers to the manager and close only after their
 * action succeeded. Editing columns instead closes the manager and switches to a sheet that uses
 * the template.
 */
#include "presentation/screens/trades/dialogs/template_management_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <exception>

#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/container/provider_container.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheet_template_actions.h"

namespace vp {

namespace {

constexpr int kTemplateManagementDialogContentWidth = 480;
constexpr int kContentHeight = 400;
constexpr int kNameDialogWidth = 300;
constexpr int kTemplateManagementDialogNoticeMs = 2000;
constexpr int kTemplateManagementDialogRefusalMs = 4000;

// A failed write says so in red; the dialog keeps what the user typed.
void templateWriteFailed(QWidget* context, const char* what, const std::exception& e) {
  // `what` is a verb that serves both the log and the message: "rename" gives "Failed to rename
  // template: " and the exception's text. The log line is written even when no widget is left to
  // show the message.
  debugLog("Templates", std::string(what) + " template failed: " + e.what());
  if (context)
    showSnackBar(context, QStringLiteral("Failed to ") + QString::fromUtf8(what) + QStringLiteral(" template: ") + qs(e.what()),
                 SnackKind::failure);
}

using dialog_parts::textLabel;

QString inQuotes(const std::string& name) { return QStringLiteral("\"") + qs(name) + QStringLiteral("\""); }

// A frame of the name and confirmation dialogs that open above the list.
QWidget* smallDialog(QWidget* owner, const QString& titleText, QWidget* body, QList<QWidget*> actions) {
  dialog_parts::frame(owner, dialog_parts::title(titleText, nullptr), body, new DialogActionsRow(actions),
                       kNameDialogWidth);
  return owner;
}

}  // namespace

// ---------------------------------------------------------------- two-line label

// Wraps to at most two lines; the second is cut with an ellipsis.
class TwoLineLabel : public QWidget {
 public:
  TwoLineLabel(QString text, QColor color, QWidget* parent) : QWidget(parent), _text(std::move(text)), _color(color) {
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    // The height given here is only a preference; the layout takes the real one from
    // `heightForWidth`.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  QString text() const { return _text; }
  bool hasHeightForWidth() const override { return true; }
  // Measuring uses the same `lines` as painting, so the reserved height and the number of drawn
  // lines agree at any given width.
  int heightForWidth(int w) const override { return int(lines(w).size()) * QFontMetrics(font()).height(); }
  // The 200 pixels are a nominal width for a layout that asks before the real width is known.
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }
  QSize minimumSizeHint() const override { return {40, QFontMetrics(font()).height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(_color);
    p.setFont(font());
    const int h = QFontMetrics(font()).height();
    int y = 0;
    // The text is wrapped again for the current width on each paint; no wrapped lines are stored
    // that could go stale after a resize.
    for (const QString& line : lines(width())) {
      p.drawText(QRect(0, y, width(), h), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += h;
    }
  }
  // A new width can turn one line into two or back, so the layout has to ask for the height again.
  void resizeEvent(QResizeEvent*) override { updateGeometry(); }

 private:
  // Returns one or two lines. The first breaks where Qt's text layout breaks it, and the second
  // takes all the remaining text and is shortened to fit.
  QStringList lines(int width) const {
    // Before the first layout pass the width may be zero, where wrapping makes no sense. The whole
    // text then counts as one line.
    if (width <= 0) return {_text};
    QTextLayout layout(_text, font());
    layout.beginLayout();
    QStringList out;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      // One line is already stored, so this is the last. The rest of the text is elided as a
      // whole, not just this line's share: if lines would start at characters 0, 30 and 60, the
      // second entry runs from 30 to the end and is cut to the width.
      if (out.size() == 1) {
        out << QFontMetrics(font()).elidedText(_text.mid(line.textStart()), Qt::ElideRight, width);
        break;
      }
      // Trimming removes the space left at the break.
      out << _text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
  }
  QString _text;
  QColor _color;
};

// ---------------------------------------------------------------- row

TemplateRow::TemplateRow(const TemplateOverview& row, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("templateRow"));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(4, 12, 4, 12);
  line->setSpacing(8);
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  _name = textLabel(qs(row.tpl.name), 14, colors::text, this, true);
  text->addWidget(_name);
  const QString count = QString::number(row.columnCount);
  // An empty sheet list means the template is unused, which dims the line and changes its wording.
  // Otherwise the names are joined, as in "7 columns · Used by: Main, Swing".
  _dimmed = row.sheetNames.empty();
  const QString usage = _dimmed ? count + QStringLiteral(" columns · Not used by any sheet")
                                : count + QStringLiteral(" columns · Used by: ") + qsList(row.sheetNames).join(QStringLiteral(", "));
  _usage = new TwoLineLabel(usage, _dimmed ? colors::withOpacity(colors::secondaryText, 0.6) : colors::secondaryText, this);
  text->addWidget(_usage);
  line->addLayout(text, 1);

  // System templates can be neither renamed nor deleted, but their columns can be edited and they
  // can be duplicated.
  const bool isSystem = row.tpl.isSystem;
  // The four buttons start without callbacks; `_buildTemplateItem` attaches them, so the row
  // itself knows nothing of the actions.
  _edit = new AppIconButton(Glyph::columns, {}, 32, 18, this);
  _edit->setTooltipText(QStringLiteral("Edit Columns"));
  _rename = new AppIconButton(Glyph::edit, {}, 32, 18, this);
  _rename->setButtonEnabled(!isSystem);
  _rename->setTooltipText(isSystem ? QStringLiteral("Cannot rename system template") : QStringLiteral("Rename"));
  _duplicate = new AppIconButton(Glyph::copy, {}, 32, 18, this);
  _duplicate->setTooltipText(QStringLiteral("Duplicate"));
  _delete = new AppIconButton(Glyph::trash, {}, 32, 18, this);
  // Deletion needs all three: no sheet uses the template, it is not the default and it is not a
  // system template.
  const bool canDelete = row.sheetNames.empty() && !row.tpl.isDefault && !isSystem;
  _delete->setButtonEnabled(canDelete);
  _delete->setColor(canDelete ? colors::error : colors::divider);
  // Only one reason is shown, the first that applies in this order. A system template that sheets
  // also use is reported as a system template, since freeing it from its sheets would not make it
  // deletable.
  _delete->setTooltipText(canDelete           ? QStringLiteral("Delete")
                          : isSystem          ? QStringLiteral("Cannot delete: system template")
                          : row.tpl.isDefault ? QStringLiteral("Cannot delete: default template")
                                              : QStringLiteral("Cannot delete: template is used by sheets"));
  for (auto* b : {_edit, _rename, _duplicate, _delete}) line->addWidget(b, 0, Qt::AlignVCenter);
}

// Both getters read the labels, so they return exactly the text the row was given to show.
QString TemplateRow::name() const { return _name->text(); }
QString TemplateRow::usageLine() const { return _usage->text(); }

// ---------------------------------------------------------------- dialog

TemplateManagementDialog::TemplateManagementDialog(state::ProviderContainer& container, DialogClose close,
                                                   QWidget* parent)
    : DialogSurface(parent), _container(container), _close(std::move(close)) {
  setObjectName(QStringLiteral("templateManagementDialog"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The extra 40 pixels are the left and right margins of 20 around the content: 480 + 40 = 520.
  auto* panel = new PickerFrame(kTemplateManagementDialogContentWidth + 40, this);
  outer->addWidget(panel);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* titleRow = new QWidget(panel);
  auto* title = new QHBoxLayout(titleRow);
  title->setContentsMargins(20, 16, 12, 0);
  title->setSpacing(0);
  title->addWidget(dialog_parts::icon(DialogIcon::tableChart, 20, colors::secondaryText, titleRow));
  title->addSpacing(8);
  title->addWidget(dialog_parts::title(QStringLiteral("Manage Templates"), titleRow));
  title->addStretch(1);
  auto* closeButton = new AppIconButton(Glyph::close, [this] { _close(std::nullopt); }, 28, 18, titleRow);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  closeButton->setTooltipText(QStringLiteral("Close"));
  title->addWidget(closeButton);
  column->addWidget(titleRow);

  _content = new QWidget(panel);
  // The size is fixed so that the dialog keeps its shape when a reload swaps the list for an error
  // or a placeholder.
  _content->setFixedSize(kTemplateManagementDialogContentWidth, kContentHeight);
  _contentLayout = new QVBoxLayout(_content);
  _contentLayout->setContentsMargins(0, 0, 0, 0);
  auto* contentBox = new QHBoxLayout;
  contentBox->setContentsMargins(20, 16, 20, 20);
  contentBox->addWidget(_content);
  column->addLayout(contentBox);

  _newTemplate = new PrimaryButton(QStringLiteral("New Template"), [this] { _showCreateTemplateDialog(); });
  _newTemplate->setIcon(Glyph::plus);
  auto* actions = new DialogActionsRow({_newTemplate}, panel);
  auto* actionsBox = new QHBoxLayout;
  actionsBox->setContentsMargins(20, 0, 20, 12);
  actionsBox->addWidget(actions);
  column->addLayout(actionsBox);

  // Loading comes last because it rebuilds the content inside `_content` and `_contentLayout`,
  // which must exist by then.
  _loadData();
}

// Gives the error or the "No templates found." text, and an empty string while rows are listed.
QString TemplateManagementDialog::placeholderText() const { return _placeholder ? _placeholder->text() : QString(); }

// The reads are small and synchronous, so the list is replaced in one go.
void TemplateManagementDialog::_loadData() {
  // Errors are caught here and shown in place of the list, so callers that reload after a write do
  // not mistake a failed read for a failed write.
  try {
    auto db = _container.read(state::databaseProvider);
    auto rows = loadTemplateOverview(*db, _container.read(state::currentUserIdProvider));
    // The members change only after the read succeeded. Clearing the old error matters because
    // `_rebuildContent` looks at it first and would otherwise keep showing it.
    _templates = std::move(rows);
    _error.clear();
  } catch (const std::exception& e) {
    // No stack trace exists for a C++ exception; the second line names where it arose.
    debugLog("Templates", std::string("Manage Templates _loadData failed: ") + e.what() +
                              "\n  at loadTemplateOverview");
    // The old list is dropped as well, so it does not linger beside an error that says nothing
    // could be loaded.
    _templates.clear();
    _error = qs(e.what());
  }
  _rebuildContent();
}

void TemplateManagementDialog::_rebuildContent() {
  // The call may come from a button inside the old content, as with Duplicate, so that content is
  // deleted later by the event loop. Hiding it at once keeps old and new from showing together.
  if (_shown) {
    _shown->hide();
    _shown->deleteLater();
  }
  // Rows and placeholder belong to the old content, so these pointers must not outlive it.
  _rows.clear();
  _placeholder = nullptr;
  _shown = new QWidget(_content);
  auto* column = new QVBoxLayout(_shown);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // An error takes precedence over the empty list, because a failed load empties the list too and
  // would otherwise read as "No templates found."
  if (!_error.isEmpty()) {
    _placeholder = textLabel(QStringLiteral("Failed to load templates:\n") + _error, 12, colors::error, _shown);
    _placeholder->setAlignment(Qt::AlignCenter);
    _placeholder->setWordWrap(true);
    _placeholder->setContentsMargins(16, 16, 16, 16);
    column->addWidget(_placeholder, 1);
  } else {
    auto* about = textLabel(
        QStringLiteral("Templates define the columns for your sheets. Multiple sheets can share the same template."), 12,
        colors::withOpacity(colors::secondaryText, 0.8), _shown);
    about->setWordWrap(true);
    column->addWidget(about);
    column->addSpacing(16);
    if (_templates.empty()) {
      _placeholder = textLabel(QStringLiteral("No templates found."), 13, colors::secondaryText, _shown);
      _placeholder->setAlignment(Qt::AlignCenter);
      column->addWidget(_placeholder, 1);
    } else {
      auto* scroll = new QScrollArea(_shown);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setWidgetResizable(true);
      auto* list = new QWidget;
      list->setObjectName(QStringLiteral("templateList"));
      // The selectors go by object name, which keeps the transparent background away from the rows
      // and their dividers.
      scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#templateList"
                                           " { background: transparent; }"));
      scroll->viewport()->setAutoFillBackground(false);
      list->setAutoFillBackground(false);
      auto* rows = new QVBoxLayout(list);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(0);
      for (size_t i = 0; i < _templates.size(); ++i) {
        // Dividers stand only between rows: three templates get two, and a single one gets none.
        if (i) {
          auto* divider = new QWidget(list);
          divider->setFixedHeight(1);
          divider->setStyleSheet(QStringLiteral("background: %1;").arg(colors::divider.name()));
          rows->addWidget(divider);
        }
        auto* row = _buildTemplateItem(_templates[i]);
        // The row was created without a parent; from here on the list owns it and deletes it with
        // the rest of the content.
        row->setParent(list);
        rows->addWidget(row);
        _rows << row;
      }
      // The stretch takes the spare height, so a short list stays at the top and its rows are not
      // pulled apart.
      rows->addStretch(1);
      // The list gets its layout and rows before it is handed over, because QScrollArea expects
      // the layout to be in place by then.
      scroll->setWidget(list);
      column->addWidget(scroll, 1);
    }
  }
  _contentLayout->addWidget(_shown);
  // On a reload the parent is already visible, and a child created under a visible parent stays
  // hidden until it is shown.
  _shown->show();
}

TemplateRow* TemplateManagementDialog::_buildTemplateItem(const TemplateOverview& overview) {
  auto* row = new TemplateRow(overview, nullptr);
  // The callbacks keep their own copy because a reload replaces `_templates`. The methods receive
  // a reference to that copy and may reload while using it, which works because the old row is
  // deleted only later.
  const db::TableTemplate tpl = overview.tpl;
  row->editColumnsButton()->setOnPressed([this, tpl] { _editTemplateColumns(tpl); });
  row->renameButton()->setOnPressed([this, tpl] { _showRenameDialog(tpl); });
  row->duplicateButton()->setOnPressed([this, tpl] { _duplicateTemplate(tpl); });
  row->deleteButton()->setOnPressed([this, tpl] { _showDeleteDialog(tpl); });
  return row;
}

namespace {

// A name dialog: one labelled field, Cancel and the action. Enter acts as the action.
// `act` gets the trimmed, non-blank text and returns true when the dialog may close.
void showNameDialog(QWidget* context, const QString& titleText, const QString& label, const QString& hint,
                    const QString& initial, const QString& note, const QString& actionLabel,
                    const QString& objectName, std::function<bool(const std::string&)> act) {
  // `act` does the work before the dialog closes, so the closing callback at the end has nothing
  // to do and is left empty.
  showBlurredDialog(
      context,
      [=](const DialogClose& close) -> QWidget* {
        auto* dialog = new dialog_parts::DialogSurface;
        dialog->setObjectName(objectName);
        auto* body = new QWidget;
        body->setFixedWidth(kNameDialogWidth);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // `labeledField` creates the line edit and hands it back through this pointer, so the
        // initial text can be set only after that call.
        QLineEdit* field = nullptr;
        column->addWidget(dialog_parts::labeledField(label, hint, &field, body));
        field->setText(initial);
        if (!note.isEmpty()) {
          column->addSpacing(12);
          auto* noteLabel = textLabel(note, 11, colors::withOpacity(colors::secondaryText, 0.8), body);
          noteLabel->setWordWrap(true);
          column->addWidget(noteLabel);
        }
        // `act` runs foreign code that may take the dialog with it, so the guard is checked
        // between `act` and `close`.
        QPointer<QWidget> self(dialog);
        auto submit = [self, field, close, act] {
          // "  Futures " is passed on as "Futures", and a field of nothing but spaces does
          // nothing, leaving the dialog open. It also stays open with the typed text when `act`
          // returns false.
          const std::string name = trimUtf8(ss(field->text()));
          if (name.empty()) return;
          if (act(name) && self) close(QVariant(true));
        };
        dialog_parts::onEnter(field, submit);
        smallDialog(dialog, titleText, body,
                    {new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); }),
                     new PrimaryButton(actionLabel, submit)});
        // Focus given to the dialog lands in the field, so the user can type straight away.
        dialog->setFocusProxy(field);
        return dialog;
      },
      {});
}

}  // namespace

void TemplateManagementDialog::_showCreateTemplateDialog() {
  QPointer<TemplateManagementDialog> self(this);
  showNameDialog(this, QStringLiteral("New Template"), QStringLiteral("Template Name"),
                 QStringLiteral("e.g., Futures Trading"), {},
                 QStringLiteral("Creates a blank template with essential columns (Date, Ticker, Direction, R)."),
                 QStringLiteral("Create"), QStringLiteral("newTemplateDialog"), [self](const std::string& name) {
                   // If the manager is gone, nothing is created. An exception is reported and
                   // turned into false, which keeps the name dialog open for another try.
                   if (!self) return false;
                   try {
                     self->_createTemplate(name);
                     return true;
                   } catch (const std::exception& e) {
                     templateWriteFailed(self, "create", e);
                     return false;
                   }
                 });
}

void TemplateManagementDialog::_createTemplate(const std::string& name) {
  // An exception leaves before the reload and reaches the caller's handler, so the list stays as
  // it was when nothing was created.
  state::createTemplate(_container, name);
  _loadData();
}

void TemplateManagementDialog::_showRenameDialog(const db::TableTemplate& tpl) {
  QPointer<TemplateManagementDialog> self(this);
  // Only the id is kept for later, as the reference may no longer be valid when the user confirms.
  const std::string id = tpl.id;
  showNameDialog(this, QStringLiteral("Rename Template"), QStringLiteral("Name"), {}, qs(tpl.name), {},
                 QStringLiteral("Rename"), QStringLiteral("renameTemplateDialog"), [self, id](const std::string& name) {
                   if (!self) return false;
                   try {
                     state::renameTemplate(self->_container, id, name);
                     self->_loadData();
                     return true;
                   } catch (const std::exception& e) {
                     templateWriteFailed(self, "rename", e);
                     return false;
                   }
                 });
}

// There is no dialog in between: the write runs directly from the row's button, so failures are
// reported here, over the manager itself.
void TemplateManagementDialog::_duplicateTemplate(const db::TableTemplate& tpl) {
  try {
    state::duplicateTemplate(_container, tpl);
    _loadData();
  } catch (const std::exception& e) {
    templateWriteFailed(this, "duplicate", e);
  }
}

void TemplateManagementDialog::_showDeleteDialog(const db::TableTemplate& tpl) {
  QPointer<TemplateManagementDialog> self(this);
  // The id and the question are copied because the dialog is confirmed after this method has
  // returned.
  const std::string id = tpl.id;
  const QString text = QStringLiteral("Delete ") + inQuotes(tpl.name) + QStringLiteral("? This cannot be undone.");
  showBlurredDialog(
      this,
      [self, id, text](const DialogClose& close) -> QWidget* {
        auto* dialog = new dialog_parts::DialogSurface;
        dialog->setObjectName(QStringLiteral("deleteTemplateDialog"));
        auto* body = textLabel(text, 13, colors::secondaryText, nullptr);
        body->setWordWrap(true);
        body->setFixedWidth(kNameDialogWidth);
        // The order is delete, reload, close. If deleting throws, neither of the others runs, so
        // the confirmation stays open below the error and can be repeated or cancelled.
        auto* confirm = new PrimaryButton(QStringLiteral("Delete"), [self, id, close] {
          if (!self) return;
          try {
            state::deleteTemplate(self->_container, id);
            self->_loadData();
            close(QVariant(true));
          } catch (const std::exception& e) {
            templateWriteFailed(self, "delete", e);
          }
        });
        confirm->setDestructive(true);
        smallDialog(dialog, QStringLiteral("Delete Template"), body,
                    {new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); }), confirm});
        return dialog;
      },
      {});
}

void TemplateManagementDialog::_editTemplateColumns(const db::TableTemplate& tpl) {
  // Both guards are taken before closing, while the dialog still sits in its window. The notices
  // are shown on that window, because the dialog itself is on its way out.
  QPointer<QWidget> view(this);
  QPointer<QWidget> window(this->window());
  // No event loop may run between closing and switching: the next call still uses this dialog's
  // members and `tpl`, which belongs to one of its rows.
  _close(std::nullopt);
  _switchToTemplateSheet(tpl, view, window);
}

// Runs after the dialog was told to close; it is gone once the event loop turns, and the
// notices show only while it still exists.
void TemplateManagementDialog::_switchToTemplateSheet(const db::TableTemplate& tpl, QPointer<QWidget> view,
                                                      QPointer<QWidget> window) {
  // There are three outcomes: an exception, no sheet that uses the template, or the sheet that was
  // switched to.
  std::optional<db::Sheet> sheet;
  try {
    sheet = state::switchToTemplateSheet(_container, tpl.id);
  } catch (const std::exception& e) {
    debugLog("Templates", std::string("switch to template sheet failed: ") + e.what());
    // An error needs only the window, whereas the two notices below also require the dialog to be
    // there still.
    if (window) showSnackBar(window, QStringLiteral("Failed to open the template's sheet: ") + qs(e.what()), SnackKind::failure);
    return;
  }
  if (!view || !window) return;
  // Without a sheet there is nothing to open, so the notice names the template and asks the user
  // to create a sheet with it. It stays twice as long as the success notice, 4000 against 2000
  // milliseconds.
  if (!sheet) {
    showSnackBar(window, QStringLiteral("Create a sheet using ") + inQuotes(tpl.name) + QStringLiteral(" to edit its columns."),
                 kTemplateManagementDialogRefusalMs, colors::elevated);
    return;
  }
  showSnackBar(window,
               QStringLiteral("Switched to ") + inQuotes(sheet->name) +
                   QStringLiteral(". Use column visibility or add column to edit."),
               kTemplateManagementDialogNoticeMs, colors::elevated);
}

QWidget* showTemplateManagementDialog(QWidget* context, state::ProviderContainer& container,
                                      std::function<void()> onClosed) {
  // The container is captured by reference and must outlive the dialog. `onClosed` may be empty;
  // otherwise it runs on closing whatever the result, which is discarded, because changes were
  // already written while the dialog was open.
  return showBlurredDialog(
      context, [&container](const DialogClose& close) -> QWidget* { return new TemplateManagementDialog(container, close); },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp
