// A large object through the server as a program of its own: one upload, four 1-byte Range
// reads and one whole download. The server's peak resident memory (VmHWM) must stay under
// 300 MB, whatever the object's size: bodies stream between the socket and the file. 256 MiB
// by default; VP_BENCH_FULL=1 moves 1 GiB.
#include "support/cloud_fixture.h"

#include "cloud_bench_http.h"

#include <QFile>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace cloud_storage_bench {
namespace {

using vp::test::CloudFixture;
using Clock = std::chrono::steady_clock;

int64_t objectBytes() { return std::getenv("VP_BENCH_FULL") ? int64_t(1) << 30 : int64_t(256) << 20; }

using vp::bench::peakMegabytes;

// A plain blocking socket: the request's head, then as many body bytes as asked, then the
// answer (a body it is told to skip is counted, not kept).
class Raw {
 public:
  explicit Raw(uint16_t port) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to the server");
    }
  }
  ~Raw() { ::close(_fd); }

  bool write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(_fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  // Gives the status and counts the body's bytes.
  int answer(int64_t* bodyBytes) {
    std::string buffer;
    char chunk[1 << 16];
    size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
      if (n <= 0) return 0;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    const std::string head = buffer.substr(0, end);
    int64_t length = 0;
    const size_t at = head.find("Content-Length: ");
    if (at != std::string::npos) length = std::stoll(head.substr(at + 16));
    int64_t got = static_cast<int64_t>(buffer.size() - end - 4);
    while (got < length) {
      const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
      if (n <= 0) return 0;
      got += n;
    }
    *bodyBytes = got;
    return std::stoi(head.substr(9, 3));
  }

 private:
  int _fd = -1;
};

// The path and query of a signed URL the storage-url function hands out.
std::string signedTarget(vp::bench::CloudHttpClient& http, const nlohmann::json& request) {
  if (http.send("POST", "/functions/v1/storage-url", request.dump(),
                "Content-Type: application/json\r\n") != 200) {
    throw std::runtime_error("storage-url failed: " + http.body());
  }
  const QUrl url(QString::fromStdString(nlohmann::json::parse(http.body()).at("url").get<std::string>()));
  return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).toStdString();
}

void BM_LargeObjectThroughTheServer(benchmark::State& state) {
  CloudFixture& cloud = CloudFixture::instance();
  const vp::test::CloudSession user = cloud.makeUser();
  vp::test::CloudServerProcess server;
  server.start();
  const auto port = static_cast<uint16_t>(QUrl(server.baseUrl()).port());
  vp::bench::CloudHttpClient http(port, cloud.publishableKey(), user.accessToken);
  const std::string key = "users/" + user.userId + "/bench/large.bin";
  const int64_t size = objectBytes();
  const std::string piece(1 << 20, 'v');
  const double idlePeak = peakMegabytes(server.pid());
  double uploadSeconds = 0, rangeSeconds = 0, downloadSeconds = 0;

  for (auto _ : state) {
    const std::string put =
        signedTarget(http, {{"action", "upload"}, {"path", key}, {"contentLength", size}});
    auto start = Clock::now();
    {
      Raw raw(port);
      const std::string head = "PUT " + put + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                               std::to_string(size) + "\r\n\r\n";
      raw.write(head.data(), head.size());
      for (int64_t sent = 0; sent < size; sent += static_cast<int64_t>(piece.size())) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(size - sent, piece.size()));
        if (!raw.write(piece.data(), n)) break;
      }
      int64_t ignored = 0;
      if (raw.answer(&ignored) != 200) {
        state.SkipWithError("the upload failed");
        break;
      }
    }
    uploadSeconds += std::chrono::duration<double>(Clock::now() - start).count();

    const std::string get = signedTarget(http, {{"action", "download"}, {"path", key}});
    start = Clock::now();
    for (const int64_t at : {int64_t(0), size / 3, size / 2, size - 1}) {
      Raw raw(port);
      const std::string request = "GET " + get + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" +
                                  std::to_string(at) + "-" + std::to_string(at) + "\r\n\r\n";
      raw.write(request.data(), request.size());
      int64_t bytes = 0;
      if (raw.answer(&bytes) != 206 || bytes != 1) state.SkipWithError("a range read failed");
    }
    rangeSeconds += std::chrono::duration<double>(Clock::now() - start).count();

    start = Clock::now();
    {
      Raw raw(port);
      const std::string request = "GET " + get + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      raw.write(request.data(), request.size());
      int64_t bytes = 0;
      if (raw.answer(&bytes) != 200 || bytes != size) state.SkipWithError("the download failed");
    }
    downloadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(uploadSeconds + rangeSeconds + downloadSeconds);
  }
  http.send("POST", "/functions/v1/storage-url",
            nlohmann::json{{"action", "delete"}, {"path", key}}.dump(),
            "Content-Type: application/json\r\n");
  state.counters["object_mb"] = static_cast<double>(size) / (1 << 20);
  state.counters["upload_s"] = uploadSeconds;
  state.counters["four_1_byte_ranges_s"] = rangeSeconds;
  state.counters["download_s"] = downloadSeconds;
  state.counters["server_idle_peak_mb"] = idlePeak;
  state.counters["server_peak_mb"] = peakMegabytes(server.pid());  // target: under 300
}
BENCHMARK(BM_LargeObjectThroughTheServer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cloud_storage_bench
