#pragma once
// The exit request: asks before ending a live session, then leaves it, stops the local MCP
// server and closes the database, one after another, each waited for at most 3 s. A step
// that runs over is not cancelled; the handler only stops waiting for it.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace vp::state {
class ProviderContainer;
}

namespace vp::app {

inline constexpr int kShutdownStepCapMs = 3000;

// One shut-down step: `done` is called when it completed (perhaps never).
struct ShutdownStep {
  std::string name;
  std::function<void(std::function<void()> done)> run;
};

// Runs steps in order, each capped; exceptions of a step count as completion.
class ShutdownSequence : public QObject {
  Q_OBJECT
 public:
  ShutdownSequence(std::vector<ShutdownStep> steps, int capMs, std::function<void()> onFinished,
                   QObject* parent = nullptr);
  void setOnFinished(std::function<void()> onFinished) { _onFinished = std::move(onFinished); }
  void start();

 private:
  void _next();
  std::vector<ShutdownStep> _steps;
  size_t _at = 0;
  int _capMs;
  std::function<void()> _onFinished;
  int _generation = 0;
};

class ExitHandler : public QObject {
  Q_OBJECT
 public:
  // `window` hosts the confirmation; the container is not owned and outlives the handler.
  ExitHandler(state::ProviderContainer& container, QWidget* window, int capMs = kShutdownStepCapMs,
              QObject* parent = nullptr);
  // Answers true (exit) or false (cancel), later. Without `ask` a live session is left
  // without the question.
  void requestExit(std::function<void(bool exit)> answer, bool ask = true);
  bool running() const { return _running; }

 private:
  void _confirmCloseDuringLiveSession(std::function<void(bool)> answer);
  void _shutDown(bool leaveSession, std::function<void(bool)> answer);

  state::ProviderContainer& _container;
  QPointer<QWidget> _window;
  int _capMs;
  bool _running = false;
};

}  // namespace vp::app
