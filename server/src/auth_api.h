#pragma once
// /auth/v1/*: signup, token (password, pkce, refresh_token), authorize, recover, resend,
// verify, logout, user. The auth schema's SECURITY DEFINER functions do the writes; the
// login role may execute them, the request roles may not.
#include "request_context.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace vp::cloud {

// ctx.request.path starts with "/auth/v1/".
ApiResponse handleAuth(RequestContext& ctx);

// The set-password mail of an account a team provisioned (nothing for any other account).
void sendSetPasswordMail(RequestContext& ctx, const std::string& userId);

// The limits on the function account-recovery's mails and codes, as the auth routes' own; an
// answer {"error": <why>} (with Retry-After) when the call must wait.
std::optional<ApiResponse> limitAccountRecovery(const RequestContext& ctx, const nlohmann::json& body);

}  // namespace vp::cloud
