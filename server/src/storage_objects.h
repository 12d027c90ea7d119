#pragma once
// Stored objects: files under <dataDir>/objects/ named by their keys, and the signed URLs
// through which clients move them. Keys come from clients, so every one is checked before it
// becomes a path, and the path is checked again after links are resolved.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::cloud::storage {

inline constexpr int64_t kUrlLifetimeSeconds = 10 * 60;
inline constexpr size_t kMaxKeyBytes = 1024;

// Why a key cannot name an object ("Invalid path: ..."), or nothing when it can: at most
// 1024 bytes, no empty, "." or ".." segment, no backslash or NUL.
std::optional<std::string> keyProblem(std::string_view key);
// Keys under "users/<userId>/" belong to that user.
bool ownedBy(std::string_view key, std::string_view userId);
// By the key's extension, in any letter case; application/octet-stream for others.
std::string contentTypeOf(std::string_view key);

// A new object's bytes on their way to disk: a temporary file beside the object, renamed
// over it by commit. Dropped uncommitted, the temporary file goes and the old object stays.
class ObjectUpload {
 public:
  ObjectUpload(std::filesystem::path file, std::string temp, int fd);
  ~ObjectUpload();
  ObjectUpload(const ObjectUpload&) = delete;
  ObjectUpload& operator=(const ObjectUpload&) = delete;

  // Each throws std::runtime_error on failure (and the upload is then discarded).
  void append(const char* data, size_t size);
  void commit();  // flushes to disk, then renames
  int64_t written() const { return _written; }

 private:
  void discard();

  std::filesystem::path _file;
  std::string _temp;
  int _fd = -1;
  int64_t _written = 0;
};

class ObjectStore {
 public:
  explicit ObjectStore(const QString& dataDir);

  // The file of a key that passed keyProblem, or nothing when it would lie outside the root.
  std::optional<std::filesystem::path> fileOf(std::string_view key) const;
  // Writes a temporary file beside the object, flushes it to disk and renames it over the
  // object, so that readers see the old object or the whole new one. Throws on failure.
  void write(std::string_view key, const QByteArray& data) const;
  // The same in pieces, for bodies too large to hold. Throws when the file cannot be made.
  std::unique_ptr<ObjectUpload> beginUpload(std::string_view key) const;
  // The whole object, or nothing when it does not exist.
  std::optional<QByteArray> read(std::string_view key) const;
  bool exists(std::string_view key) const;
  // True when the object is gone afterwards (also when it was never there).
  bool remove(std::string_view key) const;
  // The ids of the folders under users/ that look like user ids.
  std::vector<std::string> userFolders() const;
  void removeUserFolder(std::string_view userId) const;

 private:
  std::filesystem::path _root;
};

// What a signature covers. length is set for uploads only.
struct ObjectGrant {
  std::string method;  // "PUT" or "GET"
  std::string key;
  std::optional<int64_t> length;
  int64_t expires = 0;  // seconds since the epoch
};

std::string signGrant(const ObjectGrant& grant, std::string_view signingKey);
// "<base>/storage/v1/object/<key>?expires=..[&length=..]&signature=..".
QString grantUrl(const QString& baseUrl, const ObjectGrant& grant, std::string_view signingKey);
// True when signature is the grant's, compared in constant time, and the grant is neither
// expired nor further ahead than a URL's lifetime (a clock set back cannot stretch it).
bool grantHolds(const ObjectGrant& grant, std::string_view signature,
                std::string_view signingKey, int64_t nowSeconds);

}  // namespace vp::cloud::storage
