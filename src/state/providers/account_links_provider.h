#pragma once
// What the sign-in pages learn from links and from sessions that end: whether the signed-in
// person must set a new password first (a recovery or set-password link, or an account a
// team provisioned), the notice the sign-in page shows about why the person is there, and
// the service that turns mailed links into sessions.
#include <memory>
#include <string>

#include "state/container/provider_container.h"

namespace vp::backend {
class AuthLinkService;
class CloudClient;
}  // namespace vp::backend

namespace vp::state {

class PasswordSetupNotifier : public Notifier<bool> {
 public:
  explicit PasswordSetupNotifier(Ref& ref);
  ~PasswordSetupNotifier() override;
  // A link of `type` is about to give a session (`expecting`), or gave none after all.
  void expectLink(const std::string& type, bool expecting);
  // The new password is set: the demand of the link ends (the account's own mark goes with
  // the server's answer).
  void passwordSet();

 private:
  void _recompute();
  std::weak_ptr<backend::CloudClient> _client;
  int _listener = 0;
  bool _linkDemands = false;
  bool _pendingDemand = false;
};

extern const NotifierProvider<PasswordSetupNotifier> passwordSetupProvider;

// Empty while there is nothing to say; cleared by the next sign-in.
class SignInNoticeNotifier : public Notifier<std::string> {
 public:
  explicit SignInNoticeNotifier(Ref& ref);
  ~SignInNoticeNotifier() override;
  void show(const std::string& text) { setState(text); }
  void clear() { setState({}); }

 private:
  std::weak_ptr<backend::CloudClient> _client;
  int _listener = 0;
};

extern const NotifierProvider<SignInNoticeNotifier> signInNoticeProvider;

inline constexpr const char* kSessionEndedNotice =
    "You were signed out: your session was ended on another device, or your password was changed. Sign in again.";
inline constexpr const char* kSessionReusedNotice =
    "You were signed out to keep your account safe: this sign-in was used from somewhere else. Sign in again.";
inline constexpr const char* kSessionBannedNotice = "This account has been deactivated.";
inline constexpr const char* kSessionNotKeptNotice =
    "This desktop has no credential store and keeping your sign-in in a file is turned off in Settings, so you "
    "sign in at each start.";

// None without a backend client.
extern const Provider<std::shared_ptr<backend::AuthLinkService>> authLinkServiceProvider;

}  // namespace vp::state
