#include "services/images/confined_image_path.h"

#include <string_view>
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

bool isPlainPathPart(const std::string& part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (const char ch : part) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return false;
    if (std::string_view("/\\<>:\"|?*").find(ch) != std::string_view::npos) return false;
  }
  return true;
}

std::optional<fs::path> prepareConfinedImageTarget(const fs::path& imagesRoot, const std::string& folder,
                                                   const std::string& fileName) {
  if (imagesRoot.empty() || !isPlainPathPart(folder) || !isPlainPathPart(fileName)) return std::nullopt;
  std::error_code ec;
  const fs::path dir = imagesRoot / folder;
  fs::create_directories(dir, ec);
  if (ec) return std::nullopt;
  const fs::path root = fs::canonical(imagesRoot, ec);
  if (ec) return std::nullopt;
  const fs::path realDir = fs::canonical(dir, ec);
  if (ec || !isInside(realDir, root) || !fs::is_directory(realDir, ec)) return std::nullopt;
  return dir / fileName;
}

}  // namespace vp
