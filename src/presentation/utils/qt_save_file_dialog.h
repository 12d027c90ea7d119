#pragma once
// The window system's file save dialog behind SaveFileDialog.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "services/export/save_file_dialog.h"

namespace vp {

class QtSaveFileDialog : public SaveFileDialog {
 public:
  // `parent` (may be null) is the window the dialog opens over.
  explicit QtSaveFileDialog(QWidget* parent = nullptr) : _parent(parent) {}
  std::optional<std::string> chooseSavePath(const SaveFileRequest& request) override;

  // "CSV (*.csv)"; empty without extensions.
  static QString filterFor(const SaveFileRequest& request);
  // The path with the first allowed extension added when it has none of them.
  static QString withExtension(const QString& path, const SaveFileRequest& request);

 private:
  QPointer<QWidget> _parent;
};

}  // namespace vp
