#include "state/providers/mcp_connection_service_provider.h"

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
          ref.container().listen(currentUserIdProvider, [user](const std::string& id) { user->set(id); }));
      auto service = std::make_shared<mcp::McpConnectionService>(
          ref.read(databaseProvider), [user] { return user->get(); }, ref.read(preferencesStoreProvider));
      ref.onDispose([service, subscription] {
        subscription->cancel();
        service->dispose();
      });
      service->init();
      return service;
    });

}  // namespace vp::state
