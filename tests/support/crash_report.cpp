// A test binary that crashes, above all after its last case while statics are torn down,
// used to end with only "SEGFAULT" and nothing to go on. It now prints where it was first.
#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

void reportAndDie(int signal) {
  const char* name = signal == SIGSEGV ? "SIGSEGV" : signal == SIGBUS ? "SIGBUS" : signal == SIGFPE ? "SIGFPE"
                     : signal == SIGILL ? "SIGILL" : "SIGABRT";
  // Only async-signal-safe calls from here on: write and backtrace_symbols_fd.
  const char head[] = "\n*** the test binary crashed with ";
  (void)!::write(STDERR_FILENO, head, sizeof head - 1);
  (void)!::write(STDERR_FILENO, name, std::strlen(name));
  const char tail[] = "; its stack:\n";
  (void)!::write(STDERR_FILENO, tail, sizeof tail - 1);
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

[[maybe_unused]] const bool kInstalled = [] {
  // backtrace() loads libgcc on its first call, which must not happen inside the handler.
  void* warm[1];
  ::backtrace(warm, 1);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, reportAndDie);
  return true;
}();

}  // namespace
