/*
 * Sends the keep set to the cleanup function and turns its reply into a CleanupCloudOutcome. The
 * set becomes a request body in cleanupCloudDataBody, the client call runs asynchronously, and the
 * reply's data goes through readCleanupCloudAnswer, which leaves the field-by-field reading to
 * CleanupCloudResult::fromJson. A std::exception thrown during that reading is caught and becomes
 * error text, so the callback gets a result or a message.
 */
#include "services/sync_storage_cleanup.h"

#include <stdexcept>

#include "services/cloud/cloud_client.h"

namespace vp {

namespace {

using ojson = nlohmann::ordered_json;

constexpr const char* kCleanupFunction = "cleanup-cloud-data";

std::string cleanupAsText(const ojson& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Absent or null: none. Anything else must be an integer, or the whole answer is refused.
std::optional<int64_t> cleanupOptionalInt(const ojson& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  // Signed and unsigned integers both pass. A float such as 3.0 is refused even though its value
  // is whole.
  if (!it->is_number_integer()) throw std::runtime_error(std::string("cleanup-cloud-data: ") + key + " is not an integer");
  return it->get<int64_t>();
}

}  // namespace

CleanupCloudResult CleanupCloudResult::fromJson(const ojson& data) {
  CleanupCloudResult r;
  if (const auto it = data.find("deletedCounts"); it != data.end() && it->is_object()) {
    // Unlike the optional counts below, a bad entry here is skipped rather than fatal: {"a": 5,
    // "b": "7"} keeps only a.
    for (const auto& [key, value] : it->items())
      if (value.is_number_integer()) r.deletedCounts[key] = value.get<int64_t>();
  }
  if (const auto it = data.find("warnings"); it != data.end() && it->is_array()) {
    for (const auto& w : *it) r.warnings.push_back(cleanupAsText(w));
  }
  // Only a JSON true counts; 1 or "true" reads as false.
  if (const auto it = data.find("dryRun"); it != data.end()) r.dryRun = it->is_boolean() && it->get<bool>();
  r.r2ObjectsDeleted = cleanupOptionalInt(data, "r2ObjectsDeleted");
  static const ojson kEmpty = ojson::object();
  const auto pit = data.find("preserved");
  // Without a "preserved" object the lookups below run on the empty one and find nothing, so those
  // fields stay unset. The static object gives the reference something that outlives this
  // statement.
  const ojson& preserved = pit != data.end() && pit->is_object() ? *pit : kEmpty;
  if (const auto it = preserved.find("keepNamespaces"); it != preserved.end() && it->is_array()) {
    for (const auto& n : *it) r.keepNamespaces.insert(cleanupAsText(n));
  }
  r.archivedRelationships = cleanupOptionalInt(preserved, "archivedRelationships");
  r.persistentRelationshipsKept = cleanupOptionalInt(preserved, "persistentRelationshipsKept");
  r.keptTrades = cleanupOptionalInt(preserved, "keptTrades");
  r.keptSetups = cleanupOptionalInt(preserved, "keptSetups");
  r.keptStudies = cleanupOptionalInt(preserved, "keptStudies");
  return r;
}

std::optional<ojson> cleanupCloudDataBody(const std::set<std::string>& keep) {
  if (keep.empty()) return std::nullopt;
  ojson list = ojson::array();
  for (const auto& n : keep) list.push_back(n);
  // The library reads a braced list of string-led pairs as an object, so keeping a and b gives
  // {"scope":{"keep":["a","b"]}}.
  return ojson{{"scope", {{"keep", list}}}};
}

CleanupCloudOutcome readCleanupCloudAnswer(const ojson& data) {
  CleanupCloudOutcome out;
  if (!data.is_object()) {
    out.error = "cleanup-cloud-data: unexpected response shape";
    return out;
  }
  // The key's presence alone decides, before any count is read; a null value fails too, with the
  // text "null".
  if (const auto it = data.find("error"); it != data.end()) {
    out.error = "cleanup-cloud-data: " + cleanupAsText(*it);
    return out;
  }
  try {
    // If this throws, the assignment never happens and the result stays empty, which is what makes
    // ok() false.
    out.result = CleanupCloudResult::fromJson(data);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

void cleanupCloudData(backend::CloudClient& client, const std::set<std::string>& keep,
                      std::function<void(CleanupCloudOutcome)> done) {
  auto onReply = [done = std::move(done)](const backend::FunctionReply& reply) {
    CleanupCloudOutcome out;
    if (reply.error) {
      // An empty error body would leave the caller no text, so the status stands in, for example
      // "HTTP 500".
      out.error = reply.error->body.empty() ? "HTTP " + std::to_string(reply.error->status) : reply.error->body;
    } else {
      out = readCleanupCloudAnswer(reply.data);
    }
    if (done) done(std::move(out));
  };
  // The client sends no body for a discarded value.
  const auto body = cleanupCloudDataBody(keep);
  client.invokeFunction(kCleanupFunction, body ? *body : ojson(ojson::value_t::discarded), std::move(onReply));
}

}  // namespace vp
