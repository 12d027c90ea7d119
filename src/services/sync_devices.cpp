/*
 * Keeps a lasting id for this machine in the preferences and sends it with the pushed namespaces
 * to the server, whose reply gives the number of other devices.
 */
#include "services/sync_devices.h"

#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/ulid.h"
#include "services/cloud/cloud_client.h"

namespace vp {

namespace {
constexpr const char* kDeviceIdKey = "sync_device_id";
}  // namespace

std::string syncDeviceId(PreferencesStore& preferences) {
  // An empty id or one over 64 characters counts as absent and is overwritten by a new one.
  if (auto id = preferences.getString(kDeviceIdKey); id && !id->empty() && id->size() <= 64) return *id;
  std::string id = newUlid();
  preferences.setString(kDeviceIdKey, id);
  return id;
}

void reportSyncDevice(backend::CloudClient& client, const std::string& deviceId,
                      const std::set<std::string>& pushNamespaces,
                      std::function<void(std::optional<int64_t>)> done) {
  // Starts as an array, so an empty set is sent as [] and not as null.
  nlohmann::ordered_json namespaces = nlohmann::ordered_json::array();
  for (const auto& n : pushNamespaces) namespaces.push_back(n);
  client.rpc("sync_device_seen", {{"p_device_id", deviceId}, {"p_push_namespaces", namespaces}},
             [done = std::move(done)](const backend::CloudReply& reply) {
               std::optional<int64_t> others;
               if (reply.ok() && reply.body.is_object()) {
                 const auto it = reply.body.find("otherFullCloudDevices");
                 if (it != reply.body.end() && it->is_number_integer()) others = it->get<int64_t>();
               }
               // An ok reply without an integer under that key is logged as a failure too, and
               // `done` still runs, with none.
               if (!others)
                 SyncLogger::log("Device report failed: " + (reply.error ? reply.error->message : reply.raw));
               if (done) done(others);
             });
}

}  // namespace vp
