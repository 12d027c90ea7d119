#pragma once
// Whether a stream's first read of a sheet goes to a worker: only on the application's
// thread, and only for a sheet large enough that reading it there would hold the UI.
#include <string>

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

bool firstReadOnWorker(db::AppDatabase& db, const std::string& sheetId);

}  // namespace vp::state
