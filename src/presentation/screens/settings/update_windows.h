#pragma once
// The windows of an interactive update check, as dialogs over the app's window: "Checking
// for update…", the offer of a newer version, "Already up to date.", where a verified
// download lies, and a failure.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "services/update/auto_updater.h"

namespace vp {

class UrlLauncher;

class QtUpdaterWindows final : public update::UpdaterWindows {
 public:
  // `context` gives the widget whose window hosts the dialogs (none: nothing is shown);
  // `launcher` opens the download's folder.
  QtUpdaterWindows(std::function<QWidget*()> context, std::shared_ptr<UrlLauncher> launcher);

  void showChecking() override;
  void showOffer(const update::AppcastItem& item, std::function<void(bool download)> answer) override;
  void showUpToDate() override;
  void showDownloaded(const update::AppcastItem& item, const std::string& filePath) override;
  void showError(const std::string& message) override;

  // The dialog now shown, for tests.
  QWidget* current() const { return _current; }

 private:
  void _closeCurrent();
  void _show(const QString& title, const QString& message, const QString& noLabel, const QString& yesLabel,
             std::function<void(bool)> answer);

  std::function<QWidget*()> _context;
  std::shared_ptr<UrlLauncher> _launcher;
  QPointer<QWidget> _current;
};

// "Update available": the version on offer and the one running.
QString updateOfferMessage(const update::AppcastItem& item);
QString updateDownloadedMessage(const update::AppcastItem& item, const QString& filePath);

}  // namespace vp
