#pragma once
// The errors of the workbook and ZIP readers. XlsxError's what() reads "Invalid workbook: "
// followed by the reason ("not a ZIP archive", "missing xl/workbook.xml"); a workbook past
// one of the reader's limits, or one the memory cannot hold, is an XlsxLimitError, whose
// what() reads "Workbook too large: " followed by the limit it passed.
#include <stdexcept>
#include <string>

namespace vp {

class XlsxError : public std::runtime_error {
 public:
  explicit XlsxError(const std::string& reason) : XlsxError("Invalid workbook: ", reason) {}
  const std::string& reason() const { return _reason; }

 protected:
  XlsxError(const char* prefix, const std::string& reason) : std::runtime_error(prefix + reason), _reason(reason) {}

 private:
  std::string _reason;
};

// The file may be a sound workbook; it is refused for its size, never taken for a file
// of another kind.
class XlsxLimitError : public XlsxError {
 public:
  explicit XlsxLimitError(const std::string& reason) : XlsxError("Workbook too large: ", reason) {}
};

}  // namespace vp
