/*
 * Replaces the clipboard's content with the given text, and answers false only when Qt has no
 * clipboard object.
 */
#include "presentation/utils/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "services/platform/qt_text.h"

namespace vp {

bool QtClipboard::setText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(qs(text));
  return true;
}

}  // namespace vp
