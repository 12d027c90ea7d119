/*
 * Settles who is calling, then routes one request to the REST, auth, functions or object code. Web
 * pages and object URLs are answered before the key check; other routes need the publishable key,
 * except two GET auth routes that may omit it. A bearer token becomes claims in the RequestContext
 * once its signature, role and session pass. A token that fails verification or whose session has
 * ended ends the request with a 401, except in the auth area, where the handler receives the error
 * instead. callerOf() reads the same header on its own, without the database, to name the caller.
 */
#include "dispatcher.h"

#include "auth_api.h"
#include "functions_api.h"
#include "request_context.h"
#include "rest_api.h"
#include "storage_api.h"
#include "web_pages.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

namespace vp::cloud {

namespace {

Q_LOGGING_CATEGORY(lcDispatch, "vp.cloud.dispatch")

enum class Area { rest, auth, functions, objects, none };

// The bare prefix without its last slash matches too: /rest/v1 and /rest/v1/items are both rest,
// while /rest/v10 is none.
Area areaOf(const QString& path) {
  const auto under = [&path](QLatin1StringView prefix) {
    return path.startsWith(prefix) || path == prefix.chopped(1);
  };
  if (under(QLatin1StringView("/rest/v1/"))) return Area::rest;
  if (under(QLatin1StringView("/auth/v1/"))) return Area::auth;
  if (under(QLatin1StringView("/functions/v1/"))) return Area::functions;
  if (path.startsWith(kObjectRoutePrefix)) return Area::objects;
  return Area::none;
}

ApiResponse message(int status, const char* text) {
  return ApiResponse::json(status,
                           QByteArray::fromStdString(nlohmann::json{{"message", text}}.dump()));
}

// The text is placed inside a quoted header value unescaped, so pass fixed strings without quotes
// or backslashes.
ApiResponse tokenRefused(const char* code, const char* text) {
  ApiResponse response = postgrestError(401, code, text);
  response.setHeader("WWW-Authenticate",
                     QByteArray("Bearer error=\"invalid_token\", error_description=\"") + text +
                         "\"");
  return response;
}

const char* tokenErrorText(JwtError error) {
  switch (error) {
    case JwtError::expired: return "JWT expired";
    case JwtError::badAlgorithm: return "Wrong or unsupported encoding algorithm";
    case JwtError::badSignature: return "JWT signature does not match";
    case JwtError::notYetValid: return "JWT not yet valid";
    case JwtError::badAudience: return "JWT not in audience";
    case JwtError::sessionEnded: return "Session from session_id claim in JWT does not exist";
    default: return "JWT could not be decoded";
  }
}

}  // namespace

// The time taken does not reveal where two strings of equal length first differ. CRYPTO_memcmp
// reads the same number of bytes from both, so unequal lengths must return first.
bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

ApiResponse dispatchRequest(const ApiRequest& request, PgConnection& db,
                            const ServerConfig& config, const ServerSecrets& secrets) {
  const Area area = areaOf(request.path);
  // A browser opens the viewer page from a link: no key, no token.
  if (area == Area::none && isWebPagePath(request.path)) return serveWebPage(request, config);
  if (area == Area::none) return message(404, "Not found");
  // A signed object URL is its own permission.
  if (area == Area::objects) return handleObjectRoute(request, config, secrets);

  // A browser opens these two from a mail or a redirect, without the key.
  const bool opensInBrowser =
      request.method == "GET" && (request.path == QLatin1StringView("/auth/v1/authorize") ||
                                  request.path == QLatin1StringView("/auth/v1/verify"));
  const auto apikey = request.header("apikey");
  if (!apikey && !opensInBrowser) return message(401, "No API key found in request");
  // Leaving the key out is allowed on the two browser routes, but a key that is sent must match
  // there as well.
  if (apikey && !constantTimeEquals(apikey->toStdString(), secrets.publishableKey)) {
    return message(401, "Invalid API key");
  }

  RequestContext ctx{request, db, config, secrets, std::nullopt, JwtError::none};
  if (const auto authorization = request.header("authorization")) {
    static constexpr QByteArrayView kBearer("Bearer ");
    if (!authorization->startsWith(kBearer)) {
      return tokenRefused("PGRST301", "Expected a Bearer token in the Authorization header");
    }
    const std::string token = authorization->mid(kBearer.size()).toStdString();
    // The publishable key sent as the bearer token counts as no token: the context keeps neither
    // claims nor an error.
    if (!constantTimeEquals(token, secrets.publishableKey)) {
      JwtVerifyResult verified = verifyAccessToken(token, secrets.jwtSecret,
                                                   QDateTime::currentSecsSinceEpoch());
      if (!verified.claims) {
        // Missing claims always yield a real error, so a refused token cannot pass for an absent
        // one.
        const JwtError error =
            verified.error == JwtError::none ? JwtError::malformed : verified.error;
        // An expired token gets a 401 with PGRST303 on /rest/v1/ and a bad signature gets
        // PGRST301, but on /auth/v1/ either one reaches handleAuth with tokenError set and no
        // claims.
        if (area != Area::auth) {
          const bool claimsRefused = error == JwtError::expired || error == JwtError::notYetValid ||
                                     error == JwtError::badAudience;
          return tokenRefused(claimsRefused ? "PGRST303" : "PGRST301", tokenErrorText(error));
        }
        ctx.tokenError = error;
      } else if (verified.claims->role != "anon" && verified.claims->role != "authenticated") {
        // Only the two request roles may be assumed; a token naming any other is refused.
        return tokenRefused("PGRST301", "JWT role is not allowed");
      } else {
        ctx.claims = std::move(verified.claims);
      }
    }
  }

  // The session lookup sits inside the try because it uses the database too, and its failure must
  // become a response like a handler's.
  try {
    // A token outlives its session only on paper.
    if (ctx.claims && !sessionIsActive(db, *ctx.claims)) {
      if (area != Area::auth) return tokenRefused("PGRST301", tokenErrorText(JwtError::sessionEnded));
      // Dropping the claims leaves the auth handler in the same state as after a token that failed
      // verification.
      ctx.claims.reset();
      ctx.tokenError = JwtError::sessionEnded;
    }
    switch (area) {
      case Area::rest: return handleRest(ctx);
      case Area::auth: return handleAuth(ctx);
      case Area::functions: return handleFunctions(ctx);
      // Not reached by the remaining areas, none and objects, which have returned above.
      default: return message(404, "Function not found");
    }
  } catch (const PgException& e) {
    // Only a lost connection is logged here; other database errors just go into the response.
    if (e.connectionLost()) {
      qCWarning(lcDispatch, "%s %s: the database connection failed", request.method.constData(),
                qPrintable(request.path));
    }
    return pgErrorResponse(e, ctx.signedIn());
  } catch (const std::exception&) {
    // The text may quote the request; only where it happened is logged.
    qCWarning(lcDispatch, "%s %s: internal error", request.method.constData(),
              qPrintable(request.path));
    return message(500, "Internal server error");
  }
}

// Names the caller as "user:<sub>" or "addr:<peer address>"; the prefixes keep the two kinds from
// colliding. It never refuses: a malformed or expired token, another role or an empty sub falls
// back to the address. The token is verified first, so a made-up sub cannot claim a user's name.
// The session is not looked up, so a token still names its user after sign-out until it expires.
std::string callerOf(const ApiRequest& request, const ServerSecrets& secrets) {
  static constexpr QByteArrayView kBearer("Bearer ");
  if (const auto authorization = request.header("authorization")) {
    if (authorization->startsWith(kBearer)) {
      const std::string token = authorization->mid(kBearer.size()).toStdString();
      if (!constantTimeEquals(token, secrets.publishableKey)) {
        const JwtVerifyResult verified =
            verifyAccessToken(token, secrets.jwtSecret, QDateTime::currentSecsSinceEpoch());
        if (verified.claims && verified.claims->role == "authenticated" &&
            !verified.claims->sub.empty()) {
          return "user:" + verified.claims->sub;
        }
      }
    }
  }
  return "addr:" + request.peer.toString().toStdString();
}

}  // namespace vp::cloud
