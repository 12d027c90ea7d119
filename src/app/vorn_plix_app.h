#pragma once
#include <QMainWindow>

namespace vp {

// The root window of the app.
class VornPlixApp : public QMainWindow {
  Q_OBJECT
 public:
  explicit VornPlixApp(QWidget* parent = nullptr);
};

// Application-wide look: fonts and the dark palette. Call once after QApplication.
void installAppLook();

}  // namespace vp
