#pragma once
// Folders and files only their owner may read: the journal is a trader's whole record.
// Modes are set explicitly after creation, so the process umask cannot widen them.
// Folders and files that already exist keep their modes.
#include <filesystem>
#include <system_error>

namespace vp {

inline constexpr std::filesystem::perms kPrivateFolderMode = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kPrivateFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Creates `dir` and its missing parents, each made one 0700. Throws
// std::filesystem::filesystem_error (also when a file stands where a folder should be).
void createPrivateDirectories(const std::filesystem::path& dir);
// Creates an empty file 0600 when nothing is at `file`; false with `ec` set when it could
// not be made. An existing file is left as it is (true).
bool createPrivateFile(const std::filesystem::path& file, std::error_code& ec);
// Sets 0600 on a file the program has just written (a copy, a temporary file).
void makePrivate(const std::filesystem::path& file, std::error_code& ec);

}  // namespace vp
