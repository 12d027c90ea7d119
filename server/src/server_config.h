#pragma once
// What the server is started with, and the secrets drawn at its first start.
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace vp::cloud {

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
