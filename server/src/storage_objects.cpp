/*
 * Keeps objects as files under one root and signs the URLs that reach them. A key passes the text
 * rules of keyProblem, then fileOf resolves links and requires the result to lie under the root;
 * single objects are read, written and removed through it. An upload runs from beginUpload through
 * append, as often as needed, to commit, and the object changes only at the final rename.
 * signGrant serves both signing and checking, so a URL holds only while both build the same text.
 */
#include "storage_objects.h"

#include "dispatcher.h"
#include "jwt.h"

#include <QUrl>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace vp::cloud::storage {

namespace fs = std::filesystem;

namespace {

// Must stay equal to kObjectRoutePrefix, which the object route cuts off the paths of the URLs
// made here.
constexpr std::string_view kObjectRoute = "/storage/v1/object/";

// Takes only the lower-case form with dashes at 8, 13, 18 and 23. An accepted id has no slash,
// dot, comma or brace, so callers can put it into a path or a PostgreSQL array literal unquoted.
bool isUserId(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// Compares text, so both paths must be resolved beforehand. The added slash keeps /data/objects2/a
// out of /data/objects, and the root itself does not count as inside.
bool isInside(const fs::path& root, const fs::path& path) {
  const std::string r = root.native() + '/';
  return path.native().size() > r.size() && path.native().compare(0, r.size(), r) == 0;
}

// Takes the error as an argument because cleanup before the throw, such as close or unlink, may
// overwrite errno.
[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

std::optional<std::string> keyProblem(std::string_view key) {
  if (key.empty()) return "Invalid path: empty";
  if (key.size() > kMaxKeyBytes) return "Invalid path: longer than 1024 bytes";
  // System calls end a path at the first NUL, so the file opened would not be the one the key
  // names.
  if (key.find('\0') != std::string_view::npos) return "Invalid path: NUL";
  if (key.find('\\') != std::string_view::npos) return "Invalid path: backslash";
  size_t start = 0;
  while (true) {
    const size_t end = key.find('/', start);
    const std::string_view segment =
        key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Leading, trailing and doubled slashes all show up here: "/a", "a/" and "a//b" each have an
    // empty segment. Only whole dot segments are refused, so "a/..b" passes.
    if (segment.empty()) return "Invalid path: empty segment";
    if (segment == "." || segment == "..") return "Invalid path: dot segment";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

bool ownedBy(std::string_view key, std::string_view userId) {
  if (userId.empty()) return false;
  // The closing slash keeps user ab from owning users/abc/x. This is a plain text comparison, so
  // the key must have passed keyProblem, or ".." could lead out of the prefix.
  const std::string prefix = "users/" + std::string(userId) + "/";
  return key.size() > prefix.size() && key.substr(0, prefix.size()) == prefix;
}

std::string contentTypeOf(std::string_view key) {
  const size_t dot = key.rfind('.');
  const size_t slash = key.rfind('/');
  // A dot before the last slash belongs to a folder: "a.png/file" has no extension, while
  // "a/photo.PNG" is image/png.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(key.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> kTypes[] = {
      {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},   {"webp", "image/webp"}, {"bmp", "image/bmp"},
      {"tiff", "image/tiff"}, {"tif", "image/tiff"}};
  for (const auto& [name, type] : kTypes) {
    if (ext == name) return type;
  }
  return "application/octet-stream";
}

// The root is created before it is resolved, and kept with its links resolved, because fileOf
// compares resolved paths against it.
ObjectStore::ObjectStore(const QString& dataDir) {
  const fs::path root = fs::path(dataDir.toStdString()) / "objects";
  std::error_code error;
  fs::create_directories(root, error);
  _root = fs::weakly_canonical(root, error);
  if (error) _root = root.lexically_normal();
}

std::optional<fs::path> ObjectStore::fileOf(std::string_view key) const {
  if (keyProblem(key)) return std::nullopt;
  std::error_code error;
  // weakly_canonical resolves the part of the path that exists and appends the rest, so the key of
  // an object still to be written works as well.
  const fs::path resolved = fs::weakly_canonical(_root / fs::path(std::string(key)), error);
  if (error || !isInside(_root, resolved)) return std::nullopt;
  return resolved;
}

// Takes over the descriptor and the temporary file. While _fd is not negative, both are this
// object's to clean up.
ObjectUpload::ObjectUpload(fs::path file, std::string temp, int fd)
    : _file(std::move(file)), _temp(std::move(temp)), _fd(fd) {}

ObjectUpload::~ObjectUpload() {
  if (_fd >= 0) {
    ::close(_fd);
    ::unlink(_temp.c_str());
  }
}

void ObjectUpload::discard() {
  if (_fd < 0) return;
  ::close(_fd);
  _fd = -1;
  ::unlink(_temp.c_str());
}

void ObjectUpload::append(const char* at, size_t left) {
  if (_fd < 0) throw std::runtime_error("the upload was discarded");
  while (left > 0) {
    // write may take fewer bytes than offered: if 4 of 10 go out, the loop continues with the
    // other 6. An interrupting signal only repeats the call.
    const ssize_t written = ::write(_fd, at, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      discard();
      fail("cannot write the object", saved);
    }
    at += written;
    left -= static_cast<size_t>(written);
    _written += written;
  }
}

void ObjectUpload::commit() {
  if (_fd < 0) throw std::runtime_error("the upload was discarded");
  // The flush has to come before the rename; otherwise a crash could leave the object's name on a
  // file whose bytes never reached the disk.
  if (::fchmod(_fd, 0600) != 0 || ::fsync(_fd) != 0) {
    const int saved = errno;
    discard();
    fail("cannot flush the object", saved);
  }
  const int fd = _fd;
  // Cleared before close, so that the destructor does not close the same number again when it may
  // already belong to another file. From here on each failure unlinks the temporary file itself.
  _fd = -1;
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(_temp.c_str());
    fail("cannot close the object", saved);
  }
  if (::rename(_temp.c_str(), _file.c_str()) != 0) {
    const int saved = errno;
    ::unlink(_temp.c_str());
    fail("cannot store the object", saved);
  }
}

void ObjectStore::write(std::string_view key, const QByteArray& data) const {
  const auto upload = beginUpload(key);
  // If this or commit throws, the temporary file is removed and the old object remains.
  upload->append(data.constData(), static_cast<size_t>(data.size()));
  upload->commit();
}

std::unique_ptr<ObjectUpload> ObjectStore::beginUpload(std::string_view key) const {
  const auto file = fileOf(key);
  if (!file) throw std::runtime_error("object path outside the store");
  std::error_code error;
  fs::create_directories(file->parent_path(), error);
  if (error) throw std::runtime_error("cannot make the object's folder: " + error.message());
  // The folder may have been reached through a link made since the check above.
  if (!isInside(_root, fs::weakly_canonical(file->parent_path()))) {
    throw std::runtime_error("object path outside the store");
  }
  // The temporary file lies in the object's own folder because rename cannot cross file systems.
  // mkstemp writes the chosen name over the six X's, so temp then holds the real path.
  std::string temp = (file->parent_path() / ".upload-XXXXXX").native();
  const int fd = mkstemp(temp.data());
  if (fd < 0) fail("cannot create a temporary object file", errno);
  return std::make_unique<ObjectUpload>(*file, std::move(temp), fd);
}

std::optional<QByteArray> ObjectStore::read(std::string_view key) const {
  const auto file = fileOf(key);
  std::error_code error;
  if (!file || !fs::is_regular_file(*file, error)) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::nullopt;
  QByteArray data;
  data.resize(static_cast<qsizetype>(fs::file_size(*file, error)));
  if (error) return std::nullopt;
  in.read(data.data(), data.size());
  // Cuts the buffer to what was read: a file that shrank from 1000 to 600 bytes after its size was
  // taken gives 600.
  data.resize(static_cast<qsizetype>(in.gcount()));
  return data;
}

bool ObjectStore::exists(std::string_view key) const {
  const auto file = fileOf(key);
  std::error_code error;
  return file && fs::is_regular_file(*file, error);
}

bool ObjectStore::remove(std::string_view key) const {
  const auto file = fileOf(key);
  if (!file) return false;
  std::error_code error;
  // fs::remove would delete an empty folder, so folders are refused first.
  if (fs::is_directory(fs::symlink_status(*file, error))) return false;
  fs::remove(*file, error);
  return !error;
}

std::vector<std::string> ObjectStore::userFolders() const {
  std::vector<std::string> ids;
  std::error_code error;
  // A missing users folder gives an empty list, and an error on the way ends the walk with the ids
  // found so far.
  for (fs::directory_iterator it(_root / "users", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().native();
    if (isUserId(name)) ids.push_back(name);
  }
  return ids;
}

void ObjectStore::removeUserFolder(std::string_view userId) const {
  // Without this check an empty id would name the users folder itself, and ".." the whole store.
  // Other names are passed over silently.
  if (!isUserId(userId)) return;
  std::error_code error;
  // remove_all takes a link itself, never what it points to.
  fs::remove_all(_root / "users" / std::string(userId), error);
  if (error) throw std::runtime_error("cannot remove a user's objects: " + error.message());
}

// Signs method, key, length and expiry, one to a line, with HMAC-SHA256. A download leaves the
// length line empty but keeps it, so the fields stay in place. Any change to this text voids the
// URLs already handed out.
std::string signGrant(const ObjectGrant& grant, std::string_view signingKey) {
  const std::string text = grant.method + '\n' + grant.key + '\n' +
                           (grant.length ? std::to_string(*grant.length) : std::string()) + '\n' +
                           std::to_string(grant.expires);
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), signingKey.data(), static_cast<int>(signingKey.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac.data(), &size);
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac.data()), size));
}

QString grantUrl(const QString& baseUrl, const ObjectGrant& grant, std::string_view signingKey) {
  QByteArray path = QByteArray(kObjectRoute.data(), static_cast<qsizetype>(kObjectRoute.size()));
  const QByteArray key = QByteArray::fromStdString(grant.key);
  bool first = true;
  // Segments are encoded one by one to keep the slashes between them: "a b/c#.png" becomes
  // "a%20b/c%23.png". The signature covers the key before encoding.
  for (const QByteArray& segment : key.split('/')) {
    if (!first) path += '/';
    path += segment.toPercentEncoding();
    first = false;
  }
  QByteArray query = "expires=" + QByteArray::number(grant.expires);
  if (grant.length) query += "&length=" + QByteArray::number(*grant.length);
  query += "&signature=" + QByteArray::fromStdString(signGrant(grant, signingKey));
  return baseUrl + QString::fromLatin1(path) + QLatin1Char('?') + QString::fromLatin1(query);
}

bool grantHolds(const ObjectGrant& grant, std::string_view signature,
                std::string_view signingKey, int64_t nowSeconds) {
  const bool signedRight = constantTimeEquals(signGrant(grant, signingKey), signature);
  // Both limits are inclusive: a grant expiring at 1600 holds from second 1000 through 1600, and
  // at 999 it is still too far ahead.
  return signedRight && nowSeconds <= grant.expires &&
         grant.expires - nowSeconds <= kUrlLifetimeSeconds;
}

}  // namespace vp::cloud::storage
