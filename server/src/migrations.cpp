#include "migrations.h"

#include "pg_connection.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <map>
#include <stdexcept>

namespace vp::cloud {

namespace {

// Any constant works as long as every server uses the same one.
constexpr const char* kLockKey = "7305201948161";

}  // namespace

std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* const hex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0xf]);
  }
  return out;
}

std::vector<MigrationFile> migrationFiles(const QString& sqlDir) {
  std::vector<MigrationFile> files;
  for (const QString& folder : {QStringLiteral("auth"), QStringLiteral("migrations")}) {
    const QDir dir(QDir(sqlDir).filePath(folder));
    const QStringList names =
        dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(file.fileName().toStdString() + ": cannot be read");
      }
      MigrationFile migration;
      migration.name = (folder + QLatin1Char('/') + name).toStdString();
      migration.text = file.readAll().toStdString();
      migration.sha256 = sha256Hex(migration.text);
      files.push_back(std::move(migration));
    }
  }
  return files;
}

std::vector<std::string> runMigrations(const std::string& ownerConninfo, const QString& sqlDir) {
  const std::vector<MigrationFile> files = migrationFiles(sqlDir);
  PgConnection db(ownerConninfo);
  try {
    db.exec(std::string("SELECT pg_advisory_lock(") + kLockKey + ")");
    db.execScript(
        "CREATE SCHEMA IF NOT EXISTS vorn_plix;"
        "REVOKE ALL ON SCHEMA vorn_plix FROM PUBLIC;"
        "CREATE TABLE IF NOT EXISTS vorn_plix.schema_migrations ("
        "  name text PRIMARY KEY,"
        "  sha256 text NOT NULL,"
        "  applied_at timestamptz NOT NULL DEFAULT now())");
  } catch (const PgException& e) {
    throw std::runtime_error(std::string("migrations: ") + e.what());
  }

  std::map<std::string, std::string> applied;
  const PgResult rows = db.exec("SELECT name, sha256 FROM vorn_plix.schema_migrations");
  for (int row = 0; row < rows.rows(); ++row) {
    applied.emplace(std::string(rows.text(row, 0)), std::string(rows.text(row, 1)));
  }

  std::vector<std::string> done;
  for (const MigrationFile& file : files) {
    const auto found = applied.find(file.name);
    if (found != applied.end()) {
      if (found->second != file.sha256) {
        throw std::runtime_error(
            file.name + ": this file was changed after it was applied; put the change in a new "
                        "migration file and restore this one");
      }
      continue;
    }
    try {
      db.exec("BEGIN");
      db.execScript(file.text);
      db.exec("INSERT INTO vorn_plix.schema_migrations (name, sha256) VALUES ($1, $2)",
              {file.name, file.sha256});
      db.exec("COMMIT");
    } catch (const PgException& e) {
      if (db.isOpen()) {
        try {
          db.exec("ROLLBACK");
        } catch (const PgException&) {
        }
      }
      throw std::runtime_error(file.name + ": " + e.what());
    }
    done.push_back(file.name);
  }
  db.exec(std::string("SELECT pg_advisory_unlock(") + kLockKey + ")");
  return done;
}

}  // namespace vp::cloud
