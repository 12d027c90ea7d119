#pragma once
// /rest/v1/<table> and /rest/v1/rpc/<name> in PostgREST's query syntax.
#include "request_context.h"

namespace vp::cloud {

// ctx.request.path starts with "/rest/v1/". Runs inside one caller transaction.
ApiResponse handleRest(RequestContext& ctx);

}  // namespace vp::cloud
