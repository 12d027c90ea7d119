#pragma once
// Where a stored screenshot path may be read, streamed or deleted: only inside the images
// folder. Rows arrive from other devices, so a stored path is never trusted as it is; it is
// mapped into the images folder and must name an existing regular file there (symbolic links
// that lead out of the folder do not count). Anything else counts as a missing file.
#include <filesystem>
#include <optional>
#include <string>

namespace vp {

// The file inside `imagesRoot` that `stored` names, when it exists there.
std::optional<std::filesystem::path> resolveConfinedImagePath(const std::string& stored,
                                                              const std::filesystem::path& imagesRoot);
// The same inside AppPaths::imagesDir(); none when that folder cannot be had.
std::optional<std::filesystem::path> resolveConfinedImagePath(const std::string& stored);

// One plain part of a path: not empty, not "." or "..", without a separator, a control
// character or one of the characters Windows reserves (<>:"|?*).
bool isPlainPathPart(const std::string& part);

// A folder of screenshots under the images folder: one or more plain parts joined by "/".
bool isPlainImageFolder(const std::string& folder);
// The folder of a trade's screenshots ("<trade id>") and of a setup's images
// ("setups/<setup id>"); empty, which no folder check accepts, for an id that is not one
// plain part, so no id from another device can name another row's folder.
std::string tradeImageFolder(const std::string& tradeId);
std::string setupImageFolder(const std::string& setupId);

// A screenshot's file as image rows name it between devices: "<folder>/<name>", relative
// to the images folder, never a path of one machine. `stored` is read as this or another
// machine keeps it: its part below the last "images" folder of an absolute path, or the
// whole of a relative one; when that is not one plain file of `folder` (an older app's path
// elsewhere, a hostile one), the row's own `fileName` in `folder` stands for it. None for no
// path, or for a folder that is not plain (see isPlainImageFolder) or a name that is not one
// plain part.
std::optional<std::string> imageRelativeName(const std::optional<std::string>& stored, const std::string& folder,
                                             const std::string& fileName);

// Where a file of `folder` named `fileName` is written: <imagesRoot>/<folder>/<fileName>,
// with the folder created. None when the folder or the name is not plain or the folder, created,
// does not lie inside the images folder (a link leading out of it).
std::optional<std::filesystem::path> prepareConfinedImageTarget(const std::filesystem::path& imagesRoot,
                                                                const std::string& folder,
                                                                const std::string& fileName);

}  // namespace vp
