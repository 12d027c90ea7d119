#pragma once
// Collects the Qt debug and warning lines written while it lives.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>

namespace vp::test {

class QtMessageCapture {
 public:
  QtMessageCapture() : _previous(qInstallMessageHandler(&QtMessageCapture::collect)) { lines().clear(); }
  ~QtMessageCapture() { qInstallMessageHandler(_previous); }
  QtMessageCapture(const QtMessageCapture&) = delete;
  QtMessageCapture& operator=(const QtMessageCapture&) = delete;

  bool contains(const std::string& part) const {
    for (const auto& l : lines())
      if (l.contains(QString::fromStdString(part))) return true;
    return false;
  }
  const QStringList& all() const { return lines(); }
  void clear() { lines().clear(); }

 private:
  static QStringList& lines() {
    static QStringList collected;
    return collected;
  }
  static void collect(QtMsgType, const QMessageLogContext&, const QString& message) { lines().push_back(message); }
  QtMessageHandler _previous;
};

}  // namespace vp::test
