#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "services/platform/app_dirs.h"
#include "services/platform/credential_store.h"
#include "services/platform/qt_text.h"

namespace vp {
namespace {

TEST(AppDirs, EnvironmentReplacesBothRoots) {
  setenv("VORN_PLIX_HOME", "/tmp/vp-home-test", 1);
  EXPECT_EQ(appSupportRoot(), std::filesystem::path("/tmp/vp-home-test/support"));
  EXPECT_EQ(documentsRoot(), std::filesystem::path("/tmp/vp-home-test/documents"));
  unsetenv("VORN_PLIX_HOME");
  EXPECT_FALSE(appSupportRoot().empty());
}

TEST(CredentialStore, MemoryStoreReadsWritesAndRemoves) {
  MemoryCredentialStore store;
  EXPECT_FALSE(store.read("k"));
  EXPECT_TRUE(store.write("k", "secret"));
  EXPECT_EQ(store.read("k"), "secret");
  EXPECT_TRUE(store.remove("k"));
  EXPECT_FALSE(store.read("k"));
}

// A session bus that takes connections and never says a word: a credential store that
// never answers, as a locked collection whose prompt nobody answers.
class SilentBus {
 public:
  SilentBus() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("vp_silent_bus_" + std::to_string(rd()));
    _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(_fd, 8) == 0;
    EXPECT_TRUE(bound);
  }
  ~SilentBus() {
    ::close(_fd);
    std::filesystem::remove(path);
  }
  std::filesystem::path path;

 private:
  int _fd = -1;  // connections wait in its backlog, never accepted, never answered
};

TEST(CredentialStore, AKeychainThatNeverAnswersFailsWithinItsTimeOutAndIsNotAskedAgain) {
  static int argc = 1;
  static char name[] = "vp_services_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  KeychainCredentialStore store("Vorn Plix test", 300);
  // Goes first, so the connections waiting on it are cut and the store's thread can end.
  SilentBus bus;
  // Only this test of the binary talks to a session bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus.path.string()).c_str(), 1);
  unsetenv("XDG_CURRENT_DESKTOP");
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(store.write("k", "secret"));
  EXPECT_LT(clock.elapsed(), 3000);  // a hang would be the bus's own 25 s, or for ever
  EXPECT_TRUE(store.unresponsive());
  clock.restart();
  EXPECT_FALSE(store.read("k"));
  EXPECT_FALSE(store.remove("k"));
  EXPECT_LT(clock.elapsed(), 200);  // not asked again
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(QtText, Utf8RoundTrip) {
  std::string text = "Прибыль € 📈";
  EXPECT_EQ(ss(qs(text)), text);
  EXPECT_EQ(qs(text).size(), 12);
}

}  // namespace
}  // namespace vp
