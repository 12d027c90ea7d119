#pragma once
// The one place where std::string (UTF-8) and QString meet.
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace vp {

inline QString qs(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string ss(const QString& text) { return text.toStdString(); }
inline QStringList qsList(const std::vector<std::string>& items) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(items.size()));
  for (const auto& s : items) out << qs(s);
  return out;
}

}  // namespace vp
