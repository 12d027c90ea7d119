#include "services/images/image_compression_service.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "services/platform/worker_pool.h"

namespace vp {

namespace fs = std::filesystem;

namespace {

QByteArray readWhole(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot read " + path.string() + ": " + file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("Cannot read " + path.string() + ": " + file.errorString().toStdString());
  return bytes;
}

void writeWhole(const fs::path& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
    throw std::runtime_error("Cannot write " + path.string() + ": " + file.errorString().toStdString());
}

const char* qtFormatName(SniffedImageFormat format) {
  switch (format) {
    case SniffedImageFormat::png: return "png";
    case SniffedImageFormat::gif: return "gif";
    case SniffedImageFormat::bmp: return "bmp";
    case SniffedImageFormat::tiff: return "tiff";
    default: return nullptr;
  }
}

CompressResult copyOriginal(const QByteArray& bytes, const fs::path& folder, const std::string& baseName,
                            const std::string& extension) {
  const fs::path target = folder / (baseName + extension);
  writeWhole(target, bytes);
  debugLog("ImageCompression",
           baseName + extension + ": kept original (" + std::to_string(bytes.size()) + " bytes)");
  return {target.string(), extension, static_cast<int64_t>(bytes.size())};
}

// The PNG form of the picture when it is worth storing; none to keep the original.
std::optional<QByteArray> losslessPng(const QByteArray& bytes) {
  const SniffedImageFormat format = sniffImageFormat(bytes);
  const char* name = qtFormatName(format);
  if (!name) return std::nullopt;  // unknown, or already compressed
  if (format == SniffedImageFormat::gif) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader frames(&buffer, "gif");
    if (frames.imageCount() > 1) return std::nullopt;  // an animation would lose its frames
  }
  QImage image;
  if (!image.loadFromData(bytes, name)) return std::nullopt;
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG")) throw std::runtime_error("PNG encoding failed");
  if (png.size() >= bytes.size()) return std::nullopt;
  return png;
}

}  // namespace

SniffedImageFormat sniffImageFormat(const QByteArray& head) {
  auto starts = [&](std::string_view magic, qsizetype at = 0) {
    return head.size() >= at + static_cast<qsizetype>(magic.size()) &&
           std::string_view(head.constData() + at, magic.size()) == magic;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return SniffedImageFormat::png;
  if (starts("\xff\xd8\xff")) return SniffedImageFormat::jpeg;
  if (starts("GIF87a") || starts("GIF89a")) return SniffedImageFormat::gif;
  if (starts("RIFF") && starts("WEBP", 8)) return SniffedImageFormat::webp;
  if (starts("BM") && head.size() >= 26) return SniffedImageFormat::bmp;
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return SniffedImageFormat::tiff;
  return SniffedImageFormat::unknown;
}

CompressResult ImageCompressionService::compressNow(const std::string& sourcePath, const std::string& destinationFolder,
                                                    const std::string& baseName) {
  const fs::path source(sourcePath);
  const fs::path folder(destinationFolder);
  const std::string extension = toLowerUtf8(source.extension().string());
  QByteArray bytes = readWhole(source);
  try {
    if (bytes.size() < kMinCompressBytes) return copyOriginal(bytes, folder, baseName, extension);
    const auto png = losslessPng(bytes);
    if (!png) return copyOriginal(bytes, folder, baseName, extension);
    const fs::path target = folder / (baseName + ".png");
    writeWhole(target, *png);
    const double saved = (1.0 - double(png->size()) / double(bytes.size())) * 100.0;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f", saved);
    debugLog("ImageCompression", source.filename().string() + ": " + std::to_string(bytes.size()) + " → " +
                                     std::to_string(png->size()) + " bytes (saved " +
                                     std::to_string(bytes.size() - png->size()) + ", " + percent + "%)");
    return {target.string(), ".png", static_cast<int64_t>(png->size())};
  } catch (const std::exception& e) {
    debugLog("ImageCompression", "Error compressing " + sourcePath + ": " + e.what());
  }
  bytes = readWhole(source);
  return copyOriginal(bytes, folder, baseName, extension);
}

QFuture<CompressResult> ImageCompressionService::compress(const std::string& sourcePath,
                                                          const std::string& destinationFolder,
                                                          const std::string& baseName) {
  return QtConcurrent::run(&workerPool(), [sourcePath, destinationFolder, baseName] {
    return compressNow(sourcePath, destinationFolder, baseName);
  });
}

}  // namespace vp
