/*
 * Allocates and frees CompactText's block and holds the throwing accessors of both optional types.
 */
#include "domain/utils/compact_text.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace vp {

char* CompactText::_make(std::string_view text) {
  if (text.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("text too long");
  const auto size = static_cast<uint32_t>(text.size());
  // For "abc" this is 4 + 3 + 1 = 8 bytes.
  auto* b = static_cast<char*>(::operator new(sizeof size + text.size() + 1));
  std::memcpy(b, &size, sizeof size);
  // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
  if (!text.empty()) std::memcpy(b + sizeof size, text.data(), text.size());
  b[sizeof size + text.size()] = '\0';
  return b;
}

void CompactText::_free(char* b) noexcept { ::operator delete(b); }

std::string_view CompactText::value() const {
  if (!_b) throw std::bad_optional_access();
  return view();
}

const Json& OptionalJson::value() const {
  if (!_v) throw std::bad_optional_access();
  return *_v;
}

Json& OptionalJson::value() {
  if (!_v) throw std::bad_optional_access();
  return *_v;
}

}  // namespace vp
