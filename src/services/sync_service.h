#pragma once
// The cloud sync engine's write hook. Until the backend client exists there is never a
// signed-in session, so `isEnabled` is false and nothing asks for a push; the outbox
// entries written through `enqueueRecord` wait for the pusher all the same.
#include <optional>
#include <string>

namespace vp::db {
class AppDatabase;
}

namespace vp {

class SyncService {
 public:
  // `sessionUserId`: the signed-in user of the backend session, none without one.
  explicit SyncService(db::AppDatabase& db, std::optional<std::string> sessionUserId = std::nullopt)
      : _db(db), _sessionUserId(std::move(sessionUserId)) {}
  virtual ~SyncService() = default;

  bool isEnabled() const { return _sessionUserId.has_value(); }
  // The session's user; throws std::logic_error without one.
  const std::string& userId() const;

  // One "upsert" pointer entry for the row, with the row's namespace, at the local now.
  void enqueueRecord(const std::string& table, const std::string& recordId, bool silent = false);

  // Pushes one batch of pending entries; true when a batch went out. Without a backend
  // client nothing can go out, so this is false, as it is while sync is off.
  virtual bool push();

 private:
  db::AppDatabase& _db;  // not owned
  std::optional<std::string> _sessionUserId;
};

}  // namespace vp
