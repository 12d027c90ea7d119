#pragma once
// The application's entries in the secure credential store: the session mirror, the
// backend client's session and code verifier, and the broker credentials. The store cannot
// list its entries, so every key written through here is also recorded in an index entry,
// and `clear` removes exactly those. Everything of this app goes through this class.
//
// Entries are kept under a scope (one data folder and one backend), so two copies of the
// app, or one data folder used with two servers, never read or drop each other's session.
//
// No lock is held while the store is called: a store may run an event loop while it waits
// (and deliver a refused refresh that removes the session), which then calls in here again.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vp {
class CredentialStore;
}

namespace vp::backend {

class SessionStorage {
 public:
  static constexpr const char* kAccessTokenKey = "access_token";
  static constexpr const char* kIndexKey = "vorn_plix.keys";

  // `store` is shared; it may be null (nothing is kept then). An empty scope keeps the keys
  // as they are named.
  explicit SessionStorage(std::shared_ptr<CredentialStore> store, std::string scope = {});

  // The scope of a data folder used with a backend: a digest of both, so that neither the
  // folder's path nor the server's address is written into the store's key names.
  static std::string scopeFor(const std::filesystem::path& dataDir, const std::string& backendUrl);
  // The name under which `key` is kept in the store for `scope`.
  static std::string storedKey(const std::string& scope, const std::string& key);

  // Writes "access_token"; a refused write is logged, never thrown.
  void saveAccessToken(const std::string& token);
  // Deletes every entry this app wrote, the index last; failures are logged.
  void clear();

  // False when the store refused the write.
  bool write(const std::string& key, const std::string& value);
  std::optional<std::string> read(const std::string& key);
  bool remove(const std::string& key);
  // The keys this app wrote and has not removed.
  std::vector<std::string> keys();
  const std::string& scope() const { return _scope; }

 private:
  std::string _stored(const std::string& key) const { return storedKey(_scope, key); }
  // The index as this process knows it; read from the store at the first use.
  std::vector<std::string> _index();
  // Writes the index until what was last written is its newest state.
  bool _storeIndex();

  std::shared_ptr<CredentialStore> _store;
  std::string _scope;
  // Guards the fields below only; never held across a call of the store.
  std::mutex _mutex;
  std::optional<std::vector<std::string>> _keys;
  uint64_t _version = 0;  // bumped by every change of _keys
  uint64_t _written = 0;  // the version whose index the store took last
};

}  // namespace vp::backend
