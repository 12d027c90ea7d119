#pragma once
// The links the auth service mails, as they reach the app: the address the browser is sent
// back to ("io.supabase.vornplix://login-callback" with a code, a token hash, a session in
// its fragment or an error) or the mail's own verify address on the backend. Each is
// checked against this app's scheme and the configured backend, used once, and turned into
// a session. One link is handled at a time; the next waits.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "services/cloud/cloud_client.h"

namespace vp {
class PreferencesStore;
}

namespace vp::backend {

struct AuthLink {
  enum class Kind {
    none,           // nothing of ours: ignored
    foreignServer,  // a verify address of another server: refused
    browserCode,    // our scheme with a code and no type: a browser sign-in's answer
    mailCode,       // our scheme with a code and the mail's type
    mailTokenHash,  // our scheme with "token_hash" and a type
    mailSession,    // our scheme with the session in the fragment
    mailError,      // our scheme with the server's refusal in the fragment
    verifyAddress,  // the mail's verify address on the configured backend
  };
  Kind kind = Kind::none;
  std::string type;  // "recovery", "signup", "invite", ...
  std::string code;
  std::string tokenHash;
  std::string accessToken;
  std::string refreshToken;
  int64_t expiresIn = 0;
  std::string errorDescription;
  std::string host;  // the other server's host (foreignServer)
};

// `backendUrl` is the configured backend ("https://host[:port]").
AuthLink parseAuthLink(const std::string& link, const std::string& backendUrl);

// Whether a session opened by a link of this type must set a new password first.
bool linkTypeSetsPassword(const std::string& type);

inline constexpr const char* kLinkUsedMessage = "This link has already been used. Ask for a new one if you still need it.";
inline constexpr const char* kLinkWhileSignedInMessage =
    "You are signed in. Sign out first, then open the link again.";
inline constexpr const char* kLinkNoReachMessage = "Can't reach the server. Check your connection and try again.";
// The other server's host follows, then a full stop.
inline constexpr const char* kLinkOtherServerPrefix = "This link is for another server: ";

class AuthLinkService {
 public:
  struct Outcome {
    enum class Result { signedIn, refused, ignored };
    Result result = Result::ignored;
    std::string message;  // refused: what the person is told
    std::string type;     // the link's type
    bool mustSetPassword = false;
  };
  using Done = std::function<void(const Outcome&)>;
  // Told the link's type just before its session is set (so a screen can be chosen first),
  // and told again with false when no session came of it.
  using Expect = std::function<void(const std::string& type, bool expecting)>;

  // The used links are remembered in `preferences` (hashes only) when one is given.
  AuthLinkService(std::shared_ptr<CloudClient> client, std::shared_ptr<PreferencesStore> preferences,
                  Expect expect = {});

  void open(const std::string& link, Done done);
  bool busy() const { return _busy; }

  static constexpr const char* kUsedLinksKey = "auth_links_used";
  static constexpr size_t kUsedLinksKept = 64;

 private:
  void _next();
  void _handle(const std::string& link, Done done);
  bool _used(const std::string& hash) const;
  void _markUsed(const std::string& hash);

  std::shared_ptr<CloudClient> _client;
  std::shared_ptr<PreferencesStore> _preferences;
  Expect _expect;
  std::deque<std::string> _usedInMemory;
  std::deque<std::pair<std::string, Done>> _waiting;
  bool _busy = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

 public:
  ~AuthLinkService() { *_alive = false; }
};

}  // namespace vp::backend
