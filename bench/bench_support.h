#pragma once
// What every benchmark shares: a temporary folder of its own, and the check that a case
// has the input it names before its time counts.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace vp::bench {

// A new folder under the system's temporary folder, made by mkdtemp so that two runs at
// once never share it; removed with everything in it when the object goes.
class TempFolder {
 public:
  explicit TempFolder(std::string_view label) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("vp_" + std::string(label) + "_XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder for " + std::string(label));
    _path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Reports `count` as the counter `name`; with none, stops the case with an error (its
// loop then never runs) and answers false.
inline bool haveItems(benchmark::State& st, const char* name, double count) {
  st.counters[name] = count;
  if (count > 0) return true;
  st.SkipWithError((std::string("no ") + name + " to measure").c_str());
  return false;
}

// Milliseconds a timed run spends in each of its parts, reported as the average per
// iteration: where a case's time goes, beside the time itself.
class PartTimes {
 public:
  using Clock = std::chrono::steady_clock;
  // Counts the time since the last mark (or the start of the iteration) to `part`.
  void mark(const std::string& part) {
    const Clock::time_point now = Clock::now();
    _ms[part] += std::chrono::duration<double, std::milli>(now - _last).count();
    _last = now;
  }
  // Starts an iteration: the time until the first mark counts from here.
  void start() { _last = Clock::now(); }
  void report(benchmark::State& st) const {
    if (st.iterations() == 0) return;
    for (const auto& [part, ms] : _ms) st.counters[part + "_ms"] = ms / static_cast<double>(st.iterations());
  }

 private:
  Clock::time_point _last = Clock::now();
  std::map<std::string, double> _ms;
};

// Stops the case when a run did not do what it names; answers `done`.
inline bool requireDone(benchmark::State& st, bool done, const char* what) {
  if (!done) st.SkipWithError(what);
  return done;
}

}  // namespace vp::bench
