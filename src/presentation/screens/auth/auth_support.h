#pragma once
// What the signed-out pages share: their services, the `account-recovery` calls with their
// time-outs, the recovery route and the page texts that more than one page shows.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class QObject;
class QVBoxLayout;
class QWidget;

#include "presentation/screens/auth/auth_clock.h"

namespace vp::backend {
class AuthService;
class CloudClient;
}  // namespace vp::backend

namespace vp {

struct AuthDeps {
  std::shared_ptr<backend::AuthService> auth;   // never null
  std::shared_ptr<backend::CloudClient> client; // null without a backend
  std::shared_ptr<AuthClock> clock;             // never null
  // Replaces the current location.
  std::function<void(const std::string& location)> navigate;
};

inline constexpr int kRecoveryCheckTimeoutMs = 10'000;
inline constexpr int kRecoveryCallTimeoutMs = 60'000;
inline constexpr int64_t kRecoveryWindowMs = 2'592'000'000;  // 30 days

inline const QString kEmailRequired = QStringLiteral("Email is required");
inline const QString kPasswordRequired = QStringLiteral("Password is required");
inline const QString kServerNotResponding = QStringLiteral("Server is not responding. Please check your connection.");
inline const QString kCannotReachServer = QStringLiteral("Can't reach the server. Check your connection and try again.");
inline const QString kWindowExpired = QStringLiteral("This account has been deactivated. Its recovery window has expired.");

// The outcome of an `account-recovery` call: the answer, or why there is none.
struct RecoveryCallResult {
  std::optional<nlohmann::ordered_json> data;
  std::string error;  // the call's error text; empty with data or on a time-out
  bool timedOut = false;
};

// Invokes `account-recovery` with `body`, giving up after `timeoutMs` (a late answer is
// dropped). No session is needed.
void callAccountRecovery(const AuthDeps& deps, const nlohmann::ordered_json& body, int timeoutMs,
                         std::function<void(const RecoveryCallResult&)> done);

// The end of the recovery window of a deleted account (epoch ms), or none: not
// recoverable, or any failure, a time-out after 10 s included.
void checkRecoverable(const AuthDeps& deps, const std::string& email,
                      std::function<void(std::optional<int64_t> deadlineMs)> done);
// Runs the check, and goes to the recovery page when the account can still be recovered.
// `after` runs only while `page` exists, told whether it went.
void goToRecoveryWhenRecoverable(const AuthDeps& deps, QObject* page, const std::string& email,
                                 std::function<void(bool went)> after);
// The deadline of a "check" answer: none unless "recoverable" is true; now plus 30 days
// without "scheduledHardDeleteAt"; none when that does not parse.
std::optional<int64_t> recoveryDeadlineFrom(const nlohmann::ordered_json& answer);

// "/auth/recover?email=<e-mail>&deadline=<ISO-8601>", both URL-encoded.
std::string recoverLocation(const std::string& email, int64_t deadlineMs);
std::string urlEncoded(const std::string& text);

// What a page shows for a failed call: a plain text for a time-out or a server that
// cannot be reached (never the transport's own words), else the service's message.
QString authErrorText(const std::string& code, const std::string& message);

// The "Email" rule of every page.
QString emailRule(const QString& value);

}  // namespace vp

namespace vp::backend {
struct AuthFailure;
}

namespace vp {

class AuthFormField;
class OAuthButton;

// What a failed Google sign-in shows; none for a closed browser. `banned` replaces an auth
// error that says the account is banned (the sign-in page), `prefix` leads other platform
// errors ("Sign-in failed: ").
std::optional<QString> googleFailureText(const backend::AuthFailure& failure, const std::optional<QString>& banned,
                                         const QString& prefix);

// The column's top both doors share: icon, title, subtitle, the Google button, "or", and
// the "Email" and "Password" fields (the password hidden, with its eye).
struct AuthDoorTop {
  OAuthButton* google = nullptr;
  AuthFormField* email = nullptr;
  AuthFormField* password = nullptr;
};
AuthDoorTop buildAuthDoorTop(QVBoxLayout* column, const QString& title, const QString& subtitle,
                             std::function<void()> onGoogle, QWidget* parent);

}  // namespace vp
