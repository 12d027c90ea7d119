#pragma once
// Opens an address (a web page, a mailto link) with the system's default application.
#include <string>
#include <vector>

namespace vp {

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // False when no application took it.
  virtual bool openUrl(const std::string& address) = 0;
};

// Through the desktop's default handlers.
class QtUrlLauncher final : public UrlLauncher {
 public:
  bool openUrl(const std::string& address) override;
};

// Remembers what it was asked to open; for tests, and able to refuse every address.
class MemoryUrlLauncher final : public UrlLauncher {
 public:
  explicit MemoryUrlLauncher(bool failing = false) : _failing(failing) {}
  bool openUrl(const std::string& address) override {
    opened.push_back(address);
    return !_failing;
  }
  std::vector<std::string> opened;

 private:
  bool _failing;
};

}  // namespace vp
