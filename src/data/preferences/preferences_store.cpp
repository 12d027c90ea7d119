/*
 * Holds preferences as a JSON object in memory and rewrites the whole file on each change. The
 * constructor loads the file once; getters then read memory alone. A set or remove changes the
 * object and flushes it under _mutex, releases the lock, and only then reports a failure and calls
 * the change callback. Methods ending in Locked expect the caller to hold _mutex.
 */
#include "data/preferences/preferences_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "data/files/private_files.h"
#include "domain/utils/log.h"

namespace vp {

namespace fs = std::filesystem;

PreferencesStore::PreferencesStore(fs::path file) : _file(std::move(file)) {
  std::ifstream in(_file, std::ios::binary);
  // A file that is missing or empty is an ordinary fresh start, so neither marks the store as
  // corrupt.
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.empty()) return;
  auto parsed = parseJson(text);
  if (parsed && parsed->is_object()) {
    _values = std::move(*parsed);
  } else {
    _loadedCorrupt = true;
    debugLog("Prefs", "preferences file is not a JSON object; reading it as empty");
  }
}

std::optional<bool> PreferencesStore::getBool(const std::string& key) const {
  std::lock_guard lock(_mutex);
  auto it = _values.find(key);
  // A value of another type is treated like a missing key, here and in the other getters.
  if (it == _values.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<int64_t> PreferencesStore::getInt(const std::string& key) const {
  std::lock_guard lock(_mutex);
  auto it = _values.find(key);
  if (it == _values.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

std::optional<double> PreferencesStore::getDouble(const std::string& key) const {
  std::lock_guard lock(_mutex);
  auto it = _values.find(key);
  // Does not accept integers: a 5 stored by setInt is absent here, as a 5.0 is for getInt.
  if (it == _values.end() || !it->is_number_float()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> PreferencesStore::getString(const std::string& key) const {
  std::lock_guard lock(_mutex);
  auto it = _values.find(key);
  if (it == _values.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::vector<std::string>> PreferencesStore::getStringList(const std::string& key) const {
  std::lock_guard lock(_mutex);
  auto it = _values.find(key);
  if (it == _values.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *it) {
    // One element that is not text makes the whole list absent, so no shortened list is returned.
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

bool PreferencesStore::containsKey(const std::string& key) const {
  std::lock_guard lock(_mutex);
  return _values.contains(key);
}

std::vector<std::string> PreferencesStore::keys() const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> out;
  for (auto it = _values.begin(); it != _values.end(); ++it) out.push_back(it.key());
  return out;
}

bool PreferencesStore::setBool(const std::string& key, bool value) { return _set(key, value); }
bool PreferencesStore::setInt(const std::string& key, int64_t value) { return _set(key, value); }
bool PreferencesStore::setDouble(const std::string& key, double value) { return _set(key, value); }
bool PreferencesStore::setString(const std::string& key, const std::string& value) { return _set(key, value); }
bool PreferencesStore::setStringList(const std::string& key, const std::vector<std::string>& value) {
  return _set(key, Json(value));
}

bool PreferencesStore::remove(const std::string& key) {
  std::function<void(const std::string&)> callback;
  bool ok;
  {
    std::lock_guard lock(_mutex);
    // Removing an absent key succeeds without a write or a callback.
    if (!_values.contains(key)) return true;
    _values.erase(key);
    ok = _flushLocked();
    callback = _onChanged;
  }
  // Called after the lock is released, since _mutex is not recursive and both callbacks may use
  // the store again.
  _reportFailure();
  if (callback) callback(key);
  return ok;
}

void PreferencesStore::setOnChanged(std::function<void(const std::string&)> callback) {
  std::lock_guard lock(_mutex);
  _onChanged = std::move(callback);
}

bool PreferencesStore::_set(const std::string& key, Json value) {
  std::function<void(const std::string&)> callback;
  bool ok;
  {
    std::lock_guard lock(_mutex);
    // The new value stays in memory even if the flush fails, and the next flush that works writes
    // it too.
    _values[key] = std::move(value);
    ok = _flushLocked();
    callback = _onChanged;
  }
  _reportFailure();
  if (callback) callback(key);
  return ok;
}

void PreferencesStore::setOnWriteFailed(std::function<void(const std::string&)> callback) {
  std::lock_guard lock(_mutex);
  _onWriteFailed = std::move(callback);
}

void PreferencesStore::_failLocked(const std::string& reason) {
  // Lets only the first failure through; later ones leave _pendingFailure empty.
  if (_writeFailureReported) return;
  _writeFailureReported = true;
  _pendingFailure = reason;
}

void PreferencesStore::_reportFailure() {
  std::string reason;
  std::function<void(const std::string&)> callback;
  {
    std::lock_guard lock(_mutex);
    if (_pendingFailure.empty()) return;
    // Taking the reason and clearing it under one lock means that a single thread reports it.
    reason = std::exchange(_pendingFailure, std::string());
    callback = _onWriteFailed;
  }
  errorLog("Prefs", "the preferences could not be saved: " + reason);
  if (callback) callback(reason);
}

bool PreferencesStore::_flushLocked() {
  std::error_code ec;
  if (_file.has_parent_path() && !fs::is_directory(_file.parent_path(), ec)) {
    try {
      createPrivateDirectories(_file.parent_path());
    } catch (const fs::filesystem_error& e) {
      _failLocked(e.code().message() + " (" + _file.parent_path().string() + ")");
      return false;
    }
  }
  // The unreadable file is copied before the rename below replaces it. Clearing the flag keeps
  // later flushes from overwriting that copy with good data.
  if (_loadedCorrupt) {
    fs::path keep = _file;
    keep += ".corrupt";
    fs::copy_file(_file, keep, fs::copy_options::overwrite_existing, ec);
    _loadedCorrupt = false;
  }
  // The replacement keeps the mode of the file it replaces; a first file is 0600.
  mode_t mode = 0600;
  struct stat existing {};
  // The mask drops the file-type bits: 0100644 becomes 0644.
  if (::stat(_file.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
  // The temporary file sits in the same folder, because a rename replaces a file atomically only
  // within one file system.
  fs::path tmp = _file;
  tmp += ".tmp";
  const std::string text = toCompactJson(_values);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    _failLocked(std::string(std::strerror(errno)) + " (" + tmp.string() + ")");
    return false;
  }
  // open applies its mode only to a file it creates, and through the umask, so the mode is set
  // here.
  bool written = ::fchmod(fd, mode) == 0;
  // write may take fewer bytes than asked: if 6 of 10 go out, the next call starts at offset 6
  // with 4 left.
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Saved first, because close can change errno.
  const int writeErrno = errno;
  if (::close(fd) != 0 && written) written = false;
  if (!written) {
    _failLocked(std::string(std::strerror(writeErrno ? writeErrno : EIO)) + " (" + tmp.string() + ")");
    fs::remove(tmp, ec);
    return false;
  }
  fs::rename(tmp, _file, ec);
  if (ec) {
    // The message is built before the remove below reuses ec.
    _failLocked(ec.message() + " (" + _file.string() + ")");
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace vp
