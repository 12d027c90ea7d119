#pragma once
// What the backend client hands out: replies and their errors, the session, auth events.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vp::backend {

using ojson = nlohmann::ordered_json;

// A failed call: {code, message, details, hint} of the body plus the HTTP status; status 0
// when no answer came (the message is then the network's).
struct CloudError {
  int status = 0;
  std::string code;
  std::string message;
  std::string details;
  std::string hint;
  // Status 0 only: the server had begun to answer (a status line or part of a body came)
  // when the answer broke off; false when nothing came at all (refused, closed, timed out).
  bool brokenOff = false;
  bool operator==(const CloudError&) const = default;
};

struct CloudReply {
  int status = 0;
  ojson body;                        // null when the body is empty or not JSON
  std::string raw;                   // the body as it came
  std::string contentRange;          // "0-99/250" of paged reads
  std::optional<CloudError> error;   // set for every status outside 2xx
  bool ok() const { return !error; }
};

// The backend session. `expiresAt` is in this machine's clock: it is worked out from the
// lifetime the server gave, so a clock hours off from the server's does not matter.
struct AuthSession {
  std::string accessToken;
  std::string refreshToken;
  int64_t expiresIn = 0;
  int64_t expiresAt = 0;
  ojson user;
  std::string userId() const;
  std::optional<std::string> email() const;
  ojson toJson() const;
  static std::optional<AuthSession> fromJson(const ojson& stored);
};

enum class AuthChangeEvent { initialSession, signedIn, signedOut, tokenRefreshed, userUpdated };
const char* authChangeEventName(AuthChangeEvent event);

struct AuthState {
  AuthChangeEvent event = AuthChangeEvent::initialSession;
  std::optional<AuthSession> session;
};

// A function call that was answered outside 2xx (status 0: no answer; body then says why).
struct FunctionError {
  int status = 0;
  std::string body;
};

struct FunctionReply {
  ojson data;
  std::optional<FunctionError> error;
};

// An answer of the auth service; `error` set when it failed.
struct AuthResponse {
  std::optional<AuthSession> session;
  ojson user;
  std::optional<CloudError> error;
};

}  // namespace vp::backend
