#include "state/providers/database_provider.h"

#include "services/app_paths.h"

namespace vp::state {

const Provider<std::shared_ptr<db::AppDatabase>> databaseProvider(
    "databaseProvider", [](Ref& ref) {
      auto database = std::make_shared<db::AppDatabase>(
          [] { return std::filesystem::path(AppPaths::dbDirectory("vorn_plix")); });
      ref.onDispose([database] { database->close(); });
      return database;
    });

}  // namespace vp::state
