#pragma once
// The process's one database. Built on the first read, opened at its first use (the folder
// comes from AppPaths, which may first move a legacy file), closed when the container goes.
#include <memory>

#include "data/database/app_database.h"
#include "state/container/provider_container.h"

namespace vp::state {

extern const Provider<std::shared_ptr<db::AppDatabase>> databaseProvider;

}  // namespace vp::state
