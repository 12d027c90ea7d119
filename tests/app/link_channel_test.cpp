// Where the link channel's socket lives: only in a folder of this user's that nobody else may
// enter, one socket per data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/link_channel.h"

namespace vp::app {
namespace {

unsigned modeOf(const QString& path) {
  struct stat st {};
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

struct RuntimeDir {
  explicit RuntimeDir(const QString& value) : _before(qgetenv("XDG_RUNTIME_DIR")), _had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
    qputenv("XDG_RUNTIME_DIR", value.toLocal8Bit());
  }
  ~RuntimeDir() {
    if (_had) qputenv("XDG_RUNTIME_DIR", _before);
    else qunsetenv("XDG_RUNTIME_DIR");
  }
  QByteArray _before;
  bool _had;
};

TEST(LinkChannel, ItsSocketIsInAPrivateFolderOnePerDataFolder) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QString runtime = temp.filePath("run");
  ASSERT_TRUE(QDir().mkpath(runtime));
  ::chmod(runtime.toLocal8Bit().constData(), 0700);
  {
    RuntimeDir env(runtime);
    const auto a = linkChannelName("/data/one");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->startsWith(runtime + "/vorn-plix/links-")) << a->toStdString();
    EXPECT_EQ(modeOf(runtime + "/vorn-plix"), 0700u);
    EXPECT_EQ(linkChannelName("/data/one"), a);
    EXPECT_NE(linkChannelName("/data/two"), a);
  }
  // A runtime folder others may enter is neither used nor changed.
  ::chmod(runtime.toLocal8Bit().constData(), 0777);
  RuntimeDir env(runtime);
  const auto b = linkChannelName("/data/one");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->startsWith(runtime)) << b->toStdString();
  EXPECT_EQ(modeOf(runtime), 0777u);
  EXPECT_EQ(modeOf(QFileInfo(*b).absolutePath()), 0700u);
}

}  // namespace
}  // namespace vp::app
