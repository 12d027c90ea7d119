#pragma once
// The files of setup image rows for the tiles and the full-image viewer. Every stored path
// goes through the confined resolver: a path outside the images folder reads as a missing
// file. Pictures decode on the worker pool at the size they are drawn (a tile's 160 x 120,
// the viewer's own box) and are cached by file, modification time and size, so the UI thread
// never decodes a large screenshot nor waits for the disk.
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/database/tables/setup_images.h"

namespace vp::state {
class ProviderContainer;
}

namespace vp::setups {

// The file the stored path names inside the images folder; empty when there is none.
QString setupImageFile(const std::optional<std::string>& localPath);

// The image's file is not here but on its way from the cloud (see tradeImageFetchesProvider).
bool setupPictureFetching(state::ProviderContainer& container, const db::SetupImage& image);
// Files landed from the cloud so far; a change means a missing file may be here now.
int64_t setupPicturesLanded(state::ProviderContainer& container);

enum class SetupPictureFit {
  cover,    // fills the size exactly, cut centred (tiles)
  contain,  // fits inside the size, never enlarged (the viewer)
};

// What a request answers: the picture, or a null image when the file is missing, foreign or
// does not decode.
using SetupPictureDone = std::function<void(const QImage&)>;

// Answers at once (before returning) for no path; otherwise checks the path, reads the cache
// or decodes on the worker pool and answers on the UI thread, unless `context` has gone by
// then.
void requestSetupPicture(const std::optional<std::string>& localPath, QSize pixelSize, SetupPictureFit fit,
                         QObject* context, SetupPictureDone done);

// The file's bytes for the annotation viewer (export, live session); none for a missing or
// foreign file.
std::optional<QByteArray> readSetupImageBytes(const std::optional<std::string>& localPath);

// Tests and benchmarks: forget the cache; count the decodes started so far.
void clearSetupPictureCache();
int setupPictureDecodeCount();

}  // namespace vp::setups
