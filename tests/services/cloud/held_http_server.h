#pragma once
// A loopback HTTP server that keeps each request open until the test answers it, in any
// order; requests to paths given an automatic answer are answered at once.
#include <QPointer>

#include <string>
#include <vector>

#include "support/loopback_http_server.h"

namespace vp::test {

class HeldHttpServer : public LoopbackHttpServer {
 public:
  struct Request {
    std::string line;  // "POST /functions/v1/team-admin"
    std::string body;
    QPointer<QTcpSocket> socket;
    bool answered = false;
  };
  std::map<std::string, std::pair<int, std::string>> automatic;  // by request line
  std::vector<Request> requests;

  // The indexes of the requests with that line still waiting.
  std::vector<size_t> waiting(const std::string& line) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < requests.size(); ++i)
      if (requests[i].line == line && !requests[i].answered) out.push_back(i);
    return out;
  }
  void answer(size_t index, int status, const std::string& body) {
    Request& r = requests.at(index);
    r.answered = true;
    if (r.socket) writeJson(r.socket, status, body);
  }
  // Drops every waiting connection and stops listening: the server is gone.
  void die() {
    close();
    for (Request& r : requests) {
      if (!r.answered && r.socket) r.socket->abort();
      r.answered = true;
    }
  }

 protected:
  void onRequest(QTcpSocket* s, std::string line, std::string body) override {
    Request r{std::move(line), std::move(body), s, false};
    const auto it = automatic.find(r.line);
    if (it != automatic.end()) {
      r.answered = true;
      writeJson(s, it->second.first, it->second.second);
    }
    requests.push_back(std::move(r));
  }
};

}  // namespace vp::test
