#pragma once
// Whether a stream's first read of a sheet goes to a worker: only on the application's
// thread, and only for a sheet large enough that reading it there would hold the UI.
#include <cstdint>
#include <string>

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

// Sheets up to this many trades are read where the stream starts.
inline constexpr int64_t kMaxTradesReadInPlace = 2000;

bool firstReadOnWorker(db::AppDatabase& db, const std::string& sheetId);

}  // namespace vp::state
