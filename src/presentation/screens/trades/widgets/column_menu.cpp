/*
 * Builds the header's context menu and carries out the chosen entry. A choice travels as a string
 * value from the item list through the menu's callback to one dispatcher, which opens a dialog or
 * changes state through the column actions and the undo notifier. Dialogs and the type-change
 * worker answer later, so their callbacks hold the context widget in a QPointer and the container
 * as a plain pointer; the container must outlive them. Exceptions end in a log line and a message
 * instead of leaving the UI callback.
 */
#include "presentation/screens/trades/widgets/column_menu.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"
#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"
#include "presentation/screens/trades/widgets/column_rename_dialog.h"
#include "presentation/screens/trades/widgets/filters/column_filter_popup.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/columns/change_column_type.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/trades_table_column_actions.h"
#include "state/providers/trades_table_undo.h"
#include "services/platform/worker_pool.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

constexpr int kColumnMenuNoticeMs = 2000;
constexpr int kColumnMenuMenuWidth = 260;

QString columnMenuQuoted(const std::string& s) { return QStringLiteral("\"") + qs(s) + QStringLiteral("\""); }

// A null context is accepted, because callers pass guarded pointers whose widget may be gone by
// now; the notice is then dropped.
void columnMenuNotice(QWidget* context, const QString& text) {
  if (context) showSnackBar(context, text, kColumnMenuNoticeMs, colors::elevated);
}

// The log entry is written even when the context is gone, so a late failure still leaves a trace.
void failure(QWidget* context, const char* what, const std::exception& e) {
  debugLog("Trades", std::string(what) + " failed: " + e.what());
  if (context) showSnackBar(context, qs(e.what()), SnackKind::failure);
}

// The returned callback may be kept longer than the widget lives, so it captures a QPointer and
// not the raw pointer.
state::ColumnSnackBar snackFor(QWidget* context) {
  QPointer<QWidget> guard(context);
  return [guard](const std::string& text) { columnMenuNotice(guard, qs(text)); };
}

// Decides by the semantic type and not by the data type; a column without a semantic type is never
// auto-computed. The menu uses this to offer "Settings…".
bool isAutoComputed(const db::TemplateColumn& column) {
  if (!column.semanticType) return false;
  const std::string& t = *column.semanticType;
  return t == "PNL_GROSS" || t == "PNL_NET" || t == "HOLDING_TIME" || t == "TOTAL_FEE";
}

void hideColumn(QWidget* context, state::ProviderContainer& container, const ColumnMenuTarget& target) {
  state::setColumnVisibility(container, target.column.id, false, snackFor(context));
}

// The column may first have to be replaced by a writable one, so the id to delete can differ from
// the id in the menu's target. No id means there is nothing to delete.
void deleteColumn(QWidget* context, state::ProviderContainer& container, const ColumnMenuTarget& target) {
  auto columnId = state::writableColumnId(container, target.column.id, snackFor(context));
  if (!columnId) return;
  // Trades may hold values under the old id or the writable one, so both are passed on. When they
  // are equal the set keeps just one.
  std::set<std::string> strip{target.column.id, *columnId};
  container.notifier(state::undoRedoProvider).deleteColumnWithUndo(*columnId, target.sheetId, strip);
}

// Asks before clearing, and asks only if there is something to clear. The count is taken when the
// question is built: 1 gives "1 row will be affected", 3 gives "3 rows will be affected".
void clearColumn(QWidget* context, state::ProviderContainer& container, const ColumnMenuTarget& target) {
  if (target.sheetId.empty()) return;
  const int64_t count = state::countTradesHoldingColumn(container, target.sheetId, target.column.id);
  if (count == 0) {
    columnMenuNotice(context, QStringLiteral("Column is already empty."));
    return;
  }
  const QString text = QStringLiteral("Clear all values in ") + columnMenuQuoted(target.column.displayName) +
                       QStringLiteral("? ") + QString::number(count) + QStringLiteral(" row") +
                       (count == 1 ? QString() : QStringLiteral("s")) +
                       QStringLiteral(" will be affected. You can undo this.");
  QPointer<QWidget> guard(context);
  auto* c = &container;
  showBlurredDialog(
      context,
      [text](const DialogClose& close) {
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(false); });
        cancel->setObjectName(QStringLiteral("vpClearColumnCancel"));
        auto* confirm = new PrimaryButton(QStringLiteral("Clear"), [close] { close(true); });
        confirm->setObjectName(QStringLiteral("vpClearColumnConfirm"));
        confirm->setDestructive(true);
        auto* box = buildTradesDialogBox(QStringLiteral("Clear Column"), text, {cancel, confirm});
        box->setObjectName(QStringLiteral("vpClearColumnDialog"));
        return box;
      },
      [guard, c, target](std::optional<QVariant> answer) {
        // "Cancel" answers false and a dismissed dialog answers nothing; both leave the column as
        // it is.
        if (!guard || !answer || !answer->toBool()) return;
        // This runs after runColumnMenuAction has returned, so the try block there no longer
        // covers it.
        try {
          c->notifier(state::undoRedoProvider).clearColumnWithUndo(target.column.id, target.sheetId);
        } catch (const std::exception& e) {
          failure(guard, "clearing the column", e);
        }
      });
}

// An empty id means nothing was saved, and then no success notice is shown.
void saveAsCustom(QWidget* context, state::ProviderContainer& container, const ColumnMenuTarget& target) {
  const std::string id = state::saveColumnAsCustom(container, target.column);
  if (!id.empty())
    columnMenuNotice(context, QStringLiteral("Saved ") + columnMenuQuoted(target.column.displayName) + QStringLiteral(" to My Custom Fields"));
}

// One choice of the type dialog: an 18-px icon, 8 px, the label, and "(current)".
class TypeChoiceRow : public QWidget {
 public:
  TypeChoiceRow(bool checklist, const QString& label, bool current, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _checklist(checklist), _current(current), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    // The left margin of 38 reserves room for the icon that paintEvent draws: 12 px inset, 18 px
    // icon, 8 px gap.
    row->setContentsMargins(38, 0, 12, 0);
    row->setSpacing(8);
    auto* name = new QLabel(label, this);
    QFont f(QStringLiteral("Geist"));
    f.setPixelSize(13);
    f.setWeight(current ? QFont::Medium : QFont::Normal);
    name->setFont(f);
    name->setStyleSheet(QStringLiteral("color: %1;").arg((current ? colors::accent : colors::text).name()));
    row->addWidget(name);
    if (current) {
      auto* mark = new QLabel(QStringLiteral("(current)"), this);
      QFont mf(QStringLiteral("Geist"));
      mf.setPixelSize(11);
      mark->setFont(mf);
      mark->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
      row->addWidget(mark);
    }
    row->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover is read from underMouse() while painting and not stored, which is why the enter and
    // leave handlers only ask for a repaint.
    if (underMouse()) p.fillRect(rect(), QColor(255, 255, 255, 10));
    const QColor color = _current ? colors::accent : colors::text;
    const QRectF box(12, (height() - 18) / 2.0, 18, 18);
    beginGlyphGrid(p, box, color);
    if (_checklist) {
      // Two list lines at y 8 and y 16, each a tick followed by a stroke: the first tick runs (3,
      // 8), (5, 10), (9, 6).
      for (int i = 0; i < 2; ++i) {
        const double y = 8 + i * 8;
        p.drawPolyline(QPolygonF({QPointF(3, y), QPointF(5, y + 2), QPointF(9, y - 2)}));
        p.drawLine(QPointF(12, y), QPointF(21, y));
      }
    } else {
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawPolyline(QPolygonF({QPointF(8, 10.5), QPointF(12, 14.5), QPointF(16, 10.5)}));
    }
    p.restore();
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
  // Accepting the press stops it at this row; an ignored press would travel on to the parent
  // widgets.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The release must land inside the row, so pressing, dragging off and letting go cancels the
    // choice.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }

 private:
  bool _checklist;
  bool _current;
  std::function<void()> _onTap;
};

}  // namespace

// The value strings are the contract with runColumnMenuAction: a value added or renamed here needs
// the same change there, since an unknown value does nothing. Entries that make no sense for the
// column are left out, while hide, clear and delete stay listed but disabled when the column
// forbids them.
QList<AppMenuItem> columnMenuItems(const ColumnMenuTarget& target) {
  const auto& column = target.column;
  const int index = target.index;
  const int frozen = target.frozenCount;
  QList<AppMenuItem> items;
  auto add = [&](const char* value, const char* label, bool enabled = true, bool destructive = false) {
    // Labels are read as UTF-8 because "Settings…" holds a non-ASCII character; the values are
    // plain ASCII.
    items.append(AppMenuItem(QString::fromLatin1(value), QString::fromUtf8(label), Glyph::none, enabled, destructive));
  };
  add("insert_left", "Insert 1 Column Left");
  add("insert_right", "Insert 1 Column Right");
  items.append(AppMenuItem::divider());
  add("rename", "Rename Column");
  if (isAutoComputed(column)) add("auto_compute_settings", "Settings…");
  if (column.dataType == "dropdown" || column.dataType == "multiselect") add("edit_options", "Edit Options");
  if (column.dataType != "computed" && !column.isBrokerLocked) add("change_type", "Change Column Type");
  add("filter", "Filter");
  // Only the first two columns can be frozen. With one frozen, index 0 offers "Unfreeze", index 1
  // offers "Freeze" and index 2 offers neither; with none frozen, both 0 and 1 offer "Freeze".
  if (index < frozen) add("unfreeze", "Unfreeze Column");
  if (frozen <= index && index <= 1 && frozen < 2) add("freeze", "Freeze Column");
  add("hide", "Hide Column", !column.isRequired);
  add("clear", "Clear Column", !column.isBrokerLocked);
  items.append(AppMenuItem::divider());
  add("save_custom", "Save as Custom Column");
  // Delete is marked destructive only while it is enabled.
  add("delete", "Delete Column", !column.isBrokerLocked, !column.isBrokerLocked);
  return items;
}

void showColumnMenu(QWidget* context, state::ProviderContainer& container, const ColumnMenuTarget& target,
                    QPoint globalAnchor) {
  if (!context || !isLaidOutAndVisible(context)) return;
  int screenWidth = 0;
  // QRect::right() is the last pixel inside the rectangle, so one is added to get the edge.
  // Without a screen the width stays 0 and the menu opens in the default direction.
  if (QScreen* screen = context->screen()) screenWidth = screen->geometry().right() + 1;
  // Opens to the left when the menu would come closer than 8 px to the right edge. On a screen
  // 1920 px wide starting at 0, an anchor at 1652 ends at 1912 and still fits; 1653 flips it.
  const bool leftward = screenWidth > 0 && globalAnchor.x() + kColumnMenuMenuWidth > screenWidth - 8;
  QPointer<QWidget> guard(context);
  auto* c = &container;
  showAppMenu(
      globalAnchor, context, columnMenuItems(target),
      [guard, c, target](std::optional<QVariant> value) {
        if (!value || !guard) return;
        runColumnMenuAction(guard, *c, target, value->toString());
      },
      leftward, kColumnMenuMenuWidth);
}

// Can be called without the menu, so the required and broker-locked conditions are checked again
// here and do not rest on disabled entries. The try block covers what runs before this returns;
// actions finished in a dialog's callback handle their own errors.
void runColumnMenuAction(QWidget* context, state::ProviderContainer& container, const ColumnMenuTarget& target,
                         const QString& value) {
  const auto& column = target.column;
  try {
    if (value == QLatin1String("insert_left")) {
      // Left takes the column's own sort position and right the one after it: for sort order 3
      // these are 3 and 4.
      showAddColumnDialog(context, container, column.sortOrder);
    } else if (value == QLatin1String("insert_right")) {
      showAddColumnDialog(context, container, column.sortOrder + 1);
    } else if (value == QLatin1String("rename")) {
      showColumnRenameDialog(column, context, container);
    } else if (value == QLatin1String("auto_compute_settings")) {
      showAutoComputeSettingsDialog(column, context, container);
    } else if (value == QLatin1String("edit_options")) {
      showDropdownOptionsDialog(column, context, container);
    } else if (value == QLatin1String("change_type")) {
      QPointer<QWidget> guard(context);
      auto* c = &container;
      showChangeColumnTypeDialog(context, column.dataType, [guard, c, column](const std::string& type) {
        // Picking the current type again also reaches this callback; it is filtered here so that
        // no conversion starts.
        if (guard && type != column.dataType) changeColumnTypeTo(guard, *c, column, type);
      });
    } else if (value == QLatin1String("filter")) {
      showColumnFilterPopup(context, container, column);
    } else if (value == QLatin1String("freeze")) {
      state::freezeColumnAt(container, target.sheetId, target.index);
    } else if (value == QLatin1String("unfreeze")) {
      state::unfreezeColumnAt(container, target.sheetId, target.index);
    } else if (value == QLatin1String("hide")) {
      if (!column.isRequired) hideColumn(context, container, target);
    } else if (value == QLatin1String("clear")) {
      if (!column.isBrokerLocked) clearColumn(context, container, target);
    } else if (value == QLatin1String("save_custom")) {
      saveAsCustom(context, container, target);
    } else if (value == QLatin1String("delete")) {
      if (!column.isBrokerLocked) deleteColumn(context, container, target);
    }
  } catch (const std::exception& e) {
    // The temporary byte array lives until the call ends, so passing its data pointer is valid.
    failure(context, value.toUtf8().constData(), e);
  }
}

void showChangeColumnTypeDialog(QWidget* context, const std::string& currentType,
                                std::function<void(const std::string&)> onChosen) {
  showBlurredDialog(
      context,
      [currentType](const DialogClose& close) {
        auto* box = buildTradesDialogBox(QStringLiteral("Change Column Type"), {}, {}, 320);
        box->setObjectName(QStringLiteral("vpChangeColumnTypeDialog"));
        // Relies on the dialog box being laid out by a QVBoxLayout; another layout type there
        // would make this cast invalid.
        auto* layout = static_cast<QVBoxLayout*>(box->layout());
        auto* dropdown = new TypeChoiceRow(false, QStringLiteral("Dropdown"), currentType == "dropdown",
                                           [close] { close(QStringLiteral("dropdown")); }, box);
        dropdown->setObjectName(QStringLiteral("vpTypeChoiceDropdown"));
        auto* multi = new TypeChoiceRow(true, QStringLiteral("Multi-Select"), currentType == "multiselect",
                                        [close] { close(QStringLiteral("multiselect")); }, box);
        multi->setObjectName(QStringLiteral("vpTypeChoiceMultiselect"));
        layout->addWidget(dropdown);
        layout->addWidget(multi);
        return box;
      },
      [onChosen = std::move(onChosen)](std::optional<QVariant> answer) {
        if (answer && onChosen) onChosen(answer->toString().toStdString());
      });
}

// Works in three steps: get a writable column on the UI thread, convert on the worker pool, then
// report back on the UI thread. The container is read only on the UI thread; the worker gets
// copies of the ids, the new type and the database handle.
void changeColumnTypeTo(QWidget* context, state::ProviderContainer& container, const db::TemplateColumn& column,
                        const std::string& newType, std::function<void()> onDone) {
  std::optional<std::string> target;
  try {
    target = state::writableColumnId(container, column.id, snackFor(context));
  } catch (const std::exception& e) {
    failure(context, "changing the column type", e);
  }
  // Reached both when no writable column was available and when asking for one threw. `onDone`
  // still runs, so a caller waiting for it is not left hanging.
  if (!target) {
    if (onDone) onDone();
    return;
  }
  auto db = container.read(state::databaseProvider);
  const std::string userId = container.read(state::currentUserIdProvider);
  QPointer<QWidget> guard(context);
  auto* c = &container;
  struct Outcome {
    ColumnTypeChangeResult result;
    QString error;
  };
  // The watcher has no parent, so closing the context does not cut off the completion step; it
  // deletes itself in its finished handler.
  auto* watcher = new QFutureWatcher<Outcome>;
  // Connected before setFuture, so a conversion that ends at once cannot finish unnoticed.
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, guard, c, db, columnId = *target, onDone = std::move(onDone)] {
                     // The outcome is copied out before the watcher is scheduled for deletion.
                     const Outcome outcome = watcher->result();
                     watcher->deleteLater();
                     if (guard && !outcome.error.isEmpty()) {
                       showSnackBar(guard, QStringLiteral("Failed to change column type: ") + outcome.error,
                                    SnackKind::failure);
                     } else if (guard && outcome.result.found && outcome.result.options.empty()) {
                       // Nothing to derive the options from: the user defines them now.
                       try {
                         // The column is read again because the conversion changed it and it may
                         // have been deleted in the meantime; a deleted one gets no option editor.
                         if (auto col = db->templateDao().getColumnRaw(columnId); col && !col->deletedAt)
                           showDropdownOptionsDialog(*col, guard, *c);
                       } catch (const std::exception& e) {
                         failure(guard, "reading the column", e);
                       }
                     }
                     // Runs whether or not the context still exists, and after an error as well.
                     if (onDone) onDone();
                   });
  // Thousands of trades may be rewritten; the UI thread stays free meanwhile.
  watcher->setFuture(QtConcurrent::run(&vp::workerPool(), [db, columnId = *target, newType, userId]() -> Outcome {
    // Errors cross the thread boundary as text in the outcome. An exception left uncaught would be
    // stored in the future and thrown again by result() inside the finished handler.
    try {
      return {changeColumnType(*db, columnId, newType, userId), {}};
    } catch (const std::exception& e) {
      errorLog("Trades", std::string("changing the column type failed: ") + e.what());
      return {{}, QString::fromStdString(e.what())};
    }
  }));
}

}  // namespace vp
