#pragma once
// The mentor's private notes on one mentee, kept in the mentor_notes of the mentor's first
// (oldest) relationship with that mentee, whatever its status. The text is taken from the
// relationship once per tab and saved through the mentor service a second after the last
// change, or at once when the tab goes with a save still pending.
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/container/provider_container.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace vp {

class TimerClock;

namespace db {
struct MentorRelationship;
}

// The clock of the notes' save delay; tests step it.
extern const state::Provider<std::shared_ptr<TimerClock>> menteeNotesClockProvider;

inline constexpr int64_t kMenteeNotesSaveDelayMs = 1'000;

class MenteeNotesTab : public QWidget {
  Q_OBJECT
 public:
  // `container` must outlive the tab.
  MenteeNotesTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent = nullptr);
  ~MenteeNotesTab() override;

  enum class View { loading, error, notFound, editor };
  View view() const { return _view; }
  QPlainTextEdit* editor() const { return _editor; }
  QLabel* messageLabel() const { return _message; }
  const std::optional<std::string>& relationshipId() const { return _relationshipId; }
  bool savePending() const { return _timer != 0; }

 private:
  void _onRelationships();
  void _initFromRelationship(const db::MentorRelationship& relationship);
  void _onChanged();
  void _save(const QString& text);

  state::ProviderContainer& _container;
  std::string _menteeId;
  std::shared_ptr<TimerClock> _clock;
  bool _initialised = false;
  std::optional<std::string> _relationshipId;
  int _timer = 0;
  View _view = View::loading;
  QStackedWidget* _pages;
  QWidget* _loading;
  QWidget* _messagePage;
  QLabel* _message;
  QPlainTextEdit* _editor;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
