#pragma once
// The cloud server: HTTP on a thread of its own, requests run by a pool of workers that each
// hold one connection as the login role. Start-up draws or loads the secrets and, given the
// owner's connection string, applies the migrations first.
#include "server_config.h"

#include <QString>

#include <memory>

namespace vp::cloud {

class CloudServer {
 public:
  explicit CloudServer(ServerConfig config);
  ~CloudServer();
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  // Throws std::runtime_error saying what stopped start-up (a path, a migration file, a port).
  void start();
  void stop();

  uint16_t port() const;
  QString baseUrl() const;  // "http://127.0.0.1:<port>"
  const ServerConfig& config() const;
  const ServerSecrets& secrets() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace vp::cloud
