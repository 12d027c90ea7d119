#pragma once
// The operating system's secure credential store behind one interface. Calls block
// until the store answers; values never reach a log.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QThread;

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

// QtKeychain (Secret Service on Linux) under the service name "Vorn Plix". Its jobs run on
// a thread of their own, so the caller's thread never runs a nested event loop (which
// would deliver replies and timers to code that is in the middle of a call). A store that
// does not answer within `timeoutMs` (a locked collection whose prompt nobody answers)
// counts as failed, and so does every later call of the run: start-up never hangs on it.
class KeychainCredentialStore final : public CredentialStore {
 public:
  static constexpr int kDefaultTimeoutMs = 5000;
  explicit KeychainCredentialStore(std::string service = "Vorn Plix", int timeoutMs = kDefaultTimeoutMs);
  ~KeychainCredentialStore() override;
  std::optional<std::string> read(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;
  // True once a call went unanswered.
  bool unresponsive() const { return _unresponsive; }

  struct Answer;

 private:
  enum class Kind { read, write, remove };
  std::shared_ptr<Answer> _run(Kind kind, const std::string& key, const std::string& value);

  std::string _service;
  int _timeoutMs;
  std::mutex _threadMutex;
  QThread* _thread = nullptr;  // owned; started on the first call
  std::atomic<bool> _unresponsive{false};
};

}  // namespace vp
