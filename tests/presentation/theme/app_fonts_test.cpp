#include "presentation/theme/app_fonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

namespace vp {
namespace {

QStringList gWarnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) gWarnings << message;
}

// Runs `body` with warnings captured into gWarnings.
template <typename F>
void capturingWarnings(F body) {
  gWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(collect);
  body();
  qInstallMessageHandler(previous);
}

QString geistFolder() {
  for (const QString& dir : appFontDirs())
    if (QFile::exists(dir + QStringLiteral("/Geist-Regular.ttf"))) return dir;
  return {};
}

TEST(AppFonts, TheEnvironmentFolderWinsElseBesideTheExecutableThenTheCompiledIn) {
  qputenv("VORN_PLIX_FONT_DIR", "/somewhere/fonts");
  EXPECT_EQ(appFontDirs(), QStringList{QStringLiteral("/somewhere/fonts")});
  qunsetenv("VORN_PLIX_FONT_DIR");
  const QStringList dirs = appFontDirs();
  ASSERT_FALSE(dirs.isEmpty());
  EXPECT_EQ(dirs.first(), QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
  EXPECT_EQ(dirs.last(), QString::fromUtf8(VP_SOURCE_DIR) + QStringLiteral("/build/fonts"));
}

// A missing folder, or one of broken files, falls through to the next folder; with none
// left the system sans is used and one line says so.
TEST(AppFonts, MissingOrBrokenFoldersFallThroughToTheSystemSansWithOneLine) {
  QTemporaryDir broken;
  ASSERT_TRUE(broken.isValid());
  for (const char* name : {"Geist-Regular.ttf", "Geist-Bold.ttf", "GeistTabular-Regular.ttf"}) {
    QFile f(broken.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a font at all");
  }
  const QString missing = broken.filePath(QStringLiteral("no-such-folder"));
  const QString good = geistFolder();

  struct Case {
    QStringList dirs;
    bool geist;  // expect Geist from the last folder
  } cases[] = {
      {{missing}, false},
      {{broken.path()}, false},
      {{missing, broken.path()}, false},
      {{missing, broken.path(), good}, true},
  };
  for (const auto& c : cases) {
    if (c.geist && good.isEmpty()) continue;  // set-up could not fetch the faces
    AppFontLoad loaded;
    capturingWarnings([&] { loaded = loadAppFontsFrom(c.dirs); });
    const std::string label = c.dirs.join(QStringLiteral(", ")).toStdString();
    if (c.geist) {
      EXPECT_EQ(loaded.family, QStringLiteral("Geist")) << label;
      EXPECT_EQ(loaded.dir, good) << label;
      EXPECT_TRUE(gWarnings.isEmpty()) << label;
    } else {
      EXPECT_EQ(loaded.family, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()) << label;
      EXPECT_TRUE(loaded.dir.isEmpty()) << label;
      EXPECT_FALSE(loaded.tabular) << label;
      ASSERT_EQ(gWarnings.size(), 1) << label;
      EXPECT_TRUE(gWarnings.first().startsWith(QStringLiteral("[Fonts] "))) << gWarnings.first().toStdString();
    }
  }
}

}  // namespace
}  // namespace vp
