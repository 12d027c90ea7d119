#include "services/images/confined_image_path.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>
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

namespace {

std::vector<std::string> splitFolder(const std::string& folder) {
  std::vector<std::string> parts(1);
  for (const char ch : folder) {
    if (ch == '/') {
      parts.emplace_back();
    } else {
      parts.back() += ch;
    }
  }
  return parts;
}

}  // namespace

bool isPlainImageFolder(const std::string& folder) {
  for (const auto& part : splitFolder(folder))
    if (!isPlainPathPart(part)) return false;
  return true;
}

std::string tradeImageFolder(const std::string& tradeId) { return isPlainPathPart(tradeId) ? tradeId : std::string(); }

std::string setupImageFolder(const std::string& setupId) {
  return isPlainPathPart(setupId) ? "setups/" + setupId : std::string();
}

std::optional<std::string> imageRelativeName(const std::optional<std::string>& stored, const std::string& folder,
                                             const std::string& fileName) {
  if (!stored || stored->empty() || !isPlainImageFolder(folder)) return std::nullopt;
  std::vector<std::string> parts(1);
  for (const char ch : *stored) {
    if (ch == '/' || ch == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += ch;
    }
  }
  const std::string& s = *stored;
  const bool absolute = s[0] == '/' || s[0] == '\\' ||
                        (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':');
  size_t from = 0;
  if (absolute) {
    from = parts.size();
    for (size_t i = 0; i < parts.size(); ++i)
      if (parts[i] == "images") from = i + 1;
  }
  std::vector<std::string> tail;
  for (size_t i = from; i < parts.size(); ++i)
    if (!parts[i].empty() && parts[i] != ".") tail.push_back(parts[i]);
  const std::vector<std::string> folderParts = splitFolder(folder);
  if (tail.size() == folderParts.size() + 1 && std::equal(folderParts.begin(), folderParts.end(), tail.begin()) &&
      isPlainPathPart(tail.back()))
    return folder + "/" + tail.back();
  if (isPlainPathPart(fileName)) return folder + "/" + fileName;
  return std::nullopt;
}

std::optional<fs::path> prepareConfinedImageTarget(const fs::path& imagesRoot, const std::string& folder,
                                                   const std::string& fileName) {
  if (imagesRoot.empty() || !isPlainImageFolder(folder) || !isPlainPathPart(fileName)) return std::nullopt;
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
