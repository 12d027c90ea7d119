#pragma once
// The frame of this screen's dialogs: title 16 px on the surface colour, an optional body
// text 13 px, and the buttons 8 px apart at the bottom right.
#include <QList>

#include <functional>
#include <QString>
#include <QWidget>

namespace vp {

QWidget* buildTradesDialogBox(const QString& title, const QString& body, const QList<QWidget*>& buttons,
                              int width = 420);

// A dialog of a feature still to come: its title and a "Close" button. `onClosed` runs
// when it closes, whatever closed it.
void showPlaceholderDialog(QWidget* context, const QString& title, std::function<void()> onClosed,
                           bool barrierDismissible = true);

}  // namespace vp
