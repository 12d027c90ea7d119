#include "http_types.h"

namespace vp::cloud {

std::optional<QByteArray> ApiRequest::header(QByteArrayView lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return value;
  }
  return std::nullopt;
}

std::optional<QString> ApiRequest::queryValue(const QString& key) const {
  for (const auto& [name, value] : query) {
    if (name == key) return value;
  }
  return std::nullopt;
}

void ApiResponse::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& header : headers) {
    if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
      header.second = value;
      return;
    }
  }
  headers.append({name, value});
}

ApiResponse ApiResponse::json(int status, QByteArray body) {
  ApiResponse response;
  response.status = status;
  response.body = std::move(body);
  response.setHeader("Content-Type", "application/json; charset=utf-8");
  return response;
}

}  // namespace vp::cloud
