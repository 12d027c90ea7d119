#pragma once
// Small helpers of the widget tests.
#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QWidget>

namespace vp::test {

inline void hover(QWidget* w) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
  QApplication::sendEvent(w, &enter);
}

inline void unhover(QWidget* w) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
}

// Lets posted events and zero timers run.
inline void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

}  // namespace vp::test
