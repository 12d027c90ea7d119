/*
 * Stores secrets either in a locked map or in the system keychain, whose asynchronous jobs are
 * turned into blocking calls. Each keychain call queues a job on a dedicated thread, created at
 * first use, and waits on a shared answer until it is filled or the time limit passes. One timeout
 * marks the store unresponsive, and later calls then fail at once instead of waiting again. Read,
 * write and remove differ only in how they interpret the answer.
 */
#include "services/platform/credential_store.h"

#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <condition_variable>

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
  // Removing an absent key also counts as success.
  _values.erase(key);
  return true;
}

// What a job answered; shared with the job's thread, so an answer that comes after the
// caller stopped waiting lands here harmlessly.
struct KeychainCredentialStore::Answer {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  QKeychain::Error error = QKeychain::NoError;
  std::string errorText;
  std::string text;
};

KeychainCredentialStore::KeychainCredentialStore(std::string service, int timeoutMs)
    : _service(std::move(service)), _timeoutMs(timeoutMs) {}

KeychainCredentialStore::~KeychainCredentialStore() {
  std::lock_guard lock(_threadMutex);
  // The thread exists only if some call reached the keychain.
  if (!_thread) return;
  _thread->quit();
  // A job still out (an unanswered store) does not keep the thread: its loop ends at once.
  if (!_thread->wait(2000)) {
    debugLog("Credentials", "the credential store's thread did not end; it is left to the process");
    return;  // deleting a running thread would abort the process
  }
  delete _thread;
}

std::shared_ptr<KeychainCredentialStore::Answer> KeychainCredentialStore::_run(Kind kind, const std::string& key,
                                                                              const std::string& value) {
  auto answer = std::make_shared<Answer>();
  // Answered without touching the thread, so a store that hung costs later callers no further
  // wait.
  if (_unresponsive) {
    answer->done = true;
    answer->error = QKeychain::OtherError;
    answer->errorText = "the credential store did not answer earlier in this run";
    return answer;
  }
  {
    // The lock covers only the thread's creation; callers do not hold it while waiting for their
    // answers.
    std::lock_guard lock(_threadMutex);
    if (!_thread) {
      _thread = new QThread;
      _thread->setObjectName(QStringLiteral("credential store"));
      _thread->start();
    }
  }
  // A context object living on the store's thread, so the job is made and run there.
  auto* anchor = new QObject;
  // Possible only because the anchor has no parent; Qt refuses to move an object that has one.
  anchor->moveToThread(_thread);
  const QString service = qs(_service);
  const QString name = qs(key);
  const QString data = qs(value);
  QMetaObject::invokeMethod(
      anchor,
      [anchor, answer, kind, service, name, data] {
        QKeychain::Job* job = nullptr;
        if (kind == Kind::read) {
          job = new QKeychain::ReadPasswordJob(service, anchor);
        } else if (kind == Kind::write) {
          auto* w = new QKeychain::WritePasswordJob(service, anchor);
          w->setTextData(data);
          job = w;
        } else {
          job = new QKeychain::DeletePasswordJob(service, anchor);
        }
        // The anchor is the job's parent and deletes it, so the job must not also delete itself.
        job->setAutoDelete(false);
        job->setKey(name);
        // With the anchor as context, the handler runs on the store's thread. The answer is filled
        // under its mutex before the waiter is woken, and the anchor goes last, taking the job
        // with it.
        QObject::connect(job, &QKeychain::Job::finished, anchor, [anchor, answer, kind](QKeychain::Job* finished) {
          {
            std::lock_guard lock(answer->mutex);
            answer->error = finished->error();
            answer->errorText = ss(finished->errorString());
            if (kind == Kind::read && finished->error() == QKeychain::NoError)
              answer->text = ss(static_cast<QKeychain::ReadPasswordJob*>(finished)->textData());
            answer->done = true;
          }
          answer->changed.notify_all();
          anchor->deleteLater();
        });
        job->start();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(answer->mutex);
  // The predicate guards against spurious wake-ups and also catches an answer that arrived before
  // the wait began.
  if (!answer->changed.wait_for(lock, std::chrono::milliseconds(_timeoutMs), [&] { return answer->done; })) {
    // The exchange lets just one of several callers timing out together write the log line.
    // Seconds are rounded down, so 2500 ms is logged as 2 s.
    if (!_unresponsive.exchange(true))
      debugLog("Credentials", "the credential store did not answer within " + std::to_string(_timeoutMs / 1000) +
                                  " s (a locked collection?); it is not asked again in this run");
    // A separate object is returned because the late job may still write to the original one.
    auto failed = std::make_shared<Answer>();
    failed->done = true;
    failed->error = QKeychain::OtherError;
    failed->errorText = "no answer";
    return failed;
  }
  return answer;
}

std::optional<std::string> KeychainCredentialStore::read(const std::string& key) {
  const auto answer = _run(Kind::read, key, {});
  std::lock_guard lock(answer->mutex);
  // A missing entry and a failure both give nullopt; only the failure is logged.
  if (answer->error != QKeychain::NoError) {
    if (answer->error != QKeychain::EntryNotFound) debugLog("Credentials", "read failed: " + answer->errorText);
    return std::nullopt;
  }
  return answer->text;
}

bool KeychainCredentialStore::write(const std::string& key, const std::string& value) {
  const auto answer = _run(Kind::write, key, value);
  std::lock_guard lock(answer->mutex);
  if (answer->error != QKeychain::NoError) {
    debugLog("Credentials", "write failed: " + answer->errorText);
    return false;
  }
  return true;
}

bool KeychainCredentialStore::remove(const std::string& key) {
  const auto answer = _run(Kind::remove, key, {});
  std::lock_guard lock(answer->mutex);
  // An entry that was not there counts as removed, so repeating a removal succeeds.
  return answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound;
}

}  // namespace vp
