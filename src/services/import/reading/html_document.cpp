/*
 * Parses HTML with gumbo once a single pass over the raw markup has refused input it counts as too
 * deep. That pass keeps its own model of the open elements and builds no tree. Gumbo then takes
 * its memory from an arena the document owns, and each element is a bare pointer into it, so
 * elements must not outlive their document. Tag queries share one preorder walk and text gathering
 * has a similar loop; both use a stack on the heap, so depth costs no call stack.
 */
#include "services/import/reading/html_document.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "domain/utils/unicode.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

// These have no content and no end tag, so pushing them would raise the counted depth with nothing
// to bring it down again.
bool isVoid(std::string_view n) {
  return isOneOf(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                     "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image"});
}

// Elements whose content is text up to their own end tag.
bool isRawText(std::string_view n) {
  return isOneOf(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Start tags that end an open paragraph, so a run of paragraphs without end tags counts as one
// level instead of one level each.
bool isBlockClosingP(std::string_view n) {
  return isOneOf(n, {"p", "div", "table", "ul", "ol", "dl", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
                     "blockquote", "form", "section", "article", "header", "footer", "nav", "address",
                     "fieldset", "center", "aside", "menu", "details", "figure", "main", "hr"});
}

// Only the top of the stack is searched for what a tag closes: real files leave a few
// formatting tags open in a cell, never hundreds.
constexpr size_t kCloseWindow = 256;

// The pre-scan's model of the open elements.
class OpenElements {
 public:
  size_t depth() const { return _names.size(); }
  bool inForeign() const { return _foreign > 0; }

  // Names must arrive in lower case, since comparisons here and in the closing methods are exact.
  void push(std::string name) {
    if (name == "svg" || name == "math") ++_foreign;
    _names.push_back(std::move(name));
  }
  // Pops down to and including the nearest `targets` element above any `boundaries`
  // element; nothing when there is none in reach.
  void closeNearest(std::initializer_list<std::string_view> targets,
                    std::initializer_list<std::string_view> boundaries) {
    // With 300 open elements stop is 44, so entries 299 down to 44 are examined and the work per
    // tag stays bounded.
    const size_t stop = _names.size() > kCloseWindow ? _names.size() - kCloseWindow : 0;
    for (size_t i = _names.size(); i > stop; --i) {
      const std::string& n = _names[i - 1];
      if (isOneOf(n, targets)) {
        popTo(i - 1);
        return;
      }
      if (isOneOf(n, boundaries)) return;
    }
  }
  // An end tag: pops to its element when it is open within reach; a stray one does nothing.
  void close(std::string_view name) {
    // Unlike closeNearest, no boundary halts this search: the end tag of a table also pops the
    // rows and cells left open inside it.
    const size_t stop = _names.size() > kCloseWindow ? _names.size() - kCloseWindow : 0;
    for (size_t i = _names.size(); i > stop; --i) {
      if (_names[i - 1] == name) {
        popTo(i - 1);
        return;
      }
    }
  }

 private:
  // Elements leave the stack only through here, which keeps _foreign equal to the number of svg
  // and math names still in _names.
  void popTo(size_t size) {
    while (_names.size() > size) {
      if (_names.back() == "svg" || _names.back() == "math") --_foreign;
      _names.pop_back();
    }
  }
  std::vector<std::string> _names;
  int _foreign = 0;
};

// Start tag `name`: what it closes implicitly.
void closeImplied(OpenElements& open, std::string_view name) {
  // For a row with two cells and no end tags, the second td pops the first and the depth stays the
  // same. The tr and table boundaries keep a cell of a nested table from closing the outer cell
  // around it.
  if (name == "td" || name == "th") {
    open.closeNearest({"td", "th"}, {"tr", "table"});
  } else if (name == "tr") {
    open.closeNearest({"tr"}, {"table"});
  } else if (name == "tbody" || name == "thead" || name == "tfoot") {
    open.closeNearest({"tbody", "thead", "tfoot"}, {"table"});
  } else if (name == "li") {
    open.closeNearest({"li"}, {"ul", "ol"});
  } else if (name == "dt" || name == "dd") {
    open.closeNearest({"dt", "dd"}, {"dl"});
  } else if (name == "option") {
    open.closeNearest({"option"}, {"select", "datalist"});
  }
  // The cell and table boundaries keep a block inside a cell from closing a paragraph that was
  // opened outside the table.
  if (isBlockClosingP(name)) open.closeNearest({"p"}, {"td", "th", "table", "button", "caption", "html", "body"});
}

// The needle must already be in lower case, because only the text's letters are folded.
size_t findCaseless(std::string_view text, size_t from, std::string_view needle) {
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && lowerAscii(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// Arena for gumbo's allocations: freed only as a whole, with the document.
constexpr size_t kChunk = 1 << 20;
constexpr size_t kAlign = alignof(std::max_align_t);

}  // namespace

// A bump allocator: small requests are cut one after another from the current chunk, and no block
// is given back singly. The destructor frees the chunks without looking at the nodes in them, so
// its cost depends on the number of chunks and not on the shape of the tree.
struct HtmlDocument::Arena {
  std::vector<void*> chunks;
  char* next = nullptr;
  size_t left = 0;
  GumboOutput* output = nullptr;
  // Counts whole chunks, so the unused tail of the current one is included.
  size_t bytes = 0;

  ~Arena() {
    for (void* c : chunks) std::free(c);
  }
  void* allocate(size_t size) {
    // Rounds up to the alignment, which must be a power of two for the mask to work, and treats
    // zero as one byte. At an alignment of 16, a request for 20 takes 32 and one for 0 takes 16.
    size = (std::max<size_t>(size, 1) + kAlign - 1) & ~(kAlign - 1);
    if (size > left) {
      if (size > kChunk / 4) {  // a large block gets a chunk of its own
        // next and left are not touched, so small requests go on filling the current chunk
        // afterwards.
        void* own = std::malloc(size);
        if (!own) throw std::bad_alloc();
        chunks.push_back(own);
        bytes += size;
        return own;
      }
      // The rest of the old chunk is given up. It was smaller than this request, hence less than a
      // quarter of a chunk.
      void* chunk = std::malloc(kChunk);
      if (!chunk) throw std::bad_alloc();
      chunks.push_back(chunk);
      bytes += kChunk;
      next = static_cast<char*>(chunk);
      left = kChunk;
    }
    void* out = next;
    next += size;
    left -= size;
    return out;
  }
};

namespace {

void* arenaAllocate(void* userdata, size_t size) {
  try {
    return static_cast<HtmlDocument::Arena*>(userdata)->allocate(size);
  } catch (...) {
    return nullptr;  // gumbo cannot take an exception through its C frames
  }
}
// Blocks gumbo releases stay in the arena until it is destroyed, so the byte count shows what was
// taken and not what is still in use.
void arenaFree(void*, void*) {}

const GumboNode* asNode(const void* p) { return static_cast<const GumboNode*>(p); }

GumboTag tagOf(std::string_view name) {
  return gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
}

// The unknown tag is refused outright: a name gumbo does not know maps to it, and would otherwise
// match every unknown element. Template nodes fail the type test, so they never match either.
bool hasTag(const GumboNode* n, GumboTag tag) {
  return n->type == GUMBO_NODE_ELEMENT && tag != GUMBO_TAG_UNKNOWN && n->v.element.tag == tag;
}

// Null for node types without children, such as text and comments, so callers test the result
// before using it.
const GumboVector* childrenOf(const GumboNode* n) {
  if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) return &n->v.element.children;
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  return nullptr;
}

// Calls `visit` on every element below `root` in document order, until it returns false.
template <class Visit>
void walkElements(const GumboNode* root, Visit&& visit) {
  std::vector<const GumboNode*> stack;
  auto pushChildren = [&](const GumboNode* n) {
    const GumboVector* kids = childrenOf(n);
    if (!kids) return;
    // Pushed last to first so that the first child is popped next. For children A and B the visits
    // run A, A's descendants, B, which is document order.
    for (unsigned i = kids->length; i > 0; --i) {
      const auto* k = static_cast<const GumboNode*>(kids->data[i - 1]);
      if (k->type == GUMBO_NODE_ELEMENT || k->type == GUMBO_NODE_TEMPLATE) stack.push_back(k);
    }
  };
  // Starting with the children means root itself is never visited.
  pushChildren(root);
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (!visit(n)) return;
    pushChildren(n);
  }
}

}  // namespace

HtmlNestingError::HtmlNestingError()
    : std::runtime_error("The HTML is nested more than " + std::to_string(kMaxHtmlNesting) +
                         " elements deep; it is not a statement.") {}

// Returns limit + 1 as soon as the limit is passed, so a result above the limit only says that the
// markup is too deep, not how deep it goes.
size_t HtmlDocument::nestingDepth(std::string_view t, size_t limit) {
  OpenElements open;
  size_t deepest = 0;
  size_t i = 0;
  const size_t n = t.size();
  std::string name;
  while (i < n) {
    const size_t lt = t.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= n) break;
    i = lt + 1;
    const char c = t[i];
    if (c == '!') {
      // Tags inside a comment must not count, so the scan jumps past its end, or to the end of the
      // text when it never closes.
      if (t.substr(i, 3) == "!--") {
        const size_t end = t.find("-->", i + 3);
        i = end == std::string_view::npos ? n : end + 3;
      } else {
        const size_t end = t.find('>', i);
        i = end == std::string_view::npos ? n : end + 1;
      }
      continue;
    }
    if (c == '?') {
      const size_t end = t.find('>', i);
      i = end == std::string_view::npos ? n : end + 1;
      continue;
    }
    const bool endTag = c == '/';
    if (endTag) {
      ++i;
      if (i >= n || !isAsciiLetter(t[i])) {  // "</>" or a bogus comment
        const size_t end = t.find('>', i);
        i = end == std::string_view::npos ? n : end + 1;
        continue;
      }
    } else if (!isAsciiLetter(c)) {
      continue;  // a "<" in text
    }
    name.clear();
    while (i < n && !isTagSpace(t[i]) && t[i] != '/' && t[i] != '>') name.push_back(lowerAscii(t[i++]));
    // Attributes up to the closing ">", quoted values skipped whole.
    bool selfClosing = false;
    while (i < n && t[i] != '>') {
      if (t[i] == '=') {
        ++i;
        while (i < n && isTagSpace(t[i])) ++i;
        // A closing bracket inside quotes belongs to the value. Without this jump the tag would
        // seem to end there and the rest of the value would be scanned as content.
        if (i < n && (t[i] == '"' || t[i] == '\'')) {
          const size_t end = t.find(t[i], i + 1);
          i = end == std::string_view::npos ? n : end + 1;
        }
        selfClosing = false;
        continue;
      }
      // The last character that is not blank decides, so a slash followed by blanks still counts
      // while one followed by another attribute does not.
      if (!isTagSpace(t[i])) selfClosing = t[i] == '/';
      ++i;
    }
    if (i < n) ++i;  // past ">"
    if (endTag) {
      open.close(name);
      continue;
    }
    if (!open.inForeign()) closeImplied(open, name);
    // Outside svg and math a trailing slash has no effect, so a div written as self-closing is
    // still pushed and counted.
    if (isVoid(name) || (selfClosing && open.inForeign())) continue;
    // The content is skipped unparsed, so strings in a script that look like tags add no depth.
    // The scan resumes at the end tag itself, or stops when there is none.
    if (isRawText(name)) {
      const std::string endName = "</" + name;
      const size_t end = findCaseless(t, i, endName);
      i = end == std::string_view::npos ? n : end;
      continue;  // its end tag closes nothing that was pushed
    }
    // Everything after this tag is text, so no further element can open.
    if (name == "plaintext") break;
    open.push(name);
    deepest = std::max(deepest, open.depth());
    // Checked after each push, which keeps the stack at no more than limit + 1 names.
    if (deepest > limit) return deepest;
  }
  return deepest;
}

HtmlDocument::HtmlDocument(std::string_view html) : _arena(std::make_unique<Arena>()) {
  if (nestingDepth(html) > kMaxHtmlNesting) throw HtmlNestingError();
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = arenaAllocate;
  options.deallocator = arenaFree;
  options.userdata = _arena.get();
  options.max_errors = 0;  // the errors are never read
  _arena->output = gumbo_parse_with_options(&options, html.data(), html.size());
  // The arena is already a complete member here, so its chunks are freed when this throws.
  if (!_arena->output || !_arena->output->document) throw std::runtime_error("The HTML could not be read.");
  _root = _arena->output->document;
}

// The arena goes with every node; gumbo_destroy_output is never called.
HtmlDocument::~HtmlDocument() = default;

size_t HtmlDocument::arenaBytes() const { return _arena->bytes; }

// Walks the whole tree on each call, and gives an empty list for a tag name gumbo does not know.
std::vector<HtmlElement> HtmlDocument::elements(std::string_view tag) const {
  std::vector<HtmlElement> out;
  const GumboTag wanted = tagOf(tag);
  walkElements(asNode(_root), [&](const GumboNode* n) {
    if (hasTag(n, wanted)) out.emplace_back(n);
    return true;
  });
  return out;
}

std::string_view HtmlElement::tag() const {
  const GumboNode* n = asNode(_node);
  if (!n || n->type != GUMBO_NODE_ELEMENT || n->v.element.tag == GUMBO_TAG_UNKNOWN) return {};
  return gumbo_normalized_tagname(n->v.element.tag);
}

// Looks one level down only. HTML parsing puts a tbody around rows written directly in a table, so
// asking a table for its tr children finds none; descendants reaches them.
std::vector<HtmlElement> HtmlElement::children(std::string_view tag) const {
  std::vector<HtmlElement> out;
  const GumboVector* kids = _node ? childrenOf(asNode(_node)) : nullptr;
  if (!kids) return out;
  const GumboTag wanted = tagOf(tag);
  for (unsigned i = 0; i < kids->length; ++i) {
    const auto* k = static_cast<const GumboNode*>(kids->data[i]);
    if (hasTag(k, wanted)) out.emplace_back(k);
  }
  return out;
}

std::vector<HtmlElement> HtmlElement::descendants(std::initializer_list<std::string_view> tags, size_t limit) const {
  std::vector<HtmlElement> out;
  // The visitor appends before it compares with the limit, so a limit of zero has to be caught
  // here.
  if (!_node || limit == 0) return out;
  // Slots left unfilled hold the unknown tag, which hasTag never matches.
  GumboTag wanted[4] = {GUMBO_TAG_UNKNOWN, GUMBO_TAG_UNKNOWN, GUMBO_TAG_UNKNOWN, GUMBO_TAG_UNKNOWN};
  size_t count = 0;
  for (std::string_view t : tags) {
    if (count < 4) wanted[count++] = tagOf(t);
  }
  walkElements(asNode(_node), [&](const GumboNode* n) {
    for (size_t k = 0; k < count; ++k) {
      if (hasTag(n, wanted[k])) {
        out.emplace_back(n);
        break;
      }
    }
    return out.size() < limit;
  });
  return out;
}

bool HtmlElement::hasClass(std::string_view name) const {
  const GumboNode* n = asNode(_node);
  if (!n || n->type != GUMBO_NODE_ELEMENT) return false;
  const GumboAttribute* cls = gumbo_get_attribute(&n->v.element.attributes, "class");
  if (!cls) return false;
  std::string_view v(cls->value);
  size_t start = 0;
  // For "num total" the pieces are "num" from 0 to 3 and "total" from 4. Only the blank separates,
  // and the comparison is case-sensitive.
  while (start <= v.size()) {
    const size_t blank = v.find(' ', start);
    const size_t end = blank == std::string_view::npos ? v.size() : blank;
    if (v.substr(start, end - start) == name) return true;
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return false;
}

// Pieces are joined with nothing between them, so two words separated only by a line-break element
// run together.
std::string HtmlElement::text(bool nbspAsBlank) const {
  std::string out;
  if (!_node) return out;
  const GumboNode* node = asNode(_node);
  const GumboVector* own = childrenOf(node);
  // Stepping straight to the single text child gives the same result without the child loop.
  if (own && own->length == 1) {  // most cells: one text node
    const auto* only = static_cast<const GumboNode*>(own->data[0]);
    if (only->type == GUMBO_NODE_TEXT || only->type == GUMBO_NODE_WHITESPACE) node = only;
  }
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      out += n->v.text.text;
      continue;
    }
    const GumboVector* kids = childrenOf(n);
    if (!kids) continue;
    for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
  }
  if (nbspAsBlank && out.find("\xC2\xA0") != std::string::npos) {
    size_t w = 0;
    // Compacts in place: w never passes r, because two bytes become one. "1", U+00A0, "234"
    // shrinks from six bytes to five.
    for (size_t r = 0; r < out.size(); ++r, ++w) {
      if (static_cast<unsigned char>(out[r]) == 0xC2 && r + 1 < out.size() &&
          static_cast<unsigned char>(out[r + 1]) == 0xA0) {
        out[w] = ' ';
        ++r;
      } else {
        out[w] = out[r];
      }
    }
    out.resize(w);
  }
  // Trimming comes last so that blanks made from U+00A0 at either end go too.
  return trimUtf8(out);
}

}  // namespace vp
