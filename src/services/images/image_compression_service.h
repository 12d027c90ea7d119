#pragma once
// The copy of a chosen picture that the journal stores: a lossless PNG when that is
// smaller, else the file's own bytes. The format is read from the content, never from the
// name, and pictures that are already compressed (JPEG, WebP), animated GIFs and small
// files are copied without decoding.
#include <QByteArray>
#include <QFuture>

#include <cstdint>
#include <string>

namespace vp {

struct CompressResult {
  std::string path;       // the written file
  std::string extension;  // with its dot, lower case; empty for a source without one
  int64_t size = 0;
  bool operator==(const CompressResult&) const = default;
};

enum class SniffedImageFormat { unknown, png, jpeg, gif, webp, bmp, tiff };
// The format the first bytes name.
SniffedImageFormat sniffImageFormat(const QByteArray& head);

class ImageCompressionService {
 public:
  // Files below this size are always copied.
  static constexpr int64_t kMinCompressBytes = 10'240;

  // Writes <destinationFolder>/<baseName><extension> on the worker pool. A source that
  // cannot be read, or a copy that cannot be written, fails the future (as
  // QUnhandledException around the std::exception).
  static QFuture<CompressResult> compress(const std::string& sourcePath, const std::string& destinationFolder,
                                          const std::string& baseName);
  // The same work on the calling thread; throws where compress fails.
  static CompressResult compressNow(const std::string& sourcePath, const std::string& destinationFolder,
                                    const std::string& baseName);
};

}  // namespace vp
