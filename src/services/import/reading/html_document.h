#pragma once
// The one HTML reader of the statement importers, over gumbo. Markup nested deeper than
// kMaxHtmlNesting is refused before gumbo sees it (gumbo slows down quadratically on deep
// nesting and frees its tree recursively); the tree lives in an arena dropped whole, so it
// is never freed node by node. Every walk over the tree keeps its own stack.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

// Deeper nesting than real statements ever have; elements whose end tag HTML lets one
// leave out (td, tr, p, li ...) close where the next one opens, void elements never open.
inline constexpr size_t kMaxHtmlNesting = 3000;

class HtmlNestingError : public std::runtime_error {
 public:
  HtmlNestingError();
};

// One element of a parsed document; valid while its HtmlDocument lives.
class HtmlElement {
 public:
  HtmlElement() = default;
  explicit HtmlElement(const void* node) : _node(node) {}

  // Lower-case tag name ("td"); "" for an unknown tag.
  std::string_view tag() const;
  // Child elements with that tag, in order.
  std::vector<HtmlElement> children(std::string_view tag) const;
  // Descendant elements whose tag is one of `tags` (up to four), in document order, at most `limit`
  // of them (the walk stops there).
  std::vector<HtmlElement> descendants(std::initializer_list<std::string_view> tags,
                                       size_t limit = static_cast<size_t>(-1)) const;
  // The class attribute split at single blanks holds `name`.
  bool hasClass(std::string_view name) const;
  // The text of every descendant text node joined, trimmed; with `nbspAsBlank` every
  // U+00A0 is a blank first.
  std::string text(bool nbspAsBlank = true) const;

 private:
  const void* _node = nullptr;  // a GumboNode, owned by the document's arena
};

class HtmlDocument {
 public:
  // Throws HtmlNestingError for markup nested deeper than kMaxHtmlNesting.
  explicit HtmlDocument(std::string_view html);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  // Every element with that tag, in document order.
  std::vector<HtmlElement> elements(std::string_view tag) const;
  // Every `tr`, in document order.
  std::vector<HtmlElement> rows() const { return elements("tr"); }

  // The deepest element nesting of the markup as the pre-scan counts it, stopping once
  // it passes `limit`.
  static size_t nestingDepth(std::string_view html, size_t limit = kMaxHtmlNesting);

  // Bytes gumbo took for the tree and its own work, all held until the document goes.
  size_t arenaBytes() const;

  struct Arena;  // gumbo's memory (defined in the source)

 private:
  std::unique_ptr<Arena> _arena;
  const void* _root = nullptr;  // the GumboNode of the document
};

}  // namespace vp
