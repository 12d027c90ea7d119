/*
 * Edits long text in a dialog while the cell itself shows a one-line preview. The first show of
 * LongtextCellEditor schedules the dialog, and LongtextDialog answers through its close callback
 * with the text, or with none for a cancel. That text travels in a shared holder, while the dialog
 * layer is closed with just a marker; the layer's result callback then reads both and commits or
 * cancels. Inside the dialog, each change of the document first restores the line spacing and then
 * refits the field's height.
 */
#include "presentation/screens/trades/widgets/cell_editors/longtext_cell_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

namespace {

const QColor kFieldText(0xD4, 0xD4, 0xD4);
constexpr int kLongtextCellEditorPadding = 16;
constexpr int kLongtextCellEditorGap = 12;
constexpr int kFieldPadding = 12;
constexpr int kMinLines = 8;

// A plain-text area with one-and-a-half line spacing and an italic hint.
class NotesField : public QTextEdit {
 public:
  // Takes plain text only, so pasted formatting is dropped. The padding is set as the document
  // margin, which makes it part of the document height that fitFieldHeight measures.
  explicit NotesField(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setFont(cellFont(13));
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; border: none; }")
                      .arg(kFieldText.name()));
    document()->setDocumentMargin(kFieldPadding);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { spaceLines(); });
  }
  void spaceLines() {
    // Merging the format changes the document, which signals contentsChanged and leads back here;
    // the flag ends that recursion.
    if (_spacing) return;
    _spacing = true;
    QTextBlockFormat format;
    format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(format);
    _spacing = false;
  }
  // Rounded up so that a row count times this height is never too small: a line spacing of 17
  // gives 25.5, so 26.
  int lineHeight() const { return int(std::ceil(QFontMetricsF(font()).lineSpacing() * 1.5)); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QTextEdit::paintEvent(event);
    // The hint is drawn over the empty field by hand, in an italic font that the typed text
    // doesn't share. It is never part of the document, so it can't be saved.
    if (!document()->isEmpty()) return;
    QPainter p(viewport());
    p.setFont(cellFont(13, QFont::Normal, true));
    p.setPen(colors::secondaryText);
    p.drawText(QRectF(kFieldPadding + 2, kFieldPadding, viewport()->width() - 2 * kFieldPadding, lineHeight()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Enter your notes here..."));
  }

 private:
  bool _spacing = false;
};

}  // namespace

// ---- dialog ------------------------------------------------------------------------------

LongtextDialog::LongtextDialog(const std::string& text, const QString& title,
                               std::function<void(std::optional<std::string>)> close, QWidget* parent)
    : QWidget(parent), _close(std::move(close)) {
  setObjectName(QStringLiteral("longtextDialog"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kLongtextCellEditorPadding, kLongtextCellEditorPadding, kLongtextCellEditorPadding, kLongtextCellEditorPadding);
  column->setSpacing(kLongtextCellEditorGap);

  auto* header = new QHBoxLayout();
  header->setSpacing(0);
  auto* icon = new QLabel(this);
  // Sized in device pixels to stay sharp: at a ratio of 2 the pixmap is 36 by 36, yet the icon is
  // still painted in 18 by 18 coordinates.
  QPixmap notes(18 * devicePixelRatio(), 18 * devicePixelRatio());
  notes.setDevicePixelRatio(devicePixelRatio());
  notes.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the label.
    QPainter p(&notes);
    paintCellIcon(p, CellIcon::notes, QRectF(0, 0, 18, 18), colors::accent);
  }
  icon->setPixmap(notes);
  icon->setFixedSize(18, 18);
  header->addWidget(icon);
  header->addSpacing(8);
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("longtextTitle"));
  titleLabel->setFont(cellFont(14, QFont::DemiBold));
  titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  header->addWidget(titleLabel, 1);
  _closeButton = new AppIconButton(Glyph::close, [this] { cancel(); }, 24, 18, this);
  _closeButton->setObjectName(QStringLiteral("longtextClose"));
  _closeButton->setTooltipText(QStringLiteral("Close"));
  _closeButton->setColor(colors::secondaryText);
  header->addWidget(_closeButton);
  column->addLayout(header);

  _fieldBox = new QWidget(this);
  _fieldBox->setObjectName(QStringLiteral("longtextFieldBox"));
  _fieldBox->setAttribute(Qt::WA_StyledBackground);
  _fieldBox->setStyleSheet(QStringLiteral("#longtextFieldBox { background: #0C0C0E; border: 1px solid %1;"
                                          " border-radius: 4px; }")
                               .arg(colors::divider.name()));
  auto* boxLayout = new QVBoxLayout(_fieldBox);
  // Leaves room for the 1 px border, which fitFieldHeight counts as 2 in both directions.
  boxLayout->setContentsMargins(1, 1, 1, 1);
  auto* field = new NotesField(_fieldBox);
  _field = field;
  _field->setPlainText(QString::fromStdString(text));
  field->spaceLines();
  boxLayout->addWidget(_field);
  column->addWidget(_fieldBox);
  _field->installEventFilter(this);
  // Connected after the initial text is set, so no fit runs on a half-built dialog. The field's
  // own spacing handler was connected earlier and so runs first, which means the height is
  // measured with the spacing in place.
  connect(_field->document(), &QTextDocument::contentsChanged, this, [this] { fitFieldHeight(); });

  auto* footer = new QHBoxLayout();
  footer->setSpacing(0);
  auto* hint = new QLabel(QStringLiteral("Cmd+Enter to save"), this);
  hint->setFont(cellFont(11));
  hint->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  footer->addWidget(hint);
  footer->addStretch(1);
  auto* cancelButton = new SecondaryButton(QStringLiteral("Cancel"), [this] { cancel(); }, this);
  cancelButton->setObjectName(QStringLiteral("longtextCancel"));
  footer->addWidget(cancelButton);
  footer->addSpacing(8);
  auto* saveButton = new PrimaryButton(QStringLiteral("Save"), [this] { save(); }, this);
  saveButton->setObjectName(QStringLiteral("longtextSave"));
  footer->addWidget(saveButton);
  column->addLayout(footer);
  // The first fit waits until the header and the footer are in the layout, because it also resizes
  // the dialog.
  fitFieldHeight();

  // Focus is set from the event loop, after construction is over. The field is the timer's
  // context, so the call is dropped if the field is destroyed before then.
  QTimer::singleShot(0, _field, [field = _field] {
    field->setFocus(Qt::OtherFocusReason);
    field->moveCursor(QTextCursor::End);
  });
}

// Grows the field with its text between a lower and an upper limit, then lets the dialog follow.
// Beyond the upper limit the text scrolls.
void LongtextDialog::fitFieldHeight() {
  auto* field = static_cast<NotesField*>(_field);
  // The wrap width must be set before the height is read, since it decides how many lines there
  // are. It is the dialog width less both paddings and the border: kWidth - 34.
  field->document()->setTextWidth(kWidth - 2 * kLongtextCellEditorPadding - 2);
  const int content = int(std::ceil(field->document()->size().height())) + 2;
  // Eight lines plus the document margins and the border: with a line height of 26 that is 208 +
  // 24 + 2 = 234.
  const int minimum = kMinLines * field->lineHeight() + 2 * kFieldPadding + 2;
  // The area takes what the header, the footer, the gaps and the padding leave.
  const int headerAndFooter = 24 + 32;
  const int maximum = kMaxHeight - 2 * kLongtextCellEditorPadding - 2 * kLongtextCellEditorGap - headerAndFooter;
  // std::clamp needs a lower bound no greater than the upper one, so the minimum gives way if the
  // maximum is smaller.
  _fieldBox->setFixedHeight(std::clamp(content, std::min(minimum, maximum), maximum));
  adjustSize();
}

void LongtextDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

bool LongtextDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
    // so either one saves there. Return without them reaches the field and starts a new line.
    const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (key->key() == Qt::Key_Return && command) {
      save();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      cancel();
      return true;
    }
  }
  return false;
}

void LongtextDialog::save() {
  // An emptied field still answers with a text, the empty string, so saving it commits and is not
  // taken for a cancel.
  if (_close) _close(_field->toPlainText().toStdString());
}

void LongtextDialog::cancel() {
  if (_close) _close(std::nullopt);
}

// ---- editor ------------------------------------------------------------------------------

LongtextCellEditor::LongtextCellEditor(std::optional<std::string> initialValue, std::string columnName,
                                       std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                                       QWidget* parent)
    : QWidget(parent),
      _initialValue(std::move(initialValue)),
      _columnName(QString::fromStdString(columnName)),
      _onCommit(std::move(onCommit)),
      _onCancel(std::move(onCancel)) {
  setObjectName(QStringLiteral("longtextCellEditor"));
}

LongtextCellEditor::~LongtextCellEditor() {
  // Takes an open dialog down with the editor. Its result callback then finds the editor gone and
  // reports nothing.
  if (_dialogLayer) {
    _dialogLayer->hide();
    _dialogLayer->deleteLater();
  }
}

QString LongtextCellEditor::cellText() const {
  if (!_initialValue || _initialValue->empty()) return QStringLiteral("...");
  return QString::fromStdString(*_initialValue);
}

void LongtextCellEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(cellFont(12, QFont::Normal, true));
  p.setPen(colors::secondaryText);
  const QRect box = rect().adjusted(6, 0, -6, 0);
  QString line = cellText();
  // Changes a copy, so line breaks become spaces in the preview but stay in the text that the
  // dialog edits.
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(line, Qt::ElideRight, box.width()));
}

void LongtextCellEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown again after being hidden; the flag keeps that from opening a second
  // dialog.
  if (_started) return;
  _started = true;
  QTimer::singleShot(0, this, [this] { showLongtextDialog(); });
}

void LongtextCellEditor::showLongtextDialog() {
  const std::string text = _initialValue.value_or(std::string());
  // Shared because both callbacks below run after this function has returned: one writes the saved
  // text, the other reads it.
  auto result = std::make_shared<std::optional<std::string>>();
  QPointer<LongtextCellEditor> self(this);
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  _dialogLayer = showBlurredDialog(
      this,
      [text, title = _columnName, result](const DialogClose& close) -> QWidget* {
        return new LongtextDialog(text, title, [close, result](std::optional<std::string> saved) {
          *result = saved;
          // The value handed to close only tells a save from a cancel; the text itself is already
          // in result, which must be filled first.
          close(saved ? std::optional<QVariant>(QVariant(true)) : std::nullopt);
        });
      },
      [self, result](std::optional<QVariant> value) {
        if (!self) return;
        // Tests whether a text is present, not whether it has characters, so saving an empty note
        // commits.
        if (value && *result) {
          if (auto onCommit = self->_onCommit) onCommit(**result);
        } else if (auto onCancel = self->_onCancel) {
          onCancel();
        }
      },
      options);
}

}  // namespace vp
