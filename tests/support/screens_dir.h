#pragma once
// Where the tests leave pictures for review: <build>/tests/screens.
#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace vp::test {
inline QString screensDir() {
  QString dir = QCoreApplication::applicationDirPath();
  if (!dir.endsWith(QStringLiteral("/tests"))) dir += QStringLiteral("/tests");
  dir += QStringLiteral("/screens");
  QDir().mkpath(dir);
  return dir;
}
}  // namespace vp::test
