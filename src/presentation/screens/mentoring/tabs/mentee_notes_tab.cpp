/*
 * Shows the notes on one mentee through a stack of three pages: a spinner, a message or the text
 * editor, chosen from the state of the relationship list. The list is read again when it changes,
 * but the editor is filled just once, from the first relationship that matches the mentee, and
 * that relationship's id is kept for saving. Edits start a timer that later edits restart. When it
 * runs out, or when the tab is destroyed first, the text goes to the mentor service.
 */
#include "presentation/screens/mentoring/tabs/mentee_notes_tab.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/state_pages.h"
#include "services/mentor_service.h"
#include "services/platform/qt_text.h"
#include "services/platform/timer_clock.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_provider.h"

namespace vp {

const state::Provider<std::shared_ptr<TimerClock>> menteeNotesClockProvider(
    "menteeNotesClockProvider", [](state::Ref&) -> std::shared_ptr<TimerClock> { return std::make_shared<QtTimerClock>(); });

MenteeNotesTab::MenteeNotesTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("menteeNotesTab"));
  _clock = _container.read(menteeNotesClockProvider);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _pages = new QStackedWidget(this);
  layout->addWidget(_pages);
  _loading = centredSpinnerPage(_pages);
  _pages->addWidget(_loading);

  _messagePage = new QWidget(_pages);
  auto* messageLayout = new QVBoxLayout(_messagePage);
  _message = dialog_parts::textLabel(QString(), 13, colors::text, _messagePage);
  _message->setObjectName(QStringLiteral("menteeNotesMessage"));
  _message->setAlignment(Qt::AlignCenter);
  _message->setWordWrap(true);
  messageLayout->addStretch(1);
  messageLayout->addWidget(_message);
  messageLayout->addStretch(1);
  _pages->addWidget(_messagePage);

  _editor = new QPlainTextEdit(_pages);
  _editor->setObjectName(QStringLiteral("menteeNotesEditor"));
  _editor->setPlaceholderText(QStringLiteral("Add notes about this mentee..."));
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(13);
  _editor->setFont(f);
  _editor->setFrameShape(QFrame::NoFrame);
  _editor->setStyleSheet(QStringLiteral("QPlainTextEdit#menteeNotesEditor { background: %1; color: %2; border: 1px "
                                        "solid %3; border-radius: 10px; padding: 10px; }")
                             .arg(colors::surface.name(), colors::text.name(), colors::divider.name()));
  _pages->addWidget(_editor);

  // The direct call chooses the first page from the present state, and the subscription covers
  // later changes. The three pages must exist by now, as the handler switches between them.
  _subs.push_back(_container.listen(state::allMentorRelationshipsProvider, [this](const auto&) { _onRelationships(); }));
  _onRelationships();
}

MenteeNotesTab::~MenteeNotesTab() {
  // What was typed in the last second is saved rather than lost with the tab.
  if (_timer) {
    // The timer's callback captures this, so it is cancelled before the members go. The editor is
    // still alive here, because Qt deletes child widgets after this body has run.
    _clock->cancelTimer(std::exchange(_timer, 0));
    _save(_editor->toPlainText());
  }
}

void MenteeNotesTab::_onRelationships() {
  const auto& list = _container.read(state::allMentorRelationshipsProvider);
  // A reload that still holds the earlier list skips the spinner, so the editor stays on view
  // while fresh data comes.
  if (!list.value && list.isLoading()) {
    _view = View::loading;
    _pages->setCurrentWidget(_loading);
    return;
  }
  if (list.hasError()) {
    _view = View::error;
    _message->setText(QStringLiteral("Error: ") + qs(list.error));
    _message->setStyleSheet(QStringLiteral("color: %1;").arg(colors::error.name()));
    _pages->setCurrentWidget(_messagePage);
    return;
  }
  const db::MentorRelationship* found = nullptr;
  if (list.value)
    for (const auto& r : *list.value)
      if (r.menteeId == _menteeId) {
        found = &r;
        break;
      }
  if (!found) {
    _view = View::notFound;
    _message->setText(QStringLiteral("No relationship found"));
    _message->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
    _pages->setCurrentWidget(_messagePage);
    return;
  }
  _initFromRelationship(*found);
  _view = View::editor;
  _pages->setCurrentWidget(_editor);
}

void MenteeNotesTab::_initFromRelationship(const db::MentorRelationship& relationship) {
  // Later list updates return here, so they do not overwrite what is being typed, and the id stays
  // that of the first relationship found.
  if (_initialised) return;
  _initialised = true;
  _relationshipId = relationship.id;
  _editor->setPlainText(qs(relationship.mentorNotes.value_or(std::string())));
  // Listening only after the text is in, so filling the field saves nothing.
  connect(_editor, &QPlainTextEdit::textChanged, this, &MenteeNotesTab::_onChanged);
  connect(_editor, &QPlainTextEdit::cursorPositionChanged, this, &MenteeNotesTab::_onChanged);
  connect(_editor, &QPlainTextEdit::selectionChanged, this, &MenteeNotesTab::_onChanged);
}

void MenteeNotesTab::_onChanged() {
  if (_timer) _clock->cancelTimer(_timer);
  // A pause in editing triggers the save: changes at 0, 400 and 900 ms lead to one save at 1900
  // ms. Moving the cursor or selecting text restarts the delay too.
  _timer = _clock->startTimer(kMenteeNotesSaveDelayMs, [this] {
    // Cleared before saving, so savePending() turns false and the destructor does not save the
    // same text again.
    _timer = 0;
    _save(_editor->toPlainText());
  });
}

void MenteeNotesTab::_save(const QString& text) {
  if (!_relationshipId) return;
  // The destructor calls this too, and an exception leaving a destructor ends the program, so a
  // failed save is logged and goes no further.
  try {
    const auto service = _container.read(state::mentorServiceProvider);
    if (!service) return;
    // An empty field clears the column rather than storing an empty text.
    service->saveMentorNotes(*_relationshipId, text.isEmpty() ? std::nullopt : std::optional<std::string>(ss(text)));
  } catch (const std::exception& e) {
    debugLogLine(std::string("MenteeNotesTab save failed: ") + e.what());
  }
}

}  // namespace vp
