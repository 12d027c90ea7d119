#pragma once
// A loopback HTTP server that answers each request from a script: by method and path, a
// status and a body, or no answer at all (the request then hangs until the test ends).
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_http_server.h"

namespace vp::test {

struct ScriptedAnswer {
  int status = 200;
  std::string body = "{}";
};

class ScriptedHttpServer : public LoopbackHttpServer {
 public:
  // "POST /auth/v1/token" → answer; none: never answered. Unscripted requests get 404.
  std::map<std::string, std::optional<ScriptedAnswer>> script;
  std::vector<std::string> requests;  // "POST /auth/v1/token", in arrival order
  std::vector<std::string> bodies;

  int count(const std::string& request) const {
    int n = 0;
    for (const auto& r : requests) n += r == request;
    return n;
  }

 protected:
  void onRequest(QTcpSocket* s, std::string line, std::string body) override {
    requests.push_back(line);
    bodies.push_back(std::move(body));
    const auto it = script.find(line);
    if (it != script.end() && !it->second) return;  // hangs
    const ScriptedAnswer answer = it == script.end() ? ScriptedAnswer{404, R"({"message":"not scripted"})"} : *it->second;
    writeJson(s, answer.status, answer.body);
  }
};

}  // namespace vp::test
