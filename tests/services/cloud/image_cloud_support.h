#pragma once
// What the object-store and image-sync tests share: a signed-in client, a device (its own
// database and images folder), the debug and sync-log lines written meanwhile, and a wait
// for handlers.
#include <QString>

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data/database/app_database.h"
#include "data/logging/sync_logger.h"
#include "domain/utils/log.h"
#include "services/cloud/cloud_test_support.h"

namespace vp::test {

inline std::filesystem::path freshFolder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto path = std::filesystem::temp_directory_path() /
              ("vp_" + name + "_" + std::to_string(std::random_device()()) + "_" + (info ? info->name() : ""));
  std::filesystem::create_directories(path);
  return path;
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Debug lines and the sync log, from construction on.
class LineCapture {
 public:
  LineCapture() : _folder(freshFolder("log")) {
    setDebugLogSinkForTesting([this](const std::string& line) { _lines.push_back(line); });
    SyncLogger::setDirectory(_folder);
  }
  ~LineCapture() {
    setDebugLogSinkForTesting({});
    std::filesystem::remove_all(_folder);
  }
  int count(const std::string& part) const {
    int n = 0;
    for (const auto& l : _lines) n += l.find(part) != std::string::npos;
    return n;
  }
  bool has(const std::string& part) const { return count(part) > 0; }
  std::string syncLog() const { return SyncLogger::read(); }
  const std::vector<std::string>& lines() const { return _lines; }

 private:
  std::filesystem::path _folder;
  std::vector<std::string> _lines;
};

// A machine of the user: a database of its own and an images folder, with a sheet on a
// template and two trades: "manual" typed in, "synced" from a broker.
struct Device {
  std::filesystem::path root = freshFolder("device");
  std::shared_ptr<db::AppDatabase> db = std::make_shared<db::AppDatabase>([r = root] { return r; });

  explicit Device(const std::string& userId) {
    auto& c = db->connection();
    c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', ?, 'T', 0, 0)",
          userId);
    c.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) VALUES ('s1', ?, 'tpl', 'S', 0, 0)",
          userId);
    c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source) "
          "VALUES ('manual', ?, 's1', '{}', 0, 0, 'manual'), ('synced', ?, 's1', '{}', 0, 0, 'api_sync')",
          userId, userId);
  }
  ~Device() {
    db.reset();
    std::filesystem::remove_all(root);
  }
  std::filesystem::path images() const { return root / "images"; }
  std::function<std::filesystem::path()> imagesDir() const {
    return [p = images()] { return p; };
  }
};

// Turns the event loop until the handler has run.
template <class... Args>
struct Awaited {
  bool done = false;
  std::tuple<std::decay_t<Args>...> values;
  std::function<void(Args...)> handler() {
    return [this](Args... args) {
      values = std::make_tuple(args...);
      done = true;
    };
  }
  void wait() {
    CloudFixture::instance().waitUntil([this] { return done; });
  }
};

// Runs a counting operation to its end; fails the test on an error.
inline int counted(const std::function<void(std::function<void(int, std::exception_ptr)>)>& start) {
  Awaited<int, std::exception_ptr> result;
  start(result.handler());
  result.wait();
  EXPECT_FALSE(std::get<1>(result.values)) << "the operation ended in an error";
  return std::get<0>(result.values);
}

inline std::shared_ptr<backend::CloudClient> signedInClient(const QString& baseUrl, const CloudSession& user) {
  auto client = makeClient(baseUrl, std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()),
                           false);
  const auto answer = signIn(*client, user.email, user.password);
  EXPECT_FALSE(answer.error);
  return client;
}

}  // namespace vp::test
