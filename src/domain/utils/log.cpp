/*
 * Writes log lines to the sink when one is set, otherwise to stderr, with gMutex held throughout.
 * Debug lines consult debugLogEnabled only when there is no sink; errorLog never does.
 */
#include "domain/utils/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vp {

namespace {
std::mutex gMutex;
std::function<void(const std::string&)> gSink;
}  // namespace

bool debugLogEnabled() {
  // Worked out once, on the first call; later changes to the environment have no effect.
  static const bool enabled = [] {
    const char* v = std::getenv("VORN_PLIX_DEBUG");
    // An empty variable falls through to the build's default, while "0" silences even a debug
    // build.
    if (v && *v) return std::strcmp(v, "0") != 0;
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
  }();
  return enabled;
}

void debugLog(std::string_view tag, std::string_view message) {
  std::string line = "[" + std::string(tag) + "] " + std::string(message);
  std::lock_guard lock(gMutex);
  if (gSink) {
    // Runs under gMutex, which is not recursive, so a sink must not log or replace the sink.
    gSink(line);
    return;
  }
  if (!debugLogEnabled()) return;
  std::fprintf(stderr, "%s\n", line.c_str());
}

void errorLog(std::string_view tag, std::string_view message) {
  std::string line = "[" + std::string(tag) + "] " + std::string(message);
  std::lock_guard lock(gMutex);
  if (gSink) {
    gSink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

void setDebugLogSinkForTesting(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(gMutex);
  gSink = std::move(sink);
}

std::string maskSecret(std::string_view secret) {
  // Short secrets show nothing of themselves; long ones their last four characters.
  if (secret.size() < 12) return std::string(secret.size(), '*');
  return std::string(secret.size() - 4, '*') + std::string(secret.substr(secret.size() - 4));
}

void debugLogLine(std::string_view line) {
  std::lock_guard lock(gMutex);
  if (gSink) {
    gSink(std::string(line));
    return;
  }
  if (!debugLogEnabled()) return;
  // A view need not be null-terminated, so its length is passed as the precision.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace vp
