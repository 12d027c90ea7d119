#pragma once
// The comment thread of one trade between trader and mentor: oldest first, a field for a
// new comment, and edit and delete on the user's own comments.
#include <QPlainTextEdit>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/database/tables/trade_comments.h"
#include "state/container/provider_container.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vp {

// "3/7 9:05 PM": the instant in the machine's zone, 12-hour clock, no leading zeros.
std::string formatCommentTime(int64_t epochSeconds);

// A one-to-three-line text field with a border that turns green while focused.
class CommentField : public QPlainTextEdit {
  Q_OBJECT
 public:
  CommentField(const QString& hint, const QColor& fill, int padX, int padY, QWidget* parent = nullptr);
  // Enter submits; Shift+Enter breaks the line. Empty: Enter is a line break.
  std::function<void()> onSubmit;
  QString trimmedText() const { return toPlainText().trimmed(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void _restyle(bool focused);
  void _fitHeight();
  QColor _fill;
  int _padX, _padY;
};

class TradeCommentsDialog : public QWidget {
  Q_OBJECT
 public:
  TradeCommentsDialog(state::ProviderContainer& container, std::string tradeId, std::function<void()> close,
                      QWidget* parent = nullptr);
  ~TradeCommentsDialog() override;

  CommentField* input() const { return _input; }
  CommentField* editField() const { return _editField; }
  QScrollArea* list() const { return _scroll; }
  const std::optional<std::string>& editingId() const { return _editingId; }

  void send();
  void startEdit(const db::TradeComment& comment);
  void cancelEdit();
  void saveEdit(const std::string& commentId);
  void confirmDelete(const std::string& commentId);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _onThread();
  void _rebuild();
  void _jumpToEnd();
  void _fail(const std::string& error);
  QWidget* _card(const db::TradeComment& c);

  state::ProviderContainer& _container;
  std::string _tradeId;
  std::function<void()> _close;
  state::Subscription _thread;
  QStackedLayout* _stack = nullptr;
  QLabel* _error = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _cards = nullptr;
  CommentField* _input = nullptr;
  CommentField* _editField = nullptr;
  QWidget* _sendButton = nullptr;
  bool _sending = false;
  std::optional<std::string> _editingId;
  QString _editDraft;
  size_t _knownCount = 0;
};

// Opens the thread over a barrier that closes it on a tap; `onClosed` runs when it closes.
void showTradeCommentsPanel(QWidget* context, state::ProviderContainer& container, const std::string& tradeId,
                            std::function<void()> onClosed = {});

}  // namespace vp
