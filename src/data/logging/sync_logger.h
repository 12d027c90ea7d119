#pragma once
// The sync log: `sync.log` in the data folder, one line per event, "[<local ISO time>] <message>".
#include <filesystem>
#include <string>

namespace vp {

class SyncLogger {
 public:
  // The data folder; set by whoever finds it (AppPaths). Lines logged before are dropped.
  static void setDirectory(const std::filesystem::path& dataDir);
  static std::filesystem::path logFile();
  // Appends one line; false when it could not be written (callers ignore that).
  static bool log(const std::string& message);
};

}  // namespace vp
