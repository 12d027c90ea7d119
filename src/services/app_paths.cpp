#include "services/app_paths.h"

#include <cctype>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "data/database/connection.h"
#include "data/files/private_files.h"
#include "data/logging/sync_logger.h"
#include "services/platform/app_dirs.h"

namespace vp {

namespace fs = std::filesystem;

namespace {

const char* const kFamily[] = {"", "-wal", "-shm"};
// A copy is made under this suffix and renamed into place only once verified, so a
// database under the real name is never a half-copied one.
const char* const kCopySuffix = ".moving";
// Written after a verified move: only then may the legacy family be deleted.
const char* const kMovedMarker = ".moved";

struct State {
  std::mutex mutex;
  std::optional<fs::path> dataDir;
  std::map<std::string, std::shared_future<std::string>> dbDirFutures;
  std::optional<std::shared_future<fs::path>> imagesCall;
  std::optional<std::string> imagesPath;
};

State& state() {
  static State s;
  return s;
}

fs::path withSuffix(const fs::path& p, const std::string& suffix) {
  return fs::path(p.string() + suffix);
}

bool existsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

void deleteFamily(const fs::path& main) {
  for (const char* s : kFamily) {
    std::error_code ec;
    fs::remove(withSuffix(main, s), ec);  // a failed delete is retried at a later start
  }
}

// True when `part` holds the first bytes of `whole` (equal files included): what an
// interrupted copy leaves behind.
bool isPrefixOf(const fs::path& part, const fs::path& whole) {
  std::error_code ec;
  auto a = fs::file_size(part, ec);
  if (ec) return false;
  auto b = fs::file_size(whole, ec);
  if (ec || a > b) return false;
  std::ifstream pa(part, std::ios::binary), wb(whole, std::ios::binary);
  if (!pa || !wb) return false;
  std::vector<char> x(1 << 16), y(1 << 16);
  while (pa) {
    pa.read(x.data(), static_cast<std::streamsize>(x.size()));
    auto n = pa.gcount();
    wb.read(y.data(), n);
    if (wb.gcount() != n || !std::equal(x.begin(), x.begin() + n, y.begin())) return false;
  }
  return true;
}

void ensureWritable(const fs::path& dir) {
  fs::path probe = dir / ".write_probe";
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("the folder " + dir.string() + " is not writable");
  }
  std::error_code ec;
  fs::remove(probe, ec);
}

// Copies the legacy family to the temporary names and checks it: the main file's length
// equals the source's and the copy opens and reads its version.
void copyAndVerify(const fs::path& source, const fs::path& copy) {
  for (const char* s : kFamily) {
    fs::path from = withSuffix(source, s);
    if (existsFile(from)) {
      fs::copy_file(from, withSuffix(copy, s), fs::copy_options::overwrite_existing);
      std::error_code ec;
      makePrivate(withSuffix(copy, s), ec);  // it now lives in the private data folder
    }
  }
  if (fs::file_size(copy) != fs::file_size(source)) {
    throw std::length_error("copied database length differs");
  }
  auto conn = db::Connection::open(copy.string());
  conn->userVersion();
  conn->close();
}

std::string textOf(const std::exception& e) { return e.what(); }

}  // namespace

fs::path AppPaths::dataDir() {
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.dataDir) return *s.dataDir;
  }
  fs::path dir = appSupportRoot() / "Vorn Plix";
  SyncLogger::setDirectory(dir);
  if (!fs::is_directory(dir)) createPrivateDirectories(dir);
  std::lock_guard lock(s.mutex);
  s.dataDir = dir;
  return dir;
}

fs::path AppPaths::legacyDir() {
  fs::path docs = documentsRoot();
  if (docs.empty()) throw std::runtime_error("the documents folder cannot be found");
  return docs;
}

std::string AppPaths::dbDirectory(const std::string& baseName) {
  auto& s = state();
  std::promise<std::string> promise;
  std::shared_future<std::string> existing;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.dbDirFutures.find(baseName);
    if (it != s.dbDirFutures.end()) {
      existing = it->second;
    } else {
      s.dbDirFutures.emplace(baseName, promise.get_future().share());
    }
  }
  if (existing.valid()) return existing.get();
  try {
    std::string answer;
    try {
      fs::path data = dataDir();
      fs::path legacy = legacyDir();
      answer = migrateDb(legacy, baseName, data);
    } catch (const std::exception& e) {
      SyncLogger::log("AppPaths.dbDirectory(" + baseName + ") failed: " + textOf(e));
      answer = legacyDir().string();
    }
    promise.set_value(answer);
    return answer;
  } catch (...) {
    promise.set_exception(std::current_exception());
    throw;
  }
}

std::string AppPaths::migrateDb(const fs::path& legacy, const std::string& baseName,
                                const fs::path& data) {
  const fs::path target = data / (baseName + ".sqlite");
  const fs::path source = legacy / (baseName + ".sqlite");
  const fs::path copy = withSuffix(target, kCopySuffix);
  const fs::path marker = withSuffix(target, kMovedMarker);

  // Left by a move that stopped half-way: never anyone's only data.
  deleteFamily(copy);

  if (existsFile(target)) {
    std::error_code ec;
    auto targetSize = fs::file_size(target, ec);
    if (existsFile(marker)) {
      if (existsFile(source) && targetSize > 0) {
        // A legacy file written after the move (a run that fell back to the documents
        // folder) holds data of its own: keep it.
        if (fs::last_write_time(source, ec) <= fs::last_write_time(marker, ec)) {
          deleteFamily(source);
        } else {
          SyncLogger::log("AppPaths.dbDirectory(" + baseName +
                          "): kept the legacy database, changed after the move");
        }
      }
      return data.string();
    }
    if (!existsFile(source)) return data.string();
    if (!isPrefixOf(target, source)) {
      // A database of its own beside a legacy one: use it, delete neither.
      SyncLogger::log("AppPaths.dbDirectory(" + baseName +
                      "): kept the legacy database beside a different data-folder database");
      return data.string();
    }
    // An empty or incomplete copy of the legacy file: make the move again.
    deleteFamily(target);
  } else if (!existsFile(source)) {
    ensureWritable(data);  // the new database will be made here
    return data.string();
  }

  std::error_code ec;
  fs::remove(marker, ec);
  if (!fs::is_directory(data)) createPrivateDirectories(data);
  try {
    copyAndVerify(source, copy);
  } catch (const std::length_error&) {
    deleteFamily(copy);
    return legacy.string();
  } catch (...) {
    deleteFamily(copy);
    throw;
  }
  // Companions first, the main file last: a database under the real name is complete.
  for (const char* s : {"-wal", "-shm"}) {
    fs::remove(withSuffix(target, s), ec);
    if (existsFile(withSuffix(copy, s))) fs::rename(withSuffix(copy, s), withSuffix(target, s));
  }
  createPrivateFile(marker, ec);
  {
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << "moved from " << source.string() << "\n";
    if (!out) throw std::runtime_error("cannot write " + marker.string());
  }
  fs::rename(copy, target);
  deleteFamily(source);
  return data.string();
}

fs::path AppPaths::imagesDir() {
  auto& s = state();
  std::promise<fs::path> promise;
  std::shared_future<fs::path> call;
  {
    std::lock_guard lock(s.mutex);
    if (s.imagesCall) {
      call = *s.imagesCall;
    } else {
      s.imagesCall = promise.get_future().share();
    }
  }
  if (call.valid()) return call.get();
  try {
    fs::path dir = dataDir() / "images";
    if (!fs::is_directory(dir)) createPrivateDirectories(dir);
    {
      std::lock_guard lock(s.mutex);
      s.imagesPath = dir.string();
    }
    promise.set_value(dir);
    return dir;
  } catch (...) {
    promise.set_exception(std::current_exception());
    throw;
  }
}

void AppPaths::migrateImagesInBackground() {
  try {
    fs::path images = imagesDir();
    migrateImages(legacyDir() / "images", images);
    fs::path second = appSupportRoot() / "images";
    if (second.string() != images.string()) migrateImages(second, images);
  } catch (const std::exception& e) {
    SyncLogger::log("AppPaths.migrateImagesInBackground failed: " + textOf(e));
  } catch (...) {
    SyncLogger::log("AppPaths.migrateImagesInBackground failed: unknown error");
  }
}

void AppPaths::migrateImages(const fs::path& source, const fs::path& target) {
  if (!fs::is_directory(source)) return;
  if (!fs::is_directory(target)) createPrivateDirectories(target);
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator();
       ++it) {
    if (fs::is_regular_file(it->symlink_status())) files.push_back(it->path());
  }
  for (const auto& file : files) {
    fs::path dest = target / fs::relative(file, source);
    std::error_code ec;
    if (!fs::exists(dest, ec)) {
      createPrivateDirectories(dest.parent_path());
      // Copied under a temporary name and renamed: a half-made copy never counts as present.
      fs::path temp = withSuffix(dest, kCopySuffix);
      fs::copy_file(file, temp, fs::copy_options::overwrite_existing);
      makePrivate(temp, ec);
      if (fs::file_size(temp) != fs::file_size(file)) {
        fs::remove(temp, ec);
        continue;
      }
      fs::rename(temp, dest);
    } else if (!fs::is_regular_file(dest, ec) || fs::file_size(dest, ec) != fs::file_size(file)) {
      continue;  // another file already there: keep the legacy one
    }
    fs::remove(file, ec);  // a failed delete is tried again at the next start
  }
}

std::optional<std::string> AppPaths::rerootImagePath(const std::string& stored,
                                                     const std::string& root) {
  if (stored.empty()) return std::nullopt;
  std::vector<std::string> parts;
  std::string current;
  for (char ch : stored) {
    if (ch == '/' || ch == '\\') {
      parts.push_back(current);
      current.clear();
    } else {
      current += ch;
    }
  }
  parts.push_back(current);
  bool absolute = stored[0] == '/' || stored[0] == '\\' ||
                  (stored.size() >= 2 && std::isalpha(static_cast<unsigned char>(stored[0])) &&
                   stored[1] == ':');
  size_t from = 0;
  if (absolute) {
    size_t last = parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i] == "images") last = i;
    }
    if (last == parts.size() || last + 1 >= parts.size()) return std::nullopt;
    from = last + 1;
  }
  // Normalised, the path must stay inside the root: stored paths come from other devices.
  std::vector<std::string> kept;
  for (size_t i = from; i < parts.size(); ++i) {
    const auto& p = parts[i];
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(p);
  }
  if (kept.empty()) return std::nullopt;
  fs::path result(root);
  for (const auto& p : kept) result /= p;
  return result.string();
}

std::string AppPaths::resolveImageSync(const std::string& stored) {
  std::optional<std::string> images;
  {
    std::lock_guard lock(state().mutex);
    images = state().imagesPath;
  }
  if (!images) return stored;
  auto rerooted = rerootImagePath(stored, *images);
  if (!rerooted) return stored;
  std::error_code ec;
  return fs::exists(*rerooted, ec) ? *rerooted : stored;
}

void AppPaths::resetForTesting() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.dataDir.reset();
  s.dbDirFutures.clear();
  s.imagesCall.reset();
  s.imagesPath.reset();
}

}  // namespace vp
