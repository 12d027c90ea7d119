#pragma once
// The function `storage-url`, which hands signed-in callers signed URLs for their objects, and
// the object route those URLs name. The route needs no key or token: the signature is the
// permission.
#include "http_types.h"
#include "request_context.h"
#include "server_config.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace vp::cloud {

inline constexpr QLatin1StringView kObjectRoutePrefix("/storage/v1/object/");

// body: {"action": "upload"|"download"|"delete"|"ping", ...}.
ApiResponse handleStorageUrl(RequestContext& ctx, const nlohmann::json& body);
// What the object route does with a request once its head is in, before any body is read:
// answer at once, stream the body into an object, or stream an object's bytes out.
struct ObjectRoutePlan {
  ApiResponse answer;  // the whole answer, or the head of a streamed one
  // PUT: the body, of exactly uploadLength bytes, becomes the object uploadKey.
  std::optional<std::string> uploadKey;
  int64_t uploadLength = 0;
  // GET: the body is length bytes of file from offset (HEAD: their count only). The file is
  // open already, so an object replaced meanwhile is served whole, old or new.
  std::shared_ptr<QFile> file;
  int64_t offset = 0;
  int64_t length = 0;
};

// PUT, GET or HEAD /storage/v1/object/<key>?expires=..[&length=..]&signature=..; the body
// of request is not looked at.
ObjectRoutePlan planObjectRoute(const ApiRequest& request, const ServerConfig& config,
                                const ServerSecrets& secrets);
// The same with the body in memory.
ApiResponse handleObjectRoute(const ApiRequest& request, const ServerConfig& config,
                              const ServerSecrets& secrets);

}  // namespace vp::cloud
