#pragma once
// What the server is started with, and the secrets drawn at its first start.
#include <QHostAddress>
#include <QList>
#include <QPair>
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

// The proxies in front of the server whose forwarded-for header names the caller: addresses
// with their prefix length. From anyone else the header is ignored.
struct TrustedProxies {
  QList<QPair<QHostAddress, int>> subnets;
  bool empty() const { return subnets.isEmpty(); }
  bool contains(const QHostAddress& address) const;
  // "127.0.0.1/32,::1/128,10.0.0.5": addresses or CIDRs, split by commas. Empty text: none.
  // nullopt with *error naming the entry that is neither.
  static std::optional<TrustedProxies> parse(const QString& list, QString* error);
};

// Which header a trusted proxy writes the caller's address into. Only that one is read: a
// client could send the other through a proxy that leaves it untouched.
enum class ForwardedHeader { xForwardedFor, forwarded };

struct ServerConfig {
  QString dataDir;           // secrets file, objects/, the server's own files
  std::string conninfo;      // libpq connection string of the login role `authenticator`
  std::string ownerConninfo; // the owner role's, for migrations and maintenance only
  // Realtime's LISTEN connection, held for the server's life: it must reach PostgreSQL
  // directly (a pooler in transaction mode would hand it on and drop the LISTEN). Empty:
  // conninfo.
  std::string listenConninfo;
  QString sqlDir;            // holds auth/ and migrations/; empty: the checkout's server/
  QHostAddress bindAddress = QHostAddress::LocalHost;
  uint16_t port = 0;  // 0 picks a free one
  int accessTokenLifetimeSeconds = 3600;
  bool autoConfirm = false;
  int rowCap = 1000;  // most rows a read returns; clients page past it
  int64_t maxBodyBytes = 16 * 1024 * 1024;  // larger bodies get 413 (object uploads excepted)
  // What one client may hold of the server. A request line and headers past maxHeadBytes get
  // 431. A connection is closed when its request's head is not in headTimeoutMs after it
  // opened or after the head's first byte, when it waits idleTimeoutMs for its next request,
  // when a body is not in bodyTimeoutMs plus a second per minBodyBytesPerSecond of it, or
  // when an answer it does not read makes no progress for writeTimeoutMs.
  // A head with more header lines than maxHeaderLines gets 431 as well.
  int64_t maxHeadBytes = 256 * 1024;
  int maxHeaderLines = 128;
  int headTimeoutMs = 10'000;
  int idleTimeoutMs = 75'000;
  int bodyTimeoutMs = 30'000;
  int64_t minBodyBytesPerSecond = 64 * 1024;
  int writeTimeoutMs = 30'000;
  // Open connections (WebSockets too) in all and from one address (an IPv6 caller: its /64);
  // more are closed at once. At the total, the connection idle the longest waiting for a
  // request is closed to let a new one in. The total is lowered to fit the process's
  // descriptor limit.
  int maxConnections = 4096;
  int maxConnectionsPerAddress = 256;
  // Connections from these count under the address their requests were forwarded for, never
  // under the proxy's own; requests and limits see that address too.
  TrustedProxies trustedProxies;
  ForwardedHeader forwardedHeader = ForwardedHeader::xForwardedFor;
  // A realtime socket with more frames than this not yet sent is dropped.
  int64_t maxQueuedSocketBytes = 16 * 1024 * 1024;
  int workerCount = 8;
  // What one statement or one caller may take of the database.
  int statementTimeoutMs = 8000;  // each statement of the workers' connections; 0: no limit
  int maxFilterConditions = 2000;  // in all filters and logic trees of one REST request
  int maxInListValues = 10000;     // in all in.() lists of one REST request
  // Requests of one account (or, signed out, one address) that run at once; the rest wait
  // their turn. 0: a quarter of the workers, at least 2.
  int callerConcurrency = 0;
  int callerQueueLimit = 64;  // past this many waiting, a caller's request gets 429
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
