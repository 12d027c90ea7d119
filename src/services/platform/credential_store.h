#pragma once
// The operating system's secure credential store behind one interface. Calls block
// until the store answers; values never reach a log.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vp {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::optional<std::string> read(const std::string& key) = 0;
  // False when the store refused the write.
  virtual bool write(const std::string& key, const std::string& value) = 0;
  virtual bool remove(const std::string& key) = 0;
};

// Kept in memory only; for tests and for machines without a secret service.
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> read(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;

 private:
  std::mutex _mutex;
  std::map<std::string, std::string> _values;
};

// QtKeychain (Secret Service on Linux) under the service name "Vorn Plix".
class KeychainCredentialStore final : public CredentialStore {
 public:
  explicit KeychainCredentialStore(std::string service = "Vorn Plix");
  std::optional<std::string> read(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;

 private:
  std::string _service;
};

}  // namespace vp
