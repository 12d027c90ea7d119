#include "services/images/confined_image_path.h"

#include <system_error>

#include "services/app_paths.h"

namespace vp {

namespace fs = std::filesystem;

namespace {

bool isInside(const fs::path& child, const fs::path& root) {
  auto c = child.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++c) {
    if (r->empty()) continue;  // a trailing separator
    if (c == child.end() || *c != *r) return false;
  }
  return c != child.end();
}

}  // namespace

std::optional<fs::path> resolveConfinedImagePath(const std::string& stored, const fs::path& imagesRoot) {
  if (stored.empty() || imagesRoot.empty()) return std::nullopt;
  const auto rerooted = AppPaths::rerootImagePath(stored, imagesRoot.string());
  if (!rerooted) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::canonical(imagesRoot, ec);
  if (ec) return std::nullopt;
  const fs::path real = fs::canonical(*rerooted, ec);
  if (ec || !isInside(real, root)) return std::nullopt;
  if (!fs::is_regular_file(real, ec)) return std::nullopt;
  return fs::path(*rerooted);
}

std::optional<fs::path> resolveConfinedImagePath(const std::string& stored) {
  try {
    return resolveConfinedImagePath(stored, AppPaths::imagesDir());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vp
