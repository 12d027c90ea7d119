#pragma once
// What the server is started with, and the secrets drawn at its first start.
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include "rate_limiter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vp::cloud {

// How often the auth routes may be tried, per caller's address and per account (the address
// a request names, or the signed-in user), before they answer 429 with Retry-After. Each
// route has its own buckets.
struct AuthRateLimits {
  RateLimit perAddress{30, 300};           // sign-in, sign-up, recover, resend, verify, password
  RateLimit signInPerAccount{10, 300};     // password grants naming one address
  RateLimit verifyPerAccount{5, 300};      // mailed codes typed for one address
  RateLimit mailPerAccount{1, 60};         // confirmation and recovery mails to one address
  RateLimit passwordChangePerAccount{5, 300};
  static AuthRateLimits none() { return {{}, {}, {}, {}, {}}; }
};

struct ServerConfig {
  QString dataDir;           // secrets file, objects/, the server's own files
  std::string conninfo;      // libpq connection string of the login role `authenticator`
  std::string ownerConninfo; // the owner role's, for migrations and maintenance only
  QString sqlDir;            // holds auth/ and migrations/; empty: the checkout's server/
  QHostAddress bindAddress = QHostAddress::LocalHost;
  uint16_t port = 0;  // 0 picks a free one
  int accessTokenLifetimeSeconds = 3600;
  bool autoConfirm = false;
  int rowCap = 1000;  // most rows a read returns; clients page past it
  int64_t maxBodyBytes = 16 * 1024 * 1024;  // larger bodies get 413 (object uploads excepted)
  int workerCount = 8;
  QStringList redirectAllowList = {QStringLiteral("io.supabase.vornplix://login-callback")};
  // Set only by tests: `authorize?provider=google` then signs this address in at once.
  std::optional<std::string> testIdentityEmail;
  // Set only by tests: the relay's control route and its scripted room modes.
  bool relayTestModes = false;
  AuthRateLimits authRateLimits;
  // The counts behind authRateLimits; each CloudServer makes its own.
  std::shared_ptr<RateLimiter> rateLimiter;
};

struct ServerSecrets {
  std::string jwtSecret;
  std::string objectSigningKey;
  std::string publishableKey;
};

// Reads <dataDir>/secrets.json, or draws new secrets with RAND_bytes into it (mode 0600).
// Throws std::runtime_error naming the path when the file cannot be written, cannot be
// read, or others may read it.
ServerSecrets loadOrCreateSecrets(const QString& dataDir);

}  // namespace vp::cloud
