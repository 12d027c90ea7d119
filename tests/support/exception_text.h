#pragma once
// The message a failed call handed to its callback, for assertions on error texts.
#include <exception>
#include <string>

namespace vp::test {

inline std::string exceptionText(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
  }
  return "?";
}

}  // namespace vp::test
