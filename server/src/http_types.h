#pragma once
// A request as the handlers see it, taken off Qt HttpServer's thread, and the answer they
// give back. Plain values, so a request can move to a worker and its answer back.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <string_view>

namespace vp::cloud {

struct ApiRequest {
  QByteArray method;  // "GET", "POST", "PATCH", "PUT", "DELETE", "HEAD", "OPTIONS"
  QString path;       // decoded path without the query, e.g. "/rest/v1/profiles"
  // The query's items in their order, duplicates kept, fully percent-decoded. PostgREST
  // filters repeat keys ("id=gt.1&id=lt.9") and carry commas and parentheses in values.
  QList<QPair<QString, QString>> query;
  // Header names in lower case; a repeated header keeps its first value.
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QHostAddress peer;

  std::optional<QByteArray> header(QByteArrayView lowerName) const;
  std::optional<QString> queryValue(const QString& key) const;  // the first item with the key
};

struct ApiResponse {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  void setHeader(const QByteArray& name, const QByteArray& value);
  // status with a JSON body and "Content-Type: application/json; charset=utf-8".
  static ApiResponse json(int status, QByteArray body);
};

// A database text as a body, copied once: results run to tens of megabytes.
inline QByteArray bytesOf(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

}  // namespace vp::cloud
