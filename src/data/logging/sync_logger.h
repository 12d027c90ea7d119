#pragma once
// The sync log: `sync.log` in the data folder, one line per event, "[<local ISO time>] <message>".
// Trimmed to its last 200 lines once per run, right after the run's first line, and again
// whenever the run has appended 256 KB since, so it stays bounded. Callable from any
// thread; never throws.
#include <filesystem>
#include <string>

namespace vp {

class SyncLogger {
 public:
  static void setDirectory(const std::filesystem::path& dataDir);
  static std::filesystem::path logFile();
  static constexpr size_t kKeptLines = 200;
  static constexpr size_t kTrimAfterBytes = 256 * 1024;
  // The data folder; set by whoever finds it (AppPaths). Lines logged before are dropped.
  // Appends one line; false when it could not be written (callers ignore that).
  static bool log(const std::string& message);
  // The whole log, or "(no sync log)" when there is none or it cannot be read.
  static std::string read();
  // Forgets that this run already trimmed the file (tests).
  static void resetTrimForTesting();
};

}  // namespace vp
