#pragma once
// The process's one database. Built on the first read, opened at its first use (the folder
// comes from AppPaths, which may first move a legacy file), closed when the container goes.
#include <memory>
#include <optional>

#include "data/database/app_database.h"
#include "state/container/provider_container.h"

namespace vp::state {

extern const Provider<std::shared_ptr<db::AppDatabase>> databaseProvider;

// Whether the database could be opened. Reading it starts the open on a worker; the
// outcome arrives on the UI thread. A failed open is logged in every build.
struct DatabaseOpenState {
  enum class Kind { opening, open, failed };
  Kind kind = Kind::opening;
  std::optional<db::DatabaseOpenError> error;  // failed only
};

class DatabaseOpenNotifier : public Notifier<DatabaseOpenState> {
 public:
  // Starts the open of `database` at once (not owned beyond the open's run).
  explicit DatabaseOpenNotifier(std::shared_ptr<db::AppDatabase> database);
  ~DatabaseOpenNotifier() override;

 private:
  struct Alive;
  std::shared_ptr<Alive> _alive;
};

extern const NotifierProvider<DatabaseOpenNotifier> databaseOpenStateProvider;

}  // namespace vp::state
