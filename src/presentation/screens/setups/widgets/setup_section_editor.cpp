/*
 * Shows one titled section as a title row above a body area, and derives both from the stored
 * inputs and the _editingBody flag in _rebuild(). Construction, setInputs(), the start of an
 * in-place edit and its save all end in that method, which keeps a part whose shape still fits and
 * replaces it otherwise. A left click on the body box swaps in a field bound to the editor's own
 * buffer; submitting it or leaving it passes the text to onSave and brings the box back. Fields
 * shown for the edit mode write to the caller's buffers instead, and their focus changes trigger
 * no save.
 */
#include "presentation/screens/setups/widgets/setup_section_editor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/theme/app_colors.h"

namespace vp::setups {

namespace {

// Blank text becomes nullopt, not an empty string: "  a b " gives "a b", while "   " gives none.
std::optional<std::string> sectionEditorTrimmed(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t.toStdString();
}

QString sectionEditorText(const std::optional<std::string>& body) {
  return body ? QString::fromStdString(*body) : QString();
}

// Takes a part out of the layout and deletes it once the event that asked is over (the
// part may be the widget whose event is being handled).
void sectionEditorDrop(QVBoxLayout* column, QWidget*& part) {
  // The pointer is taken by reference so the caller's member is null at once. The widget itself
  // lives on until the event loop runs, and hiding it keeps it off the screen until then.
  if (!part) return;
  column->removeWidget(part);
  part->hide();
  part->deleteLater();
  part = nullptr;
}

}  // namespace

SetupSectionEditor::SetupSectionEditor(QString key, SetupSectionEditorInputs inputs, QWidget* parent)
    : QWidget(parent), _key(std::move(key)), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("vpSetupSectionEditor"));
  // Must exist before _rebuild(), which reads its address and may bind a field to it.
  _bodyController = std::make_shared<SetupTextBuffer>(sectionEditorText(_in.body));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(6);
  _rebuild();
}

SetupSectionEditor::~SetupSectionEditor() {
  // Stop listening before the in-place field goes: its last focus change saves nothing.
  if (_bodyField) {
    // The child widgets are destroyed by the QWidget base after this body has run, when the
    // members here are already gone, so a late focusLost must not reach this object.
    _bodyField->disconnect(this);
    _bodyField->removeEventFilter(this);
  }
}

void SetupSectionEditor::setInputs(SetupSectionEditorInputs inputs) {
  // Compared before the move, which overwrites the old body. During an in-place edit the new
  // inputs are stored but the typed text stays in the buffer.
  const bool bodyChanged = inputs.body != _in.body;
  _in = std::move(inputs);
  if (!_editingBody && bodyChanged) _bodyController->setText(sectionEditorText(_in.body));
  _rebuild();
}

void SetupSectionEditor::_rebuild() {
  // Title row: rebuilt only when its shape changes, so a focused field keeps its focus.
  const bool wantTitleField = _in.isEditing && _in.titleController;
  const bool wantDelete = _in.isEditing && bool(_in.onDelete);
  // A field carries the address of its buffer in the "vpBuffer" property. A binding is made once
  // per field, so another buffer needs a new field even when the row otherwise looks the same.
  const bool titleShapeSame = _titleRow && (bool(_titleField) == wantTitleField) && (bool(_delete) == wantDelete) &&
                              (!wantTitleField || _titleField->property("vpBuffer").value<void*>() ==
                                                      static_cast<void*>(_in.titleController.get()));
  if (!titleShapeSame) {
    sectionEditorDrop(_column, _titleRow);
    // The label, field and icon are children of the dropped row and go with it, so the pointers to
    // them are cleared together.
    _titleLabel = nullptr;
    _titleField = nullptr;
    _delete = nullptr;
    _titleRow = new QWidget(this);
    _titleRow->setFixedHeight(24);
    auto* row = new QHBoxLayout(_titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (wantTitleField) {
      _titleField = setupCompactField(QString(), _titleRow, 13);
      _titleField->setFixedHeight(24);
      _titleField->setProperty("vpBuffer", QVariant::fromValue(static_cast<void*>(_in.titleController.get())));
      bindToBuffer(_titleField, _in.titleController);
      row->addWidget(_titleField, 1);
    } else {
      _titleLabel = setupLabel(_in.title, 14, colors::text, _titleRow, 600);
      row->addWidget(_titleLabel);
    }
    if (wantDelete) {
      // onDelete is looked up at the tap, not captured, so an action replaced through setInputs()
      // takes effect while the icon stays.
      QPointer<SetupSectionEditor> self(this);
      _delete = new SetupIconTap(Glyph::trash, 16, colors::secondaryText,
                                 [self] {
                                   if (self && self->_in.onDelete) self->_in.onDelete();
                                 },
                                 _titleRow);
      _delete->setObjectName(QStringLiteral("vpSectionDelete"));
      _delete->setToolTip(QStringLiteral("Delete section"));
      row->addWidget(_delete);
    }
    // A title field already takes the spare width through its stretch of 1; a label needs this
    // stretch to stay at the left with the icon beside it.
    if (!wantTitleField) row->addStretch();
    _column->insertWidget(0, _titleRow);
  } else if (_titleLabel) {
    _titleLabel->setText(_in.title);
  }

  // Body area: the first case that applies.
  enum class Shape { buffer, inPlace, box };
  // The order matters: with isEditing and a bodyController set, the caller's buffer wins even if
  // _editingBody is true.
  const Shape want = _in.isEditing && _in.bodyController ? Shape::buffer : _editingBody ? Shape::inPlace : Shape::box;
  const void* wantBuffer = want == Shape::buffer ? static_cast<void*>(_in.bodyController.get())
                                                 : static_cast<void*>(_bodyController.get());
  // When a field is wanted and the first comparison holds, _bodyBox is null; as _bodyArea exists,
  // _bodyField is then non-null and its property can be read.
  const bool bodyShapeSame = _bodyArea && ((want == Shape::box) == bool(_bodyBox)) &&
                             (want == Shape::box || _bodyField->property("vpBuffer").value<void*>() == wantBuffer);
  if (bodyShapeSame) {
    if (_bodyBox) {
      const bool blank = !_in.body || _in.body->empty();
      _bodyBox->setText(blank ? _in.placeholder : QString::fromStdString(*_in.body));
      QPalette p = _bodyBox->palette();
      p.setColor(QPalette::WindowText, blank ? colors::secondaryText : kLightText);
      _bodyBox->setPalette(p);
    } else {
      _bodyField->setPlaceholderText(_in.placeholder);
    }
    return;
  }
  // Hiding a focused field moves the focus away, which would emit focusLost and could start a save
  // in the middle of the rebuild. The buffer binding has the field itself as receiver, so this
  // disconnect leaves it alone.
  if (_bodyField) {
    _bodyField->disconnect(this);
    _bodyField->removeEventFilter(this);
  }
  sectionEditorDrop(_column, _bodyArea);
  _bodyBox = nullptr;
  _bodyField = nullptr;
  if (want == Shape::box) {
    const bool blank = !_in.body || _in.body->empty();
    _bodyBox = setupLabel(blank ? _in.placeholder : QString::fromStdString(*_in.body), 13,
                          blank ? colors::secondaryText : kLightText, this);
    _bodyBox->setObjectName(QStringLiteral("vpSectionBodyBox"));
    _bodyBox->setWordWrap(true);
    // A body that happens to contain markup is shown as typed; QLabel would otherwise guess the
    // format.
    _bodyBox->setTextFormat(Qt::PlainText);
    _bodyBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _bodyBox->setContentsMargins(0, 2, 0, 2);
    _bodyBox->setCursor(Qt::IBeamCursor);
    // QLabel has no click signal, so the release is caught in eventFilter().
    _bodyBox->installEventFilter(this);
    _bodyArea = _bodyBox;
  } else {
    _bodyField = new SetupBodyField(_in.placeholder, this);
    _bodyField->setObjectName(QStringLiteral("vpSectionBodyField"));
    _bodyField->setProperty("vpBuffer", QVariant::fromValue(const_cast<void*>(wantBuffer)));
    if (want == Shape::buffer) {
      bindToBuffer(_bodyField, _in.bodyController);
    } else {
      bindToBuffer(_bodyField, _bodyController);
      connect(_bodyField, &SetupBodyField::submitted, this, [this] { _saveBody(); });
      connect(_bodyField, &SetupBodyField::focusLost, this, [this] { _onBodyFocusChange(); });
    }
    _bodyArea = _bodyField;
  }
  _column->addWidget(_bodyArea);
}

bool SetupSectionEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _bodyBox && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // This replaces the box whose event is being handled; it stays alive because the drop defers
    // the deletion. Returning true ends the handling of the release there.
    _startEditingBody();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void SetupSectionEditor::_startEditingBody() {
  if (_editingBody) return;
  // Set before _rebuild(), which picks the in-place field by this flag.
  _editingBody = true;
  _rebuild();
  QPointer<SetupSectionEditor> self(this);
  // Focus is given once the mouse event is over. The state is checked again because a save or new
  // inputs may have come in between.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->_editingBody || !self->_bodyField) return;
    self->_bodyField->setFocus(Qt::OtherFocusReason);
    self->_bodyField->moveCursor(QTextCursor::End);
  });
}

void SetupSectionEditor::_onBodyFocusChange() {
  if (_editingBody) _saveBody();
}

void SetupSectionEditor::_saveBody() {
  // Copied before onSave runs, since that action may call setInputs() and so change the buffer.
  const auto text = sectionEditorTrimmed(_bodyController->text());
  // Leave the in-place state first: a focus change caused by the save action finds nothing
  // left to save.
  _editingBody = false;
  if (_in.onSave) _in.onSave(text);
  // The box shows _in.body, so the saved text appears there when the caller hands it back through
  // setInputs(). If onSave did that already, this call finds the shape unchanged.
  _rebuild();
}

}  // namespace vp::setups
