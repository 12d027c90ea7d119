#include "services/import/analytics/sync_result.h"

namespace vp {

Json SyncResult::toJson() const {
  Json json = Json::object();
  json["imported"] = imported;
  json["updated"] = updated;
  json["skipped"] = skipped;
  json["errors"] = errors;
  json["errorMessages"] = errorMessages;
  json["durationMs"] = static_cast<int64_t>(duration.count());
  return json;
}

std::string SyncResult::toString() const {
  return "SyncResult(imported: " + std::to_string(imported) +
         ", updated: " + std::to_string(updated) + ", skipped: " + std::to_string(skipped) +
         ", errors: " + std::to_string(errors) + ")";
}

}  // namespace vp
