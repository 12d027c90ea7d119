#pragma once
// The application's entries in the secure credential store: the session mirror, the
// backend client's session and code verifier, and the broker credentials. The store cannot
// list its entries, so every key written through here is also recorded in an index entry,
// and `clear` removes exactly those. Everything of this app goes through this class.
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

  // `store` is shared; it may be null (nothing is kept then).
  explicit SessionStorage(std::shared_ptr<CredentialStore> store);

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

 private:
  std::vector<std::string> _readIndex();
  bool _writeIndex(const std::vector<std::string>& keys);

  std::shared_ptr<CredentialStore> _store;
  std::mutex _mutex;  // the index is read, changed and written as one step
};

}  // namespace vp::backend
