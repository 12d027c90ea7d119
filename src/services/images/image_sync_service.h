#pragma once
// Moves screenshot files between the images folder and the cloud object store: uploads the
// files of rows not in the store yet (trade screenshots, setup images, research-entry
// screenshots), marks those rows and queues them for the row push; downloads files that a
// row names and this machine lacks. Only rows whose push namespace the storage mode sends
// are uploaded. Files are read only inside the images folder, and a download is written
// only to the row's own folder there.
//
// Runs on the thread of the backend client, one row after the other; every operation ends
// in its handler. Hold it in a shared_ptr (the handlers keep it alive).
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vp::db {
class AppDatabase;
}

namespace vp {

class CloudStorageService;

struct ImageSyncOptions {
  std::function<std::filesystem::path()> imagesDir;  // AppPaths::imagesDir when empty
  // The pause after the n-th empty upload pass of syncImages is 2^n times this.
  std::chrono::milliseconds retryUnit{1000};
};

class ImageSyncService : public std::enable_shared_from_this<ImageSyncService> {
 public:
  using Namespaces = std::set<std::string>;
  // The number of files moved; `error` set when a database or file-system error ended the
  // operation early (the count is then what was done before it).
  using CountDone = std::function<void(int count, std::exception_ptr error)>;

  using Options = ImageSyncOptions;

  static Namespaces allNamespaces() { return {"general", "broker", "mentor"}; }

  // `cloud` null: cloud storage is off and every operation moves nothing.
  ImageSyncService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<CloudStorageService> cloud,
                   Namespaces uploadNamespaces = allNamespaces(), Options options = {});

  bool hasCloud() const { return _cloud != nullptr; }

  // One pass: at most 10 pending rows of each kind.
  void uploadPendingImages(const std::string& userId, CountDone done);
  // Every pending row of those trades, setups or studies, once; lines go to the sync log.
  void uploadTradeImages(const std::string& userId, const std::vector<std::string>& tradeIds, CountDone done);
  void uploadSetupImages(const std::string& userId, const std::vector<std::string>& setupIds, CountDone done);
  void uploadStudyScreenshots(const std::string& userId, const std::vector<std::string>& studyIds, CountDone done);
  // One pass: at most 10 missing trade images, then 10 missing setup images.
  void downloadMissingImages(const std::string& userId, CountDone done);
  // What became of one screenshot file in fetchPulledImages.
  enum class Fetch { queued, landed, failed };
  using FetchNotice = std::function<void(const std::string& imageId, Fetch what)>;
  // After a pull: the files of uploaded live trade screenshots and setup images that this
  // machine lacks, 10 of each kind a pass, passes until one fetches nothing. Rows are read
  // and files looked for on a worker; the transfers stream on this thread's event loop. A file that failed waits for a later
  // call, and then comes after those that never failed. One run at a time: a call during a
  // run makes it run once more. `notice` hears each file (on this thread).
  void fetchPulledImages(const std::string& userId, FetchNotice notice, CountDone done);

  // Upload passes with growing pauses until nothing is pending, then download passes until
  // two find nothing.
  void syncImages(const std::string& userId, CountDone done);
  // Files still to upload (research screenshots count at most 10). Throws on a database
  // error.
  int getPendingUploadCount(const std::string& userId);

  // The object key of a research entry's screenshot.
  static std::string researchScreenshotKey(const std::string& userId, const std::string& studyId,
                                           const std::string& entryId, const std::string& screenshotPath);

  struct UploadJob;
  struct Voice;

 private:
  bool _inScope(const std::string& table, const std::string& id);
  bool _everyNamespace() const;
  std::filesystem::path _imagesRoot() const;
  std::vector<UploadJob> _pendingTradeJobs(const std::string& userId);
  std::vector<UploadJob> _pendingSetupJobs(const std::string& userId);
  std::vector<UploadJob> _pendingResearchJobs(const std::string& userId);
  void _targeted(const char* name, const std::string& userId, const std::vector<std::string>& ids,
                 std::function<std::vector<UploadJob>()> read, const char* pendingWord, CountDone done);
  void _runUploads(std::shared_ptr<std::vector<UploadJob>> jobs, size_t index, std::shared_ptr<const Voice> voice,
                   std::string userId, int count, CountDone done);
  void _uploadPasses(std::string userId, int pass, int emptyPasses, int total, CountDone done);
  void _downloadPasses(std::string userId, int pass, int emptyPasses, int total, CountDone done);
  struct FetchRun;
  void _fetchPass(std::shared_ptr<FetchRun> run);
  void _fetchEnd(std::shared_ptr<FetchRun> run, std::exception_ptr error);

  std::shared_ptr<db::AppDatabase> _db;
  std::shared_ptr<CloudStorageService> _cloud;
  Namespaces _namespaces;
  Options _options;
  // Of fetchPulledImages, touched on this thread only.
  bool _fetching = false;
  bool _fetchAgain = false;
  std::map<std::string, int> _fetchFailures;  // image id -> failed tries
};

}  // namespace vp
