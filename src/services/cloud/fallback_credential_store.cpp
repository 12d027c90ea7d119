/*
 * Serves reads, writes and removals from a primary store until a write there fails and a file is
 * allowed, then from a JSON file for the rest of the object's life. The file's presence carries
 * that choice to the next start, as the constructor looks for it. The switch first copies the
 * scope's index and the entries it lists out of the primary store. The mutex guards the file and
 * both flags but is released around calls to the primary store, so the mode is looked at again
 * afterwards.
 */
#include "services/cloud/fallback_credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "services/cloud/session_storage.h"

namespace vp::backend {

namespace fs = std::filesystem;

FallbackCredentialStore::FallbackCredentialStore(std::shared_ptr<CredentialStore> primary, fs::path folder,
                                                 std::shared_ptr<PreferencesStore> preferences,
                                                 std::function<void()> notice, std::string scope)
    : _primary(std::move(primary)), _folder(std::move(folder)), _preferences(std::move(preferences)),
      _notice(std::move(notice)), _scope(std::move(scope)),
      _indexKey(SessionStorage::storedKey(_scope, SessionStorage::kIndexKey)) {
  std::error_code ec;
  const bool present = fs::exists(filePath(), ec);
  if (!present) return;
  if (fileAllowed()) {
    // Kept there at an earlier run: this desktop has no working credential store.
    _file = true;
  } else {
    // The person refused the file since: nothing of theirs stays in it.
    fs::remove(filePath(), ec);
  }
}

bool FallbackCredentialStore::fileAllowed() const {
  // Without preferences, or with the key unset, the file is allowed.
  return !_preferences || _preferences->getBool(kAllowFileKey).value_or(true);
}

bool FallbackCredentialStore::usingFile() {
  std::lock_guard lock(_mutex);
  return _file;
}

bool FallbackCredentialStore::refusedToKeep() {
  std::lock_guard lock(_mutex);
  return _refused;
}

// A missing, unreadable or malformed file gives an empty map: parse is told not to throw and then
// yields a value that is not an object.
std::map<std::string, std::string> FallbackCredentialStore::_load() {
  std::map<std::string, std::string> values;
  std::ifstream in(filePath(), std::ios::binary);
  if (!in) return values;
  std::stringstream text;
  text << in.rdbuf();
  const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
  if (!parsed.is_object()) return values;
  for (const auto& [key, value] : parsed.items())
    if (value.is_string()) values[key] = value.get<std::string>();
  return values;
}

bool FallbackCredentialStore::_save(const std::map<std::string, std::string>& values) {
  std::error_code ec;
  // An empty map means no file at all, so the next start begins with the primary store again.
  // Removing a file that is already gone sets no error and counts as saved.
  if (values.empty()) {
    fs::remove(filePath(), ec);
    return !ec;
  }
  fs::create_directories(_folder, ec);
  const fs::path temp = _folder / (std::string(kFileName) + ".tmp");
  // O_EXCL below refuses an existing name, so a temporary file left by an interrupted run has to
  // go first.
  fs::remove(temp, ec);
  // Made readable by this user only before anything is in it.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const std::string body = nlohmann::json(values).dump();
  size_t written = 0;
  // write may take fewer bytes than offered, so the rest is offered again; an error ends the loop
  // early and the size check below catches it.
  while (written < body.size()) {
    const ssize_t n = ::write(fd, body.data() + written, body.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool ok = written == body.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    fs::remove(temp, ec);
    return false;
  }
  // Both names are in one folder, so the rename replaces the old file in one step, after fsync has
  // flushed the new contents.
  fs::rename(temp, filePath(), ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

std::map<std::string, std::string> FallbackCredentialStore::_primaryEntries() {
  // What the credential store took before it failed moves along, so the index still
  // lists every entry and a clear removes them all.
  std::map<std::string, std::string> carried;
  if (!_primary) return carried;
  if (const auto index = _primary->read(_indexKey)) {
    carried[_indexKey] = *index;
    const auto keys = nlohmann::json::parse(*index, nullptr, false);
    if (keys.is_array())
      for (const auto& k : keys)
        if (k.is_string()) {
          const std::string stored = SessionStorage::storedKey(_scope, k.get<std::string>());
          if (auto v = _primary->read(stored)) carried[stored] = *v;
        }
  }
  return carried;
}

void FallbackCredentialStore::_switchToFile(const std::map<std::string, std::string>& fromPrimary) {
  std::map<std::string, std::string> carried = _load();
  // Runs with the mutex held. For a key found in both places the primary store's value wins.
  for (const auto& [key, value] : fromPrimary) carried[key] = value;
  if (!carried.empty()) _save(carried);
  _file = true;
  debugLog("Credentials", "no working credential store; the session is kept in a file only this user can read");
  if (_preferences && _preferences->getBool(kNoticeShownKey).value_or(false)) return;
  if (_preferences) _preferences->setBool(kNoticeShownKey, true);
  // The mutex is still held here, so a notice must not call back into this store: it would lock
  // the same mutex twice.
  if (_notice) _notice();
}

// The credential store is called without the lock held: it may run an event loop while it
// waits, and what that loop delivers may call in here again.
std::optional<std::string> FallbackCredentialStore::read(const std::string& key) {
  {
    std::lock_guard lock(_mutex);
    if (_file) {
      const auto values = _load();
      const auto it = values.find(key);
      if (it == values.end()) return std::nullopt;
      return it->second;
    }
  }
  return _primary ? _primary->read(key) : std::nullopt;
}

bool FallbackCredentialStore::write(const std::string& key, const std::string& value) {
  bool file = false;
  {
    std::lock_guard lock(_mutex);
    file = _file;
  }
  if (!file) {
    if (_primary && _primary->write(key, value)) {
      std::lock_guard lock(_mutex);
      _noteKept(true);
      return true;
    }
    if (!fileAllowed()) {
      std::lock_guard lock(_mutex);
      _refused = true;
      _noteKept(false);
      return false;
    }
    // Read with the mutex free; another write may have switched to the file meanwhile, hence the
    // second look at _file.
    auto carried = _primaryEntries();
    std::lock_guard lock(_mutex);
    if (!_file) _switchToFile(carried);
  }
  std::lock_guard lock(_mutex);
  auto values = _load();
  values[key] = value;
  const bool saved = _save(values);
  _noteKept(saved);
  return saved;
}

void FallbackCredentialStore::_noteKept(bool kept) {
  // Stores the key only on a change: with nothing stored and kept true, false == false returns at
  // once.
  if (!_preferences || _preferences->getBool(kNotKeptKey).value_or(false) == !kept) return;
  _preferences->setBool(kNotKeptKey, !kept);
}

bool FallbackCredentialStore::remove(const std::string& key) {
  {
    std::lock_guard lock(_mutex);
    if (_file) {
      auto values = _load();
      // An absent key counts as removed, and the file is not rewritten.
      if (values.erase(key) == 0) return true;
      return _save(values);
    }
  }
  return _primary ? _primary->remove(key) : true;
}

}  // namespace vp::backend
