#include "domain/utils/shared_text.h"

#include <array>
#include <functional>

namespace vp {

const std::string& SharedText::value() const {
  if (!_b) throw std::bad_optional_access();
  return _b->text;
}

namespace {

// Long texts are notes and lists that seldom repeat: not worth a slot.
constexpr size_t kLongestReused = 96;

// A small cache of the last texts per slot: it holds at most a few hundred blocks a thread,
// so a list that is let go frees all but those.
SharedText& recentSlot(std::string_view text) {
  static thread_local std::array<SharedText, 512> recent;
  return recent[std::hash<std::string_view>{}(text) & (recent.size() - 1)];
}

}  // namespace

SharedText SharedText::reused(std::string_view text) {
  if (text.size() > kLongestReused) return SharedText(text);
  SharedText& slot = recentSlot(text);
  if (!(slot == text)) slot = SharedText(text);
  return slot;
}

SharedText SharedText::reused(std::string&& text) {
  if (text.size() > kLongestReused) return SharedText(std::move(text));
  SharedText& slot = recentSlot(text);
  if (!(slot == text)) slot = SharedText(std::move(text));
  return slot;
}

}  // namespace vp
