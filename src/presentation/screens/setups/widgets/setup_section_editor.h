#pragma once
// One titled text section of a setup: a built-in section or a custom one. In viewing mode it
// shows the stored body and lets the user edit it in place (saved when the field loses focus
// or is submitted); in the detail screen's edit mode it shows fields bound to that screen's
// buffers and saves nothing itself. It does not know what it edits: it calls its save action.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "presentation/screens/setups/widgets/setup_text_buffer.h"

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;

namespace vp::setups {

class SetupBodyField;
class SetupIconTap;

struct SetupSectionEditorInputs {
  QString title;
  std::optional<std::string> body;
  // Receives the trimmed body, or none when it is blank. Not awaited.
  std::function<void(std::optional<std::string>)> onSave;
  QString placeholder;
  bool isEditing = false;
  SetupTextBufferPtr titleController;  // edit mode
  SetupTextBufferPtr bodyController;   // edit mode
  std::function<void()> onDelete;      // custom sections in edit mode
};

class SetupSectionEditor : public QWidget {
  Q_OBJECT
 public:
  // `key`: "builtin_" and the section key, or "custom_" and the section id.
  SetupSectionEditor(QString key, SetupSectionEditorInputs inputs, QWidget* parent = nullptr);
  ~SetupSectionEditor() override;

  // The caller's rebuild. A new body is taken only while the body is not edited in place.
  void setInputs(SetupSectionEditorInputs inputs);
  const SetupSectionEditorInputs& inputs() const { return _in; }
  const QString& key() const { return _key; }
  bool editingBody() const { return _editingBody; }
  // The in-place text (the editor's own buffer).
  QString bodyText() const { return _bodyController->text(); }

  // Read-outs for tests; null when not shown.
  QLabel* titleLabel() const { return _titleLabel; }
  QLineEdit* titleField() const { return _titleField; }
  SetupIconTap* deleteButton() const { return _delete; }
  QLabel* bodyBox() const { return _bodyBox; }
  SetupBodyField* bodyField() const { return _bodyField; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _rebuild();
  void _startEditingBody();
  void _onBodyFocusChange();
  void _saveBody();

  QString _key;
  SetupSectionEditorInputs _in;
  SetupTextBufferPtr _bodyController;  // the in-place text, owned here
  bool _editingBody = false;
  QVBoxLayout* _column = nullptr;
  QWidget* _titleRow = nullptr;
  QWidget* _bodyArea = nullptr;
  QLabel* _titleLabel = nullptr;
  QLineEdit* _titleField = nullptr;
  SetupIconTap* _delete = nullptr;
  QLabel* _bodyBox = nullptr;
  SetupBodyField* _bodyField = nullptr;
};

}  // namespace vp::setups
