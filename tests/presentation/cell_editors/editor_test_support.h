#pragma once
// A window to host one in-cell editor the way the grid does, and a log of the callbacks.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/utils/app_overlay.h"

namespace vp::test {

// Every callback the editor made, in order: "commit:<value>", "cancel", "moveDown",
// "editOptions".
struct CallLog {
  std::vector<std::string> calls;
  void add(std::string call) { calls.push_back(std::move(call)); }
  std::string joined() const {
    std::string out;
    for (const auto& c : calls) out += (out.empty() ? "" : " | ") + c;
    return out;
  }
};

struct EditorWindow {
  EditorWindow(int width = 800, int height = 600) {
    window.resize(width, height);
    window.setObjectName(QStringLiteral("editorTestWindow"));
    other = new QLineEdit(&window);
    other->setObjectName(QStringLiteral("otherCell"));
    other->setGeometry(width - 160, 8, 150, 24);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
  }
  // Shows the editor over a cell and lets its first frame pass.
  template <class Editor>
  Editor* place(Editor* editor, QRect cell = QRect(50, 100, 160, 24)) {
    editor->setParent(&window);
    editor->setGeometry(cell);
    editor->show();
    settle();
    settle();
    return editor;
  }
  QWidget window;
  QLineEdit* other;
};

// A click on the overlay layer at a window point (a click outside the popup).
inline void clickLayer(OverlayLayer* layer, QPoint at) {
  QTest::mouseClick(layer, Qt::LeftButton, {}, at);
  settle();
}

inline void saveScreen(QWidget& window, const char* name) {
  window.grab().save(screensDir() + QStringLiteral("/") + QString::fromLatin1(name));
}

}  // namespace vp::test
