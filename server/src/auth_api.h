#pragma once
// /auth/v1/*: signup, token (password, pkce, refresh_token), authorize, recover, resend,
// verify, logout, user. The auth schema's SECURITY DEFINER functions do the writes; the
// login role may execute them, the request roles may not.
#include "request_context.h"

namespace vp::cloud {

// ctx.request.path starts with "/auth/v1/".
ApiResponse handleAuth(RequestContext& ctx);

}  // namespace vp::cloud
