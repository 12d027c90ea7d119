#pragma once
// Checks the publishable key and the bearer token of a request and hands it to its route.
// Runs on a worker thread with that worker's connection.
#include "http_types.h"
#include "pg_connection.h"
#include "server_config.h"

namespace vp::cloud {

ApiResponse dispatchRequest(const ApiRequest& request, PgConnection& db,
                            const ServerConfig& config, const ServerSecrets& secrets);

// Whose request it is, for the worker pool's turns: "user:<id>" for a valid signed-in
// token, "addr:<address>" otherwise. Runs on the HTTP thread; only the signature and the
// expiry are checked here, the route checks the rest.
std::string callerOf(const ApiRequest& request, const ServerSecrets& secrets);

// Equal lengths and bytes, in time that does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace vp::cloud
