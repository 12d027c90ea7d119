/*
 * Shows the comment thread of a trade in a blurred dialog and lets the user write, edit and delete
 * comments. The dialog listens to the thread's provider, and each change picks one page of a stack
 * and, when there are comments, builds all the cards anew. Writes go through the mentor service if
 * there is one, otherwise straight to the local database, and the thread is redrawn when the
 * provider reports the change. Since cards are thrown away on every rebuild, edit state lives in
 * the dialog, and actions started from a card run only after its event has ended. Opening and
 * closing the thread both mark it as read.
 */
#include "presentation/screens/trades/widgets/trade_comments_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "domain/mentoring/comment_length.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/trade_comments_provider.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

const QColor kTradeCommentsPanelCard{0x0E, 0x10, 0x13};
constexpr int kTradeCommentsPanelMaxWidth = 480;
constexpr int kTradeCommentsPanelMaxHeight = 500;

// Makes a label without a parent; the layout it is added to takes it over. The ink goes in through
// the palette's WindowText role, which is what QLabel draws its text with.
QLabel* tradeCommentsPanelText(const QString& t, int px, const QColor& ink, QFont::Weight w = QFont::Normal, bool italic = false) {
  auto* l = new QLabel(t);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(w);
  f.setItalic(italic);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, ink);
  l->setPalette(pal);
  return l;
}

// A 14-unit glyph that runs its action on a tap.
class SmallIconButton : public QWidget {
 public:
  SmallIconButton(Glyph glyph, QColor color, std::function<void()> action)
      : _glyph(glyph), _color(color), _action(std::move(action)) {
    setFixedSize(14, 14);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, _glyph, QRectF(rect()), _color);
  }
  // Accepting the press makes this widget the one that gets the release. An ignored press would
  // travel on to the parent, and the tap would never complete here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Later, not now: the action rebuilds the thread, this button included.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _action)
      QTimer::singleShot(0, parentWidget() ? parentWidget()->window() : nullptr, _action);
  }

 private:
  Glyph _glyph;
  QColor _color;
  std::function<void()> _action;
};

// The send icon, or a turning ring while a comment is on its way.
class SendButton : public QWidget {
 public:
  explicit SendButton(std::function<void()> action) : _action(std::move(action)) {
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    // Each tick adds 8 degrees, so a full turn takes 45 ticks, or about 720 ms at 16 ms a tick.
    _timer.setInterval(16);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
      _angle = (_angle + 8) % 360;
      update();
    });
  }
  // Switches between icon and ring. The timer runs only while sending, so an idle button causes no
  // repaints.
  void setSending(bool sending) {
    _sending = sending;
    setCursor(sending ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (sending) _timer.start();
    else _timer.stop();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_sending) {
      QPen pen(colors::accent, 2);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign
      // therefore makes the 270-degree arc turn clockwise as the angle grows.
      p.drawArc(QRectF(9, 9, 14, 14), -_angle * 16, 270 * 16);
      return;
    }
    // A paper plane of 18 in the middle.
    p.translate(7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::accent);
    QPainterPath plane;
    plane.moveTo(1.5, 1.5);
    plane.lineTo(17, 9);
    plane.lineTo(1.5, 16.5);
    plane.lineTo(1.5, 10.6);
    plane.lineTo(11.5, 9);
    plane.lineTo(1.5, 7.4);
    plane.closeSubpath();
    p.drawPath(plane);
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A tap counts only if the release is still inside the button, so sliding off cancels it. The
    // action runs at once here, because this button is not part of the rebuilt card list. Taps
    // while sending are dropped.
    if (!_sending && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _action) _action();
  }

 private:
  std::function<void()> _action;
  QTimer _timer;
  bool _sending = false;
  int _angle = 0;
};

// A rounded filled box holding one comment.
class TradeCommentsPanelCardFrame : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kTradeCommentsPanelCard);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

}  // namespace

std::string formatCommentTime(int64_t epochSeconds) {
  // The field split takes milliseconds, hence the factor of 1000.
  const DateTimeFields f = fieldsAt(epochSeconds * 1000, localZone());
  // Maps the 24-hour clock to 12: hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
  const int hour12 = f.hour == 0 ? 12 : (f.hour > 12 ? f.hour - 12 : f.hour);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d/%d %d:%02d %s", f.month, f.day, hour12, f.minute, f.hour < 12 ? "AM" : "PM");
  return buf;
}

// ---- field ----

CommentField::CommentField(const QString& hint, const QColor& fill, int padX, int padY, QWidget* parent)
    : QPlainTextEdit(parent), _fill(fill), _padX(padX), _padY(padY) {
  setPlaceholderText(hint);
  QFont f = font();
  f.setPixelSize(13);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.5));
  pal.setColor(QPalette::Text, colors::text);
  setPalette(pal);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _restyle(false);
  // Follows every change of the text, typed or set by code, so the height is right after
  // setPlainText and clear too. The direct call that follows sets the height of the still empty
  // field.
  connect(document(), &QTextDocument::contentsChanged, this, [this] { _fitHeight(); });
  _fitHeight();
}

// Rebuilds the whole style sheet because the border colour is part of it. The padding is the
// wanted inset less 4, never below zero: an inset of 12 by 10 gives "6px 8px", with the vertical
// value first.
void CommentField::_restyle(bool focused) {
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                               " padding: %4px %5px; }")
                    .arg(_fill.name(), colors::text.name(), (focused ? colors::accent : colors::divider).name())
                    .arg(_padY - 4 > 0 ? _padY - 4 : 0)
                    .arg(_padX - 4 > 0 ? _padX - 4 : 0));
}

void CommentField::_fitHeight() {
  // One to three lines; beyond that the field scrolls.
  const int line = fontMetrics().lineSpacing();
  // For a QPlainTextEdit the document height is a number of lines, not pixels. An empty text still
  // counts as one line and seven lines are cut to three.
  const int lines = std::clamp(static_cast<int>(document()->size().height()), 1, 3);
  setFixedHeight(lines * line + 2 * _padY + 4);
}

void CommentField::keyPressEvent(QKeyEvent* e) {
  // The key is not passed to the base class on submit, so no line break enters the text. The edit
  // field of a card has no onSubmit, so Enter breaks the line there and saving goes through its
  // button.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier) &&
      onSubmit) {
    onSubmit();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

void CommentField::focusInEvent(QFocusEvent* e) {
  // The border is restyled here instead of with a :focus rule, so both focus events must call
  // _restyle and then the base class, which handles the text cursor.
  _restyle(true);
  QPlainTextEdit::focusInEvent(e);
}

void CommentField::focusOutEvent(QFocusEvent* e) {
  _restyle(false);
  QPlainTextEdit::focusOutEvent(e);
}

// ---- dialog ----

TradeCommentsDialog::TradeCommentsDialog(state::ProviderContainer& container, std::string tradeId,
                                         std::function<void()> close, QWidget* parent)
    : QWidget(parent), _container(container), _tradeId(std::move(tradeId)), _close(std::move(close)) {
  setObjectName(QStringLiteral("tradeCommentsDialog"));
  setFixedSize(kTradeCommentsPanelMaxWidth, kTradeCommentsPanelMaxHeight);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->addWidget(tradeCommentsPanelText(QStringLiteral("Comments"), 16, colors::text, QFont::DemiBold));
  header->addStretch(1);
  auto* closeButton = new AppIconButton(Glyph::close, [this] { if (_close) _close(); }, 28, 18);
  closeButton->setColor(colors::secondaryText);
  closeButton->setTooltipText(QStringLiteral("Close"));
  header->addWidget(closeButton);
  col->addLayout(header);
  col->addSpacing(12);

  auto* threadHost = new QWidget;
  // The order in which pages are added is the index used later: 0 loading, 1 error, 2 empty, 3 the
  // list. Adding a page in between would make _onThread and _rebuild show the wrong one.
  _stack = new QStackedLayout(threadHost);
  auto* loading = new QWidget;
  (new QVBoxLayout(loading))->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
  _stack->addWidget(loading);
  _error = tradeCommentsPanelText({}, 13, colors::error);
  _error->setAlignment(Qt::AlignCenter);
  _error->setWordWrap(true);
  _stack->addWidget(_error);
  auto* empty = tradeCommentsPanelText(QStringLiteral("No comments yet"), 13, colors::secondaryText);
  empty->setObjectName(QStringLiteral("commentsEmpty"));
  empty->setAlignment(Qt::AlignCenter);
  _stack->addWidget(empty);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  _stack->addWidget(_scroll);
  col->addWidget(threadHost, 1);
  col->addSpacing(8);

  auto* inputRow = new QHBoxLayout;
  inputRow->setSpacing(8);
  _input = new CommentField(QStringLiteral("Write a comment..."), kTradeCommentsPanelCard, 12, 10);
  // Enter in the field and the send button share one path, so the checks in send() cover both.
  _input->onSubmit = [this] { send(); };
  inputRow->addWidget(_input, 1, Qt::AlignBottom);
  auto* sendButton = new SendButton([this] { send(); });
  _sendButton = sendButton;
  inputRow->addWidget(sendButton, 0, Qt::AlignBottom);
  col->addLayout(inputRow);

  // Listens first and then calls _onThread directly, so a value that is already there is shown
  // without waiting for a change. This comes last because _onThread uses the stack, the error
  // label and the scroll area made above.
  _thread = container.listen(state::tradeCommentsIncludingDeletedProvider(_tradeId), [this](const auto&) { _onThread(); });
  _onThread();
  // After the first frame: the comments count as read and the list shows its end.
  QPointer<TradeCommentsDialog> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->_container.notifier(state::commentLastReadProvider).markRead(self->_tradeId);
    self->_jumpToEnd();
  });
}

TradeCommentsDialog::~TradeCommentsDialog() {
  // What arrived while the thread was open counts as read too.
  _container.notifier(state::commentLastReadProvider).markRead(_tradeId);
}

void TradeCommentsDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// Chooses the page for the provider's current state. Loading and error pages appear only while
// there is no value, so a thread already on show stays in place during a reload or after a failed
// one.
void TradeCommentsDialog::_onThread() {
  const auto& value = _container.read(state::tradeCommentsIncludingDeletedProvider(_tradeId));
  if (value.isLoading() && !value.value) {
    _stack->setCurrentIndex(0);
    return;
  }
  if (value.hasError() && !value.value) {
    _error->setText(QStringLiteral("Error: ") + qs(value.error));
    _stack->setCurrentIndex(1);
    return;
  }
  const size_t count = value.value ? value.value->size() : 0;
  _rebuild();
  // Scrolls only when the thread has grown, for example from 3 to 4 comments. An edit leaves the
  // count as it is, and so does a comment that merely becomes marked as deleted, so the reader
  // keeps their place.
  if (count > _knownCount) {
    QPointer<TradeCommentsDialog> self(this);
    // Put off until the event loop runs again, because the scroll bar's maximum does not yet cover
    // the new cards. The guarded pointer covers a dialog closed in the meantime.
    QTimer::singleShot(0, this, [self] {
      if (self) self->_jumpToEnd();
    });
  }
  _knownCount = count;
}

void TradeCommentsDialog::_jumpToEnd() {
  // Does nothing on the loading, error and empty pages, where the list is not on show.
  if (_stack->currentWidget() != _scroll) return;
  if (auto* bar = _scroll->verticalScrollBar()) bar->setValue(bar->maximum());
}

void TradeCommentsDialog::_rebuild() {
  const auto& comments =
      state::StreamNotifier<state::TradeCommentList>::liveValue(
          _container.read(state::tradeCommentsIncludingDeletedProvider(_tradeId)));
  if (comments.empty()) {
    _stack->setCurrentIndex(2);
    return;
  }
  // What is typed in the edit field survives a rebuild while its comment is in edit.
  if (_editField) _editDraft = _editField->toPlainText();
  // The old field is about to be deleted with its list. Clearing the pointer lets _card set it
  // again only if the comment in edit is drawn with its field.
  _editField = nullptr;
  auto* list = new QWidget;
  auto* col = new QVBoxLayout(list);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  for (const auto& c : comments) col->addWidget(_card(c));
  col->addStretch(1);
  // setPlainText leaves the cursor at the start, so it is moved to the end of the draft, where
  // typing goes on.
  if (_editField) _editField->moveCursor(QTextCursor::End);
  _scroll->setWidget(list);  // deletes the previous list
  _cards = list;
  _stack->setCurrentIndex(3);
  // Focus comes last, once the field is in the list and the list is the page on show. Without it
  // each rebuild during an edit would take the keyboard away from the user.
  if (_editField) _editField->setFocus();
}

// Builds the card of one comment in one of three forms: a deleted note, plain text, or an edit
// field with its buttons. In the edit form it also sets _editField, which _rebuild reads
// afterwards.
QWidget* TradeCommentsDialog::_card(const db::TradeComment& c) {
  auto* card = new TradeCommentsPanelCardFrame;
  card->setObjectName(QStringLiteral("commentCard"));
  card->setProperty("commentId", qs(c.id));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(10, 10, 10, 10);
  col->setSpacing(4);
  // A deleted comment keeps its place in the thread but shows neither author, time nor content,
  // and offers no actions. This check comes before the edit check, so a comment deleted during an
  // edit gets no field.
  if (c.deletedAt) {
    col->addWidget(tradeCommentsPanelText(QStringLiteral("Comment was deleted"), 13, colors::secondaryText, QFont::Normal, true));
    return card;
  }
  const std::string me = _container.read(state::currentUserIdProvider);
  // Compares against an optional, so with no edit going on this is false for every comment.
  const bool editing = _editingId == c.id;
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  top->addWidget(tradeCommentsPanelText(qs(_container.read(state::userDisplayNameProvider(c.authorId))), 11, colors::accent, QFont::Medium));
  top->addStretch(1);
  // Only the author gets the two buttons, and not while the comment is open for editing.
  if (c.authorId == me && !editing) {
    // The comment is captured by value, since the list it comes from may be replaced before the
    // tap.
    auto* edit = new SmallIconButton(Glyph::edit, colors::secondaryText, [this, c] { startEdit(c); });
    edit->setObjectName(QStringLiteral("commentEdit"));
    top->addWidget(edit);
    top->addSpacing(4);
    auto* del = new SmallIconButton(Glyph::trash, colors::error, [this, id = c.id] { confirmDelete(id); });
    del->setObjectName(QStringLiteral("commentDelete"));
    top->addWidget(del);
    top->addSpacing(8);
  }
  top->addWidget(tradeCommentsPanelText(qs(formatCommentTime(c.createdAt)), 10, colors::secondaryText));
  col->addLayout(top);
  if (!editing) {
    auto* body = tradeCommentsPanelText(qs(c.content), 13, colors::text);
    body->setObjectName(QStringLiteral("commentText"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(body);
    return card;
  }
  _editField = new CommentField({}, colors::surface, 8, 6);
  // Filled from the draft, not from the stored content. After a rebuild in mid-edit the draft
  // holds what the user had typed.
  _editField->setPlainText(_editDraft);
  col->addWidget(_editField);
  col->addSpacing(2);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(4);
  actions->addStretch(1);
  actions->addWidget(new SecondaryButton(QStringLiteral("Cancel"), [this] { cancelEdit(); }));
  auto* save = new PrimaryButton(QStringLiteral("Save"), [this, id = c.id] { saveEdit(id); });
  save->setObjectName(QStringLiteral("commentSave"));
  actions->addWidget(save);
  col->addLayout(actions);
  return card;
}

void TradeCommentsDialog::_fail(const std::string& error) {
  showSnackBar(this, QStringLiteral("Error: ") + qs(error), 4000, colors::error);
}

// Posts the trimmed text of the input field. Blank text and a call while another send is under way
// do nothing.
void TradeCommentsDialog::send() {
  const QString textValue = _input->trimmedText();
  if (textValue.isEmpty() || _sending) return;
  // Refused before anything is written; the text stays in the field to be shortened.
  if (const auto tooLong = mentoring::commentTooLong(textValue.toStdString())) return _fail(*tooLong);
  _sending = true;
  static_cast<SendButton*>(_sendButton)->setSending(true);
  const std::string content = textValue.toStdString();
  try {
    // With a mentor service the comment goes through it; a null service means the row is written
    // to the local database under the current user's id.
    if (auto mentor = _container.read(state::mentorServiceProvider)) {
      mentor->postComment(_tradeId, content);
    } else {
      // Alone, a trader's comments are notes kept with the trade.
      const std::string userId = _container.read(state::currentUserIdProvider);
      _container.read(state::databaseProvider)
          ->mentoringDao()
          .insertComment(db::MentoringDao::newComment(_tradeId, userId, content));
    }
    // Reached only if nothing was thrown, so after a failure the text is still in the field for
    // another try.
    _input->clear();
  } catch (const std::exception& e) {
    _fail(e.what());
  }
  // Runs after success and failure alike, because the catch above does not return. Otherwise one
  // failed send would block every later one.
  _sending = false;
  static_cast<SendButton*>(_sendButton)->setSending(false);
}

// Opens one comment for editing; an edit already open on another comment ends without being saved.
void TradeCommentsDialog::startEdit(const db::TradeComment& comment) {
  _editingId = comment.id;
  _editDraft = qs(comment.content);
  // Must be cleared before the rebuild. Otherwise _rebuild would copy the text of the field still
  // open over the draft set just above.
  _editField = nullptr;
  _rebuild();
}

void TradeCommentsDialog::cancelEdit() {
  _editingId.reset();
  // Cleared so that the rebuild does not pick up the abandoned text as a draft.
  _editField = nullptr;
  _rebuild();
}

void TradeCommentsDialog::saveEdit(const std::string& commentId) {
  // There may be no field, for instance when the comment was deleted while in edit. Blank text is
  // not saved either, and the field then stays open.
  if (!_editField) return;
  const QString textValue = _editField->trimmedText();
  if (textValue.isEmpty()) return;
  if (const auto tooLong = mentoring::commentTooLong(textValue.toStdString())) {
    _editDraft = _editField->toPlainText();  // kept in the field to be shortened
    return _fail(*tooLong);
  }
  try {
    if (auto mentor = _container.read(state::mentorServiceProvider))
      mentor->editComment(commentId, textValue.toStdString());
    else
      _container.read(state::databaseProvider)
          ->mentoringDao()
          .updateCommentContent(commentId, textValue.toStdString(), _container.read(state::currentUserIdProvider));
  } catch (const std::exception& e) {
    _fail(e.what());
  }
  cancelEdit();
}

void TradeCommentsDialog::confirmDelete(const std::string& commentId) {
  // The answer comes later, when this dialog may be gone, so the callback works through a guarded
  // pointer and its own copy of the id.
  QPointer<TradeCommentsDialog> self(this);
  showBlurredDialog(
      this,
      [](const DialogClose& close) {
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); });
        auto* del = new PrimaryButton(QStringLiteral("Delete"), [close] { close(QVariant(true)); });
        del->setDestructive(true);
        del->setObjectName(QStringLiteral("commentDeleteConfirm"));
        return buildTradesDialogBox(QStringLiteral("Delete Comment"),
                                    QStringLiteral("Are you sure you want to delete this comment?"), {cancel, del});
      },
      [self, commentId](std::optional<QVariant> answer) {
        // Only a tap on Delete answers true. Closing the question without a choice gives no value
        // and counts as Cancel.
        if (!self || !answer || !answer->toBool()) return;
        try {
          if (auto mentor = self->_container.read(state::mentorServiceProvider))
            mentor->deleteComment(commentId);
          else
            self->_container.read(state::databaseProvider)
                ->mentoringDao()
                .softDeleteComment(commentId, self->_container.read(state::currentUserIdProvider));
        } catch (const std::exception& e) {
          self->_fail(e.what());
        }
      });
}

// The container is captured by reference and must stay alive while the panel is open. The dialog
// closes without an answer, so `onClosed` gets no result, and leaving it empty is allowed.
void showTradeCommentsPanel(QWidget* context, state::ProviderContainer& container, const std::string& tradeId,
                            std::function<void()> onClosed) {
  showBlurredDialog(
      context,
      [&container, tradeId](const DialogClose& close) {
        return new TradeCommentsDialog(container, tradeId, [close] { close(std::nullopt); });
      },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp
