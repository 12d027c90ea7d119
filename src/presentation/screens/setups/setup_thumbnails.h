#pragma once
// Small pictures of setup images for the cards. Files are decoded on the worker pool at the
// thumbnail's own size (the reader scales while decoding, so a 4K file never reaches memory
// whole) and cached by file and modification time; painting only draws cached pictures.
// Only files inside the images folder are read (resolveConfinedImagePath): any other stored
// path, a missing or an unreadable file counts as missing.
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace vp {

inline constexpr int kSetupThumbnailSize = 32;

struct SetupThumbnail {
  bool missing = false;  // no readable file: the placeholder shows
  QImage image;          // kSetupThumbnailSize square, cropped to fill
};

// The last picture delivered for this stored path in this run, at once (UI thread).
std::optional<SetupThumbnail> peekSetupThumbnail(const std::string& storedLocalPath);

// Resolves, checks and (unless cached for that modification time) decodes on the worker
// pool; `done` runs on the thread of `receiver` unless it has gone by then.
void loadSetupThumbnail(const std::string& storedLocalPath, QObject* receiver,
                        std::function<void(const SetupThumbnail&)> done);

// The decode itself, on the calling thread: `file` scaled to cover the square and cut to
// it. A null image when the file cannot be read as a picture.
QImage decodeSetupThumbnail(const QString& file, int size = kSetupThumbnailSize);

// Empties both caches (tests).
void clearSetupThumbnailCache();

}  // namespace vp
