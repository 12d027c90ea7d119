#pragma once
// What the app asks of an updater, and what it hears back. The updater reads the feed,
// offers a newer version in its own windows, downloads and checks it; the app only points
// it at the feed, starts checks and listens to its reports.
#include <functional>
#include <optional>
#include <string>

#include "services/update/appcast.h"

namespace vp::update {

enum class UpdaterEvent { error, checkingForUpdate, updateAvailable, updateNotAvailable, updateDownloaded, beforeQuitForUpdate };

struct UpdaterReport {
  UpdaterEvent event = UpdaterEvent::error;
  std::optional<AppcastItem> item;
  std::string error;
};

class UpdaterListener {
 public:
  virtual ~UpdaterListener() = default;
  virtual void onUpdaterReport(const UpdaterReport& report) = 0;
};

class AutoUpdater {
 public:
  virtual ~AutoUpdater() = default;
  // Throws std::invalid_argument for an address the updater will not read.
  virtual void setFeedUrl(const std::string& address) = 0;
  virtual void setScheduledCheckInterval(int seconds) = 0;
  // A background check only reports; an interactive one also shows its windows.
  virtual void checkForUpdates(bool inBackground) = 0;
  virtual void addListener(UpdaterListener* listener) = 0;
  virtual void removeListener(UpdaterListener* listener) = 0;
};

// The windows of an interactive check; the updater calls them on the UI thread.
class UpdaterWindows {
 public:
  virtual ~UpdaterWindows() = default;
  virtual void showChecking() = 0;
  // `answer(true)` downloads it.
  virtual void showOffer(const AppcastItem& item, std::function<void(bool download)> answer) = 0;
  virtual void showUpToDate() = 0;
  // A verified download that is not run here: where it lies, to be installed from there.
  virtual void showDownloaded(const AppcastItem& item, const std::string& filePath) = 0;
  virtual void showError(const std::string& message) = 0;
};

}  // namespace vp::update
