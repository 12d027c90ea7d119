#pragma once
// The outcome of one sync of a broker connection; stored as the connection's last
// sync result.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp {

struct SyncResult {
  int64_t imported = 0;
  int64_t updated = 0;
  int64_t skipped = 0;
  int64_t errors = 0;
  std::vector<std::string> errorMessages;
  std::chrono::milliseconds duration{0};

  bool operator==(const SyncResult&) const = default;

  // Success is decided by the error count alone, whatever the messages say.
  bool isSuccess() const { return errors == 0; }
  // {"imported", "updated", "skipped", "errors", "errorMessages", "durationMs"}
  Json toJson() const;
  // "SyncResult(imported: 3, updated: 0, skipped: 1, errors: 0)"
  std::string toString() const;
};

}  // namespace vp
