#include "data/preferences/preferences_store.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "domain/utils/log.h"

namespace vp {

namespace fs = std::filesystem;

PreferencesStore::PreferencesStore(fs::path file) : _file(std::move(file)) {
  std::ifstream in(_file, std::ios::binary);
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
    if (!_values.contains(key)) return true;
    _values.erase(key);
    ok = _flushLocked();
    callback = _onChanged;
  }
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
    _values[key] = std::move(value);
    ok = _flushLocked();
    callback = _onChanged;
  }
  if (callback) callback(key);
  return ok;
}

bool PreferencesStore::_flushLocked() {
  std::error_code ec;
  if (_file.has_parent_path()) fs::create_directories(_file.parent_path(), ec);
  if (_loadedCorrupt) {
    fs::path keep = _file;
    keep += ".corrupt";
    fs::copy_file(_file, keep, fs::copy_options::overwrite_existing, ec);
    _loadedCorrupt = false;
  }
  fs::path tmp = _file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << toCompactJson(_values);
    out.flush();
    if (!out) return false;
  }
  fs::rename(tmp, _file, ec);
  if (ec) {
    debugLog("Prefs", "could not replace the preferences file: " + ec.message());
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace vp
