/*
 * Moves files between the disk and object storage through URLs that a backend function hands out.
 * A call first asks that function for a URL by action and path, then a self-deleting Transfer
 * streams the bytes straight to or from the URL and reports one outcome. Downloads pass through a
 * sink that replaces the target once the body is complete; uploads end with a small read that is
 * logged but does not change the result. The callbacks capture copies and shared pointers instead
 * of the service, so a running call does not depend on the service object staying alive.
 * Everything past the first checks runs on the event loop.
 */
#include "services/cloud/cloud_storage_service.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <system_error>
#include <utility>

#include "data/logging/sync_logger.h"
#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "services/cloud/cloud_client.h"

namespace vp {

namespace fs = std::filesystem;
using backend::FunctionError;
using backend::FunctionReply;
using backend::ojson;

namespace {

// One function serves every request here; the "action" field ("download", "upload", "delete" or
// "ping") selects what it does.
constexpr const char* kFunction = "storage-url";

// Status 0 means no HTTP answer came, so the body alone is the message. With a status, 404 and
// body "gone" become "HTTP 404: gone".
std::string functionErrorText(const FunctionError& error) {
  if (error.status == 0) return error.body;
  return "HTTP " + std::to_string(error.status) + ": " + error.body;
}

// A JSON string is returned without its quotes; any other value is dumped as JSON, since
// get<std::string>() would throw on it.
std::string textOf(const ojson& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// A reply of the wrong shape gives nullopt instead of an exception: null, an array, a missing
// "url" and a non-string "url" all end the same way.
std::optional<std::string> urlOf(const ojson& data) {
  if (!data.is_object()) return std::nullopt;
  const auto it = data.find("url");
  if (it == data.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Dividing by 1000.0 keeps the fraction and %g drops trailing zeros: 10000 ms reads "10" and 1500
// ms reads "1.5".
std::string seconds(std::chrono::milliseconds ms) {
  const auto s = ms.count() / 1000.0;
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

// Both fields have to be looked at. A 404 has a status and no error, a refused connection has an
// error and status 0, and a body cut off midway has status 200 together with an error. Callers
// therefore test `error` before `status`.
struct TransferOutcome {
  int status = 0;
  std::optional<std::string> error;  // the request failed or was cut short
};

// One HTTP request with a client of its own, closed (deleted) once it ends. The answer's
// body goes to `onChunk` when `onHeaders` keeps it, else it is drained.
class Transfer : public QObject {
 public:
  using HeadersHook = std::function<bool(int status, std::optional<qint64> contentLength)>;
  using ChunkHook = std::function<bool(const QByteArray& chunk)>;
  using Finished = std::function<void(const TransferOutcome&)>;

  // `body` must already be open for reading, and `bodySize` must match what it will deliver,
  // because it goes out as Content-Length and also decides when the upload counts as sent.
  struct Request {
    QByteArray method;
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::unique_ptr<QIODevice> body;  // streamed as it is read; null: no body
    qint64 bodySize = 0;
    CloudStorageService::Timeouts timeouts;
  };

  // The object lives on the heap and deletes itself after `done`, so the caller gets no handle and
  // cannot cancel. With a null `onHeaders` the body is read and dropped, and the outcome still
  // carries the status.
  static void start(Request request, HeadersHook onHeaders, ChunkHook onChunk, Finished done) {
    auto* transfer = new Transfer(std::move(request), std::move(onHeaders), std::move(onChunk), std::move(done));
    transfer->_begin();
  }

  // Member destructors run after this body, so `_request.body` still exists while the manager
  // takes its child reply down.
  ~Transfer() override { delete _network; }  // the reply goes before the body it reads

 private:
  // Phases only move forward, though some may be skipped: a request without a body never enters
  // `sending`. The timer runs while connecting and while awaiting; none runs while a body moves in
  // either direction, so a large file is not cut off for its duration.
  enum class Phase { connecting, sending, awaiting, receiving };

  Transfer(Request request, HeadersHook onHeaders, ChunkHook onChunk, Finished done)
      : _request(std::move(request)),
        _onHeaders(std::move(onHeaders)),
        _onChunk(std::move(onChunk)),
        _done(std::move(done)) {}

  void _begin() {
    _network = new QNetworkAccessManager();
    QNetworkRequest request(_request.url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect is not followed; its 3xx status reaches the outcome, and the upload and download
    // both accept 200 alone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : _request.headers) request.setRawHeader(name, value);
    if (_request.body) {
      request.setHeader(QNetworkRequest::ContentLengthHeader, _request.bodySize);
      // Without this Qt keeps a copy of the whole body in case it has to send it again.
      request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }
    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { _timeOut(); });
    // Started before the request goes out, so the connect limit also covers name lookup and the
    // handshake. It ends at the first sign of progress: body bytes sent, the request sent, or
    // headers received.
    _timer.start(_request.timeouts.connect);
    _reply = _network->sendCustomRequest(request, _request.method, _request.body.get());
    // Qt stops reading the socket while this much is unread, so a large body reaches the
    // file a buffer at a time rather than piling up in memory ahead of the disk.
    _reply->setReadBufferSize(1 << 20);
    // The first bytes sent prove that the connection stands, and the last ones start the wait for
    // an answer. A small body can do both in one signal, passing from `connecting` through
    // `sending` to `awaiting`.
    QObject::connect(_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
      if (sent > 0 && _phase == Phase::connecting) {
        _phase = Phase::sending;
        _timer.stop();
      }
      if (sent >= _request.bodySize && _request.bodySize > 0) _awaitAnswer();
    });
    // An empty body, such as a zero-byte file, never meets the size condition above, so it starts
    // its wait here like a request without a body.
    QObject::connect(_reply, &QNetworkReply::requestSent, this, [this] {
      if (!_request.body || _request.bodySize == 0) _awaitAnswer();
    });
    QObject::connect(_reply, &QNetworkReply::metaDataChanged, this, [this] { _headersArrived(); });
    QObject::connect(_reply, &QNetworkReply::readyRead, this, [this] { _read(); });
    QObject::connect(_reply, &QNetworkReply::finished, this, [this] { _finish(); });
  }

  // The guard keeps a repeated progress signal from restarting the response timer and so extending
  // the deadline, and a late one from pulling the phase back after the headers.
  void _awaitAnswer() {
    if (_phase == Phase::awaiting || _phase == Phase::receiving) return;
    _phase = Phase::awaiting;
    _timer.start(_request.timeouts.response);
  }

  // Reached from metaDataChanged, _read() and _finish(), whichever comes first; the phase check
  // makes the hook run at most once. `length` stays empty when the server announces none.
  void _headersArrived() {
    if (_phase == Phase::receiving) return;
    _phase = Phase::receiving;
    _timer.stop();
    _status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<qint64> length;
    const QVariant header = _reply->header(QNetworkRequest::ContentLengthHeader);
    if (header.isValid()) length = header.toLongLong();
    _keep = _onHeaders ? _onHeaders(_status, length) : false;
  }

  void _read() {
    if (_phase != Phase::receiving) _headersArrived();
    // The data is taken out even when it is not kept: the reply's read buffer is bounded, and a
    // full one would stall the transfer before it could finish.
    const QByteArray chunk = _reply->readAll();
    if (_keep && _onChunk && !chunk.isEmpty() && !_onChunk(chunk)) {
      // Set before abort(), which leads to finished(), so that _finish() reports the failed sink
      // rather than Qt's cancellation.
      _sinkFailed = true;
      _reply->abort();
    }
  }

  // One timer serves both limits, so the phase tells which one ran out. The text is stored before
  // abort() because _finish() uses a non-empty `_timedOut` as the sign of a timeout.
  void _timeOut() {
    _timedOut = _phase == Phase::connecting
                    ? "Connection timed out after " + seconds(_request.timeouts.connect) + " s"
                    : "No response within " + seconds(_request.timeouts.response) + " s";
    _reply->abort();
  }

  void _finish() {
    if (_finished) return;
    _finished = true;
    _timer.stop();
    // An answer without a body may end with no readyRead, so the status is picked up here if
    // nothing has recorded it yet. Bytes still buffered are read next, before the outcome is
    // built, or the tail of the body would be lost.
    if (_phase != Phase::receiving && _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
      _headersArrived();
    if (_reply->bytesAvailable() > 0) _read();
    TransferOutcome outcome;
    outcome.status = _status;
    // Qt numbers network and proxy errors below ContentAccessDenied and content errors from there
    // on. A 404 therefore leaves `error` empty, while a connection lost in the middle of a 200
    // sets it.
    const auto error = _reply->error();
    // Errors Qt derives from the status are not failures of the transfer itself.
    const bool transport = error != QNetworkReply::NoError &&
                           (_status == 0 || error < QNetworkReply::ContentAccessDenied ||
                            error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure);
    // The own causes come first: a timeout and a failed sink both end in abort(), for which Qt
    // would only say that the operation was cancelled.
    if (!_timedOut.empty()) {
      outcome.error = _timedOut;
    } else if (_sinkFailed) {
      outcome.error = "the body could not be written";
    } else if (transport) {
      outcome.error = _reply->errorString().toStdString();
    }
    // This runs inside a signal of `_reply`, which the destructor deletes, so deletion has to wait
    // for the event loop. The handler is moved to a local and called last; no member is touched
    // after it.
    Finished done = std::move(_done);
    deleteLater();
    if (done) done(outcome);
  }

  Request _request;
  HeadersHook _onHeaders;
  ChunkHook _onChunk;
  Finished _done;
  QNetworkAccessManager* _network = nullptr;  // owned; deleted first
  QNetworkReply* _reply = nullptr;            // owned by _network
  QTimer _timer;
  Phase _phase = Phase::connecting;
  int _status = 0;
  bool _keep = false;
  bool _sinkFailed = false;
  bool _finished = false;
  std::string _timedOut;
};

// The download's file: a temporary one beside the target, put in its place only when the
// body is whole.
class DownloadSink {
 public:
  explicit DownloadSink(fs::path target) : _target(std::move(target)) {}

  // downloadFile calls this only for a 200, so a refused download creates neither directories nor
  // a temporary file. An empty `expected` means the length is unknown and commit() cannot check
  // it.
  bool open(std::optional<qint64> expected) {
    _expected = expected;
    std::error_code ec;
    // A bare file name has no parent, and there is no directory to create for an empty path.
    if (_target.has_parent_path()) fs::create_directories(_target.parent_path(), ec);
    if (ec) {
      _error = "Cannot create " + _target.parent_path().string() + ": " + ec.message();
      return false;
    }
    _file = std::make_unique<QSaveFile>(QString::fromStdString(_target.string()));
    // With the fallback on, Qt would write directly to the target where no temporary file can be
    // made, and a broken download would leave a damaged file there.
    _file->setDirectWriteFallback(false);
    if (!_file->open(QIODevice::WriteOnly)) {
      _error = "Cannot write " + _target.string() + ": " + _file->errorString().toStdString();
      _file.reset();
      return false;
    }
    return true;
  }
  // A short write counts as a failure, and the false returned here makes Transfer abort.
  // `_written` counts complete chunks for the length check in commit().
  bool write(const QByteArray& chunk) {
    if (!_file || _file->write(chunk) != chunk.size()) return false;
    _written += chunk.size();
    return true;
  }
  // Moves the file into place; false (and nothing moved) when the body is short or the
  // file cannot be finished.
  bool commit() {
    // A failed open() has already left its reason in `_error`, which must not be overwritten.
    if (!_file) {
      if (_error.empty()) _error = "no body";
      return false;
    }
    // If 1000 bytes were announced and 600 came, the temporary file is discarded and an existing
    // target stays as it was.
    if (_expected && *_expected != _written) {
      _error = "body ended after " + std::to_string(_written) + " of " + std::to_string(*_expected) + " bytes";
      _file->cancelWriting();
      _file.reset();
      return false;
    }
    if (!_file->commit()) {
      _error = "Cannot write " + _target.string() + ": " + _file->errorString().toStdString();
      _file.reset();
      return false;
    }
    _file.reset();
    return true;
  }
  // May be called whether or not open() ever ran.
  void cancel() {
    if (_file) _file->cancelWriting();
    _file.reset();
  }
  const std::string& error() const { return _error; }

 private:
  fs::path _target;
  std::unique_ptr<QSaveFile> _file;
  std::optional<qint64> _expected;
  qint64 _written = 0;
  std::string _error;
};

// A verification that the object now answers a ranged read; it only logs.
void verifyUpload(const std::shared_ptr<backend::CloudClient>& client, const std::string& key,
                  CloudStorageService::Timeouts timeouts, std::function<void()> then) {
  // Each path below calls `then` once, whether the check passed or not, so uploadFile waits for
  // this request but does not depend on its result.
  client->invokeFunction(kFunction, ojson{{"action", "download"}, {"path", key}},
                         [key, timeouts, then](const FunctionReply& reply) {
                           if (reply.error) {
                             debugLog("CloudStorage", "Verify error for " + key + ": " + functionErrorText(*reply.error));
                             then();
                             return;
                           }
                           const auto url = urlOf(reply.data);
                           if (!url) {
                             then();
                             return;
                           }
                           // "bytes=0-0" asks for the first byte only. A server that honours it
                           // answers 206, one that ignores the range answers 200; both show that
                           // the object can be read.
                           Transfer::Request get{"GET", QUrl(QString::fromStdString(*url)), {{"Range", "bytes=0-0"}},
                                                 nullptr, 0, timeouts};
                           Transfer::start(
                               std::move(get), nullptr, nullptr, [key, then](const TransferOutcome& outcome) {
                                 if (outcome.error) {
                                   debugLog("CloudStorage", "Verify error for " + key + ": " + *outcome.error);
                                 } else if (outcome.status != 200 && outcome.status != 206) {
                                   debugLog("CloudStorage",
                                            "Verify failed for " + key + ": HTTP " + std::to_string(outcome.status));
                                 }
                                 then();
                               });
                         });
}

}  // namespace

// A null client is accepted: the methods that need one report failure through their handler, and
// fetchBytes works without it.
CloudStorageService::CloudStorageService(std::shared_ptr<backend::CloudClient> client, Timeouts timeouts)
    : _client(std::move(client)), _timeouts(timeouts) {}

// The type follows from the text after the last dot of the whole path, ignoring case: "a/b.PNG"
// gives image/png. For "v1.2/photo" that text is "2/photo", which matches nothing and falls back
// to the generic type, as does a path without a dot.
std::string CloudStorageService::contentTypeFor(const std::string& storagePath) {
  const auto dot = storagePath.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : toLowerUtf8(storagePath.substr(dot + 1));
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "bmp") return "image/bmp";
  if (ext == "tiff" || ext == "tif") return "image/tiff";
  return "application/octet-stream";
}

// The handler sees one of three results: a URL, an error with an HTTP status, or neither when
// there is no client, no answer or no usable URL. Without a client it runs before this method
// returns.
void CloudStorageService::getPresignedUrl(const std::string& storagePath, UrlDone done) const {
  if (!_client) {
    done(std::nullopt, std::nullopt);
    return;
  }
  _client->invokeFunction(kFunction, ojson{{"action", "download"}, {"path", storagePath}},
                          [storagePath, done](const FunctionReply& reply) {
                            if (reply.error && reply.error->status != 0) {
                              done(std::nullopt, reply.error);
                              return;
                            }
                            if (reply.error) {
                              debugLog("CloudStorage", "Presigned URL failed for " + storagePath + ": " +
                                                           functionErrorText(*reply.error));
                              done(std::nullopt, std::nullopt);
                              return;
                            }
                            // A successful HTTP answer may still carry an "error" field, which is
                            // logged and counts as no URL.
                            if (reply.data.is_object() && reply.data.contains("error")) {
                              debugLog("CloudStorage", "Presigned URL error for " + storagePath + ": " +
                                                           textOf(reply.data["error"]));
                              done(std::nullopt, std::nullopt);
                              return;
                            }
                            done(urlOf(reply.data), std::nullopt);
                          });
}

// Steps: ask for an upload URL, PUT the file to it, verify, then report. The checks before the
// first request call `done` before this method returns; later results arrive from the event loop.
void CloudStorageService::uploadFile(const fs::path& file, const std::string& storagePath, Done done) const {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    debugLog("CloudStorage", "Upload skipped for " + storagePath + ": file does not exist");
    done(false);
    return;
  }
  auto fail = [storagePath, done](const std::string& why) {
    SyncLogger::log("CloudStorage uploadFile " + storagePath + ": " + why);
    done(false);
  };
  const auto size = fs::file_size(file, ec);
  if (ec) return fail(ec.message());
  if (!_client) return fail("no backend client");
  // The same string is declared to the function and sent as the PUT's Content-Type, so the two
  // cannot differ.
  const std::string type = contentTypeFor(storagePath);
  const ojson body{{"action", "upload"},
                   {"path", storagePath},
                   {"contentType", type},
                   {"contentLength", static_cast<int64_t>(size)}};
  // Copied so that the callbacks need no `this`; the shared pointer also keeps the client alive
  // until the verification.
  auto client = _client;
  const Timeouts timeouts = _timeouts;
  _client->invokeFunction(kFunction, body, [=](const FunctionReply& reply) {
    if (reply.error) return fail(functionErrorText(*reply.error));
    const auto url = urlOf(reply.data);
    if (!url) {
      SyncLogger::log("CloudStorage uploadFile " + storagePath + ": edge function no URL, response=" + reply.data.dump());
      done(false);
      return;
    }
    // Opened only once a URL has arrived, so no handle is held during the function call. The
    // Transfer then owns the file until it is deleted.
    auto source = std::make_unique<QFile>(QString::fromStdString(file.string()));
    if (!source->open(QIODevice::ReadOnly)) return fail(source->errorString().toStdString());
    // Read from the open file and before `source` is moved away: the file may have changed since
    // `size` was taken, and Content-Length has to fit what is streamed now.
    const qint64 length = source->size();
    Transfer::Request put{"PUT", QUrl(QString::fromStdString(*url)), {{"Content-Type", QByteArray::fromStdString(type)}},
                          std::move(source), length, timeouts};
    Transfer::start(std::move(put), nullptr, nullptr, [=](const TransferOutcome& outcome) {
      if (outcome.error) return fail(*outcome.error);
      if (outcome.status != 200) {
        SyncLogger::log("CloudStorage uploadFile " + storagePath + ": HTTP " + std::to_string(outcome.status) +
                        " from R2 PUT");
        done(false);
        return;
      }
      verifyUpload(client, storagePath, timeouts, [done] { done(true); });
    });
  });
}

void CloudStorageService::downloadFile(const std::string& storagePath, const fs::path& localPath, Done done) const {
  auto fail = [done](const std::string& why) {
    debugLog("CloudStorage", "Download failed: " + why);
    done(false);
  };
  const Timeouts timeouts = _timeouts;
  getPresignedUrl(storagePath, [=](const std::optional<std::string>& url, const std::optional<FunctionError>& error) {
    if (error) return fail(functionErrorText(*error));
    // Neither a URL nor an error: there is no text to pass to `fail`.
    if (!url) {
      done(false);
      return;
    }
    // Shared by the three hooks below, which run at different times; it goes away with the last of
    // them.
    auto sink = std::make_shared<DownloadSink>(localPath);
    // Starts true, so false means precisely that open() was tried and failed.
    auto opened = std::make_shared<bool>(true);
    Transfer::Request get{"GET", QUrl(QString::fromStdString(*url)), {}, nullptr, 0, timeouts};
    Transfer::start(
        std::move(get),
        [sink, opened](int status, std::optional<qint64> length) {
          if (status != 200) return false;
          *opened = sink->open(length);
          return *opened;
        },
        [sink](const QByteArray& chunk) { return sink->write(chunk); },
        [=](const TransferOutcome& outcome) {
          // Tested before the status, since a transfer cut off midway also has status 200;
          // committing without this check could keep a partial file whose length was never
          // announced.
          if (outcome.error) {
            sink->cancel();
            return fail(*outcome.error);
          }
          if (outcome.status != 200) {
            done(false);
            return;
          }
          // After a failed open() the hook returned false, the rest of the body was drained and
          // the transfer ended without an error, so the sink's own message is reported here.
          if (!*opened || !sink->commit()) return fail(sink->error());
          done(true);
        });
  });
}

// Fetches a URL into memory without the backend client. The limit is checked against the announced
// length and again against the bytes that arrive, because a length may be missing.
void CloudStorageService::fetchBytes(const std::string& url, qint64 maxBytes, BytesDone done) const {
  struct Sink {
    QByteArray body;
    bool tooLarge = false;
  };
  auto sink = std::make_shared<Sink>();
  Transfer::Request get{"GET", QUrl(QString::fromStdString(url)), {}, nullptr, 0, _timeouts};
  Transfer::start(
      std::move(get),
      [sink, maxBytes](int status, std::optional<qint64> length) {
        if (status != 200) return false;
        if (length && *length > maxBytes) {
          // The hook still returns true here. With false the whole oversized body would be read
          // and dropped; this way the first chunk is refused below and the transfer aborts.
          sink->tooLarge = true;
        } else if (length && *length > 0) {
          sink->body.reserve(*length);
        }
        return true;
      },
      [sink, maxBytes](const QByteArray& chunk) {
        // With a limit of 1000 and 900 bytes held, a chunk of 200 makes 1100 and is refused; a
        // body of exactly 1000 passes.
        if (sink->tooLarge || sink->body.size() + chunk.size() > maxBytes) {
          sink->tooLarge = true;
          sink->body.clear();
          return false;
        }
        sink->body.append(chunk);
        return true;
      },
      [sink, done](const TransferOutcome& outcome) {
        FetchedBytes out;
        out.status = outcome.status;
        out.tooLarge = sink->tooLarge;
        // Tested before `error`, because refusing a chunk makes Transfer report a failed write,
        // which would hide the real reason. A status such as 404 matches no branch and leaves
        // `out` with the status alone.
        if (out.tooLarge) {
          out.status = 200;
        } else if (outcome.error) {
          out.error = outcome.error;
        } else if (outcome.status == 200) {
          out.body = std::move(sink->body);
        }
        done(std::move(out));
      });
}

void CloudStorageService::deleteFile(const std::string& storagePath, Done done) const {
  if (!_client) {
    done(false);
    return;
  }
  _client->invokeFunction(kFunction, ojson{{"action", "delete"}, {"path", storagePath}},
                          [done](const FunctionReply& reply) {
                            if (reply.error) {
                              debugLog("CloudStorage", "Delete failed: " + functionErrorText(*reply.error));
                              done(false);
                              return;
                            }
                            // find() is used on an object only; any other reply takes end() and so
                            // counts as not deleted.
                            const auto it = reply.data.is_object() ? reply.data.find("success") : reply.data.end();
                            // Only a boolean true is success; the number 1 or the string "true"
                            // gives false.
                            done(reply.data.is_object() && it != reply.data.end() && it->is_boolean() &&
                                 it->get<bool>());
                          });
}

// Tells whether the function can be reached, not whether storage works: an HTTP 500 still gives
// true, while no answer or no client gives false.
void CloudStorageService::healthCheck(Done done) const {
  if (!_client) {
    done(false);
    return;
  }
  _client->invokeFunction(kFunction, ojson{{"action", "ping"}}, [done](const FunctionReply& reply) {
    // Any status means the function answered.
    if (reply.error && reply.error->status == 0) {
      debugLog("CloudStorage", "Health check failed: " + functionErrorText(*reply.error));
      done(false);
      return;
    }
    done(true);
  });
}

}  // namespace vp
