#include "server_config.h"

#include "jwt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace vp::cloud {

namespace {

std::string randomToken(int bytes) {
  std::string raw(static_cast<size_t>(bytes), '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1) {
    throw std::runtime_error("the random generator failed; no secrets were drawn");
  }
  return base64UrlEncode(raw);
}

[[noreturn]] void fail(const QString& path, const std::string& why) {
  throw std::runtime_error(QDir::toNativeSeparators(path).toStdString() + ": " + why);
}

// The folder must exist and take new files (objects land there later, not only secrets).
void checkWritableFolder(const QString& dataDir) {
  if (dataDir.isEmpty()) throw std::runtime_error("no data folder given");
  if (!QDir().mkpath(dataDir)) fail(dataDir, "the data folder cannot be created");
  const QString probe = dataDir + QStringLiteral("/.write-probe");
  const int fd = ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) fail(dataDir, "the data folder cannot be written");
  ::close(fd);
  ::unlink(QFile::encodeName(probe).constData());
}

ServerSecrets readSecrets(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) fail(path, "cannot be read");
  if ((info.st_mode & 077) != 0) {
    fail(path, "others may read the secrets file; make it private (chmod 600) and start again");
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fail(path, "cannot be read");
  const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  ServerSecrets secrets;
  if (json.is_object()) {
    secrets.jwtSecret = json.value("jwt_secret", "");
    secrets.objectSigningKey = json.value("object_signing_key", "");
    secrets.publishableKey = json.value("publishable_key", "");
  }
  if (secrets.jwtSecret.empty() || secrets.objectSigningKey.empty() ||
      secrets.publishableKey.empty()) {
    fail(path, "the secrets file is damaged; restore it or remove it to draw new keys "
               "(tokens and links already handed out stop working)");
  }
  return secrets;
}

// Publishes the secrets under `path` unless another process got there first: false then, and
// the caller reads that process's keys. The file appears whole or not at all, since it is
// written under a name of this call's own and hard-linked into place (a rename would replace
// a winner's keys that another process may already serve).
bool publishSecrets(const QString& path, const ServerSecrets& secrets) {
  const nlohmann::ordered_json json = {{"jwt_secret", secrets.jwtSecret},
                                       {"object_signing_key", secrets.objectSigningKey},
                                       {"publishable_key", secrets.publishableKey}};
  const std::string text = json.dump(2) + "\n";
  const QByteArray temp = QFile::encodeName(
      path + QStringLiteral(".new-%1-").arg(::getpid()) + QString::fromStdString(randomToken(6)));
  // Private from the first byte: the file is never readable by others, not even briefly.
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) fail(path, "the secrets file cannot be written");
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(temp.constData());
    fail(path, "the secrets file cannot be written");
  }
  const QByteArray target = QFile::encodeName(path);
  int linked = ::link(temp.constData(), target.constData());
  const int linkError = linked == 0 ? 0 : errno;
  if (linked != 0 && (linkError == EPERM || linkError == EOPNOTSUPP || linkError == ENOSYS)) {
    // A file system without hard links: only a rename is left, which is right for one process.
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) {
      ::unlink(temp.constData());
      return false;
    }
    linked = ::rename(temp.constData(), target.constData());
    if (linked == 0) return true;
  }
  ::unlink(temp.constData());
  if (linked == 0) return true;
  if (linkError == EEXIST) return false;
  fail(path, "the secrets file cannot be written");
}

}  // namespace

namespace {

// IPv4-mapped IPv6 addresses (a dual-stack listener's IPv4 callers) as plain IPv4.
QHostAddress plain(const QHostAddress& address) {
  bool v4 = false;
  const quint32 ipv4 = address.toIPv4Address(&v4);
  return v4 ? QHostAddress(ipv4) : address;
}

}  // namespace

bool TrustedProxies::contains(const QHostAddress& address) const {
  if (subnets.isEmpty()) return false;
  const QHostAddress a = plain(address);
  return std::any_of(subnets.begin(), subnets.end(),
                     [&a](const QPair<QHostAddress, int>& net) { return a.isInSubnet(net); });
}

std::optional<TrustedProxies> TrustedProxies::parse(const QString& list, QString* error) {
  TrustedProxies out;
  for (const QString& raw : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString item = raw.trimmed();
    if (item.isEmpty()) continue;
    QPair<QHostAddress, int> net;
    if (item.contains(QLatin1Char('/'))) {
      net = QHostAddress::parseSubnet(item);
    } else if (QHostAddress address; address.setAddress(item)) {
      net = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
    }
    if (net.first.isNull() || net.second < 0) {
      if (error) *error = item;
      return std::nullopt;
    }
    if (net.first.protocol() == QAbstractSocket::IPv6Protocol &&
        plain(net.first).protocol() == QAbstractSocket::IPv4Protocol) {
      // ::ffff:a.b.c.d/n: the IPv4 part's prefix
      net = {plain(net.first), std::max(0, net.second - 96)};
    }
    out.subnets.append(net);
  }
  return out;
}

ServerSecrets loadOrCreateSecrets(const QString& dataDir) {
  checkWritableFolder(dataDir);
  const QString path = QDir(dataDir).filePath(QStringLiteral("secrets.json"));
  if (QFileInfo::exists(path)) return readSecrets(path);
  ServerSecrets secrets;
  secrets.jwtSecret = randomToken(48);
  secrets.objectSigningKey = randomToken(32);
  secrets.publishableKey = "vp_publishable_" + randomToken(24);
  if (!publishSecrets(path, secrets)) return readSecrets(path);
  return secrets;
}

}  // namespace vp::cloud
