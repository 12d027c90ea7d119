#pragma once
// Shown in place of every screen when the journal could not be opened: what failed, the
// file (selectable), that it was left untouched, and "Show in folder" / "Quit". It reads
// and writes nothing itself.
#include <QString>
#include <QWidget>

#include <functional>

#include "data/database/app_database.h"

class QLabel;

namespace vp {

class JournalErrorScreen : public QWidget {
  Q_OBJECT
 public:
  JournalErrorScreen(const db::DatabaseOpenError& error, QWidget* parent = nullptr);

  // The one sentence saying what failed.
  static QString sentenceFor(const db::DatabaseOpenError& error);

  QString sentence() const;
  QString filePath() const;
  QLabel* pathLabel() const { return _path; }
  // Default: the file's folder in the desktop's file manager.
  void setOnShowInFolder(std::function<void(const QString& folder)> handler) { _onShowInFolder = std::move(handler); }
  // Default: closes the window.
  void setOnQuit(std::function<void()> handler) { _onQuit = std::move(handler); }
  void showInFolder();
  void quit();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* _sentence = nullptr;
  QLabel* _path = nullptr;
  QString _folder;
  std::function<void(const QString&)> _onShowInFolder;
  std::function<void()> _onQuit;
};

}  // namespace vp
