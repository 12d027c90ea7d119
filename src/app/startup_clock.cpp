#include "app/startup_clock.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace vp::app {
namespace {

using Clock = std::chrono::steady_clock;
std::optional<Clock::time_point> gStart;

// How long the process ran before main, from the kernel's record of its start (Linux);
// zero where that is not known.
int64_t msBeforeMain() {
  std::ifstream stat("/proc/self/stat");
  std::ifstream uptimeFile("/proc/uptime");
  std::string line;
  double uptime = 0;
  if (!std::getline(stat, line) || !(uptimeFile >> uptime)) return 0;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 22) {
      const long ticks = sysconf(_SC_CLK_TCK);
      if (ticks <= 0) return 0;
      const double startedSec = std::stod(field) / static_cast<double>(ticks);
      const double ran = uptime - startedSec;
      return ran > 0 && ran < 60 ? static_cast<int64_t>(ran * 1000) : 0;
    }
  }
  return 0;
}

int64_t gBeforeMainMs = 0;

}  // namespace

void markProcessStart() {
  if (gStart) return;
  gStart = Clock::now();
  gBeforeMainMs = msBeforeMain();
}

int64_t msSinceProcessStart() {
  if (!gStart) markProcessStart();
  return gBeforeMainMs +
         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *gStart).count();
}

}  // namespace vp::app
