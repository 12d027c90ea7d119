/*
 * Creates folders and files with owner-only modes. Each mode is set a second time after creation,
 * because the umask filters what mkdir and open are given.
 */
#include "data/files/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vp {

namespace fs = std::filesystem;

void createPrivateDirectories(const fs::path& dir) {
  std::vector<fs::path> missing;
  fs::path at = dir;
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as present.
  while (!at.empty() && !fs::exists(fs::symlink_status(at, ec))) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  // Runs outermost first: with only /a there, /a/b is made before /a/b/c.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      throw fs::filesystem_error("cannot create the folder", *it, std::error_code(errno, std::generic_category()));
    }
    fs::permissions(*it, kPrivateFolderMode, fs::perm_options::replace);
  }
  if (!fs::is_directory(dir)) {
    throw fs::filesystem_error("not a folder", dir, std::make_error_code(std::errc::not_a_directory));
  }
}

bool createPrivateFile(const fs::path& file, std::error_code& ec) {
  ec.clear();
  // O_EXCL makes the check and the creation one step, so a file that appears meanwhile is not
  // touched.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  const bool ok = ::fchmod(fd, 0600) == 0;
  if (!ok) ec = std::error_code(errno, std::generic_category());
  ::close(fd);
  return ok;
}

void makePrivate(const fs::path& file, std::error_code& ec) {
  fs::permissions(file, kPrivateFileMode, fs::perm_options::replace, ec);
}

}  // namespace vp
