/*
 * Speaks to the backend's auth, REST and function endpoints and keeps the session they share.
 * Public calls fill a Call and pass it to _send, _sessionCall or straight to _transmit, which does
 * the HTTP work and turns the outcome into a CloudReply. A new session enters through _setSession
 * and leaves through _dropSession; both update storage, and one timer drives refresh and retry.
 * Neither of the two announces anything until initialize() has led to the initial event. Reply
 * callbacks hold a QPointer and test it before they touch the client.
 */
#include "services/cloud/cloud_client.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>

#include "domain/utils/json_limits.h"
#include "domain/utils/log.h"
#include "services/cloud/pkce.h"
#include "services/cloud/session_storage.h"

namespace vp::backend {

namespace {

// Used when a Call sets no timeout of its own. Qt counts it as time without any bytes moving, so a
// slow but steady download may take longer in total.
constexpr int kTransferTimeoutMs = 30'000;
constexpr int kMaxRetryDelayMs = 30'000;

int64_t nowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Reads a field as text whatever its JSON type: a missing or null field or a non-object body gives
// an empty string, and a number is written out, so {"code": 400} gives "400".
std::string textField(const ojson& body, const char* key) {
  if (!body.is_object()) return {};
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

QByteArray jsonBody(const ojson& body) { return QByteArray::fromStdString(body.dump()); }

AuthResponse failed(CloudError error) { return {std::nullopt, ojson(), std::move(error)}; }

CloudError malformedAuthReply(int status) { return {status, "malformed_reply", "The auth service gave no valid session", {}, {}}; }

// The refresh token itself was refused (unknown, revoked, reused past its window, or its
// user banned): only this ends the session. Anything else may pass.
bool refreshTokenRefused(const CloudReply& reply) {
  // A 4xx answer is needed to end the session. Status 0 (no complete answer) and 5xx lead to the
  // retry in _onRefreshed, and so does a 4xx whose code and message match nothing below.
  if (!reply.error || reply.status < 400 || reply.status >= 500) return false;
  return reply.error->code == "refresh_token_not_found" || reply.error->code == "refresh_token_already_used" ||
         reply.error->code == "user_banned" || reply.error->code == "session_not_found" ||
         reply.error->code == "session_expired" || reply.error->code == "invalid_grant" ||
         reply.error->message.rfind("Invalid Refresh Token", 0) == 0;
}

// Why a refused refresh ended the session: the service's code, else (an older server) its text.
const char* endReasonOf(const CloudError& error) {
  if (error.code == "user_banned") return "banned";
  if (error.code == "refresh_token_already_used") return "reused";
  if (error.message.find("Banned") != std::string::npos) return "banned";
  if (error.message.find("Already Used") != std::string::npos) return "reused";
  return "ended";
}

const char* scopeName(SignOutScope scope) {
  switch (scope) {
    case SignOutScope::local: return "local";
    case SignOutScope::others: return "others";
    case SignOutScope::global: break;
  }
  return "global";
}

// A large answer is read a slice per turn of the event loop: copied in one go it would
// hold this thread, and the window's painting, for as long.
constexpr qint64 kCloudReplySlice = qint64(2) << 20;

// Moves up to `limit` bytes of what the reply holds so far to the end of `into`, straight
// from the reply's buffer; true when more is waiting.
bool cloudReplyDrain(QNetworkReply& reply, std::string& into, qint64 limit) {
  // At the first piece (an empty text still has room for a few bytes, so its capacity
  // tells nothing): without the room, every doubling copied all that had come so far.
  if (into.empty()) {
    // A hint only: the length may be that of a compressed body, or wrong.
    bool known = false;
    const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // The announced length comes from outside, so the reservation stops at 256 MiB; a longer body
    // still fits, as the string grows while it is read.
    if (known && announced > 0) into.reserve(static_cast<size_t>(std::min<qint64>(announced, qint64(1) << 28)));
  }
  // Ends when the limit is used up or the buffer is empty. With slices of 2 MiB and 5 MiB waiting,
  // three calls are needed: 2, 2 and 1.
  for (qint64 n; limit > 0 && (n = std::min(reply.bytesAvailable(), limit)) > 0;) {
    const size_t at = into.size();
    into.resize(at + static_cast<size_t>(n));
    const qint64 got = reply.read(into.data() + at, n);
    // Cuts the string back to what was really read; read() gives -1 on an error, which max() turns
    // into no bytes added.
    into.resize(at + static_cast<size_t>(std::max<qint64>(got, 0)));
    if (got <= 0) break;
    limit -= got;
  }
  return reply.bytesAvailable() > 0;
}

// One reply's body as it comes in; `complete` runs once the reply has finished and all it
// holds is read.
struct CloudReplyPump {
  QNetworkReply* reply = nullptr;
  std::string body;
  // True while a timer for the next slice is pending; readyRead and finished then leave the work
  // to it, so one chain of steps runs at a time.
  bool stepQueued = false;
  bool finished = false;
  std::function<void()> complete;
};

// Reads one slice, then either queues itself for the next turn or, with the buffer empty and the
// reply finished, runs complete. It is called from readyRead, from finished and from its own
// timer.
void cloudReplyPumpStep(const std::shared_ptr<CloudReplyPump>& pump) {
  pump->stepQueued = false;
  if (cloudReplyDrain(*pump->reply, pump->body, kCloudReplySlice)) {
    pump->stepQueued = true;
    // The reply is the timer's context object, so a pending step is dropped if the reply is
    // destroyed first.
    QTimer::singleShot(0, pump->reply, [pump] { cloudReplyPumpStep(pump); });
    return;
  }
  // complete captures the pump that holds it. Taking it out first breaks that ownership cycle, so
  // the pump can be freed afterwards, and keeps completion from running twice.
  if (pump->finished && pump->complete) std::exchange(pump->complete, nullptr)();
}

}  // namespace

// ---- types ------------------------------------------------------------------------------

std::string AuthSession::userId() const { return textField(user, "id"); }

std::optional<std::string> AuthSession::email() const {
  std::string email = textField(user, "email");
  if (email.empty()) return std::nullopt;
  return email;
}

// Writes the field names that fromJson reads; a name changed here alone would make stored sessions
// unreadable.
ojson AuthSession::toJson() const {
  return ojson{{"access_token", accessToken}, {"refresh_token", refreshToken}, {"expires_in", expiresIn},
               {"expires_at", expiresAt}, {"user", user}};
}

// Accepts a stored session when both tokens, a user with an id and two integer times are there;
// anything less counts as no session. Whether it has expired is left to initialize().
std::optional<AuthSession> AuthSession::fromJson(const ojson& stored) {
  if (!stored.is_object()) return std::nullopt;
  AuthSession s;
  s.accessToken = textField(stored, "access_token");
  s.refreshToken = textField(stored, "refresh_token");
  const auto at = stored.find("expires_at");
  const auto in = stored.find("expires_in");
  if (at == stored.end() || !at->is_number_integer() || in == stored.end() || !in->is_number_integer())
    return std::nullopt;
  s.expiresAt = at->get<int64_t>();
  s.expiresIn = in->get<int64_t>();
  s.user = stored.value("user", ojson());
  if (s.accessToken.empty() || s.refreshToken.empty() || !s.user.is_object() || s.userId().empty())
    return std::nullopt;
  return s;
}

const char* authChangeEventName(AuthChangeEvent event) {
  switch (event) {
    case AuthChangeEvent::initialSession: return "initialSession";
    case AuthChangeEvent::signedIn: return "signedIn";
    case AuthChangeEvent::signedOut: return "signedOut";
    case AuthChangeEvent::tokenRefreshed: return "tokenRefreshed";
    case AuthChangeEvent::userUpdated: return "userUpdated";
  }
  return "unknown";
}

// Builds a session from a token reply, or from the object setSessionFromLink puts together. With
// now = 1000 and expires_in = 3600, expiresAt becomes 4600; if the reply has just expires_at =
// 4600, the lifetime is first worked out as 3600.
std::optional<AuthSession> sessionFromReply(const ojson& body, int64_t now) {
  if (!body.is_object()) return std::nullopt;
  AuthSession s;
  s.accessToken = textField(body, "access_token");
  s.refreshToken = textField(body, "refresh_token");
  s.user = body.value("user", ojson());
  if (s.accessToken.empty() || s.refreshToken.empty() || !s.user.is_object() || s.userId().empty())
    return std::nullopt;
  // The lifetime rather than the server's expiry instant: the two clocks may differ.
  const auto in = body.find("expires_in");
  const auto at = body.find("expires_at");
  if (in != body.end() && in->is_number()) {
    s.expiresIn = in->get<int64_t>();
  } else if (at != body.end() && at->is_number()) {
    s.expiresIn = at->get<int64_t>() - now;
  } else {
    return std::nullopt;
  }
  // A lifetime of zero or less would make the refresh timer fire at once, so such a reply counts
  // as no session.
  if (s.expiresIn <= 0) return std::nullopt;
  s.expiresAt = now + s.expiresIn;
  return s;
}

// Folds several error shapes into one CloudError by trying fields in order; the first that is not
// empty wins.
CloudError errorFromBody(int status, const ojson& body, const std::string& raw) {
  CloudError e;
  e.status = status;
  if (body.is_object()) {
    // The auth service's {error_code, msg} (or, in its dated API versions, a textual "code"),
    // PostgREST's {code, message, details, hint}, and OAuth's {error, error_description} of an
    // older server.
    e.code = textField(body, "error_code");
    // A textual code is taken first. For {"code": 400, "msg": "x"} nothing is set here and the
    // next line falls back to "400", unless an "error" field is there to be preferred. contains()
    // has to come before the index, because a const JSON object must not be indexed with a missing
    // key.
    if (e.code.empty() && body.contains("code") && body["code"].is_string()) e.code = textField(body, "code");
    if (e.code.empty()) e.code = body.contains("error") ? textField(body, "error") : textField(body, "code");
    e.message = textField(body, "message");
    if (e.message.empty()) e.message = textField(body, "msg");
    if (e.message.empty()) e.message = textField(body, "error_description");
    if (e.message.empty() && body.contains("error") && body["error"].is_string()) e.message = textField(body, "error");
    e.details = textField(body, "details");
    e.hint = textField(body, "hint");
  }
  // The message is not left empty: the raw body stands in, cut to 500 bytes, and without a body
  // the text is like "HTTP 502".
  if (e.message.empty()) e.message = raw.empty() ? "HTTP " + std::to_string(status) : raw.substr(0, 500);
  return e;
}

// ---- the client -------------------------------------------------------------------------

CloudClient::CloudClient(Options options, QObject* parent)
    : QObject(parent),
      _options(std::move(options)),
      _network(new QNetworkAccessManager(this)),
      _refreshTimer(new QTimer(this)) {
  while (!_options.url.empty() && _options.url.back() == '/') _options.url.pop_back();
  // Fires once per start. _scheduleRefresh and _scheduleRetry arm the same timer, so the later
  // call replaces the earlier delay.
  _refreshTimer->setSingleShot(true);
  connect(_refreshTimer, &QTimer::timeout, this, [this] { _refresh(nullptr); });
}

CloudClient::~CloudClient() = default;

std::optional<std::string> CloudClient::currentUserId() const {
  if (!_session || _session->userId().empty()) return std::nullopt;
  return _session->userId();
}

// Once a first event is out, a new listener is called with the latest state before this method
// returns, so it can't know its own id during that call.
int CloudClient::onAuthStateChange(AuthListener listener) {
  const int id = _nextListener++;
  _listeners[id] = listener;
  if (_latest) listener(*_latest);
  return id;
}

void CloudClient::removeAuthListener(int id) { _listeners.erase(id); }

void CloudClient::_emit(AuthState state) {
  // Stored before the loop: a listener added while it runs is not in the copy below and gets this
  // state from onAuthStateChange instead.
  _latest = state;
  // A listener may add or remove listeners while it runs.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners)
    if (_listeners.count(id)) listener(state);
}

// Loads the stored session and announces initialSession: at once when there is none or it is still
// valid, otherwise after a refresh has been tried.
void CloudClient::initialize() {
  std::optional<AuthSession> stored;
  if (_options.storage) {
    // Parsing with exceptions off turns damaged text into a discarded value, which fromJson
    // refuses as a non-object, so the app starts signed out.
    if (const auto text = _options.storage->read(kSessionKey))
      stored = AuthSession::fromJson(ojson::parse(*text, nullptr, false));
  }
  if (!stored) {
    _emit({AuthChangeEvent::initialSession, std::nullopt});
    return;
  }
  _session = std::move(stored);
  // Ten seconds of slack: a token about to run out is treated as expired instead of being used for
  // the first requests.
  if (_session->expiresAt > nowSeconds() + 10) {
    _emit({AuthChangeEvent::initialSession, _session});
    _scheduleRefresh();
    return;
  }
  // Expired while the app was closed: a refresh first. A refused token ends it; a
  // refresh that could not be made leaves the stored session in place and retries.
  QPointer<CloudClient> self(this);
  // On a first start _latest is still empty here, so _setSession and _dropSession stay silent and
  // this event reports the result.
  _refresh([self](const AuthResponse&) {
    if (self) self->_emit({AuthChangeEvent::initialSession, self->_session});
  });
}

// Memory and storage are updated before listeners run, so a listener that sends a request already
// uses the new token.
void CloudClient::_setSession(AuthSession session, AuthChangeEvent event) {
  _session = std::move(session);
  _sessionEndReason.clear();
  _persist();
  // Before the initial event nothing is announced: that event carries the outcome.
  if (_latest) _emit({event, _session});
  _scheduleRefresh();
}

// Forgets the session in memory and, as _persist() removes the entry when there is none, in
// storage. The server is not told from here; signOut() does that first.
void CloudClient::_dropSession() {
  _refreshTimer->stop();
  _session.reset();
  _persist();
  if (_latest) _emit({AuthChangeEvent::signedOut, std::nullopt});
}

// A failing store is logged and nothing more: the session goes on in memory for this run.
void CloudClient::_persist() {
  if (!_options.storage) return;
  const bool ok = _session ? _options.storage->write(kSessionKey, _session->toJson().dump())
                           : _options.storage->remove(kSessionKey);
  if (!ok) debugLog("CloudClient", "the session could not be kept in the credential store");
}

void CloudClient::_scheduleRefresh() {
  if (!_options.autoRefresh || !_session) return;
  // A quarter of the lifetime ahead of the expiry, at most a minute, at least a second.
  const int64_t margin = std::clamp<int64_t>(_session->expiresIn / 4, 1, 60);
  // A lifetime of 3600 s gives a margin of 60 and a refresh after 3540 s; 40 s gives a margin of
  // 10 and a refresh after 30 s. A moment already past gives 0, which fires on a next turn of the
  // event loop.
  const int64_t delay = std::max<int64_t>(0, _session->expiresAt - margin - nowSeconds());
  // Capped at a day, 86,400,000 ms, so the cast to int cannot overflow; a session that lives
  // longer is refreshed earlier than it needs.
  _refreshTimer->start(int(std::min<int64_t>(delay * 1000, 24LL * 3600 * 1000)));
}

void CloudClient::_scheduleRetry() {
  if (!_options.autoRefresh || !_session) return;
  // Successive delays are 1, 2, 4, 8, 16 and then 30 s: the shift stops at 5, and the 32 s it
  // gives is cut to the maximum. A successful refresh sets the step back to 0.
  const int delay = std::min(kMaxRetryDelayMs, 1000 << std::min(_retryStep, 5));
  ++_retryStep;
  _refreshTimer->start(delay);
}

void CloudClient::refreshSession(AuthHandler done) { _refresh(std::move(done)); }

// Serves the timer, initialize(), refreshSession() and the 401 repeat in _send; an empty done
// means that nobody waits for the answer.
void CloudClient::_refresh(AuthHandler done) {
  if (!_session) {
    if (done) done(failed({0, "session_missing", "Auth session missing", {}, {}}));
    return;
  }
  // A caller that comes during a refresh joins the waiters and shares its result. A second request
  // with the same refresh token could be refused as reuse, which ends the session.
  if (done) _refreshWaiters.push_back(std::move(done));
  if (_refreshing) return;
  _refreshing = true;
  _refreshTimer->stop();
  Call call;
  call.method = "POST";
  call.path = "/auth/v1/token";
  call.query = "grant_type=refresh_token";
  call.body = jsonBody(ojson{{"refresh_token", _session->refreshToken}});
  call.asUser = false;
  QPointer<CloudClient> self(this);
  // The app key is the bearer because the access token may have expired; the refresh token in the
  // body stands for the session.
  _transmit(call, _options.key, [self](const CloudReply& reply) {
    if (self) self->_onRefreshed(reply);
  });
}

void CloudClient::_onRefreshed(const CloudReply& reply) {
  // The flag and the waiter list are reset before anything else runs, so a listener or waiter that
  // asks for another refresh starts a new one instead of joining a list already being answered.
  _refreshing = false;
  auto waiters = std::exchange(_refreshWaiters, {});
  AuthResponse response;
  if (reply.ok()) {
    if (auto session = sessionFromReply(reply.body, nowSeconds())) {
      _retryStep = 0;
      response.session = session;
      response.user = session->user;
      _setSession(std::move(*session), AuthChangeEvent::tokenRefreshed);
    } else {
      response.error = malformedAuthReply(reply.status);
    }
  } else {
    response.error = reply.error;
  }
  // The session may have been dropped while the request ran; then nothing is ended or retried and
  // the waiters just get the error.
  if (response.error && _session) {
    if (refreshTokenRefused(reply)) {
      _sessionEndReason = reply.error ? endReasonOf(*reply.error) : "ended";
      _dropSession();
    } else {
      // Kept signed in: the network (or the server) may be back soon, and the reuse
      // window lets the same refresh token succeed after a reply that was lost.
      debugLog("CloudClient", "session refresh failed, retrying: " + response.error->message);
      if (_latest) {
        // tokenRefreshed without a session tells the present listeners that the refresh failed,
        // although _session is kept.
        _emit({AuthChangeEvent::tokenRefreshed, std::nullopt});
        // A listener that comes later sees the session that still stands.
        _latest = AuthState{AuthChangeEvent::tokenRefreshed, _session};
      }
      _scheduleRetry();
    }
  }
  // Answered last, so a request waiting in _send is repeated with the new access token already in
  // _session.
  for (auto& waiter : waiters) waiter(response);
}

// ---- transport --------------------------------------------------------------------------

void CloudClient::_transmit(const Call& call, const std::string& bearer, ReplySink done) {
  const std::string address = _options.url + call.path + (call.query.empty() ? "" : "?" + call.query);
  QNetworkRequest request(QUrl(QString::fromStdString(address), QUrl::StrictMode));
  request.setTransferTimeout(call.timeoutMs > 0 ? call.timeoutMs : kTransferTimeoutMs);
  // Redirects are not followed, so the key and token headers go to the configured server alone; a
  // 3xx answer ends as an error below.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("apikey", QByteArray::fromStdString(_options.key));
  request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(bearer));
  request.setRawHeader("Accept", "application/json");
  if (!call.body.isEmpty() || call.method != "GET")
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  // Setting a raw header again replaces it, so a call's own header wins over the defaults above.
  for (const auto& [name, value] : call.headers) request.setRawHeader(name, value);
  QNetworkReply* reply = _network->sendCustomRequest(request, call.method, call.body);
  // The body is read as it comes in, a slice per turn (see kCloudReplySlice).
  auto pump = std::make_shared<CloudReplyPump>();
  pump->reply = reply;
  connect(reply, &QNetworkReply::readyRead, this, [pump] {
    if (!pump->stepQueued) cloudReplyPumpStep(pump);
  });
  // The reply may finish while part of its body is still in the buffer, so this stores the
  // completion step and lets the pump run it after the last slice.
  connect(reply, &QNetworkReply::finished, this, [pump, parse = call.parseBody, done = std::move(done)]() mutable {
    pump->finished = true;
    pump->complete = [pump, parse, done = std::move(done)] {
      QNetworkReply* reply = pump->reply;
      // Deleted later rather than now, because this can run inside one of the reply's own signals.
      reply->deleteLater();
      CloudReply out;
      out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      out.raw = std::move(pump->body);
      // A call may switch parsing off for a successful body; an error body is parsed in any case,
      // because errorFromBody needs its fields.
      if (parse || out.status < 200 || out.status >= 300) {
        // The answer is in memory already; nesting is what would overflow the stack later.
        ParsedJson parsed = parseJsonWithin(out.raw, {std::string::npos, kMaxJsonDepth});
        // Text that is not valid JSON, or is nested too deeply, leaves body null; raw still holds
        // it.
        out.body = parsed.ok() ? std::move(parsed.value) : ojson();
      }
      out.contentRange = reply->rawHeader("Content-Range").toStdString();
      // A connection lost mid-reply is a network failure whatever status line came first.
      bool networkFailure = reply->error() > QNetworkReply::NoError && reply->error() < 200;
      // A body shorter than its announced length was cut off, even when the transport let the
      // close pass as the end: the server's rows may not be what the status says. (Qt undoes a
      // content encoding, so the length is only compared for a body sent as it is.)
      bool lengthKnown = false;
      const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
      // With 1000 bytes announced and 600 received this is true, and the reply ends as a network
      // error even if its status line said 200.
      const bool cutShort = lengthKnown && reply->rawHeader("Content-Encoding").isEmpty() &&
                            static_cast<qint64>(out.raw.size()) < announced;
      networkFailure = networkFailure || cutShort;
      if (out.status == 0 || networkFailure) {
        // Status 0 tells callers that no complete answer came, whatever the status line was.
        out.status = 0;
        const std::string why = cutShort && reply->error() == QNetworkReply::NoError
                                    ? "the answer ended after " + std::to_string(out.raw.size()) + " of " +
                                          std::to_string(announced) + " bytes"
                                    : reply->errorString().toStdString();
        // Qt reports its own transfer time-out as a cancel; callers tell the two apart.
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
        out.error = CloudError{0, timedOut ? "timeout" : "network_error", why, {}, {}};
        // True when some part of an answer had arrived, so the server may already have carried out
        // the request.
        out.error->brokenOff = cutShort || !out.raw.empty() ||
                               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 0;
      } else if (out.status < 200 || out.status >= 300) {
        out.error = errorFromBody(out.status, out.body, out.raw);
      }
      if (done) done(std::move(out));
    };
    if (!pump->stepQueued) cloudReplyPumpStep(pump);
  });
}

// Sends with the user's token when the call asks for it and there is a session, else with the app
// key. An expired token is hidden from the caller by a refresh and a second try, for which
// `repeated` is true.
void CloudClient::_send(Call call, ReplySink done, bool repeated) {
  const std::string bearer = call.asUser && _session ? _session->accessToken : _options.key;
  const bool withSession = call.asUser && _session;
  QPointer<CloudClient> self(this);
  _transmit(call, bearer, [self, call, done, repeated, withSession](CloudReply&& reply) {
    // Passed straight on unless this is a first 401 to a call that carried a session token; with
    // the app key a refresh would change nothing.
    if (!self || reply.status != 401 || repeated || !withSession) {
      if (done) done(std::move(reply));
      return;
    }
    // One refresh and one repeat; a second 401 reaches the caller.
    self->_refresh([self, call, done, reply = std::move(reply)](const AuthResponse& refreshed) mutable {
      // When the refresh fails, the caller gets the first 401 reply and not the refresh's error.
      if (!self || refreshed.error) {
        if (done) done(std::move(reply));
        return;
      }
      // _send picks the bearer again, so the repeat carries the refreshed token.
      self->_send(call, done, true);
    });
  });
}

// Shared by the calls that trade credentials for a session. It ends in one of three ways: a
// session, installed through _setSession; a user without a session, for a sign-up still to be
// confirmed; or an error.
void CloudClient::_sessionCall(Call call, AuthChangeEvent event, AuthHandler done) {
  call.asUser = false;
  QPointer<CloudClient> self(this);
  _transmit(call, _options.key, [self, event, done](const CloudReply& reply) {
    AuthResponse response;
    if (!reply.ok()) {
      response.error = reply.error;
    } else if (auto session = sessionFromReply(reply.body, nowSeconds())) {
      response.session = session;
      response.user = session->user;
      // Listeners hear of the session before done runs; AuthLinkService counts on this order when
      // it calls its Expect callback ahead of the request.
      if (self) self->_setSession(std::move(*session), event);
    } else if (reply.body.is_object() && reply.body.contains("id") && !reply.body.contains("access_token")) {
      response.user = reply.body;  // signed up, waiting for the address to be confirmed
    } else {
      response.error = malformedAuthReply(reply.status);
    }
    if (done) done(response);
  });
}

// ---- auth -------------------------------------------------------------------------------

void CloudClient::signInWithPassword(const std::string& email, const std::string& password, AuthHandler done) {
  Call call;
  call.method = "POST";
  call.path = "/auth/v1/token";
  call.query = "grant_type=password";
  call.timeoutMs = _options.authTimeoutMs;
  call.body = jsonBody(ojson{{"email", email}, {"password", password}});
  _sessionCall(std::move(call), AuthChangeEvent::signedIn, std::move(done));
}

void CloudClient::signUp(const std::string& email, const std::string& password, AuthHandler done) {
  std::string verifier;
  try {
    // Generating the verifier can throw; the caller gets that through done like any other error.
    verifier = generateCodeVerifier();
  } catch (const std::exception& e) {
    if (done) done(failed({0, "pkce_failed", e.what(), {}, {}}));
    return;
  }
  // Kept so that exchangeCodeForSession can later redeem a code from the mail: the server is sent
  // just the challenge derived from this verifier.
  if (_options.storage) _options.storage->write(kCodeVerifierKey, verifier);
  Call call;
  call.method = "POST";
  call.path = "/auth/v1/signup";
  call.timeoutMs = _options.authTimeoutMs;
  call.body = jsonBody(ojson{{"email", email},
                             {"password", password},
                             {"code_challenge", codeChallengeFor(verifier)},
                             {"code_challenge_method", "s256"}});
  _sessionCall(std::move(call), AuthChangeEvent::signedIn, std::move(done));
}

std::string CloudClient::getOAuthSignInUrl(const std::string& provider, const std::string& redirectTo) {
  // An exception from here reaches the caller; AuthService::signInWithGoogle turns it into a
  // failure.
  const std::string verifier = generateCodeVerifier();
  if (_options.storage && !_options.storage->write(kCodeVerifierKey, verifier))
    debugLog("CloudClient", "the code verifier could not be kept in the credential store");
  // The copy in memory serves the exchange when there is no storage or it holds no verifier.
  _pendingVerifier = verifier;
  return _options.url + "/auth/v1/authorize?provider=" + RestQuery::percentEncode(provider) +
         "&redirect_to=" + RestQuery::percentEncode(redirectTo) + "&flow_type=pkce&code_challenge=" +
         codeChallengeFor(verifier) + "&code_challenge_method=s256";
}

void CloudClient::exchangeCodeForSession(const std::string& authCode, AuthHandler done) {
  // Storage comes first, because the app may have been restarted since the verifier was made.
  std::optional<std::string> verifier = _options.storage ? _options.storage->read(kCodeVerifierKey) : std::nullopt;
  if (!verifier) verifier = _pendingVerifier;
  if (!verifier || verifier->empty()) {
    if (done) done(failed({0, "pkce_verifier_missing", "Code verifier not found in storage", {}, {}}));
    return;
  }
  Call call;
  call.method = "POST";
  call.path = "/auth/v1/token";
  call.query = "grant_type=pkce";
  call.body = jsonBody(ojson{{"auth_code", authCode}, {"code_verifier", *verifier}});
  QPointer<CloudClient> self(this);
  _sessionCall(std::move(call), AuthChangeEvent::signedIn, [self, done](const AuthResponse& response) {
    // The verifier is dropped after a success; after an error it stays, so another try at the
    // exchange still finds it.
    if (self && !response.error) {
      self->_pendingVerifier.reset();
      if (self->_options.storage) self->_options.storage->remove(kCodeVerifierKey);
    }
    if (done) done(response);
  });
}

// Trades a mailed token hash for a session. No verifier is involved, so this does not depend on
// anything this device stored earlier.
void CloudClient::verifyTokenHash(const std::string& type, const std::string& tokenHash, AuthHandler done) {
  Call call;
  call.method = "POST";
  call.path = "/auth/v1/verify";
  call.timeoutMs = _options.authTimeoutMs;
  call.body = jsonBody(ojson{{"type", type}, {"token_hash", tokenHash}});
  _sessionCall(std::move(call), AuthChangeEvent::signedIn, std::move(done));
}

void CloudClient::setSessionFromLink(const std::string& accessToken, const std::string& refreshToken,
                                     int64_t expiresIn, AuthHandler done) {
  // Refused without a request, as the server could not supply any of the three values afterwards.
  if (accessToken.empty() || refreshToken.empty() || expiresIn <= 0) {
    if (done) done(failed({0, "bad_link", "The link carries no session", {}, {}}));
    return;
  }
  Call call;
  call.path = "/auth/v1/user";
  call.timeoutMs = _options.authTimeoutMs;
  call.asUser = false;
  QPointer<CloudClient> self(this);
  // The link's own access token is the bearer, so the server checks it and returns its user in one
  // step. The tokens and the lifetime come from the link, the user from the reply.
  _transmit(call, accessToken, [self, accessToken, refreshToken, expiresIn, done](const CloudReply& reply) {
    AuthResponse response;
    if (!reply.ok()) {
      response.error = reply.error;
    } else if (auto session = sessionFromReply(ojson{{"access_token", accessToken},
                                                      {"refresh_token", refreshToken},
                                                      {"expires_in", expiresIn},
                                                      {"user", reply.body}},
                                                nowSeconds())) {
      response.session = session;
      response.user = session->user;
      if (self) self->_setSession(std::move(*session), AuthChangeEvent::signedIn);
    } else {
      response.error = malformedAuthReply(reply.status);
    }
    if (done) done(response);
  });
}

void CloudClient::resetPasswordForEmail(const std::string& email, ReplyHandler done) {
  Call call;
  call.method = "POST";
  call.path = "/auth/v1/recover";
  call.timeoutMs = _options.authTimeoutMs;
  call.body = jsonBody(ojson{{"email", email}});
  // With the app key as bearer, a 401 goes straight to the caller and no refresh is tried.
  call.asUser = false;
  _send(std::move(call), std::move(done));
}

void CloudClient::resendSignUp(const std::string& email, ReplyHandler done) {
  Call call;
  call.method = "POST";
  call.path = "/auth/v1/resend";
  call.timeoutMs = _options.authTimeoutMs;
  call.body = jsonBody(ojson{{"type", "signup"}, {"email", email}});
  call.asUser = false;
  _send(std::move(call), std::move(done));
}

void CloudClient::signOut(SignOutScope scope, ReplyHandler done) {
  // Signing out without a session counts as done and gives a 204 reply with no error.
  if (!_session) {
    if (done) done(CloudReply{204, ojson(), {}, {}, std::nullopt});
    return;
  }
  Call call;
  call.method = "POST";
  call.path = "/auth/v1/logout";
  call.query = std::string("scope=") + scopeName(scope);
  QPointer<CloudClient> self(this);
  // Goes past _send, because a 401 here already means that the session is gone; a refresh would
  // renew what is about to end.
  _transmit(call, _session->accessToken, [self, scope, done](const CloudReply& reply) {
    // A session the server no longer knows is gone all the same; this device's session
    // ends locally even when the server could not be told.
    const bool gone = reply.ok() || reply.status == 401 || reply.status == 403 || reply.status == 404;
    // Scope others keeps this device signed in. Local drops the session whatever the reply; global
    // drops it after a success, 401, 403 or 404 and keeps it after a network failure.
    if (self && scope != SignOutScope::others && (gone || scope == SignOutScope::local)) self->_dropSession();
    if (done) done(reply);
  });
}

void CloudClient::getUser(ReplyHandler done) {
  Call call;
  call.path = "/auth/v1/user";
  _send(std::move(call), std::move(done));
}

// Replaces the stored user with the one the server returns; the tokens and the expiry stay as they
// are.
void CloudClient::updateUser(const ojson& attributes, AuthHandler done) {
  Call call;
  call.method = "PUT";
  call.path = "/auth/v1/user";
  call.body = jsonBody(attributes);
  QPointer<CloudClient> self(this);
  _send(std::move(call), [self, done](const CloudReply& reply) {
    AuthResponse response;
    if (!reply.ok()) {
      response.error = reply.error;
    } else if (!reply.body.is_object() || !reply.body.contains("id")) {
      response.error = malformedAuthReply(reply.status);
    } else {
      response.user = reply.body;
      // If the session was dropped meanwhile, done still gets the user, but nothing is stored or
      // announced.
      if (self && self->_session) {
        self->_session->user = reply.body;
        self->_persist();
        response.session = self->_session;
        self->_emit({AuthChangeEvent::userUpdated, self->_session});
      }
    }
    if (done) done(response);
  });
}

// ---- REST, RPC, functions ---------------------------------------------------------------

void CloudClient::select(const RestQuery& query, ReplyHandler done, std::optional<std::pair<int, int>> range) {
  Call call;
  call.path = query.path();
  call.query = query.encodedQuery();
  if (range) {
    call.headers.emplace_back("Range-Unit", "items");
    // Both ends are inclusive: {0, 99} asks for the first 100 rows.
    call.headers.emplace_back("Range", QByteArray::number(range->first) + "-" + QByteArray::number(range->second));
  }
  _send(std::move(call), std::move(done));
}

void CloudClient::selectAll(const RestQuery& query, int pageSize, RowsHandler done) {
  // A page size below 1 is raised to 1, since the next page's start would otherwise not move
  // forward.
  _fetchPage(std::make_shared<RestQuery>(query), 0, std::max(1, pageSize), std::make_shared<std::vector<ojson>>(),
             std::move(done));
}

void CloudClient::_fetchPage(std::shared_ptr<RestQuery> query, int first, int pageSize,
                             std::shared_ptr<std::vector<ojson>> rows, RowsHandler done) {
  QPointer<CloudClient> self(this);
  select(
      *query,
      [self, query, first, pageSize, rows, done](const CloudReply& reply) {
        if (!reply.ok()) {
          // Rows from earlier pages are not passed on with an error, so a partial set is not taken
          // for the whole.
          done({}, reply.error);
          return;
        }
        if (!reply.body.is_array()) {
          done({}, CloudError{reply.status, "malformed_reply", "The rows are not a JSON array", {}, {}});
          return;
        }
        for (const auto& row : reply.body) rows->push_back(row);
        // A short page is the last; so is one that reaches the total the server counted.
        const auto slash = reply.contentRange.find('/');
        const std::string total = slash == std::string::npos ? "*" : reply.contentRange.substr(slash + 1);
        const bool atTotal = total != "*" && !total.empty() && int64_t(rows->size()) >= std::stoll(total);
        // With 250 rows and pages of 100, the third page holds 50 and ends the run. With 200 rows
        // and no total, a third, empty page is needed to find the end.
        if (int(reply.body.size()) < pageSize || atTotal || !self) {
          done(std::move(*rows), std::nullopt);
          return;
        }
        self->_fetchPage(query, first + pageSize, pageSize, rows, done);
      },
      std::make_pair(first, first + pageSize - 1));
}

void CloudClient::insert(const RestQuery& query, const ojson& rows, ReplyHandler done, bool upsert) {
  Call call;
  call.method = "POST";
  call.path = query.path();
  call.query = query.encodedQuery();
  call.body = jsonBody(rows);
  // return=representation asks for the written rows back; merge-duplicates makes a row that
  // conflicts with an existing one update it.
  call.headers.emplace_back("Prefer", upsert ? "return=representation,resolution=merge-duplicates"
                                             : "return=representation");
  _send(std::move(call), std::move(done));
}

// The query's filters choose the rows and the patch holds the columns to change; the changed rows
// come back in the reply.
void CloudClient::update(const RestQuery& query, const ojson& patch, ReplyHandler done) {
  Call call;
  call.method = "PATCH";
  call.path = query.path();
  call.query = query.encodedQuery();
  call.body = jsonBody(patch);
  call.headers.emplace_back("Prefer", "return=representation");
  _send(std::move(call), std::move(done));
}

// The query alone decides which rows go; nothing is added to it here.
void CloudClient::remove(const RestQuery& query, ReplyHandler done) {
  Call call;
  call.method = "DELETE";
  call.path = query.path();
  call.query = query.encodedQuery();
  _send(std::move(call), std::move(done));
}

void CloudClient::rpc(const std::string& name, const ojson& args, ReplyHandler done) {
  Call call;
  call.method = "POST";
  call.path = "/rest/v1/rpc/" + RestQuery::percentEncode(name);
  // Null stands for no arguments and is sent as an empty object.
  call.body = jsonBody(args.is_null() ? ojson::object() : args);
  _send(std::move(call), std::move(done));
}

void CloudClient::rpcRaw(const std::string& name, const ojson& args, OwnedReplyHandler done) {
  Call call;
  call.method = "POST";
  call.path = "/rest/v1/rpc/" + RestQuery::percentEncode(name);
  call.body = jsonBody(args.is_null() ? ojson::object() : args);
  // On success the body stays null and the text is in raw, which spares building a JSON tree; a
  // failure is parsed as usual.
  call.parseBody = false;
  _send(std::move(call), std::move(done));
}

void CloudClient::invokeFunction(const std::string& name, const ojson& body, FunctionHandler done) {
  invokeFunction(name, body, std::move(done), FunctionCallOptions{});
}

void CloudClient::invokeFunction(const std::string& name, const ojson& body, FunctionHandler done,
                                 const FunctionCallOptions& options) {
  Call call;
  call.method = "POST";
  call.path = "/functions/v1/" + RestQuery::percentEncode(name);
  // A discarded value sends no body at all: the function then sees none, not an empty object.
  if (!body.is_discarded()) call.body = jsonBody(body.is_null() ? ojson::object() : body);
  // Set after the default one, so it replaces it.
  if (options.bearer) call.headers.emplace_back("Authorization", "Bearer " + QByteArray::fromStdString(*options.bearer));
  _send(
      std::move(call),
      [done](const CloudReply& reply) {
        FunctionReply out;
        if (reply.status >= 200 && reply.status < 300) {
          // Text that did not parse as JSON is handed over as a JSON string; an empty reply stays
          // null.
          out.data = reply.body.is_null() && !reply.raw.empty() ? ojson(reply.raw) : reply.body;
        } else {
          // With status 0 the message is the transport's reason, otherwise the body as the server
          // sent it.
          out.error = FunctionError{reply.status, reply.status == 0 && reply.error ? reply.error->message : reply.raw};
        }
        if (done) done(out);
      },
      !options.repeatOn401);
}

}  // namespace vp::backend
