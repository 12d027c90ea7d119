#pragma once
// The start-up cases on damaged and unusual journals, shared by the tests that drive the
// app object and those that drive the real program.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "data/database/schema/schema.h"

namespace vp::testing {

namespace fs = std::filesystem;

inline fs::path dataFolderIn(const fs::path& home) { return home / "support" / "Vorn Plix"; }
inline fs::path journalFileIn(const fs::path& home) { return dataFolderIn(home) / "vorn_plix.sqlite"; }

// sha256 of every file under `root`, by path relative to it.
inline std::map<std::string, QByteArray> hashes(const fs::path& root) {
  std::map<std::string, QByteArray> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out[fs::relative(it->path(), root).string()] =
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex();
  }
  return out;
}

// Every file of `before` is still there, unchanged. A preferences file the start-up could
// not read may be written afresh once its unreadable bytes are kept beside it (".corrupt").
inline void expectFilesUntouched(const std::map<std::string, QByteArray>& before,
                                 const std::map<std::string, QByteArray>& after) {
  for (const auto& [file, hash] : before) {
    ASSERT_TRUE(after.count(file)) << file << " was removed";
    if (after.at(file) != hash && after.count(file + ".corrupt")) {
      EXPECT_EQ(after.at(file + ".corrupt"), hash) << file << " was replaced without its copy";
      continue;
    }
    EXPECT_EQ(after.at(file), hash) << file << " changed";
  }
}

inline void writeBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A journal made by this build with a few hundred rows, closed.
inline void makeJournal(const fs::path& file) {
  db::AppDatabase database([file] { return file.parent_path(); });
  auto& c = database.connection();
  c.transaction([&] {
    for (int i = 0; i < 300; ++i) {
      c.run("INSERT INTO chat_history (id, user_id, role, content, created_at) VALUES (?, 'u', 'user', ?, 1)",
            "m" + std::to_string(i), std::string(200, 'x'));
    }
  });
}

// A start killed with -9 while it was creating the schema (the transaction not committed).
inline void killDuringCreation(const fs::path& file) {
  fs::create_directories(file.parent_path());
  const pid_t child = fork();
  if (child == 0) {
    db::SchemaHooks hooks = db::SchemaHooks::standard();
    hooks.createSchema = [](db::Connection& c) {
      db::createSchema(c);
      ::kill(::getpid(), SIGKILL);
    };
    db::AppDatabase database([file] { return file.parent_path(); }, hooks);
    (void)database.open();
    _exit(3);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

struct StartCase {
  const char* name;
  std::function<void(const fs::path& home)> place;
  const char* sentence;  // null: the journal opens and the shell shows
  bool untouched;        // every file there before is byte for byte the same after
};

inline const StartCase kStartCases[] = {
    {"random_bytes",
     [](const fs::path& h) {
       std::mt19937 gen(11);
       std::string bytes(4096, '\0');
       for (auto& ch : bytes) ch = static_cast<char>(gen());
       writeBytes(journalFileIn(h), bytes);
     },
     "The journal could not be opened: the file is damaged.", true},
    {"zero_byte_file", [](const fs::path& h) { writeBytes(journalFileIn(h), ""); }, nullptr, false},
    {"truncated_journal",
     [](const fs::path& h) {
       makeJournal(journalFileIn(h));
       const auto size = fs::file_size(journalFileIn(h));
       fs::resize_file(journalFileIn(h), size / 2);
     },
     "The journal could not be opened: the file is damaged.", true},
    {"user_version_999",
     [](const fs::path& h) {
       makeJournal(journalFileIn(h));
       db::Connection::open(journalFileIn(h).string())->setUserVersion(999);
     },
     "The journal could not be opened: the file was written by a newer version of Vorn Plix (version 999).", true},
    {"broken_preferences",
     [](const fs::path& h) { writeBytes(dataFolderIn(h) / "preferences.json", "{\"ui_sidebar"); }, nullptr, true},
    {"killed_during_creation_then_restarted", [](const fs::path& h) { killDuringCreation(journalFileIn(h)); },
     nullptr, false},
};

}  // namespace vp::testing
