#pragma once
// Screenshot files in the backend's object store. The program holds no credentials for the
// store: the edge function "storage-url" hands out a presigned URL per object and action,
// and the file travels by plain HTTP to that URL, streamed from and to disk. Every
// operation ends in its handler with a boolean (or an optional URL) and never throws.
// Runs on the thread of the backend client; each transfer has an HTTP client of its own.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>

#include "services/cloud/cloud_types.h"

namespace vp::backend {
class CloudClient;
}

namespace vp {

struct CloudStorageTimeouts {
  std::chrono::milliseconds connect{30'000};
  // From the request being sent in full to the first line of the answer.
  std::chrono::milliseconds response{30'000};
};

// The answer of a GET held in memory.
struct FetchedBytes {
  int status = 0;
  QByteArray body;                   // only for status 200
  std::optional<std::string> error;  // the request failed, timed out or was cut short
  bool tooLarge = false;             // the body passed the limit and was dropped
};

class CloudStorageService {
 public:
  using Timeouts = CloudStorageTimeouts;
  using BytesDone = std::function<void(FetchedBytes)>;
  using Done = std::function<void(bool ok)>;
  // The URL, or none; `error` is the function's error status when it answered with one.
  using UrlDone =
      std::function<void(const std::optional<std::string>& url, const std::optional<backend::FunctionError>& error)>;

  explicit CloudStorageService(std::shared_ptr<backend::CloudClient> client, Timeouts timeouts = {});

  // A download URL of the object. The client repeats a call answered 401 once after
  // refreshing the session; a function error after that reaches `done` as `error`.
  void getPresignedUrl(const std::string& storagePath, UrlDone done) const;
  // True once the store answered the PUT with 200. A missing file fails without asking
  // for a URL.
  void uploadFile(const std::filesystem::path& file, const std::string& storagePath, Done done) const;
  // True once the whole body is at `localPath`. The body goes to a temporary file beside
  // it, which replaces `localPath` only when it is complete (and as long as the announced
  // Content-Length); a failed download leaves whatever was there.
  void downloadFile(const std::string& storagePath, const std::filesystem::path& localPath, Done done) const;
  // The body of a GET of `url` (a presigned URL), in memory only: nothing touches the disk.
  // A body longer than `maxBytes` is cut off and reported as too large.
  void fetchBytes(const std::string& url, qint64 maxBytes, BytesDone done) const;
  // True when the function reports "success" as the boolean true.
  void deleteFile(const std::string& storagePath, Done done) const;
  // True when the function answered at all, an error status included.
  void healthCheck(Done done) const;

  // The MIME type of a key by its extension.
  static std::string contentTypeFor(const std::string& storagePath);

 private:
  std::shared_ptr<backend::CloudClient> _client;
  Timeouts _timeouts;
};

}  // namespace vp
