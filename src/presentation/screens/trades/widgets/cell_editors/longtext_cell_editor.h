#pragma once
// The in-cell editor of long-text cells: the cell shows the text while a notes dialog
// edits it. The dialog ignores clicks outside it; Ctrl+Enter or Cmd+Enter and "Save"
// save, Escape, the close button and "Cancel" cancel.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QTextEdit;

namespace vp {

class AppIconButton;

class LongtextDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 500;
  static constexpr int kMaxHeight = 400;
  LongtextDialog(const std::string& text, const QString& title,
                 std::function<void(std::optional<std::string>)> close, QWidget* parent = nullptr);
  QTextEdit* field() const { return _field; }
  AppIconButton* closeButton() const { return _closeButton; }
  void save();
  void cancel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void fitFieldHeight();
  QTextEdit* _field;
  AppIconButton* _closeButton;
  QWidget* _fieldBox;
  std::function<void(std::optional<std::string>)> _close;
};

class LongtextCellEditor : public QWidget {
  Q_OBJECT
 public:
  LongtextCellEditor(std::optional<std::string> initialValue, std::string columnName,
                     std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                     QWidget* parent = nullptr);
  ~LongtextCellEditor() override;

  // What the cell shows behind the dialog: the text, or "..." when there is none.
  QString cellText() const;
  // The open dialog's barrier layer, or null.
  QWidget* dialogLayer() const { return _dialogLayer; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* event) override;

 private:
  void showLongtextDialog();
  std::optional<std::string> _initialValue;
  QString _columnName;
  std::function<void(std::string)> _onCommit;
  std::function<void()> _onCancel;
  QPointer<QWidget> _dialogLayer;
  bool _started = false;
};

}  // namespace vp
