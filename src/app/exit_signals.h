#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop session ending, `kill`, Ctrl+C in a terminal, a
// closed terminal) end the program the way closing its window does: the signal only wakes
// the event loop, which then runs `onSignal` on the UI thread. A signal while that exit
// runs changes nothing.
#include <functional>

class QObject;

namespace vp::app {

// Installs the handlers for the rest of the process; `onSignal` runs once per signal that
// arrives, on the thread of `parent` (the application). False when the handlers could not
// be installed (the signals then end the process as before).
bool installExitSignals(QObject* parent, std::function<void(int signal)> onSignal);

}  // namespace vp::app
