#pragma once
// Where the program keeps its files: the data folder "Vorn Plix" under the application-support
// folder with the database family, the images folder and the sync log. Earlier versions kept
// the database in the documents folder and images in "images" folders under the documents
// and application-support folders; those are moved here once.
//
// Static operations over process-wide state. Calls block (file work) and are thread-safe;
// the first dbDirectory call for a name does the move, later and concurrent calls share it.
#include <filesystem>
#include <optional>
#include <string>

namespace vp {

class AppPaths {
 public:
  // The data folder, created with its parents. Throws std::filesystem::filesystem_error.
  static std::filesystem::path dataDir();
  // The folder of database `baseName` (file baseName + ".sqlite"): the data folder after the
  // one-time move of a legacy database; the documents folder when anything fails (logged).
  // Throws only when the documents folder itself cannot be found.
  static std::string dbDirectory(const std::string& baseName);
  // The documents folder (not cached). Throws when it cannot be found.
  static std::filesystem::path legacyDir();
  // The images folder, created with its parents; a failure of the first call is repeated.
  static std::filesystem::path imagesDir();
  // Moves the files of both legacy image folders; never throws (failures are logged).
  static void migrateImagesInBackground();
  // The re-rooted path when that file exists in the images folder; else `stored`.
  static std::string resolveImageSync(const std::string& stored);
  // Maps a stored image path (an older absolute one, or relative) into `root`; none when it
  // has no part after its last "images" component or would leave `root`.
  static std::optional<std::string> rerootImagePath(const std::string& stored,
                                                    const std::string& root);

  // The move itself: answers the folder to use. Exposed for tests.
  static std::string migrateDb(const std::filesystem::path& legacy, const std::string& baseName,
                               const std::filesystem::path& data);
  static void migrateImages(const std::filesystem::path& source,
                            const std::filesystem::path& target);
  // Forgets the cached folders and results (tests only).
  static void resetForTesting();
};

}  // namespace vp
