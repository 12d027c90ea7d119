#include "data/logging/sync_logger.h"

#include <cstdio>
#include <fstream>
#include <mutex>

#include "data/files/private_files.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
std::filesystem::path& logDir() {
  static std::filesystem::path dir;
  return dir;
}

std::string localIsoNow() {
  auto f = fieldsAt(nowMs(), localZone());
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.year, f.month, f.day,
                f.hour, f.minute, f.second, f.millisecond);
  return buf;
}
}  // namespace

void SyncLogger::setDirectory(const std::filesystem::path& dataDir) {
  std::lock_guard lock(logMutex());
  logDir() = dataDir;
}

std::filesystem::path SyncLogger::logFile() {
  std::lock_guard lock(logMutex());
  return logDir().empty() ? std::filesystem::path() : logDir() / "sync.log";
}

bool SyncLogger::log(const std::string& message) {
  std::string line = "[" + localIsoNow() + "] " + message + "\n";
  std::lock_guard lock(logMutex());
  if (logDir().empty()) return false;
  std::error_code ec;
  if (!createPrivateFile(logDir() / "sync.log", ec)) return false;
  std::ofstream out(logDir() / "sync.log", std::ios::binary | std::ios::app);
  if (!out) return false;
  out << line;
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace vp
