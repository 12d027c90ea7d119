#include "server_config.h"

#include "jwt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void writeSecrets(const QString& path, const ServerSecrets& secrets) {
  const nlohmann::ordered_json json = {{"jwt_secret", secrets.jwtSecret},
                                       {"object_signing_key", secrets.objectSigningKey},
                                       {"publishable_key", secrets.publishableKey}};
  const std::string text = json.dump(2) + "\n";
  const QByteArray temp = QFile::encodeName(path + QStringLiteral(".new"));
  ::unlink(temp.constData());
  // Private from the first byte: the file is never readable by others, not even briefly.
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) fail(path, "the secrets file cannot be written");
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(temp.constData());
    fail(path, "the secrets file cannot be written");
  }
}

}  // namespace

ServerSecrets loadOrCreateSecrets(const QString& dataDir) {
  checkWritableFolder(dataDir);
  const QString path = QDir(dataDir).filePath(QStringLiteral("secrets.json"));
  if (QFileInfo::exists(path)) return readSecrets(path);
  ServerSecrets secrets;
  secrets.jwtSecret = randomToken(48);
  secrets.objectSigningKey = randomToken(32);
  secrets.publishableKey = "vp_publishable_" + randomToken(24);
  writeSecrets(path, secrets);
  return secrets;
}

}  // namespace vp::cloud
