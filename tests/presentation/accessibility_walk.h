#pragma once
// What a screen reader would meet under a widget: every control Tab can reach, with the
// role and name its accessible interface gives (QT_ACCESSIBILITY is not needed for that).
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace vp::test {

// The focusable, shown controls under `root` that have no name or no real role, each as
// "Class 'objectName' role R name 'N'".
inline QStringList namelessControls(const QWidget* root) {
  QStringList out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(root) || !w->isEnabled() || w->focusProxy()) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    const QAccessible::Role role = iface ? iface->role() : QAccessible::NoRole;
    const QString name = iface ? iface->text(QAccessible::Name).trimmed() : QString();
    const bool roleless = role == QAccessible::NoRole || role == QAccessible::Client;  // Client is what at-spi calls a filler
    if (roleless || name.isEmpty())
      out << QStringLiteral("%1 '%2' role %3 name '%4'")
                 .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                 .arg(int(role))
                 .arg(name);
  }
  return out;
}

// Presses `key` on whatever holds the keyboard now, as a user would.
inline void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

// Presses Tab (Shift+Tab when `back`) until `done` holds, at most `limit` times; answers
// whether it came to hold.
template <typename Pred>
bool tabUntil(Pred done, int limit = 80, bool back = false) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    press(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
  }
  return done();
}

}  // namespace vp::test
