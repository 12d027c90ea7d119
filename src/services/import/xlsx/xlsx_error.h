#pragma once
// The one error of the workbook and ZIP readers. what() reads "Invalid workbook: "
// followed by the reason ("not a ZIP archive", "missing xl/workbook.xml").
#include <stdexcept>
#include <string>

namespace vp {

class XlsxError : public std::runtime_error {
 public:
  explicit XlsxError(const std::string& reason)
      : std::runtime_error("Invalid workbook: " + reason), _reason(reason) {}
  const std::string& reason() const { return _reason; }

 private:
  std::string _reason;
};

}  // namespace vp
