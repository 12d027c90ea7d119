// vorn-plix-cloud: the cloud backend over PostgreSQL. Prints "listening on <address>" once it
// takes requests, and stops on SIGINT or SIGTERM.
// `vorn-plix-cloud --owner-db <conninfo> role <email> mentor|trader` sets an account's role.
#include "account_role.h"
#include "cloud_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Carries a signal into the event loop: onSignal writes to end 1 and the notifier in main watches
// end 0. Both stay -1 until main calls pipe(), and the handlers are installed after that, so
// onSignal finds a real descriptor.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where just the async-signal-safe functions may be called. That rules out
// Qt and printf; write() is allowed, so the handler sends one byte and leaves the stopping to the
// event loop.
void onSignal(int) {
  const char byte = 1;
  // The result is taken because write() may be declared as one whose result must be used. A
  // failure could not be handled here, and one byte is enough to make the read end ready.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Errors go to stderr, apart from the lines printed on stdout. The 1 it returns lets main report
// and leave in one statement.
int fail(const QString& message) {
  std::fprintf(stderr, "vorn-plix-cloud: %s\n", qPrintable(message));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Must exist before parser.process(app), the socket notifier and exec(), which all work on the
  // application object.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vorn-plix-cloud"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Vorn Plix cloud server"));
  parser.addHelpOption();
  const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                   QStringLiteral("Folder of the secrets and objects."),
                                   QStringLiteral("path"));
  const QCommandLineOption db(QStringLiteral("db"),
                              QStringLiteral("libpq connection string of the login role."),
                              QStringLiteral("conninfo"));
  const QCommandLineOption ownerDb(
      QStringLiteral("owner-db"),
      QStringLiteral("Connection string of the owner role; migrations run first when given."),
      QStringLiteral("conninfo"));
  const QCommandLineOption sqlDir(QStringLiteral("sql-dir"),
                                  QStringLiteral("Folder holding auth/ and migrations/."),
                                  QStringLiteral("path"));
  const QCommandLineOption bind(QStringLiteral("bind"),
                                QStringLiteral("Address to listen on (127.0.0.1)."),
                                QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption port(QStringLiteral("port"),
                                QStringLiteral("Port to listen on; 0 picks a free one."),
                                QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption lifetime(QStringLiteral("access-token-lifetime"),
                                    QStringLiteral("Lifetime of access tokens in seconds."),
                                    QStringLiteral("seconds"), QStringLiteral("3600"));
  const QCommandLineOption autoConfirm(
      QStringLiteral("auto-confirm"),
      QStringLiteral("Developer's own machine only: confirm new sign-ups at once and sign them in "
                     "(a taken address is then told apart from a new one). Refused with a --bind "
                     "that is not a loopback address."));
  const QCommandLineOption rowCap(QStringLiteral("row-cap"),
                                  QStringLiteral("Most rows one read returns."),
                                  QStringLiteral("rows"), QStringLiteral("1000"));
  const QCommandLineOption testIdentity(
      QStringLiteral("test-identity"),
      QStringLiteral("Tests and development only: provider sign-in signs this address in."),
      QStringLiteral("email"));
  const QCommandLineOption noRateLimits(
      QStringLiteral("no-auth-rate-limits"),
      QStringLiteral("Tests only: sign-in, sign-up, mails and codes may be tried without limit."));
  const QCommandLineOption listenDb(
      QStringLiteral("listen-db"),
      QStringLiteral("Connection string of realtime's LISTEN, straight to PostgreSQL (not through "
                     "a pooler in transaction mode); --db when not given."),
      QStringLiteral("conninfo"));
  const QCommandLineOption trustedProxies(
      QStringLiteral("trusted-proxies"),
      QStringLiteral("Proxies whose forwarded-for header names the caller: addresses or CIDRs, "
                     "comma-separated (none)."),
      QStringLiteral("list"), QString());
  const QCommandLineOption forwardedHeader(
      QStringLiteral("forwarded-header"),
      QStringLiteral("The header the trusted proxies write: x-forwarded-for or forwarded."),
      QStringLiteral("name"), QStringLiteral("x-forwarded-for"));
  // Supplies the defaults of the next three options, so the numbers live in ServerConfig alone.
  // They go into the parser as text and come back through positive() below.
  const vp::cloud::ServerConfig defaults;
  const QCommandLineOption workers(QStringLiteral("workers"),
                                   QStringLiteral("Worker threads, each with a database connection."),
                                   QStringLiteral("count"), QString::number(defaults.workerCount));
  const QCommandLineOption maxConnections(
      QStringLiteral("max-connections"), QStringLiteral("Open connections in all."),
      QStringLiteral("count"), QString::number(defaults.maxConnections));
  const QCommandLineOption maxPerAddress(
      QStringLiteral("max-connections-per-address"),
      QStringLiteral("Open connections of one caller's address (an IPv6 caller: its /64)."),
      QStringLiteral("count"), QString::number(defaults.maxConnectionsPerAddress));
  // An option has to be in this list to be accepted: process() ends the program on one it does not
  // know, and value() and isSet() find nothing for it.
  parser.addOptions({dataDir, db, ownerDb, listenDb, sqlDir, bind, port, lifetime, autoConfirm,
                     rowCap, trustedProxies, forwardedHeader, workers, maxConnections,
                     maxPerAddress, testIdentity, noRateLimits});
  // Affects the help text alone. The count and the spelling of the arguments are checked by hand
  // below.
  parser.addPositionalArgument(QStringLiteral("role"),
                               QStringLiteral("role <email> mentor|trader: set an account's role and exit."),
                               QStringLiteral("[role <email> <role>]"));
  // Prints the help or an error and exits by itself for --help, an unknown option or a missing
  // value, so the code below sees a well-formed command line.
  parser.process(app);

  // Any positional argument selects the command, which ends the program without starting a server.
  // It is handled before the checks of --data-dir and --db because it needs neither.
  const QStringList command = parser.positionalArguments();
  if (!command.isEmpty()) {
    // The size is tested first, so the indexes 0 to 2 below exist. "role" with an address but no
    // role has size 2 and gets the usage line.
    if (command.size() != 3 || command[0] != QLatin1StringView("role")) {
      return fail(QStringLiteral("usage: role <email> mentor|trader"));
    }
    if (!parser.isSet(ownerDb)) return fail(QStringLiteral("role needs --owner-db"));
    try {
      // The role's spelling is checked inside: another word arrives in the catch below as
      // std::invalid_argument, and its text is printed as the error.
      if (!vp::cloud::setAccountRole(parser.value(ownerDb).toStdString(), command[1].toStdString(),
                                     command[2].toStdString())) {
        return fail(QStringLiteral("no account with the address ") + command[1]);
      }
    } catch (const std::exception& e) {
      return fail(QString::fromStdString(e.what()));
    }
    std::printf("%s is now %s\n", qPrintable(command[1]), qPrintable(command[2]));
    return 0;
  }

  vp::cloud::ServerConfig config;
  if (!parser.isSet(dataDir)) return fail(QStringLiteral("--data-dir is required"));
  if (!parser.isSet(db)) return fail(QStringLiteral("--db is required"));
  config.dataDir = parser.value(dataDir);
  config.conninfo = parser.value(db).toStdString();
  // value() gives an empty string for an option that was left out and has no default, so this
  // field, sqlDir and listenConninfo may be empty when the server gets them.
  config.ownerConninfo = parser.value(ownerDb).toStdString();
  config.sqlDir = parser.value(sqlDir);
  // Reads a literal IPv4 or IPv6 address and looks no name up, so a host name is refused here.
  if (!config.bindAddress.setAddress(parser.value(bind))) {
    return fail(QStringLiteral("--bind: not an address: ") + parser.value(bind));
  }
  bool ok = false;
  const uint portValue = parser.value(port).toUInt(&ok);
  // The range is tested before the cast to 16 bits, which would wrap: 65537 would become port 1. A
  // negative number already fails in toUInt.
  if (!ok || portValue > 65535) return fail(QStringLiteral("--port: not a port number"));
  config.port = static_cast<uint16_t>(portValue);
  config.accessTokenLifetimeSeconds = parser.value(lifetime).toInt(&ok);
  // toInt clears ok for text that is no number and for one beyond int, so both are refused
  // together with zero and negative values.
  if (!ok || config.accessTokenLifetimeSeconds <= 0) {
    return fail(QStringLiteral("--access-token-lifetime: not a positive number of seconds"));
  }
  config.rowCap = parser.value(rowCap).toInt(&ok);
  if (!ok || config.rowCap <= 0) return fail(QStringLiteral("--row-cap: not a positive number"));
  config.listenConninfo = parser.value(listenDb).toStdString();
  QString badProxy;
  // Gives nothing when an entry cannot be read and names that entry in badProxy, so the result is
  // tested before it is dereferenced.
  const auto proxies = vp::cloud::TrustedProxies::parse(parser.value(trustedProxies), &badProxy);
  if (!proxies) return fail(QStringLiteral("--trusted-proxies: not an address or CIDR: ") + badProxy);
  config.trustedProxies = *proxies;
  // Just "forwarded" needs an assignment; "x-forwarded-for" leaves the config's own default in
  // place. The comparison minds letter case, so "Forwarded" is refused.
  if (parser.value(forwardedHeader) == QLatin1StringView("forwarded")) {
    config.forwardedHeader = vp::cloud::ForwardedHeader::forwarded;
  } else if (parser.value(forwardedHeader) != QLatin1StringView("x-forwarded-for")) {
    return fail(QStringLiteral("--forwarded-header: x-forwarded-for or forwarded"));
  }
  // Writes to *into after both checks, so a refused value leaves the default untouched. "8" stores
  // 8; "0", "-3" and "many" give false.
  const auto positive = [&parser, &ok](const QCommandLineOption& option, int* into) {
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value <= 0) return false;
    *into = value;
    return true;
  };
  // positive() has to run first, since the upper bound is tested on the value it has just stored:
  // 1000 passes and 1001 is refused.
  if (!positive(workers, &config.workerCount) || config.workerCount > 1000) {
    return fail(QStringLiteral("--workers: a number from 1 to 1000"));
  }
  if (!positive(maxConnections, &config.maxConnections)) {
    return fail(QStringLiteral("--max-connections: not a positive number"));
  }
  if (!positive(maxPerAddress, &config.maxConnectionsPerAddress)) {
    return fail(QStringLiteral("--max-connections-per-address: not a positive number"));
  }
  config.autoConfirm = parser.isSet(autoConfirm);
  // A sign-up signed in at once cannot look the same for a taken address as for a new one, so
  // the flag stays where no stranger can ask.
  if (config.autoConfirm && !config.bindAddress.isLoopback()) {
    return fail(QStringLiteral("--auto-confirm is for a developer's own machine: it needs a "
                               "loopback --bind (127.0.0.1 or ::1), not ") +
                parser.value(bind));
  }
  // While this stays unset, the authorize route refuses provider sign-in.
  if (parser.isSet(testIdentity)) config.testIdentityEmail = parser.value(testIdentity).toStdString();
  if (parser.isSet(noRateLimits)) config.authRateLimits = vp::cloud::AuthRateLimits::none();

  // Declared after app and before the notifier, so at the end of main the notifier goes first,
  // then the server, then the application.
  vp::cloud::CloudServer server(config);
  try {
    // With port 0 the port is chosen when listening begins, so the address is printed after this
    // call.
    server.start();
  } catch (const std::exception& e) {
    return fail(QString::fromStdString(e.what()));
  }
  std::printf("listening on %s\n", qPrintable(server.baseUrl()));
  // Output to a pipe or a file is buffered in blocks. Without the flush the line would stay in
  // memory while exec() runs, and a program waiting for it would wait on.
  std::fflush(stdout);

  if (::pipe(signalPipe) != 0) return fail(QStringLiteral("cannot set up signal handling"));
  // Installed once the pipe exists. Until then both signals keep their default action and end the
  // process at once.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // The byte makes this end readable, which quits the loop. It is not read out, as the first
  // activation already ends exec().
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  const int code = QCoreApplication::exec();
  // Reached when the loop has ended, so the server is stopped in ordinary code on the main thread
  // and not inside the signal handler.
  server.stop();
  return code;
}
