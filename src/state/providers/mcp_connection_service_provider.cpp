#include "state/providers/mcp_connection_service_provider.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

namespace {

// Tool calls ask for the user on worker threads, where the container may not be read: they
// read this copy, which a listener keeps current on the UI thread.
class CurrentUserCopy {
 public:
  void set(const std::string& id) {
    std::lock_guard lock(_mutex);
    _id = id == kDevLocalUserId ? std::nullopt : std::optional<std::string>(id);
  }
  std::optional<std::string> get() const {
    std::lock_guard lock(_mutex);
    return _id;
  }
  // The copy's setter and reader, made here: a lambda in the provider's initialiser would
  // have the provider's linkage while holding a type of this file's only.
  static std::function<void(const std::string&)> setter(std::shared_ptr<CurrentUserCopy> user) {
    return [user](const std::string& id) { user->set(id); };
  }
  static mcp::CurrentUserFn reader(std::shared_ptr<CurrentUserCopy> user) {
    return [user] { return user->get(); };
  }

 private:
  mutable std::mutex _mutex;
  std::optional<std::string> _id;
};

}  // namespace

const Provider<std::shared_ptr<mcp::McpConnectionService>> mcpConnectionServiceProvider(
    "mcpConnectionServiceProvider", [](Ref& ref) {
      auto user = std::make_shared<CurrentUserCopy>();
      user->set(ref.read(currentUserIdProvider));
      auto subscription = std::make_shared<Subscription>(
          ref.container().listen(currentUserIdProvider, CurrentUserCopy::setter(user)));
      auto service = std::make_shared<mcp::McpConnectionService>(
          ref.read(databaseProvider), CurrentUserCopy::reader(user), ref.read(preferencesStoreProvider));
      ref.onDispose([service, subscription] {
        subscription->cancel();
        service->dispose();
      });
      service->init();
      return service;
    });

}  // namespace vp::state
