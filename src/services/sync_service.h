#pragma once
// The cloud sync engine's write hook. It is enabled while the backend client has a
// signed-in session; the outbox entries written through `enqueueRecord` wait for the
// pusher, which sends only those of the service's push namespaces. A new service is made
// for each storage mode; callers hold it shared, so a push under way ends on its own one.
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace vp::db {
class AppDatabase;
}

namespace vp {

class SyncService {
 public:
  // Asked at every use: the signed-in user of the backend session, none without one.
  using SessionUserId = std::function<std::optional<std::string>()>;
  using Namespaces = std::set<std::string>;
  SyncService(db::AppDatabase& db, SessionUserId sessionUserId, Namespaces pushNamespaces = {})
      : _db(db), _sessionUserId(std::move(sessionUserId)), _pushNamespaces(std::move(pushNamespaces)) {}
  // A fixed user, or none.
  explicit SyncService(db::AppDatabase& db, std::optional<std::string> fixedUserId = std::nullopt)
      : _db(db), _sessionUserId([fixedUserId] { return fixedUserId; }) {}
  virtual ~SyncService() = default;

  std::optional<std::string> sessionUserId() const { return _sessionUserId ? _sessionUserId() : std::nullopt; }
  bool isEnabled() const { return sessionUserId().has_value(); }
  // What a push may send; empty (local only) makes every push a no-op.
  const Namespaces& pushNamespaces() const { return _pushNamespaces; }
  // The session's user; throws std::logic_error without one.
  std::string userId() const;

  // One "upsert" pointer entry for the row, with the row's namespace, at the local now.
  void enqueueRecord(const std::string& table, const std::string& recordId, bool silent = false);

  // Pushes one batch of pending entries; true when a batch went out. Without a backend
  // client nothing can go out, so this is false, as it is while sync is off.
  virtual bool push();

 private:
  db::AppDatabase& _db;  // not owned
  SessionUserId _sessionUserId;
  Namespaces _pushNamespaces;
};

}  // namespace vp
