/*
 * Turns an exit request into a chain of asynchronous shutdown steps and one final answer. The
 * handler decides whether to ask first, builds the steps and gives them to a sequence, which
 * starts each one only after the step before it completed, failed or ran out of time. Completions
 * may come from other threads, so they are queued to the application's thread, where the
 * sequence's state is changed. A flag held from the request until its answer keeps two shutdowns
 * from overlapping.
 */
#include "app/exit_handler.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>

#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "state/container/provider_container.h"
#include "state/providers/database_provider.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/mcp_connection_service_provider.h"
#include "services/platform/worker_pool.h"

namespace vp::app {

ShutdownSequence::ShutdownSequence(std::vector<ShutdownStep> steps, int capMs,
                                   std::function<void()> onFinished, QObject* parent)
    : QObject(parent), _steps(std::move(steps)), _capMs(capMs), _onFinished(std::move(onFinished)) {}

void ShutdownSequence::start() {
  _at = 0;
  _next();
}

// Runs the step at _at, or finishes when none is left; an empty list finishes at once, inside
// start().
void ShutdownSequence::_next() {
  if (_at >= _steps.size()) {
    // The callback is moved out before it is called, so it can run only once.
    if (auto done = std::exchange(_onFinished, nullptr)) done();
    return;
  }
  // Names this run of this step. Advancing raises the number too, so a late answer matches
  // nothing: the first step runs as 1, its completion makes it 2, the next step runs as 3, and a
  // timeout still holding 1 is ignored.
  const int generation = ++_generation;
  const ShutdownStep& step = _steps[_at];
  QPointer<ShutdownSequence> self(this);
  // The first of "completed" and "timed out" moves on; the other is ignored.
  auto advance = [self, generation](const char* why, std::string name) {
    if (!self || self->_generation != generation) return;
    if (why) debugLog("Shutdown", name + " " + why);
    ++self->_generation;
    ++self->_at;
    // The next step starts from the event loop, not from inside the callback or catch block that
    // ended this one.
    QTimer::singleShot(0, self, [self] {
      if (self) self->_next();
    });
  };
  // Armed before the step runs, so that a step that never reports back is still capped. The timer
  // fires only while the event loop runs, so a step must not block this thread.
  QTimer::singleShot(_capMs, this, [advance, name = step.name] { advance("timed out", name); });
  try {
    // The name is copied into the callback, because a late completion may come when the sequence
    // and its steps are gone.
    step.run([advance, name = step.name] {
      // May be called from a worker thread: hop to ours.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [advance, name] { advance(nullptr, name); }, Qt::QueuedConnection);
    });
  } catch (const std::exception& e) {
    advance("failed", step.name + ": " + e.what());
  } catch (...) {
    advance("failed", step.name);
  }
}

ExitHandler::ExitHandler(state::ProviderContainer& container, QWidget* window, int capMs, QObject* parent)
    : QObject(parent), _container(container), _window(window), _capMs(capMs) {}

void ExitHandler::requestExit(std::function<void(bool)> answer, bool ask) {
  if (_running) return;  // one request at a time; the running one answers
  std::shared_ptr<state::LiveSessionController> session;
  // A session controller that cannot be read counts as no live session, so the exit goes on.
  try {
    session = _container.read(state::liveSessionControllerProvider);
  } catch (...) {
  }
  if (session && session->isActive() && !ask) {
    _running = true;
    _shutDown(true, answer);
    return;
  }
  if (session && session->isActive()) {
    _running = true;
    // _running is already set while the question is open, so a second request cannot open another
    // dialog. Cancel clears it again, which lets the user try to exit later.
    _confirmCloseDuringLiveSession([this, answer](bool goOn) {
      if (!goOn) {
        _running = false;
        answer(false);
        return;
      }
      _shutDown(true, answer);
    });
    return;
  }
  _running = true;
  _shutDown(false, answer);
}

void ExitHandler::_confirmCloseDuringLiveSession(std::function<void(bool)> answer) {
  // With no visible window there is nowhere to ask, so the answer is yes and the session is left.
  if (!_window || !_window->isVisible()) {
    answer(true);
    return;
  }
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  // Only the stop button closes with true. Cancel gives false, and a dialog that closes without a
  // result counts as cancel too.
  showBlurredDialog(
      _window,
      [](const DialogClose& close) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("LiveSessionExitDialog"));
        // The palette's window colour is painted only when the widget fills its own background.
        box->setAutoFillBackground(true);
        QPalette p = box->palette();
        p.setColor(QPalette::Window, colors::elevated);
        box->setPalette(p);
        box->setFixedWidth(420);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(24, 22, 24, 18);
        layout->setSpacing(10);
        auto* title = new QLabel(QStringLiteral("Live session is active"), box);
        QFont tf = title->font();
        tf.setPixelSize(17);
        tf.setWeight(QFont::DemiBold);
        title->setFont(tf);
        title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
        auto* body = new QLabel(
            QStringLiteral("Closing the app will disconnect everyone watching. Stop the session before quitting?"), box);
        body->setWordWrap(true);
        body->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), box);
        cancel->setFlat(true);
        auto* stop = new QPushButton(QStringLiteral("Stop & Close"), box);
        stop->setFlat(true);
        stop->setStyleSheet(QStringLiteral("color: %1;").arg(colors::accent.name()));
        QObject::connect(cancel, &QPushButton::clicked, box, [close] { close(QVariant(false)); });
        QObject::connect(stop, &QPushButton::clicked, box, [close] { close(QVariant(true)); });
        layout->addWidget(title);
        layout->addWidget(body);
        layout->addWidget(new DialogActionsRow({cancel, stop}, box));
        return box;
      },
      [answer](std::optional<QVariant> result) { answer(result && result->toBool()); }, options);
}

// The order matters: the session is left and the MCP server stopped before the database closes. A
// step that times out does not hold back the ones after it.
void ExitHandler::_shutDown(bool leaveSession, std::function<void(bool)> answer) {
  std::vector<ShutdownStep> steps;
  state::ProviderContainer* container = &_container;
  if (leaveSession) {
    steps.push_back({"Live session leave", [container](std::function<void()> done) {
                       container->read(state::liveSessionControllerProvider)->leave(std::move(done));
                     }});
  }
  steps.push_back({"MCP stop", [container](std::function<void()> done) {
                     // Reading a provider could create its service, so one that does not exist yet
                     // is skipped and the step completes at once.
                     if (!container->exists(state::mcpConnectionServiceProvider)) return done();
                     container->read(state::mcpConnectionServiceProvider)->stop(std::move(done));
                   }});
  steps.push_back({"Database close", [container](std::function<void()> done) {
                     if (!container->exists(state::databaseProvider)) return done();
                     auto database = container->read(state::databaseProvider);
                     // Announced here, on the calling thread, before the close itself moves to a
                     // worker.
                     database->announceClose();
                     // Closing waits for the statement in flight; off the UI thread so the
                     // cap can fire.
                     vp::workerPool().start([database, done] {
                       // An exception must not leave the worker's job, and done() has to run after
                       // a failed close as well, or the step would wait for its cap.
                       try {
                         database->close();
                       } catch (...) {
                       }
                       done();
                     });
                   }});
  // Created without a callback, since the callback needs a pointer to the sequence itself; it is
  // set before start().
  auto* sequence = new ShutdownSequence(std::move(steps), _capMs, {}, this);
  QPointer<ShutdownSequence> seq(sequence);
  sequence->setOnFinished([this, answer, seq] {
    // Cleared before the answer, so the receiver may make a new request from inside it. The
    // sequence is still running this callback, hence deleteLater.
    _running = false;
    if (seq) seq->deleteLater();
    answer(true);
  });
  sequence->start();
}

}  // namespace vp::app
