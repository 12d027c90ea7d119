#pragma once
// A keep-alive HTTP/1.1 client of one benchmark thread for the cloud server: blocking, no
// event loop, so that the clock measures the server and not a client framework.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "jwt.h"
#include "pg_connection.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vp::bench {

class CloudHttpClient {
 public:
  CloudHttpClient(uint16_t port, std::string apikey, std::string token)
      : _port(port), _apikey(std::move(apikey)), _token(std::move(token)) {
    open();
  }
  ~CloudHttpClient() { closeSocket(); }
  CloudHttpClient(const CloudHttpClient&) = delete;
  CloudHttpClient& operator=(const CloudHttpClient&) = delete;

  // Gives the status; the answer's body stays in body() until the next call.
  int send(const std::string& method, const std::string& target, const std::string& body,
           const std::string& extraHeaders = {}) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                          _apikey + "\r\nAuthorization: Bearer " + _token + "\r\n" +
                          extraHeaders + "Content-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (_fd < 0) open();
      if (writeAll(request)) {
        const int status = readResponse();
        if (status > 0) return status;
      }
      closeSocket();
    }
    throw std::runtime_error("the server did not answer");
  }
  const std::string& body() const { return _body; }

 private:
  void open() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to the server");
    }
    _buffer.clear();
  }
  void closeSocket() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }
  bool writeAll(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::send(_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool fill() {
    char chunk[65536];
    const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    _buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int readResponse() {
    size_t end;
    while ((end = _buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return 0;
    }
    const std::string head = _buffer.substr(0, end);
    size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "}) {
      const size_t at = head.find(name);
      if (at != std::string::npos) length = std::stoul(head.substr(at + std::strlen(name)));
    }
    _buffer.reserve(end + 4 + length);
    while (_buffer.size() < end + 4 + length) {
      if (!fill()) return 0;
    }
    _body.assign(_buffer, end + 4, length);
    _buffer.erase(0, end + 4 + length);
    return std::stoi(head.substr(9, 3));
  }

  uint16_t _port;
  std::string _apikey;
  std::string _token;
  int _fd = -1;
  std::string _buffer;
  std::string _body;
};

// The claims of an access token, as the server sets them for the token's requests.
inline std::string tokenClaims(const std::string& token) {
  const size_t from = token.find('.') + 1;
  return vp::cloud::base64UrlDecode(token.substr(from, token.rfind('.') - from)).value_or("{}");
}

// The machine is shared, so wall times scatter; CPU seconds say what each side cost.
struct ProcessTimes {
  long parent = 0;
  double cpuSeconds = 0;
};

// From /proc/<pid>/stat: the parent and the user plus system time.
inline ProcessTimes processTimes(long pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');
  if (name == std::string::npos) return {};
  std::istringstream fields(text.substr(name + 2));
  std::string state;
  long parent = 0;
  fields >> state >> parent;
  std::string skipped;
  for (int i = 0; i < 9; ++i) fields >> skipped;  // pgrp .. cmajflt
  double user = 0, system = 0;
  fields >> user >> system;
  return {parent, (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
}

// CPU seconds so far of every child of the postmaster (the backends and helpers).
inline double clusterCpuSeconds(long postmaster) {
  double total = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const ProcessTimes times = processTimes(pid);
    if (times.parent == postmaster) total += times.cpuSeconds;
  }
  ::closedir(proc);
  return total;
}

inline double ownCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The caller's transaction as the server runs it (SET LOCAL ROLE, the caller's claims, the
// statement), straight over libpq.
class CloudDirectClient {
 public:
  // Connected before the clock runs, as the server's workers are.
  CloudDirectClient(std::string conninfo, std::string claims) : _db(std::move(conninfo)), _claims(std::move(claims)) {
    _db.ensureOpen();
  }
  vp::cloud::PgResult run(const std::string& statement, const std::string& value) {
    _db.execScript("BEGIN; SET LOCAL ROLE authenticated");
    _db.exec("SELECT set_config('request.jwt.claims', $1, true)", {_claims});
    vp::cloud::PgResult result = _db.exec(statement, {value});
    _db.exec("COMMIT");
    return result;
  }
  // The postmaster: the parent of this connection's backend.
  long postmaster() {
    return processTimes(std::stol(std::string(_db.exec("SELECT pg_backend_pid()").text(0, 0)))).parent;
  }

 private:
  vp::cloud::PgConnection _db;
  std::string _claims;
};

// VmHWM of a process, in MB (0 when it cannot be read).
inline double peakMegabytes(long long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

}  // namespace vp::bench
