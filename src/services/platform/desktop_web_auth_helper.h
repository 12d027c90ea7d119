#pragma once
// The browser sign-in of the desktop: the system browser shows the sign-in page, and the
// redirect to our scheme starts a second copy of the program (through the desktop entry
// registered for the scheme), which hands the address to this one over a local socket and
// quits.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

#include "services/platform/web_auth_helper.h"

class QLocalServer;
class QTimer;

namespace vp {

inline constexpr int kWebAuthTimeoutMs = 300'000;

// The local socket's name for this user.
QString webAuthServerName();

class DesktopWebAuthHelper final : public QObject, public backend::WebAuthHelper {
  Q_OBJECT
 public:
  using OpenUrl = std::function<bool(const QString& url)>;
  // Makes this program the handler of a scheme before the browser is sent there.
  using RegisterScheme = std::function<void(const QString& scheme)>;
  // `openUrl` defaults to the system browser, `registerScheme` to the desktop entry of the
  // running program in the user's folders (Linux; elsewhere nothing).
  explicit DesktopWebAuthHelper(QString serverName = webAuthServerName(), int timeoutMs = kWebAuthTimeoutMs,
                                OpenUrl openUrl = {}, RegisterScheme registerScheme = {}, QObject* parent = nullptr);
  ~DesktopWebAuthHelper() override;

  // A flow under way is closed ("CANCELED") by the next one.
  void authenticate(const std::string& url, const std::string& callbackScheme,
                    std::function<void(const Outcome&)> done) override;
  // An address that reached the program another way (the app's own link channel): taken,
  // and true, only when a sign-in waits for an address of its scheme.
  bool offerCallback(const QString& url);

 private:
  void _finish(const Outcome& outcome);
  void _onConnection();
  bool _listen();

  QString _serverName;
  int _timeoutMs;
  OpenUrl _openUrl;
  RegisterScheme _registerScheme;
  QLocalServer* _server = nullptr;  // owned through QObject
  QTimer* _timer = nullptr;         // owned through QObject
  std::string _scheme;
  std::function<void(const Outcome&)> _done;
};

// The second copy's part: sends `url` to the running program. False when none listens.
bool forwardWebAuthCallback(const QString& serverName, const QString& url, int timeoutMs = 3000);

// Writes the desktop entry that opens `executable` for addresses of `scheme` into
// `applicationsDir`, and makes it the scheme's handler in `mimeappsList` (other lines of
// that file stay). False when a file cannot be written.
bool registerUrlSchemeHandler(const QString& applicationsDir, const QString& mimeappsList, const QString& executable,
                              const QString& scheme);

// The address of our scheme among the program's arguments, when it was started for one.
std::optional<QString> webAuthCallbackArgument(const QStringList& arguments);

}  // namespace vp
