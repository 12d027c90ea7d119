/*
 * Looks for the screenshot under the images folder first and falls back to the stored path if that
 * is absolute, accepting either only as an existing regular file that insideRoot() places below
 * the folder.
 */
#include "presentation/screens/trades/widgets/share_screenshot_paths.h"

#include <filesystem>

#include "services/app_paths.h"

namespace vp {

namespace fs = std::filesystem;

namespace {

// Both paths are made canonical first, which resolves links and "..", and an error counts as
// outside. Comparing whole components keeps /img-old/a.png out of /img.
bool insideRoot(const fs::path& file, const fs::path& root) {
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  const fs::path r = fs::weakly_canonical(root, ec);
  if (ec) return false;
  auto fi = f.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi) {
    if (ri->empty()) continue;
    if (fi == f.end() || *fi != *ri) return false;
  }
  return fi != f.end();
}

bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

std::optional<std::string> resolveConfinedScreenshot(const std::string& stored, const std::string& imagesRoot) {
  if (stored.empty() || imagesRoot.empty()) return std::nullopt;
  if (auto rerooted = AppPaths::rerootImagePath(stored, imagesRoot))
    if (isFile(*rerooted) && insideRoot(*rerooted, imagesRoot)) return rerooted;
  if (fs::path(stored).is_absolute() && isFile(stored) && insideRoot(stored, imagesRoot)) return stored;
  return std::nullopt;
}

}  // namespace vp
