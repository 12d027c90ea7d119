#pragma once
// The window system's file open dialog behind OpenFileDialog.
#include <QPointer>
#include <QWidget>

#include "services/platform/open_file_dialog.h"

namespace vp {

class QtOpenFileDialog : public OpenFileDialog {
 public:
  // `parent` (may be null) is the window the dialog opens over.
  explicit QtOpenFileDialog(QWidget* parent = nullptr) : _parent(parent) {}
  std::optional<std::string> chooseOpenPath(const OpenFileRequest& request) override;
  std::vector<std::string> chooseOpenPaths(const OpenFileRequest& request) override;

  // The filter text of a request: "Images (*.png *.jpg)"; empty without extensions.
  static QString filterFor(const OpenFileRequest& request);

 private:
  QPointer<QWidget> _parent;
};

}  // namespace vp
