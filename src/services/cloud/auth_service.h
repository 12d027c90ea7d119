#pragma once
// The one door of the sign-in screens to the auth service. Without a client every
// operation fails at once with "Auth not configured".
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/cloud/cloud_client.h"
#include "services/platform/web_auth_helper.h"

namespace vp::backend {

inline constexpr const char* kOAuthRedirect = "io.supabase.vornplix://login-callback";
inline constexpr const char* kOAuthScheme = kOAuthSchemeName;

// What failed, with the platform's code where one was given ("CANCELED").
struct AuthFailure {
  std::string code;
  std::string message;
  bool platform = false;  // raised by the browser helper rather than the auth service
};

class AuthService {
 public:
  using Done = std::function<void(const std::optional<AuthFailure>& failure)>;
  using AuthDone = std::function<void(const AuthResponse& response)>;

  // Neither is owned alone; either may be null.
  AuthService(std::shared_ptr<CloudClient> client, std::shared_ptr<WebAuthHelper> webAuth);

  void signInWithPassword(const std::string& email, const std::string& password, AuthDone done);
  void signUpWithPassword(const std::string& email, const std::string& password, AuthDone done);
  void signInWithGoogle(Done done);
  void resetPassword(const std::string& email, Done done);
  void signOut(Done done, SignOutScope scope = SignOutScope::global);
  std::optional<std::string> currentUserEmail() const;

  static constexpr const char* kNotConfigured = "Auth not configured";
  static constexpr const char* kNoCode = "No authorization code received";

 private:
  std::shared_ptr<CloudClient> _client;
  std::shared_ptr<WebAuthHelper> _webAuth;
};

}  // namespace vp::backend
