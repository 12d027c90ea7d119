#include "data/logging/sync_logger.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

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

bool& trimmedThisRun() {
  static bool trimmed = false;
  return trimmed;
}

// Bytes appended since the last trim: a long run (an outage, a large first push) trims
// again once it has written this much, so the file stays bounded within a run too.
size_t& bytesSinceTrim() {
  static size_t bytes = 0;
  return bytes;
}

// Keeps the last kKeptLines lines; errors leave the file as it was.
void trim(const std::filesystem::path& file) {
  std::deque<std::string> lines;
  size_t total = 0;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    for (std::string line; std::getline(in, line); ++total) {
      lines.push_back(std::move(line));
      if (lines.size() > SyncLogger::kKeptLines) lines.pop_front();
    }
    if (!in.eof()) return;
  }
  if (total <= SyncLogger::kKeptLines) return;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << '\n';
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
  try {
    std::string line = "[" + localIsoNow() + "] " + message + "\n";
    std::lock_guard lock(logMutex());
    if (logDir().empty()) return false;
    const std::filesystem::path file = logDir() / "sync.log";
    std::error_code ec;
    if (!createPrivateFile(file, ec)) return false;
    {
      std::ofstream out(file, std::ios::binary | std::ios::app);
      if (!out) return false;
      out << line;
      out.flush();
      if (!out) return false;
    }
    bytesSinceTrim() += line.size();
    if (!trimmedThisRun() || bytesSinceTrim() > SyncLogger::kTrimAfterBytes) {
      trimmedThisRun() = true;
      bytesSinceTrim() = 0;
      trim(file);
    }
    return true;
  } catch (...) {
    return false;  // a lost line must never break the step that wrote it
  }
}

std::string SyncLogger::read() {
  try {
    std::lock_guard lock(logMutex());
    if (logDir().empty()) return "(no sync log)";
    std::ifstream in(logDir() / "sync.log", std::ios::binary);
    if (!in) return "(no sync log)";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  } catch (...) {
    return "(no sync log)";
  }
}

void SyncLogger::resetTrimForTesting() {
  std::lock_guard lock(logMutex());
  trimmedThisRun() = false;
  bytesSinceTrim() = 0;
}

}  // namespace vp
