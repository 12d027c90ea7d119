#pragma once
// /rest/v1/rpc/<name>: a function of schema public called with named arguments.
#include "request_context.h"

#include <string>

namespace vp::cloud {

// Throws rest::RestFailure, rest::QueryError or PgException; handleRest answers them.
ApiResponse handleRpc(RequestContext& ctx, const std::string& name);

}  // namespace vp::cloud
