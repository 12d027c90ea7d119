#pragma once
// A mentee's picture as a mentor sees it: the image row's `storage_path` turned into a
// presigned URL by the storage function, the file fetched into memory (a mentee's images
// are never written to this machine's disk) and decoded on a worker.
//
// One loader shows one picture at a time. Every load() takes a new token; an answer for an
// older token (the panel moved to another image meanwhile, or cancel() was called) is
// dropped, so a late answer never replaces the current picture. Hosts that show several
// pictures at once (tiles) keep one loader per picture.
//
//   auto* loader = new MentorImageLoader(container, this);
//   loader->load(path, [this](const MentorImage& img) {
//     if (img.ok()) show(img.image, img.bytes); else showError(img.errorText());
//   });
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace vp {

namespace state {
class ProviderContainer;
}

enum class MentorImageError {
  none,
  noPath,          // "No image path": the row has no `storage_path`
  notSignedIn,     // "Not signed in": no storage service (nobody signed in)
  notAvailable,    // "Image not available": no URL for the path, or the file is not there
  storageService,  // "Storage service error": the storage function answered an error status
  connection,      // "Connection error": the file's download failed or hung
  undecodable,     // "Failed to load image": the bytes are not a picture
};

QString mentorImageErrorText(MentorImageError error);

// Files above this are refused rather than held in memory.
inline constexpr qint64 kMentorImageMaxBytes = 64ll * 1024 * 1024;

struct MentorImage {
  MentorImageError error = MentorImageError::none;
  QImage image;      // decoded, premultiplied ARGB; null on error
  QByteArray bytes;  // the file as fetched (for the viewer's own size and export); in memory only
  bool ok() const { return error == MentorImageError::none; }
  QString errorText() const { return mentorImageErrorText(error); }
};

class MentorImageLoader : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void(const MentorImage&)>;

  // `container`: the scope whose `imageViewerCloudProvider` is read at each load; not owned,
  // must outlive the loader.
  explicit MentorImageLoader(state::ProviderContainer& container, QObject* parent = nullptr);
  ~MentorImageLoader() override;

  // Starts loading and returns its token. `done` runs once on the UI thread, never before
  // load() returns, and only while this load is the current one. `maxPixels` bounds the
  // decoded size, aspect kept (tiles ask for small pictures); empty: the file's own size.
  std::uint64_t load(const std::string& storagePath, Done done, QSize maxPixels = {});
  // Drops the answer of the current load.
  void cancel();

  std::uint64_t currentToken() const { return _token; }
  bool isLoading() const { return _loading; }

 private:
  void _finish(std::uint64_t token, MentorImage result);

  state::ProviderContainer& _container;
  std::uint64_t _token = 0;
  bool _loading = false;
  Done _done;
};

// Decodes `bytes` within `maxPixels` (empty: full size); null when they are not a picture.
// Runs on any thread.
QImage decodeMentorImage(const QByteArray& bytes, QSize maxPixels);

}  // namespace vp
