// A failure deep in a long binary's output is easily lost when only the output's start and
// end are kept (a CI log cut in the middle): the failed checks are said again at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class FailureRecap : public ::testing::EmptyTestEventListener {
 public:
  // Kept from the start of each test: asking GoogleTest during a result would wait on the lock
  // it holds while it reports.
  void OnTestStart(const ::testing::TestInfo& test) override {
    _current = std::string(test.test_suite_name()) + "." + test.name();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { _current = "(between tests)"; }
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    std::string line = _current + " at ";
    line += result.file_name() ? result.file_name() : "?";
    line += ":" + std::to_string(result.line_number()) + ": ";
    std::string message = result.message();
    // The check and its values, not pages of a dump.
    if (message.size() > kLongest) message = message.substr(0, kLongest) + " […]";
    _failures.push_back(line + message);
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    if (_failures.empty()) return;
    std::fprintf(stderr, "\nThe failed checks, again:\n");
    const size_t shown = std::min(_failures.size(), kMostShown);
    for (size_t i = 0; i < shown; ++i) std::fprintf(stderr, "- %s\n", _failures[i].c_str());
    if (_failures.size() > shown) std::fprintf(stderr, "- and %zu more\n", _failures.size() - shown);
    std::fflush(stderr);
  }

 private:
  static constexpr size_t kLongest = 1200;
  static constexpr size_t kMostShown = 20;
  std::string _current = "(set-up)";
  std::vector<std::string> _failures;
};

[[maybe_unused]] const bool kRecapInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailureRecap);
  return true;
}();

}  // namespace
