#pragma once
// The function `storage-url`, which hands signed-in callers signed URLs for their objects, and
// the object route those URLs name. The route needs no key or token: the signature is the
// permission.
#include "http_types.h"
#include "request_context.h"
#include "server_config.h"

#include <nlohmann/json.hpp>

namespace vp::cloud {

inline constexpr QLatin1StringView kObjectRoutePrefix("/storage/v1/object/");

// body: {"action": "upload"|"download"|"delete"|"ping", ...}.
ApiResponse handleStorageUrl(RequestContext& ctx, const nlohmann::json& body);
// PUT or GET /storage/v1/object/<key>?expires=..[&length=..]&signature=..
ApiResponse handleObjectRoute(const ApiRequest& request, const ServerConfig& config,
                              const ServerSecrets& secrets);

}  // namespace vp::cloud
