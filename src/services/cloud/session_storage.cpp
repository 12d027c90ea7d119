#include "services/cloud/session_storage.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "domain/utils/log.h"
#include "services/platform/credential_store.h"

namespace vp::backend {

SessionStorage::SessionStorage(std::shared_ptr<CredentialStore> store, std::string scope)
    : _store(std::move(store)), _scope(std::move(scope)) {}

std::string SessionStorage::scopeFor(const std::filesystem::path& dataDir, const std::string& backendUrl) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::weakly_canonical(dataDir, ec);
  if (ec) folder = std::filesystem::absolute(dataDir, ec).lexically_normal();
  std::string url = backendUrl;
  while (!url.empty() && url.back() == '/') url.pop_back();
  const QByteArray key = QByteArray::fromStdString(folder.string() + '\n' + url);
  return QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16).toStdString();
}

std::string SessionStorage::storedKey(const std::string& scope, const std::string& key) {
  return scope.empty() ? key : "vorn_plix." + scope + "." + key;
}

std::vector<std::string> SessionStorage::_index() {
  {
    std::lock_guard lock(_mutex);
    if (_keys) return *_keys;
  }
  std::vector<std::string> keys;
  // An index of another format (not a list of names) reads as empty.
  if (const auto text = _store->read(_stored(kIndexKey))) {
    const auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_array())
      for (const auto& key : parsed)
        if (key.is_string() && std::find(keys.begin(), keys.end(), key.get<std::string>()) == keys.end())
          keys.push_back(key.get<std::string>());
  }
  std::lock_guard lock(_mutex);
  // A call that ran while the store was read (its event loop) loaded it first.
  if (!_keys) _keys = std::move(keys);
  return *_keys;
}

bool SessionStorage::_storeIndex() {
  for (;;) {
    std::vector<std::string> keys;
    uint64_t version = 0;
    {
      std::lock_guard lock(_mutex);
      if (_written == _version) return true;
      keys = *_keys;
      version = _version;
    }
    const bool ok = keys.empty() ? _store->remove(_stored(kIndexKey))
                                 : _store->write(_stored(kIndexKey), nlohmann::json(keys).dump());
    std::lock_guard lock(_mutex);
    if (!ok) return false;
    // The last write to finish is what the store holds; a newer list goes in again.
    _written = version;
  }
}

bool SessionStorage::write(const std::string& key, const std::string& value) {
  if (!_store) return false;
  (void)_index();
  bool added = false;
  {
    std::lock_guard lock(_mutex);
    if (std::find(_keys->begin(), _keys->end(), key) == _keys->end()) {
      _keys->push_back(key);
      ++_version;
      added = true;
    }
  }
  // The key goes into the index before the value, so no entry can exist unlisted.
  if (added && !_storeIndex()) {
    std::lock_guard lock(_mutex);
    const auto it = std::find(_keys->begin(), _keys->end(), key);
    if (it != _keys->end()) {
      _keys->erase(it);
      ++_version;
    }
    return false;
  }
  return _store->write(_stored(key), value);
}

std::optional<std::string> SessionStorage::read(const std::string& key) {
  if (!_store) return std::nullopt;
  return _store->read(_stored(key));
}

bool SessionStorage::remove(const std::string& key) {
  if (!_store) return true;
  if (!_store->remove(_stored(key))) return false;
  (void)_index();
  {
    std::lock_guard lock(_mutex);
    const auto it = std::find(_keys->begin(), _keys->end(), key);
    if (it == _keys->end()) return true;
    _keys->erase(it);
    ++_version;
  }
  return _storeIndex();
}

std::vector<std::string> SessionStorage::keys() {
  if (!_store) return {};
  return _index();
}

void SessionStorage::saveAccessToken(const std::string& token) {
  if (!write(kAccessTokenKey, token))
    debugLog("SessionStorage", "saveAccessToken failed: the credential store refused the write");
}

void SessionStorage::clear() {
  if (!_store) return;
  const std::vector<std::string> listed = _index();
  std::vector<std::string> left;
  for (const auto& key : listed)
    if (!_store->remove(_stored(key))) left.push_back(key);
  {
    std::lock_guard lock(_mutex);
    // Keys written while the store was busy removing stay listed.
    std::erase_if(*_keys, [&](const std::string& key) {
      return std::find(listed.begin(), listed.end(), key) != listed.end() &&
             std::find(left.begin(), left.end(), key) == left.end();
    });
    ++_version;  // written (or removed, when empty) whatever stood there
  }
  if (!_storeIndex() || !left.empty())
    debugLog("SessionStorage", "clear failed: " + std::to_string(left.size()) +
                                   " entries could not be removed");
}

}  // namespace vp::backend
