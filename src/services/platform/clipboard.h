#pragma once
// The system clipboard behind one interface; callers never wait for it.
#include <optional>
#include <string>

namespace vp {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // False when the text could not be placed; callers may ignore it.
  virtual bool setText(const std::string& text) = 0;
};

// Keeps the last text in memory; for tests, and able to refuse every write.
class MemoryClipboard final : public Clipboard {
 public:
  explicit MemoryClipboard(bool failing = false) : _failing(failing) {}
  bool setText(const std::string& text) override {
    ++_writes;
    if (_failing) return false;
    _text = text;
    return true;
  }
  const std::optional<std::string>& text() const { return _text; }
  int writes() const { return _writes; }

 private:
  bool _failing;
  int _writes = 0;
  std::optional<std::string> _text;
};

}  // namespace vp
