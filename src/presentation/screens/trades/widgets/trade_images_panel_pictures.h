#pragma once
// The screenshot files of trade image rows for the viewer and the preview: decoded once,
// scaled to the view, and cached per image id; their bytes for export and a live session.
// Every read goes through the confined resolver, so a stored path outside the images folder
// reads as a missing file.
#include <QImage>
#include <QSize>

#include <memory>
#include <optional>
#include <string>

#include "data/database/tables/trade_images.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"

namespace vp {
namespace db {
class AppDatabase;
}

// The picture scaled to fit `bound` (never enlarged); null when the file is missing or does
// not decode. Cached by image id, file and bound.
QImage loadTradePicture(const db::TradeImage& image, QSize bound);
// Its pixel size from the file's header alone; none when unreadable.
std::optional<QSize> tradePicturePixelSize(const db::TradeImage& image);
// In place of a picture whose file is still coming from the cloud: the screens' loading
// indicator, centred. Owned by the viewer it is given to.
annotation::ContainFitImage* fetchingPicture();
// Whether the file of the image is here to be read.
bool tradePictureFileHere(const db::TradeImage& image);

// Forgets every cached picture (tests and benchmarks).
void clearTradePictureCache();

// The stored file's bytes, or the reason there are none.
annotation::LoadedImageBytes readTradeImageBytes(const db::TradeImage& image);
annotation::ImageBytesLoader tradeImageBytesLoader(const db::TradeImage& image);
// The live session's copy of the screenshot: the stored file itself with its pixel size.
annotation::LiveScreenshotSourceFn _buildScreenshotSource(const db::TradeImage& image);

// Writers of the notes and of their visible flag into the row, each keeping the other part.
annotation::AnnotationsSaved tradeImageNotesSaver(std::shared_ptr<db::AppDatabase> db, db::TradeImage image);
std::function<void(bool)> tradeImageVisibilitySaver(std::shared_ptr<db::AppDatabase> db, db::TradeImage image);

}  // namespace vp
