#pragma once
// The account calls of the backend's edge functions. Each call first makes sure the session
// it sends is fresh (refreshed when missing or under 30 s from its expiry), waits at most
// 60 s for the answer, and answers a 401 once: a refresh, then the same call with the new
// bearer. Runs on the thread of the backend client; every operation ends in its handler.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/cloud/cloud_types.h"

namespace vp::backend {
class CloudClient;
}

namespace vp {

class TimerClock;

// Why an account call failed. `auth` errors concern the session; `timeout` is the 60 s limit;
// `call` errors are the function's own answer (an HTTP status, or 0 when none came).
struct AccountError {
  enum class Kind { auth, timeout, call, answer };
  Kind kind = Kind::call;
  std::string message;
  int status = 0;
};

class AccountService : public std::enable_shared_from_this<AccountService> {
 public:
  static constexpr const char* kSessionExpired = "Session expired. Please sign in again.";
  static constexpr const char* kNotResponding =
      "Server is not responding. Please check your connection and try again.";
  static constexpr int64_t kCallTimeoutMs = 60'000;
  static constexpr int64_t kRefreshMarginSeconds = 30;

  using ErrorDone = std::function<void(std::optional<AccountError> error)>;
  using TokenDone = std::function<void(std::optional<std::string> token, std::optional<AccountError> error)>;
  using ReplyDone = std::function<void(std::optional<backend::FunctionReply> reply, std::optional<AccountError> error)>;
  using DeleteDone = std::function<void(bool softDeleted, std::optional<AccountError> error)>;

  // `client` is shared and must not be null. `timers` measures the time-outs (a Qt clock on
  // this thread when none); `nowSeconds` is the wall clock the session's expiry is read on.
  explicit AccountService(std::shared_ptr<backend::CloudClient> client, std::shared_ptr<TimerClock> timers = {},
                          std::function<int64_t()> nowSeconds = {});

  const std::shared_ptr<backend::CloudClient>& client() const { return _client; }

  // Asks "delete-account" to soft-delete the signed-in account; `confirmEmail` is what the
  // user typed, trimmed and lower-cased. softDeleted is the answer's "softDeleted".
  void deleteAccount(const std::string& confirmEmail, DeleteDone done);

  void _invokeWithAuth(const std::string& name, const backend::ojson& body, ReplyDone done);
  void _refreshAndGetToken(TokenDone done);
  void _ensureValidSession(ErrorDone done);

 private:
  void _invokeOnce(const std::string& name, const backend::ojson& body, std::optional<std::string> bearer,
                   ReplyDone done);

  std::shared_ptr<backend::CloudClient> _client;
  std::shared_ptr<TimerClock> _timers;
  std::function<int64_t()> _nowSeconds;
};

}  // namespace vp
