#pragma once
// The client of the backend function "cleanup-cloud-data", which removes from the cloud the
// signed-in user's rows of every namespace not in the keep set. Local data is never touched.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vp::backend {
class CloudClient;
}

namespace vp {

// What the function reports. Callers only look at success or failure; the counts are kept
// for the log.
struct CleanupCloudResult {
  std::map<std::string, int64_t> deletedCounts;
  std::vector<std::string> warnings;
  bool dryRun = false;
  std::optional<int64_t> r2ObjectsDeleted;
  std::set<std::string> keepNamespaces;
  std::optional<int64_t> archivedRelationships;
  std::optional<int64_t> persistentRelationshipsKept;
  std::optional<int64_t> keptTrades;
  std::optional<int64_t> keptSetups;
  std::optional<int64_t> keptStudies;
  bool operator==(const CleanupCloudResult&) const = default;

  // Reads an answer object; throws std::runtime_error ("cleanup-cloud-data: ...") when an
  // optional count is present and not an integer.
  static CleanupCloudResult fromJson(const nlohmann::ordered_json& data);
};

// Either the result or the error text.
struct CleanupCloudOutcome {
  std::optional<CleanupCloudResult> result;
  std::string error;
  bool ok() const { return result.has_value(); }
};

// The request body for a keep set: {"scope": {"keep": [...]}}, none for an empty set.
std::optional<nlohmann::ordered_json> cleanupCloudDataBody(const std::set<std::string>& keep);
// The outcome of a function answer's data (a non-object fails, an "error" key fails with
// its value).
CleanupCloudOutcome readCleanupCloudAnswer(const nlohmann::ordered_json& data);

// Calls the function through `client` (the signed-in session authorises it); `done` runs on
// the client's thread. A failed invocation fails with the client's own error text.
void cleanupCloudData(backend::CloudClient& client, const std::set<std::string>& keep,
                      std::function<void(CleanupCloudOutcome)> done);

}  // namespace vp
