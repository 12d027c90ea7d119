#include "services/cloud/session_storage.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "domain/utils/log.h"
#include "services/platform/credential_store.h"

namespace vp::backend {

SessionStorage::SessionStorage(std::shared_ptr<CredentialStore> store) : _store(std::move(store)) {}

std::vector<std::string> SessionStorage::_readIndex() {
  std::vector<std::string> keys;
  const auto text = _store->read(kIndexKey);
  if (!text) return keys;
  const auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return keys;
  for (const auto& key : parsed)
    if (key.is_string()) keys.push_back(key.get<std::string>());
  return keys;
}

bool SessionStorage::_writeIndex(const std::vector<std::string>& keys) {
  if (keys.empty()) return _store->remove(kIndexKey);
  return _store->write(kIndexKey, nlohmann::json(keys).dump());
}

bool SessionStorage::write(const std::string& key, const std::string& value) {
  if (!_store) return false;
  std::lock_guard lock(_mutex);
  // The key goes into the index before the value, so no entry can exist unlisted.
  auto keys = _readIndex();
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
    keys.push_back(key);
    if (!_writeIndex(keys)) return false;
  }
  return _store->write(key, value);
}

std::optional<std::string> SessionStorage::read(const std::string& key) {
  if (!_store) return std::nullopt;
  return _store->read(key);
}

bool SessionStorage::remove(const std::string& key) {
  if (!_store) return true;
  std::lock_guard lock(_mutex);
  if (!_store->remove(key)) return false;
  auto keys = _readIndex();
  const auto it = std::find(keys.begin(), keys.end(), key);
  if (it == keys.end()) return true;
  keys.erase(it);
  return _writeIndex(keys);
}

std::vector<std::string> SessionStorage::keys() {
  if (!_store) return {};
  std::lock_guard lock(_mutex);
  return _readIndex();
}

void SessionStorage::saveAccessToken(const std::string& token) {
  if (!write(kAccessTokenKey, token))
    debugLog("SessionStorage", "saveAccessToken failed: the credential store refused the write");
}

void SessionStorage::clear() {
  if (!_store) return;
  std::lock_guard lock(_mutex);
  std::vector<std::string> left;
  for (const auto& key : _readIndex())
    if (!_store->remove(key)) left.push_back(key);
  if (!_writeIndex(left) || !left.empty())
    debugLog("SessionStorage", "clear failed: " + std::to_string(left.size()) +
                                   " entries could not be removed");
}

}  // namespace vp::backend
