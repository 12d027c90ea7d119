#pragma once
// The single-instance hand-off of links: the running program listens on a local socket in a
// folder only this user may enter (0700), one socket per data folder; a second start given
// a link hands it over there and ends. Each connection carries one line, the link.
#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

class QLocalServer;

namespace vp::app {

// The socket's full path for the data folder, in $XDG_RUNTIME_DIR or else in a folder of
// this user's under the temporary folder (made 0700; one that is not this user's own, or
// that others may enter, is not used). None, with *why, when there is no such folder.
std::optional<QString> linkChannelName(const std::filesystem::path& dataDir, std::string* why = nullptr);

class LinkChannel : public QObject {
  Q_OBJECT
 public:
  explicit LinkChannel(QString name, QObject* parent = nullptr);
  ~LinkChannel() override;
  // False when the socket cannot be made (the reason is logged).
  bool listen();
  const QString& name() const { return _name; }

 signals:
  void linkReceived(const QString& link);

 private:
  void _onConnection();
  QString _name;
  QLocalServer* _server = nullptr;  // owned through QObject
};

inline constexpr const char* kLinkHandedOverMessage = "The link was handed to the running Vorn Plix.";
inline constexpr const char* kLinkNotHandedOverMessage =
    "Vorn Plix is already running but did not take the link. Open the link again in a moment.";

// Sends `link` to the program listening on `name`; false when none answers in time.
bool handLinkToRunningInstance(const QString& name, const QString& link, int timeoutMs = 3000);

// The first argument that is a link the program takes: an address of its sign-in scheme, or
// an http(s) address of a mail's verify link.
std::optional<QString> linkArgument(const QStringList& arguments);

}  // namespace vp::app
