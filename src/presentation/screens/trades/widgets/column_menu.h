#pragma once
// The column menu a right click on a header opens, and the column actions behind it:
// insert, rename, settings, options, change type, filter, freeze, hide, clear, save as a
// custom field and delete.
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "data/database/tables/template_columns.h"
#include "presentation/widgets/app_menu.h"
#include "state/container/provider_container.h"

namespace vp {

// The header cell the menu was opened on, as it was then.
struct ColumnMenuTarget {
  db::TemplateColumn column;
  int index = 0;        // among the shown columns, frozen ones included
  int frozenCount = 0;  // the sheet's N
  std::string sheetId;  // empty without a current sheet
};

QList<AppMenuItem> columnMenuItems(const ColumnMenuTarget& target);

// Opens the menu at `globalAnchor` (the header cell's bottom centre); the chosen action
// runs after it closed, while `context` is still there.
void showColumnMenu(QWidget* context, state::ProviderContainer& container, const ColumnMenuTarget& target,
                    QPoint globalAnchor);
// Runs the action of a menu value ("rename", "clear", ...).
void runColumnMenuAction(QWidget* context, state::ProviderContainer& container, const ColumnMenuTarget& target,
                         const QString& value);

// The dialog of "Change Column Type"; `onChosen` gets "dropdown" or "multiselect" and is not
// called when it is closed from outside.
void showChangeColumnTypeDialog(QWidget* context, const std::string& currentType,
                                std::function<void(const std::string&)> onChosen);

// The type change itself: copy-on-write, then the column and every trade of every sheet on
// the template converted on a worker; without options the option editor opens after it.
// `onDone` runs on the UI thread once it finished (also when nothing was written).
void changeColumnTypeTo(QWidget* context, state::ProviderContainer& container, const db::TemplateColumn& column,
                        const std::string& newType, std::function<void()> onDone = {});

}  // namespace vp
