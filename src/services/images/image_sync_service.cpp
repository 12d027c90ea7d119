#include "services/images/image_sync_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>

#include <optional>
#include <system_error>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/setups_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/logging/sync_logger.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/app_paths.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/images/confined_image_path.h"
#include "services/platform/worker_pool.h"
#include "services/push_scope_helper.h"

namespace vp {

namespace fs = std::filesystem;

namespace {

constexpr size_t kPassSize = 10;
constexpr int kMaxPasses = 50;
constexpr int kMaxEmptyUploadPasses = 3;
constexpr int kEmptyDownloadPassesToStop = 2;

constexpr const char* kTradeImages = "trade_images";
constexpr const char* kSetupImages = "setup_images";
constexpr const char* kResearchEntries = "research_entries";

}  // namespace

struct ImageSyncService::UploadJob {
  std::string table;
  std::string id;
  std::optional<std::string> storedPath;
  std::string key;
};

// The lines of one kind of upload: a pass writes debug lines naming the kind ("trade
// image"), a targeted upload writes sync-log lines under its operation's name.
struct ImageSyncService::Voice {
  bool targeted = false;
  std::string name;

  void line(const std::string& text) const {
    if (targeted) {
      SyncLogger::log(name + ": " + text);
    } else {
      debugLog("ImageSync", text);
    }
  }
  void skipNoPath(const std::string& id) const {
    line(targeted ? "SKIP " + id + " — localPath null" : "SKIP " + name + " " + id + ": localPath is null");
  }
  void skipMissing(const std::string& id, const std::string& stored) const {
    line(targeted ? "SKIP " + id + " — file missing at " + stored
                  : "SKIP " + name + " " + id + ": file not found at " + stored);
  }
  void uploading(const std::string& id, const std::string& stored, uintmax_t size, const std::string& key) const {
    if (!targeted)
      line("Uploading " + name + " " + id + ": " + stored + " (" + std::to_string(size) + " bytes) → " + key);
  }
  void ok(const std::string& id) const { line(targeted ? "OK " + id : "Uploaded " + name + ": " + id); }
  void fail(const std::string& id, const std::string& key) const {
    line(targeted ? "FAIL " + id + " → " + key : "FAILED to upload " + name + " " + id);
  }
};

namespace {

ImageSyncService::UploadJob tradeJob(const db::TradeImage& row) {
  return {kTradeImages, row.id, row.localPath, row.storagePath};
}
ImageSyncService::UploadJob setupJob(const db::SetupImage& row) {
  return {kSetupImages, row.id, row.localPath, row.storagePath};
}
ImageSyncService::UploadJob researchJob(const db::ResearchEntry& row, const std::string& userId) {
  return {kResearchEntries, row.id, row.screenshotPath,
          ImageSyncService::researchScreenshotKey(userId, row.studyId, row.id, row.screenshotPath.value_or(""))};
}

struct DownloadJob {
  std::string noun;  // "trade image", "setup image"
  std::string id;
  std::string storagePath;
  std::string folder;  // the trade's or setup's folder under the images folder
  std::string fileName;
};

// Where a row's missing file goes: its own folder, under the name its stored path ends in.
// None (with the skip line) for a path that does not re-root there; the row's file is then
// never written.
std::optional<std::string> downloadName(const fs::path& root, const std::string& noun, const std::string& id,
                                        const std::string& folder, const std::string& stored) {
  const auto rerooted = root.empty() ? std::nullopt : AppPaths::rerootImagePath(stored, root.string());
  if (rerooted) {
    const fs::path path = fs::path(*rerooted).lexically_normal();
    const std::string name = path.filename().string();
    if (isPlainImageFolder(folder) && isPlainPathPart(name) && path == (root / folder / name).lexically_normal())
      return name;
  }
  debugLog("ImageSync", "SKIP " + noun + " " + id + ": local path does not re-root into its folder: " + stored);
  return std::nullopt;
}

}  // namespace

ImageSyncService::ImageSyncService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<CloudStorageService> cloud,
                                   Namespaces uploadNamespaces, Options options)
    : _db(std::move(db)),
      _cloud(std::move(cloud)),
      _namespaces(std::move(uploadNamespaces)),
      _options(std::move(options)) {}

std::string ImageSyncService::researchScreenshotKey(const std::string& userId, const std::string& studyId,
                                                    const std::string& entryId, const std::string& screenshotPath) {
  const auto dot = screenshotPath.rfind('.');
  std::string extension;
  if (dot != std::string::npos && screenshotPath.find_first_of("/\\", dot) == std::string::npos)
    extension = screenshotPath.substr(dot + 1);
  return "users/" + userId + "/research/" + studyId + "/" + entryId + "/screenshot." + extension;
}

bool ImageSyncService::_everyNamespace() const {
  for (const auto& ns : allNamespaces())
    if (!_namespaces.count(ns)) return false;
  return true;
}

bool ImageSyncService::_inScope(const std::string& table, const std::string& id) {
  return _everyNamespace() || _namespaces.count(PushScopeHelper(*_db).namespaceFor(table, id)) > 0;
}

fs::path ImageSyncService::_imagesRoot() const {
  try {
    return _options.imagesDir ? _options.imagesDir() : AppPaths::imagesDir();
  } catch (...) {
    return {};  // not determined: nothing resolves
  }
}

std::vector<ImageSyncService::UploadJob> ImageSyncService::_pendingTradeJobs(const std::string& userId) {
  std::vector<UploadJob> jobs;
  auto& dao = _db->tradeImagesDao();
  if (_everyNamespace()) {
    for (const auto& row : dao.getNotUploadedImages(userId)) jobs.push_back(tradeJob(row));
    return jobs;
  }
  // Rows the mode keeps here must not hold back those it sends: choose among all.
  for (const auto& row : dao.getAllImagesForUser(userId)) {
    if (jobs.size() == kPassSize) break;
    if (!row.uploadedAt && _inScope(kTradeImages, row.id)) jobs.push_back(tradeJob(row));
  }
  return jobs;
}

std::vector<ImageSyncService::UploadJob> ImageSyncService::_pendingSetupJobs(const std::string& userId) {
  std::vector<UploadJob> jobs;
  auto& dao = _db->setupsDao();
  if (_everyNamespace()) {
    for (const auto& row : dao.getNotUploadedImages(userId)) jobs.push_back(setupJob(row));
    return jobs;
  }
  for (const auto& row : dao.getAllImagesForUser(userId)) {
    if (jobs.size() == kPassSize) break;
    if (!row.uploadedAt && _inScope(kSetupImages, row.id)) jobs.push_back(setupJob(row));
  }
  return jobs;
}

std::vector<ImageSyncService::UploadJob> ImageSyncService::_pendingResearchJobs(const std::string& userId) {
  std::vector<UploadJob> jobs;
  auto& dao = _db->researchDao();
  if (_everyNamespace()) {
    for (const auto& row : dao.getEntriesWithPendingScreenshots(userId)) jobs.push_back(researchJob(row, userId));
    return jobs;
  }
  for (const auto& row : dao.getAllEntriesForUser(userId)) {
    if (jobs.size() == kPassSize) break;
    if (!row.deletedAt && row.screenshotPath && !row.screenshotStoragePath && _inScope(kResearchEntries, row.id))
      jobs.push_back(researchJob(row, userId));
  }
  return jobs;
}

int ImageSyncService::getPendingUploadCount(const std::string& userId) {
  if (_everyNamespace()) {
    return static_cast<int>(_db->tradeImagesDao().countNotUploaded(userId) +
                            _db->setupsDao().countImagesNotUploaded(userId) +
                            static_cast<int64_t>(_db->researchDao().getEntriesWithPendingScreenshots(userId).size()));
  }
  int count = 0;
  for (const auto& row : _db->tradeImagesDao().getAllImagesForUser(userId))
    count += !row.uploadedAt && row.localPath && _inScope(kTradeImages, row.id);
  for (const auto& row : _db->setupsDao().getAllImagesForUser(userId))
    count += !row.uploadedAt && row.localPath && _inScope(kSetupImages, row.id);
  return count + static_cast<int>(_pendingResearchJobs(userId).size());
}

void ImageSyncService::_runUploads(std::shared_ptr<std::vector<UploadJob>> jobs, size_t index,
                                   std::shared_ptr<const Voice> voice, std::string userId, int count, CountDone done) {
  const fs::path root = _imagesRoot();
  for (; index < jobs->size(); ++index) {
    const UploadJob& job = (*jobs)[index];
    if (!job.storedPath) {
      voice->skipNoPath(job.id);
      continue;
    }
    std::optional<fs::path> file;
    uintmax_t size = 0;
    try {
      file = resolveConfinedImagePath(*job.storedPath, root);
      if (file) size = fs::file_size(*file);
    } catch (...) {
      done(count, std::current_exception());
      return;
    }
    if (!file) {
      voice->skipMissing(job.id, *job.storedPath);
      continue;
    }
    voice->uploading(job.id, *job.storedPath, size, job.key);
    auto self = shared_from_this();
    _cloud->uploadFile(*file, job.key, [self, jobs, index, voice, userId, count, done](bool ok) {
      const UploadJob& job = (*jobs)[index];
      if (!ok) {
        voice->fail(job.id, job.key);
        self->_runUploads(jobs, index + 1, voice, userId, count, done);
        return;
      }
      try {
        self->_db->transaction([&] {
          if (job.table == kTradeImages) {
            self->_db->tradeImagesDao().markAsUploaded(job.id);
          } else if (job.table == kSetupImages) {
            self->_db->setupsDao().markImageAsUploaded(job.id);
          } else {
            self->_db->researchDao().setScreenshotStoragePath(job.id, job.key);
          }
          const std::string ns = PushScopeHelper(*self->_db).namespaceFor(job.table, job.id);
          self->_db->syncQueueDao().enqueue(db::makeOutboxEntry(job.table, job.id, "upsert", userId, nowSeconds(), ns));
        });
      } catch (...) {
        done(count, std::current_exception());
        return;
      }
      voice->ok(job.id);
      self->_runUploads(jobs, index + 1, voice, userId, count + 1, done);
    });
    return;
  }
  done(count, nullptr);
}

void ImageSyncService::uploadPendingImages(const std::string& userId, CountDone done) {
  if (!_cloud) {
    debugLog("ImageSync", "uploadPendingImages: SKIPPED (cloud not enabled)");
    done(0, nullptr);
    return;
  }
  struct Phase {
    const char* noun;
    std::string header;
    std::vector<UploadJob> (ImageSyncService::*read)(const std::string&);
  };
  auto phases = std::make_shared<std::vector<Phase>>(std::vector<Phase>{
      {"trade image", "Trade images pending upload: ", &ImageSyncService::_pendingTradeJobs},
      {"setup image", "Setup images pending upload: ", &ImageSyncService::_pendingSetupJobs},
      {"research screenshot", "Research screenshots pending upload: ", &ImageSyncService::_pendingResearchJobs},
  });
  auto self = shared_from_this();
  // The step holds itself weakly; the handler of the transfer under way holds it strongly.
  auto run = std::make_shared<std::function<void(size_t, int)>>();
  std::weak_ptr<std::function<void(size_t, int)>> weakRun = run;
  *run = [self, phases, weakRun, userId, done](size_t at, int total) {
    if (at == phases->size()) {
      done(total, nullptr);
      return;
    }
    const Phase& phase = (*phases)[at];
    auto jobs = std::make_shared<std::vector<UploadJob>>();
    try {
      *jobs = ((*self).*phase.read)(userId);
    } catch (...) {
      done(total, std::current_exception());
      return;
    }
    std::string header = phase.header + std::to_string(jobs->size());
    if (at == 0) header += " (userId=" + userId + ")";
    debugLog("ImageSync", header);
    auto voice = std::make_shared<const Voice>(Voice{false, phase.noun});
    self->_runUploads(jobs, 0, voice, userId, 0,
                      [run = weakRun.lock(), at, total, done](int count, std::exception_ptr error) {
                        if (error) {
                          done(total + count, error);
                          return;
                        }
                        (*run)(at + 1, total + count);
                      });
  };
  (*run)(0, 0);
}

void ImageSyncService::_targeted(const char* name, const std::string& userId, const std::vector<std::string>& ids,
                                 std::function<std::vector<UploadJob>()> read, const char* pendingWord,
                                 CountDone done) {
  SyncLogger::log(std::string(name) + ": ids=" + std::to_string(ids.size()) +
                  ", isEnabled=" + (_cloud ? "true" : "false"));
  if (!_cloud || ids.empty()) {
    done(0, nullptr);
    return;
  }
  auto jobs = std::make_shared<std::vector<UploadJob>>();
  try {
    *jobs = read();
  } catch (...) {
    done(0, std::current_exception());
    return;
  }
  SyncLogger::log(std::string(name) + ": " + std::to_string(jobs->size()) + " " + pendingWord);
  _runUploads(jobs, 0, std::make_shared<const Voice>(Voice{true, name}), userId, 0, std::move(done));
}

void ImageSyncService::uploadTradeImages(const std::string& userId, const std::vector<std::string>& tradeIds,
                                         CountDone done) {
  _targeted(
      "uploadTradeImages", userId, tradeIds,
      [this, userId, tradeIds] {
        std::vector<UploadJob> jobs;
        for (const auto& row : _db->tradeImagesDao().getNotUploadedImagesForTrades(userId, tradeIds))
          if (_inScope(kTradeImages, row.id)) jobs.push_back(tradeJob(row));
        return jobs;
      },
      "pending images to upload", std::move(done));
}

void ImageSyncService::uploadSetupImages(const std::string& userId, const std::vector<std::string>& setupIds,
                                         CountDone done) {
  _targeted(
      "uploadSetupImages", userId, setupIds,
      [this, userId, setupIds] {
        std::vector<UploadJob> jobs;
        for (const auto& row : _db->setupsDao().getNotUploadedImagesForSetups(userId, setupIds))
          if (_inScope(kSetupImages, row.id)) jobs.push_back(setupJob(row));
        return jobs;
      },
      "pending images to upload", std::move(done));
}

void ImageSyncService::uploadStudyScreenshots(const std::string& userId, const std::vector<std::string>& studyIds,
                                              CountDone done) {
  _targeted(
      "uploadStudyScreenshots", userId, studyIds,
      [this, userId, studyIds] {
        std::vector<UploadJob> jobs;
        for (const auto& row : _db->researchDao().getEntriesWithPendingScreenshotsForStudies(userId, studyIds))
          if (_inScope(kResearchEntries, row.id)) jobs.push_back(researchJob(row, userId));
        return jobs;
      },
      "pending entries", std::move(done));
}

void ImageSyncService::downloadMissingImages(const std::string& userId, CountDone done) {
  if (!_cloud) {
    done(0, nullptr);
    return;
  }
  const fs::path root = _imagesRoot();
  auto jobs = std::make_shared<std::vector<DownloadJob>>();
  try {
    auto collect = [&](const char* noun, const std::string& id, const std::string& folder,
                       const std::optional<std::string>& stored, const std::string& storagePath, size_t& taken) {
      if (!stored || taken == kPassSize) return;
      if (!root.empty() && resolveConfinedImagePath(*stored, root)) return;  // present
      const auto name = downloadName(root, noun, id, folder, *stored);
      if (!name) return;
      jobs->push_back({noun, id, storagePath, folder, *name});
      ++taken;
    };
    size_t trades = 0;
    for (const auto& row : _db->tradeImagesDao().getAllImagesForUser(userId))
      collect("trade image", row.id, tradeImageFolder(row.tradeId), row.localPath, row.storagePath, trades);
    size_t setups = 0;
    for (const auto& row : _db->setupsDao().getAllImagesForUser(userId))
      collect("setup image", row.id, setupImageFolder(row.setupId), row.localPath, row.storagePath, setups);
  } catch (...) {
    done(0, std::current_exception());
    return;
  }
  auto self = shared_from_this();
  auto step = std::make_shared<std::function<void(size_t, int)>>();
  std::weak_ptr<std::function<void(size_t, int)>> weakStep = step;
  *step = [self, jobs, root, weakStep, done](size_t at, int count) {
    for (; at < jobs->size(); ++at) {
      const DownloadJob& job = (*jobs)[at];
      const auto target = prepareConfinedImageTarget(root, job.folder, job.fileName);
      if (!target) {
        debugLog("ImageSync", "SKIP " + job.noun + " " + job.id + ": its folder lies outside the images folder");
        continue;
      }
      self->_cloud->downloadFile(job.storagePath, *target, [step = weakStep.lock(), jobs, at, count](bool ok) {
        const DownloadJob& job = (*jobs)[at];
        if (ok) debugLog("ImageSync", "Downloaded " + job.noun + ": " + job.id);
        (*step)(at + 1, count + (ok ? 1 : 0));
      });
      return;
    }
    done(count, nullptr);
  };
  (*step)(0, 0);
}

void ImageSyncService::syncImages(const std::string& userId, CountDone done) {
  if (!_cloud) {
    debugLog("ImageSync", "syncImages: SKIPPED (cloud not enabled, cloud=null)");
    done(0, nullptr);
    return;
  }
  debugLog("ImageSync", "Starting image sync for user: " + userId);
  _uploadPasses(userId, 0, 0, 0, std::move(done));
}

void ImageSyncService::_uploadPasses(std::string userId, int pass, int emptyPasses, int total, CountDone done) {
  int pending = 0;
  try {
    pending = pass < kMaxPasses ? getPendingUploadCount(userId) : 0;
  } catch (...) {
    done(total, std::current_exception());
    return;
  }
  if (pending == 0) {
    _downloadPasses(std::move(userId), 0, 0, total, std::move(done));
    return;
  }
  auto self = shared_from_this();
  uploadPendingImages(userId, [self, userId, pass, emptyPasses, total, pending, done](int n, std::exception_ptr error) {
    if (error) {
      done(total + n, error);
      return;
    }
    if (n > 0) {
      self->_uploadPasses(userId, pass + 1, 0, total + n, done);
      return;
    }
    const int counter = emptyPasses + 1;
    if (counter > kMaxEmptyUploadPasses) {
      debugLog("ImageSync", "Upload: " + std::to_string(pending) + " still pending after " + std::to_string(counter) +
                                " retries, stopping");
      self->_downloadPasses(userId, 0, 0, total, done);
      return;
    }
    const int factor = 1 << counter;
    debugLog("ImageSync", "Upload: 0/" + std::to_string(pending) + " succeeded, retry " + std::to_string(counter) +
                              " in " + std::to_string(factor) + "s");
    QTimer::singleShot(self->_options.retryUnit * factor, [self, userId, pass, counter, total, done] {
      self->_uploadPasses(userId, pass + 1, counter, total, done);
    });
  });
}

void ImageSyncService::_downloadPasses(std::string userId, int pass, int emptyPasses, int total, CountDone done) {
  if (pass >= kMaxPasses || emptyPasses >= kEmptyDownloadPassesToStop) {
    debugLog("ImageSync", "Image sync complete. Total synced: " + std::to_string(total));
    done(total, nullptr);
    return;
  }
  auto self = shared_from_this();
  downloadMissingImages(userId, [self, userId, pass, emptyPasses, total, done](int n, std::exception_ptr error) {
    if (error) {
      done(total + n, error);
      return;
    }
    self->_downloadPasses(userId, pass + 1, n > 0 ? 0 : emptyPasses + 1, total + n, done);
  });
}

}  // namespace vp

namespace vp {

struct ImageSyncService::FetchRun {
  std::string userId;
  FetchNotice notice;
  CountDone done;
  std::set<std::string> failedNow;  // not tried again in this run
  int passes = 0;
  int total = 0;
};

void ImageSyncService::fetchPulledImages(const std::string& userId, FetchNotice notice, CountDone done) {
  if (!_cloud) {
    if (done) done(0, nullptr);
    return;
  }
  if (_fetching) {
    _fetchAgain = true;
    if (done) done(0, nullptr);
    return;
  }
  _fetching = true;
  auto run = std::make_shared<FetchRun>();
  run->userId = userId;
  run->notice = std::move(notice);
  run->done = std::move(done);
  _fetchPass(std::move(run));
}

void ImageSyncService::_fetchPass(std::shared_ptr<FetchRun> run) {
  if (run->passes >= kMaxPasses) return _fetchEnd(std::move(run), nullptr);
  ++run->passes;
  const fs::path root = _imagesRoot();
  struct Found {
    std::vector<DownloadJob> jobs;
    std::vector<std::string> refused;  // files that may not be written where their rows say
    std::exception_ptr error;
  };
  // The handlers run on the application's thread and hold the last references there:
  // nothing of the run or the service is released on the worker.
  workerPool().start([self = shared_from_this(), run = std::move(run), root, failures = _fetchFailures]() mutable {
    Found found;
    try {
      // Each kind takes up to a pass's worth, those that never failed first.
      auto take = [&](const char* noun, const auto& rows, auto folderOf) {
        std::vector<std::pair<int, DownloadJob>> missing;
        for (const auto& row : rows) {
          if (!row.localPath || !row.uploadedAt || run->failedNow.count(row.id)) continue;
          if (root.empty() || resolveConfinedImagePath(*row.localPath, root)) continue;
          const std::string folder = folderOf(row);
          const auto name = downloadName(root, noun, row.id, folder, *row.localPath);
          if (!name) {
            found.refused.push_back(row.id);
            continue;
          }
          const auto failed = failures.find(row.id);
          missing.push_back({failed == failures.end() ? 0 : failed->second,
                             DownloadJob{noun, row.id, row.storagePath, folder, *name}});
        }
        std::stable_sort(missing.begin(), missing.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < missing.size() && i < kPassSize; ++i)
          found.jobs.push_back(std::move(missing[i].second));
      };
      take("trade image", self->_db->tradeImagesDao().getAllImagesForUser(run->userId),
           [](const db::TradeImage& row) { return tradeImageFolder(row.tradeId); });
      take("setup image", self->_db->setupsDao().getAllImagesForUser(run->userId),
           [](const db::SetupImage& row) { return setupImageFolder(row.setupId); });
    } catch (...) {
      found.error = std::current_exception();
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = std::move(self), run = std::move(run), root, found = std::move(found)]() mutable {
          if (found.error) return self->_fetchEnd(std::move(run), found.error);
          auto jobs = std::make_shared<std::vector<DownloadJob>>(std::move(found.jobs));
          if (run->notice) {
            for (const auto& id : found.refused) run->notice(id, Fetch::failed);
            for (const auto& job : *jobs) run->notice(job.id, Fetch::queued);
          }
          auto step = std::make_shared<std::function<void(size_t, int)>>();
          std::weak_ptr<std::function<void(size_t, int)>> weakStep = step;
          *step = [self, run, jobs, root, weakStep](size_t at, int count) {
            for (; at < jobs->size(); ++at) {
              const DownloadJob& job = (*jobs)[at];
              const auto target = prepareConfinedImageTarget(root, job.folder, job.fileName);
              if (target) {
                self->_cloud->downloadFile(job.storagePath, *target,
                                           [self, run, jobs, at, count, step = weakStep.lock()](bool ok) {
                                             const DownloadJob& job = (*jobs)[at];
                                             if (ok) {
                                               self->_fetchFailures.erase(job.id);
                                               debugLog("ImageSync", "Downloaded " + job.noun + ": " + job.id);
                                             } else {
                                               ++self->_fetchFailures[job.id];
                                               run->failedNow.insert(job.id);
                                             }
                                             if (run->notice) run->notice(job.id, ok ? Fetch::landed : Fetch::failed);
                                             (*step)(at + 1, count + (ok ? 1 : 0));
                                           });
                return;
              }
              debugLog("ImageSync", "SKIP " + job.noun + " " + job.id + ": its folder lies outside the images folder");
              run->failedNow.insert(job.id);
              if (run->notice) run->notice(job.id, Fetch::failed);
            }
            run->total += count;
            if (count > 0) return self->_fetchPass(run);
            self->_fetchEnd(run, nullptr);
          };
          (*step)(0, 0);
        },
        Qt::QueuedConnection);
  });
}

void ImageSyncService::_fetchEnd(std::shared_ptr<FetchRun> run, std::exception_ptr error) {
  _fetching = false;
  if (run->done) run->done(run->total, error);
  if (std::exchange(_fetchAgain, false)) fetchPulledImages(run->userId, run->notice, {});
}

}  // namespace vp
