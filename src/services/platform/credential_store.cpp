#include "services/platform/credential_store.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

#include "domain/utils/log.h"
#include "services/platform/qt_text.h"

namespace vp {

std::optional<std::string> MemoryCredentialStore::read(const std::string& key) {
  std::lock_guard lock(_mutex);
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return it->second;
}

bool MemoryCredentialStore::write(const std::string& key, const std::string& value) {
  std::lock_guard lock(_mutex);
  _values[key] = value;
  return true;
}

bool MemoryCredentialStore::remove(const std::string& key) {
  std::lock_guard lock(_mutex);
  _values.erase(key);
  return true;
}

KeychainCredentialStore::KeychainCredentialStore(std::string service) : _service(std::move(service)) {}

namespace {
// QtKeychain jobs are asynchronous; run each to its end in a local loop.
template <class Job>
bool runJob(Job& job) {
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  return job.error() == QKeychain::NoError;
}
}  // namespace

std::optional<std::string> KeychainCredentialStore::read(const std::string& key) {
  QKeychain::ReadPasswordJob job(qs(_service));
  job.setAutoDelete(false);
  job.setKey(qs(key));
  if (!runJob(job)) {
    if (job.error() != QKeychain::EntryNotFound)
      debugLog("Credentials", "read failed: " + ss(job.errorString()));
    return std::nullopt;
  }
  return ss(job.textData());
}

bool KeychainCredentialStore::write(const std::string& key, const std::string& value) {
  QKeychain::WritePasswordJob job(qs(_service));
  job.setAutoDelete(false);
  job.setKey(qs(key));
  job.setTextData(qs(value));
  if (!runJob(job)) {
    debugLog("Credentials", "write failed: " + ss(job.errorString()));
    return false;
  }
  return true;
}

bool KeychainCredentialStore::remove(const std::string& key) {
  QKeychain::DeletePasswordJob job(qs(_service));
  job.setAutoDelete(false);
  job.setKey(qs(key));
  return runJob(job) || job.error() == QKeychain::EntryNotFound;
}

}  // namespace vp
