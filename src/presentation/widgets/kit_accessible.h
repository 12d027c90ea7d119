#pragma once
// What assistive technology hears from the kit's painted controls. A screen reader asks each
// widget for its role, name and state; widgets that paint themselves say nothing by default,
// so the kit answers for them through one interface factory, installed once.
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace vp {

enum class KitRole { none, button, checkBox, radioButton, comboBox, pageTab, listItem, menuItem, link, group };

// Makes `widget` answer as a control of `role`; `name` (when given) becomes its accessible
// name. A widget without a name is named by its tooltip, then by the texts of its labels.
void setKitAccessible(QWidget* widget, KitRole role, const QString& name = {});
// A check box, toggle or tab says whether it is on; none says it is not checkable.
void setKitChecked(QWidget* widget, std::optional<bool> checked);

// A form row: `label` names `field` for screen readers (and becomes its buddy); a box of
// choices that takes no focus itself becomes a group of that name.
void labelField(QLabel* label, QWidget* field);

// A page's scroll view is no Tab stop of its own: Tab goes to what it holds (the view still
// scrolls to the focused control) and a click gives it the scrolling keys.
void makePageScroll(class QAbstractScrollArea* scroll);

// The name a screen reader hears for `widget`: its accessible name, its own label, its
// tooltip, else the texts of the labels inside it.
QString kitAccessibleName(const QWidget* widget);

// A widget of a screen that answers with an interface of its own (a table): `maker` makes
// it for widgets that carry the dynamic property `marker`.
using KitInterfaceMaker = class QAccessibleInterface* (*)(QWidget* widget);
void registerKitInterface(const char* marker, KitInterfaceMaker maker);

// Installs the kit's accessible interface factory (once; later calls do nothing).
void installKitAccessibility();

}  // namespace vp
