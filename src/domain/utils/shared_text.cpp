#include "domain/utils/shared_text.h"

#include <array>
#include <functional>

namespace vp {

const std::string& SharedText::value() const {
  if (!_b) throw std::bad_optional_access();
  return _b->text;
}

SharedText SharedText::reused(std::string_view text) {
  // Long texts are notes and lists that seldom repeat: not worth a slot.
  if (text.size() > 96) return SharedText(text);
  // A small cache of the last texts per slot: it holds at most a few hundred blocks a
  // thread, so a list that is let go frees all but those.
  static thread_local std::array<SharedText, 512> recent;
  SharedText& slot = recent[std::hash<std::string_view>{}(text) & (recent.size() - 1)];
  if (!(slot == text)) slot = SharedText(text);
  return slot;
}

}  // namespace vp
