#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(QtText, Utf8RoundTrip) {
  std::string text = "Прибыль € 📈";
  EXPECT_EQ(ss(qs(text)), text);
  EXPECT_EQ(qs(text).size(), 12);
}

}  // namespace
}  // namespace vp
