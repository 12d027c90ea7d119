#pragma once
// Keeps the app up to date: points the updater at this platform's feed, checks every four
// hours and once at start-up, lets the user (the settings' About section, or the host side
// through the updates channel) start an interactive check, and turns a silently found
// update into one interactive check. When the updater is about to install, the app quits
// through its own exit request, so the shut-down steps run.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "services/update/auto_updater.h"
#include "services/update/method_channel.h"

namespace vp::update {

inline constexpr int kUpdateCheckIntervalSeconds = 14400;

// "linux" or "windows": the suffix of this build's feed.
std::string currentUpdatePlatform();

class UpdateService : public QObject, public UpdaterListener {
  Q_OBJECT
 public:
  // `quit` ends the app with the given code through its exit request.
  UpdateService(std::shared_ptr<AutoUpdater> updater, std::string feedAddress, std::string platform,
                std::shared_ptr<MethodChannel> channel, std::function<void(int exitCode)> quit,
                QObject* parent = nullptr);
  ~UpdateService() override;

  // Throws what the updater throws; then the service stays uninitialised.
  void init();
  void checkForUpdates();
  void dispose();

  bool initialised() const { return _initialised; }
  bool promptRaised() const { return _promptRaised; }
  const std::string& feedAddress() const { return _feedAddress; }

  void onUpdaterReport(const UpdaterReport& report) override;

 private:
  std::shared_ptr<AutoUpdater> _updater;
  std::string _feedAddress;  // the build setting's, before the platform suffix
  std::string _platform;
  std::shared_ptr<MethodChannel> _channel;
  std::function<void(int)> _quit;
  bool _initialised = false;
  bool _promptRaised = false;
  bool _disposed = false;
};

}  // namespace vp::update
