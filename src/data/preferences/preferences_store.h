#pragma once
// Typed key-value preferences kept as one JSON object in a file of the data folder.
// A value stored with another type reads as absent. Every set writes the whole file
// atomically (temp file, then rename). A file that is not JSON reads as empty and is
// kept beside as "<name>.corrupt" before the first write replaces it. A new file is
// written 0600; a file that is there keeps its mode.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp {

class PreferencesStore {
 public:
  explicit PreferencesStore(std::filesystem::path file);

  std::optional<bool> getBool(const std::string& key) const;
  std::optional<int64_t> getInt(const std::string& key) const;
  std::optional<double> getDouble(const std::string& key) const;
  std::optional<std::string> getString(const std::string& key) const;
  std::optional<std::vector<std::string>> getStringList(const std::string& key) const;
  bool containsKey(const std::string& key) const;
  std::vector<std::string> keys() const;

  // Each returns false when the file could not be written (the value is kept in memory).
  bool setBool(const std::string& key, bool value);
  bool setInt(const std::string& key, int64_t value);
  bool setDouble(const std::string& key, double value);
  bool setString(const std::string& key, const std::string& value);
  bool setStringList(const std::string& key, const std::vector<std::string>& value);
  bool remove(const std::string& key);

  const std::filesystem::path& file() const { return _file; }
  // Called after every successful set or remove with the key.
  void setOnChanged(std::function<void(const std::string&)> callback);
  // Called with the reason the first time in this run that the file could not be written
  // (later failures are only answered false); may be called on any thread.
  void setOnWriteFailed(std::function<void(const std::string& reason)> callback);

 private:
  bool _set(const std::string& key, Json value);
  bool _flushLocked();
  void _failLocked(const std::string& reason);
  void _reportFailure();

  std::filesystem::path _file;
  mutable std::mutex _mutex;
  Json _values = Json::object();
  bool _loadedCorrupt = false;
  bool _writeFailureReported = false;
  std::function<void(const std::string&)> _onChanged;
  std::function<void(const std::string&)> _onWriteFailed;
  std::string _pendingFailure;  // reported once the lock is released
};

}  // namespace vp
