/*
 * Asks before ending the user's mentoring relationships and, once confirmed, ends them one by one
 * inside the same dialog. show() stacks two boxes, the question and a hidden progress box;
 * confirming swaps them and starts a shared MentorDisconnectRun. mentorDisconnectNext starts one
 * disconnect, and its answer is counted and leads to the next call until the ids run out. The
 * result travels through a shared optional that must be filled before the dialog is closed,
 * because the closing callback reads it there and takes the default cancel result when it is
 * empty.
 */
#include "presentation/widgets/mentor_disconnect_warning_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <memory>

#include "domain/utils/log.h"
#include "presentation/screens/mentoring/widgets/mentor_profile_name.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/key_dismiss_surface.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/mentor_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/mentor_provider.h"

namespace vp {

namespace {

constexpr int kDisconnectWarningWidth = 420;

// The 6-px bar of the run: the accent green over #1A1D22, filled to the share done.
class MentorDisconnectProgressBar : public QWidget {
 public:
  explicit MentorDisconnectProgressBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mentorDisconnectProgressBar"));
    setFixedHeight(6);
  }
  void setFraction(double fraction) {
    // Clamped so that the filled part stays within the track whatever share comes in.
    _fraction = std::clamp(fraction, 0.0, 1.0);
    update();
  }
  double fraction() const { return _fraction; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(track, colors::elevated);
    if (_fraction <= 0) return;
    // The fill is a plain rectangle, so the clip to the track gives it the rounded ends. At 0.5 on
    // a 420 px wide bar it covers the left 210 px.
    p.setClipPath(track);
    p.fillRect(QRectF(0, 0, width() * _fraction, height()), colors::accent);
  }

 private:
  double _fraction = 0;
};

QWidget* mentorDisconnectRow(state::ProviderContainer& container, const std::string& counterpartyId, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto* dot = new QWidget(row);
  dot->setFixedSize(5, 5);
  dot->setStyleSheet(QStringLiteral("background: #4D9C76; border-radius: 2px;"));
  h->addWidget(dot, 0, Qt::AlignVCenter);
  auto* name = dialog_parts::textLabel({}, 13, colors::text, row);
  name->setObjectName(QStringLiteral("mentorDisconnectRelationship"));
  h->addWidget(name, 1);
  // The label starts empty and gets its text only through this callback, each time the watcher
  // reports a name.
  watchMentorProfileName(container, counterpartyId, name, [name](const QString& text) { name->setText(text); });
  return row;
}

// Takes a copy so that it can be lowered in place; "Already Disconnected: x" matches. The unsigned
// char parameter matters because std::tolower is undefined for negative values, which bytes beyond
// ASCII can be where char is signed.
bool mentorAlreadyDisconnected(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text.find("already disconnected") != std::string::npos;
}

// The run's state, shared by the dialog's widgets and the disconnect answers.
struct MentorDisconnectRun {
  std::vector<std::string> ids;
  MentorDisconnect disconnect;
  // Index of the next id to start. It moves on before the call while processed moves on with the
  // answer, so next is one ahead while an answer is pending.
  size_t next = 0;
  int processed = 0;
  // Those of the processed ones that ended or had already ended, so it is at most processed.
  int disconnected = 0;
  std::function<void()> progressed;  // redraws while the dialog is shown
  std::function<void()> finished;
};

void mentorDisconnectOutcome(const std::shared_ptr<MentorDisconnectRun>& run, const std::string& id,
                             const std::optional<std::string>& error) {
  // A relationship that was already disconnected is in the wanted state, so it counts. Other
  // errors are only logged and the run goes on: three ids with one failure end as processed 3,
  // disconnected 2.
  if (!error || mentorAlreadyDisconnected(*error)) {
    ++run->disconnected;
  } else {
    debugLogLine("[MentorToggleOff] disconnect " + id + " failed: " + *error);
  }
  ++run->processed;
  if (run->progressed) run->progressed();
}

// One relationship after the other, each answer awaited before the next call.
void mentorDisconnectNext(std::shared_ptr<MentorDisconnectRun> run) {
  // finished is called without a test, so it must be set before the first call. With no ids it
  // runs straight away.
  if (run->next >= run->ids.size()) return run->finished();
  // The id is copied and the index advanced before the call, because a disconnect may answer at
  // once and so enter this function again before the call returns.
  const std::string id = run->ids[run->next++];
  try {
    // The callback holds the run by shared_ptr, which keeps the run alive while an answer is
    // pending, even if the dialog has gone.
    run->disconnect(id, [run, id](std::optional<std::string> error) {
      mentorDisconnectOutcome(run, id, error);
      mentorDisconnectNext(run);
    });
  } catch (const std::exception& e) {
    // A disconnect that throws is counted like one that answers with an error, so the chain does
    // not stop there.
    mentorDisconnectOutcome(run, id, std::string(e.what()));
    mentorDisconnectNext(run);
  }
}

QString mentorDisconnectPlural(const QString& word, size_t count) {
  return count == 1 ? word : word + QStringLiteral("s");
}

}  // namespace

const state::Provider<MentorDisconnect> mentorDisconnectActionProvider(
    "mentorDisconnectActionProvider", [](state::Ref& ref) -> MentorDisconnect {
      std::shared_ptr<MentorService> service = ref.watch(state::mentorServiceProvider);
      // An empty function is the sign for "no service"; show() tests for it after the user
      // confirms.
      if (!service) return {};
      // The returned function shares ownership of the service, so the service lives at least as
      // long as the function is held.
      return [service](const std::string& relationshipId, std::function<void(std::optional<std::string>)> done) {
        service->disconnect(relationshipId, [done](std::exception_ptr error) {
          if (!error) return done(std::nullopt);
          try {
            // Rethrowing is the way to get at the message inside an exception_ptr.
            // mentorAlreadyDisconnected later searches that text, so it is passed on unchanged.
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            done(std::string(e.what()));
          } catch (...) {
            done(std::string("unknown error"));
          }
        });
      };
    });

void MentorDisconnectWarningDialog::show(QWidget* context, state::ProviderContainer& container,
                                         const std::vector<db::MentorRelationship>& relationships,
                                         std::function<void(MentorToggleOffResult)> onResult) {
  MentorDisconnect disconnect;
  try {
    // If the read throws, disconnect stays empty and the dialog still opens, behaving as it does
    // without a service.
    disconnect = container.read(mentorDisconnectActionProvider);
  } catch (const std::exception& e) {
    debugLogLine(std::string("[MentorToggleOff] no mentor service: ") + e.what());
  }
  show(context, container, relationships, std::move(disconnect), std::move(onResult));
}

void MentorDisconnectWarningDialog::show(QWidget* context, state::ProviderContainer& container,
                                         const std::vector<db::MentorRelationship>& relationships,
                                         MentorDisconnect disconnect,
                                         std::function<void(MentorToggleOffResult)> onResult) {
  const int total = int(relationships.size());
  const std::string userId = container.read(state::currentUserIdProvider);
  // The first relationship decides the wording for all of them. An empty list counts as the
  // mentee's side, which gives the title "Disconnect all mentors?".
  const bool mentorSide = !relationships.empty() && userId == relationships.front().mentorId;
  // Shared by the dialog's builder and the closing callback, which both outlive this call. It
  // stays empty unless the user confirms.
  auto answered = std::make_shared<std::optional<MentorToggleOffResult>>();
  auto* c = &container;
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  showBlurredDialog(
      context,
      [c, relationships, disconnect, answered, total, userId, mentorSide](const DialogClose& close) -> QWidget* {
        const QString counterparty = mentorSide ? QStringLiteral("mentee") : QStringLiteral("mentor");
        auto* dialog = new KeyDismissSurface([close] { close(std::nullopt); });
        dialog->setObjectName(QStringLiteral("mentorDisconnectWarningDialog"));
        auto* title = dialog_parts::title(QStringLiteral("Disconnect all ") +
                                              mentorDisconnectPlural(counterparty, relationships.size()) +
                                              QStringLiteral("?"),
                                          nullptr);
        title->setObjectName(QStringLiteral("mentorDisconnectTitle"));
        QFont tf = title->font();
        tf.setWeight(QFont::DemiBold);
        title->setFont(tf);

        auto* body = new QWidget;
        body->setFixedWidth(kDisconnectWarningWidth);
        auto* stack = new QVBoxLayout(body);
        stack->setContentsMargins(0, 0, 0, 0);
        // Question and progress are separate boxes in one column, so the confirm step can swap
        // them by hiding and showing; a hidden widget takes no room in a layout.
        auto* choice = new QWidget(body);
        auto* column = new QVBoxLayout(choice);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* lead = wrappedTextLabel(QStringLiteral("You have %1 active %2:")
                                          .arg(total)
                                          .arg(mentorDisconnectPlural(counterparty, relationships.size())),
                                      13, colors::secondaryText, 1.4, choice);
        lead->setObjectName(QStringLiteral("mentorDisconnectLead"));
        column->addWidget(lead);
        for (const auto& rel : relationships) {
          // The party who is not the user: for mentor A and mentee B, user A gets B's name and
          // user B gets A's.
          const std::string other = rel.mentorId == userId ? rel.menteeId : rel.mentorId;
          column->addWidget(mentorDisconnectRow(*c, other, choice));
        }
        column->addSpacing(10);
        auto* explanation = wrappedTextLabel(
            mentorSide ? QStringLiteral("Disconnecting ends each session and removes your access to their shared "
                                        "data. Their own trades, setups, and sheets are not affected. You can send a "
                                        "new invite code later.")
                       : QStringLiteral("Disconnecting ends the session and removes the mentor's access to your "
                                        "data. Your own trades, setups, and sheets are not affected. You can "
                                        "re-invite later with a new code."),
            12, colors::secondaryText, 1.4, choice);
        explanation->setObjectName(QStringLiteral("mentorDisconnectExplanation"));
        column->addWidget(explanation);
        stack->addWidget(choice);

        auto* progress = new QWidget(body);
        auto* progressColumn = new QVBoxLayout(progress);
        progressColumn->setContentsMargins(0, 0, 0, 0);
        progressColumn->setSpacing(12);
        auto* progressText = dialog_parts::textLabel({}, 13, colors::secondaryText, progress);
        progressText->setObjectName(QStringLiteral("mentorDisconnectProgress"));
        progressColumn->addWidget(progressText);
        auto* bar = new MentorDisconnectProgressBar(progress);
        progressColumn->addWidget(bar);
        progress->hide();
        stack->addWidget(progress);

        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
        cancel->setObjectName(QStringLiteral("mentorDisconnectCancel"));
        auto* confirm = new PrimaryButton(QStringLiteral("Disconnect"));
        confirm->setObjectName(QStringLiteral("mentorDisconnectConfirm"));
        confirm->setDestructive(true);
        auto* actions = new DialogActionsRow({cancel, confirm});

        // These pointers turn null when their widgets are destroyed, so an answer that arrives
        // after that finds null instead of a dead widget. The lambda below copies them.
        QPointer<KeyDismissSurface> self(dialog);
        QPointer<QLabel> titleRef(title), progressRef(progressText);
        QPointer<QWidget> choiceRef(choice), progressBox(progress), actionsRef(actions);
        QPointer<MentorDisconnectProgressBar> barRef(bar);
        confirm->setOnPressed([=] {
          // The run cannot be left or started twice: no actions, no Escape.
          if (self) self->setOnEscape({});
          if (actionsRef) actionsRef->hide();
          if (choiceRef) choiceRef->hide();
          if (progressBox) progressBox->show();
          if (titleRef) titleRef->setText(QStringLiteral("Disconnecting…"));
          if (self) {
            // The progress box has another height than the question, so the dialog is sized again
            // and then centred by hand in its layer: 420 wide in a layer of 1000 gives x = 290.
            self->adjustSize();
            if (QWidget* layer = self->parentWidget())
              self->move((layer->width() - self->width()) / 2, (layer->height() - self->height()) / 2);
          }
          auto run = std::make_shared<MentorDisconnectRun>();
          for (const auto& rel : relationships) run->ids.push_back(rel.id);
          run->disconnect = disconnect;
          // Raw: the run owns these and outlives every call of them.
          MentorDisconnectRun* r = run.get();
          // Capturing the shared_ptr here would make the run own itself through its own member,
          // and it would never be freed.
          run->progressed = [r, progressRef, barRef, total] {
            if (progressRef)
              progressRef->setText(QStringLiteral("Disconnecting %1 of %2…").arg(r->processed).arg(total));
            // The test for zero avoids dividing by zero when no relationships were passed.
            if (barRef) barRef->setFraction(total == 0 ? 0.0 : double(r->processed) / total);
          };
          // Shows "Disconnecting 0 of 3…" before the first answer comes in.
          run->progressed();
          if (!disconnect) {
            *answered = MentorToggleOffResult{MentorToggleOffChoice::confirm, 0, 0};
            return close(QVariant(true));
          }
          // Must be set before mentorDisconnectNext: with an empty list, or with answers that come
          // at once, it is called inside that very call.
          run->finished = [r, close, answered, total, self] {
            *answered = MentorToggleOffResult{MentorToggleOffChoice::confirm, r->disconnected, total};
            if (self) close(QVariant(true));
          };
          mentorDisconnectNext(run);
        });
        dialog_parts::frame(dialog, title, body, actions, kDisconnectWarningWidth);
        return dialog;
      },
      [onResult, answered](std::optional<QVariant>) {
        // The value passed to close() is ignored; only the shared optional counts. Cancel and
        // Escape leave it empty and so give the default result.
        if (onResult) onResult(answered->value_or(MentorToggleOffResult{}));
      },
      options);
}

}  // namespace vp
