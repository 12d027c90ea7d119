#pragma once
// The drop shadow of every floating panel of the kit (dropdown lists, menus, the sheet
// menu's sort and source panel).
class QWidget;

namespace vp {

void applyPopupShadow(QWidget* panel);

}  // namespace vp
