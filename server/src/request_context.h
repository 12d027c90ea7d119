#pragma once
// What a route handler gets on its worker thread: the request, the worker's connection, the
// server's settings, and the caller as the verified bearer token says.
#include "http_types.h"
#include "jwt.h"
#include "pg_connection.h"
#include "server_config.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vp::cloud {

struct RequestContext {
  const ApiRequest& request;
  PgConnection& db;
  const ServerConfig& config;
  const ServerSecrets& secrets;
  // The verified token; empty for a request without one (or whose bearer is the
  // publishable key itself): the caller is then `anon`.
  std::optional<JwtClaims> claims;
  // Why a bearer token was refused. The dispatcher answers 401 for /rest, /functions and
  // /storage itself; /auth handlers see the error and decide (token and signup take none).
  JwtError tokenError = JwtError::none;

  std::string role() const { return claims ? claims->role : std::string("anon"); }
  bool signedIn() const { return claims.has_value() && claims->role == "authenticated"; }
  // The claims JSON given to request.jwt.claims ("{\"role\":\"anon\"}" for anon).
  std::string claimsJson() const;
};

// BEGIN; SET LOCAL ROLE <role>; set_config('request.jwt.claims', <claims>, true); fn; COMMIT.
// Rolls back and rethrows when fn or COMMIT throws. The role is only ever anon or
// authenticated: the dispatcher refuses every other token before a handler runs.
void inCallerTransaction(RequestContext& ctx, const std::function<void()>& fn);

// Whether the session a signed-in token names still lives (not signed out, not ended by a
// refresh token's reuse, a password change or the account's deletion). Tokens of other roles
// name none and pass.
bool sessionIsActive(PgConnection& db, const JwtClaims& claims);
// Of the (session id, user id) pairs, the indexes of those whose session has ended.
std::vector<size_t> endedSessions(PgConnection& db,
                                  const std::vector<std::pair<std::string, std::string>>& sessions);

// PostgREST's error body {code, message, details, hint} with its status.
ApiResponse postgrestError(int status, const std::string& code, const std::string& message,
                           const std::string& details = {}, const std::string& hint = {});
// A PostgreSQL error as PostgREST answers it: 42501 gives 403 when signed in (401 for anon),
// 23505 409, 23503 409, 22P02/22xxx 400, P0001 400, 42883/42P01 404, connection loss 503, ...
ApiResponse pgErrorResponse(const PgException& error, bool signedIn);

}  // namespace vp::cloud
