#pragma once
// The app's client of the cloud backend: auth (/auth/v1), REST tables (/rest/v1), RPCs and
// functions (/functions/v1). Every call is asynchronous on the thread's event loop and ends
// in its handler there. The session lives in the secure store, is refreshed ahead of its
// expiry, and a call answered 401 is repeated once after a refresh.
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/cloud/cloud_types.h"
#include "services/cloud/rest_query.h"

class QNetworkAccessManager;
class QTimer;

namespace vp::backend {

class SessionStorage;

enum class SignOutScope { global, local, others };

class CloudClient : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::string url;  // "https://host" without a trailing slash
    std::string key;  // the publishable key, sent as "apikey"; never logged
    std::shared_ptr<SessionStorage> storage;
    bool autoRefresh = true;
    // How long a sign-in, sign-up or mail request of the signed-out pages may take: a
    // person is waiting in front of a spinner.
    int authTimeoutMs = 10'000;
  };
  using ReplyHandler = std::function<void(const CloudReply&)>;
  // A handler that is given the reply to keep (its `raw` may be moved out).
  using OwnedReplyHandler = std::function<void(CloudReply reply)>;
  using AuthHandler = std::function<void(const AuthResponse&)>;
  using FunctionHandler = std::function<void(const FunctionReply&)>;
  using RowsHandler = std::function<void(std::vector<ojson> rows, std::optional<CloudError> error)>;
  using AuthListener = std::function<void(const AuthState&)>;

  static constexpr const char* kSessionKey = "vorn_plix.auth.session";
  static constexpr const char* kCodeVerifierKey = "vorn_plix.auth.code_verifier";

  explicit CloudClient(Options options, QObject* parent = nullptr);
  ~CloudClient() override;

  // Restores the stored session (refreshing it first when it has expired) and emits the
  // initial-session event. Call once.
  void initialize();

  // Every auth event from now on; the latest one is replayed to the listener at once.
  int onAuthStateChange(AuthListener listener);
  void removeAuthListener(int id);
  const std::optional<AuthSession>& currentSession() const { return _session; }
  std::optional<std::string> currentUserId() const;
  const std::string& url() const { return _options.url; }

  // ---- auth ----
  void signInWithPassword(const std::string& email, const std::string& password, AuthHandler done);
  // With a PKCE challenge; a session only when the project confirms addresses itself.
  void signUp(const std::string& email, const std::string& password, AuthHandler done);
  // The authorize address for a browser sign-in; draws and stores a fresh code verifier.
  // Throws std::runtime_error when the verifier cannot be drawn.
  std::string getOAuthSignInUrl(const std::string& provider, const std::string& redirectTo);
  void exchangeCodeForSession(const std::string& authCode, AuthHandler done);
  // A mailed link's token (its "token_hash"): POST /verify with the link's type
  // ("recovery", "signup", "invite"); the session it gives becomes this client's.
  void verifyTokenHash(const std::string& type, const std::string& tokenHash, AuthHandler done);
  // The session a mailed link carried in its fragment, taken only once this backend has
  // confirmed its access token by naming its user.
  void setSessionFromLink(const std::string& accessToken, const std::string& refreshToken, int64_t expiresIn,
                          AuthHandler done);
  // Why the last session ended without the user asking (none after a sign-out they asked
  // for or while a session stands): "banned", "reused" or "ended".
  const std::string& sessionEndReason() const { return _sessionEndReason; }
  void refreshSession(AuthHandler done);
  void resetPasswordForEmail(const std::string& email, ReplyHandler done);
  void resendSignUp(const std::string& email, ReplyHandler done);
  void signOut(SignOutScope scope, ReplyHandler done);
  void getUser(ReplyHandler done);
  // PUT /user with `attributes` ({"data": {...}} and the like); emits userUpdated.
  void updateUser(const ojson& attributes, AuthHandler done);

  // ---- REST, RPC, functions ----
  // `range` (first, last) goes out as the Range header.
  void select(const RestQuery& query, ReplyHandler done, std::optional<std::pair<int, int>> range = {});
  // Every row, one Range page of `pageSize` after the other.
  void selectAll(const RestQuery& query, int pageSize, RowsHandler done);
  // Insert, or with `query.onConflict` and merge an upsert; the rows come back.
  void insert(const RestQuery& query, const ojson& rows, ReplyHandler done, bool upsert = false);
  void update(const RestQuery& query, const ojson& patch, ReplyHandler done);
  void remove(const RestQuery& query, ReplyHandler done);
  void rpc(const std::string& name, const ojson& args, ReplyHandler done);
  // The same, but a successful answer is left unparsed in `raw` (`body` stays null): for
  // answers too large to parse on the event loop's thread. The reply is handed over, not
  // copied, so its text can go on to a worker as it is.
  void rpcRaw(const std::string& name, const ojson& args, OwnedReplyHandler done);
  // A discarded `body` (ojson(ojson::value_t::discarded)) sends the request without one.
  void invokeFunction(const std::string& name, const ojson& body, FunctionHandler done);
  // The same under the caller's control: `bearer` replaces the session's token, and
  // without `repeatOn401` a 401 reaches the handler instead of a refresh and a repeat.
  struct FunctionCallOptions {
    std::optional<std::string> bearer;
    bool repeatOn401 = true;
  };
  void invokeFunction(const std::string& name, const ojson& body, FunctionHandler done,
                      const FunctionCallOptions& options);

 private:
  struct Call {
    QByteArray method = "GET";
    std::string path;   // encoded
    std::string query;  // encoded, without "?"
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    bool asUser = true;  // bearer: the session's token when there is one
    bool parseBody = true;  // false: a 2xx body stays in `raw` only
    int timeoutMs = 0;      // 0: the transport's default
  };
  // Each reply is made once and moved down to the caller's handler.
  using ReplySink = std::function<void(CloudReply&& reply)>;
  void _send(Call call, ReplySink done, bool repeated = false);
  void _transmit(const Call& call, const std::string& bearer, ReplySink done);
  void _sessionCall(Call call, AuthChangeEvent event, AuthHandler done);
  void _refresh(AuthHandler done);
  void _onRefreshed(const CloudReply& reply);
  void _setSession(AuthSession session, AuthChangeEvent event);
  void _dropSession();
  void _persist();
  void _emit(AuthState state);
  void _scheduleRefresh();
  void _scheduleRetry();
  void _fetchPage(std::shared_ptr<RestQuery> query, int first, int pageSize,
                  std::shared_ptr<std::vector<ojson>> rows, RowsHandler done);

  Options _options;
  QNetworkAccessManager* _network;  // owned through QObject
  QTimer* _refreshTimer;            // owned through QObject
  std::optional<AuthSession> _session;
  std::optional<AuthState> _latest;
  std::map<int, AuthListener> _listeners;
  int _nextListener = 1;
  bool _refreshing = false;
  std::vector<AuthHandler> _refreshWaiters;
  int _retryStep = 0;
  std::string _sessionEndReason;
  // The verifier of the sign-in under way, for a store that refused to keep it.
  std::optional<std::string> _pendingVerifier;
};

// The session in an auth reply, its lifetime counted from `nowSeconds` on this machine;
// none when a part is missing or the lifetime is not positive.
std::optional<AuthSession> sessionFromReply(const ojson& body, int64_t nowSeconds);
// {code, message, details, hint} from any error body of the backend.
CloudError errorFromBody(int status, const ojson& body, const std::string& raw);

}  // namespace vp::backend
