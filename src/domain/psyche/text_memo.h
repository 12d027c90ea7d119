#pragma once
// A pure function of a cell's text, computed once per distinct text. Journals repeat the
// same few results, directions, reasons and tags across thousands of trades.
#include <optional>
#include <string>
#include <unordered_map>

#include "domain/utils/shared_text.h"

namespace vp::psyche_detail {

template <class V>
class TextMemo {
 public:
  template <class Compute>
  const V& of(const std::string& text, Compute&& compute) {
    auto it = _byText.find(text);
    if (it == _byText.end()) it = _byText.emplace(text, compute(text)).first;
    return it->second;
  }
  // An absent cell is computed once too, apart from every text.
  template <class Compute>
  const V& of(const std::optional<std::string>& text, Compute&& compute) {
    if (text) return of(*text, [&](const std::string&) { return compute(text); });
    if (!_absent) _absent.emplace(compute(text));
    return *_absent;
  }
  template <class Compute>
  const V& of(const SharedText& text, Compute&& compute) {
    if (text) return of(*text, [&](const std::string& t) { return compute(std::optional<std::string>(t)); });
    return of(std::optional<std::string>(), compute);
  }

 private:
  std::unordered_map<std::string, V> _byText;
  std::optional<V> _absent;
};

}  // namespace vp::psyche_detail
