/*
 * Parses the query string and the Range, Prefer and Accept headers into plain structures, without
 * touching the database. parseTableQuery hands each parameter to its own parser, which reads the
 * text through a Cursor that moves left to right and throws a QueryError with the position it had
 * reached. Filters come out as trees whose leaves are single conditions, and checkFilterSize
 * measures those trees afterwards. Query text that does not parse is an error, while a Range
 * header or Prefer token that is not understood is passed over.
 */
#include "rest_query.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace vp::cloud::rest {

namespace {

// Reads one piece of a query value and says where it went wrong, as the error the client
// sees: the failing text with the 1-based column of the fault.
class Cursor {
 public:
  // Both views are borrowed, so the texts must outlive the Cursor; the parsers here keep theirs
  // local.
  Cursor(std::string_view what, std::string_view text) : _what(what), _text(text) {}

  bool atEnd() const { return _pos >= _text.size(); }
  // The '\0' at the end spares callers a bounds check. eat still asks atEnd, since a NUL could
  // also be a character of the text.
  char peek() const { return atEnd() ? '\0' : _text[_pos]; }
  bool eat(char c) {
    if (peek() != c || atEnd()) return false;
    ++_pos;
    return true;
  }
  void expect(char c) {
    if (!eat(c)) fail(std::string("expecting \"") + c + "\"");
  }
  bool eatWord(std::string_view word) {
    // Consumes the whole word or nothing, so a failed try leaves the position for the next one.
    // _pos stays at or below the size, which keeps substr from throwing.
    if (_text.substr(_pos, word.size()) != word) return false;
    _pos += word.size();
    return true;
  }
  std::string_view rest() {
    std::string_view r = _text.substr(_pos);
    _pos = _text.size();
    return r;
  }
  void skipSpaces() {
    while (peek() == ' ' && !atEnd()) ++_pos;
  }

  // A double-quoted text; \ takes the next character as it is.
  std::string quoted() {
    expect('"');
    std::string out;
    while (true) {
      if (atEnd()) fail("unterminated quoted value");
      char c = _text[_pos++];
      if (c == '"') return out;
      if (c == '\\') {
        if (atEnd()) fail("unterminated quoted value");
        // The character after a backslash loses its meaning, so "a\"b" reads as a"b and does not
        // end at the inner quote.
        c = _text[_pos++];
      }
      out.push_back(c);
    }
  }

  // Text up to (not including) one of the stop characters, or to the end.
  std::string until(std::string_view stops) {
    const size_t start = _pos;
    while (!atEnd() && stops.find(_text[_pos]) == std::string_view::npos) ++_pos;
    // Empty when a stop character comes first. That character stays unread, and the caller decides
    // whether empty is an error.
    return std::string(_text.substr(start, _pos - start));
  }

  // A column name: quoted, or bare up to a reserved character.
  std::string field() {
    if (peek() == '"') return quoted();
    // A name holding one of these characters has to be quoted: in a logic tree a.b.eq.1 reads as
    // column a with the unknown operator b.
    std::string name = until(".,:()\"");
    if (name.empty()) fail("expecting a column name");
    return name;
  }

  // A value inside a list or a logic tree: quoted (then it must end there), or bare up to
  // the next , or ).
  std::string element() {
    if (peek() == '"') {
      std::string value = quoted();
      // Points the error at the stray text itself, as in "a"b, before a later step trips over it.
      if (!atEnd() && peek() != ',' && peek() != ')') fail("unexpected text after a quoted value");
      return value;
    }
    // Bare text may be empty, so in.(a,,b) holds three values with an empty one in the middle.
    return until(",)");
  }

  [[noreturn]] void fail(const std::string& details) const {
    // _pos counts from 0 and the message from 1. In foo.1 the operator and its dot have been read
    // by the time it proves unknown, so the error names column 5.
    throw QueryError("\"failed to parse " + std::string(_what) + " (" + std::string(_text) +
                         ")\" (line 1, column " + std::to_string(_pos + 1) + ")",
                     details);
  }

 private:
  std::string_view _what;
  std::string_view _text;
  size_t _pos = 0;
};

struct OpName {
  std::string_view name;
  FilterOp op;
};
// Names are compared whole, so gt and gte cannot be confused whatever their order here. is and in
// are handled apart because their values have a form of their own.
constexpr std::array<OpName, 6> kValueOps = {{{"eq", FilterOp::eq},
                                              {"neq", FilterOp::neq},
                                              {"gte", FilterOp::gte},
                                              {"gt", FilterOp::gt},
                                              {"lte", FilterOp::lte},
                                              {"lt", FilterOp::lt}}};

// "op.value" after the column; inLogic says whether the value is delimited by , and ).
void readOperation(Cursor& in, Filter& filter, bool inLogic) {
  // Stops at the first dot, so a value keeps its own dots: eq.1.5 gives eq and 1.5.
  const std::string op = in.until(".,()");
  if (!in.eat('.')) in.fail("expecting an operator and a value after \"" + op + "\"");
  for (const OpName& candidate : kValueOps) {
    if (op == candidate.name) {
      filter.op = candidate.op;
      // Outside a logic tree the value is all that is left, commas and quotes included: eq.a,b
      // compares with a,b. Inside one, a value with a comma or a closing parenthesis has to be
      // quoted.
      filter.values.push_back(inLogic ? in.element() : std::string(in.rest()));
      return;
    }
  }
  if (op == "is") {
    const std::string value = inLogic ? in.element() : std::string(in.rest());
    if (value == "null") {
      filter.op = FilterOp::isNull;
    } else if (value == "true") {
      filter.op = FilterOp::isTrue;
    } else if (value == "false") {
      filter.op = FilterOp::isFalse;
    } else {
      // The three words are matched exactly, so NULL in capitals ends here.
      in.fail("is takes null, true or false");
    }
    return;
  }
  if (op == "in") {
    filter.op = FilterOp::in;
    in.expect('(');
    // Tested first because element accepts empty text: otherwise in.() would hold one empty value
    // instead of none.
    if (!in.eat(')')) {
      do {
        filter.values.push_back(in.element());
      } while (in.eat(','));
      in.expect(')');
    }
    // Inside a logic tree, what follows the list belongs to the next term and is checked by
    // readTerms.
    if (!inLogic && !in.atEnd()) in.fail("unexpected text after the list");
    return;
  }
  // There is no negation prefix: not.eq.1 ends here with not as the unknown operator.
  in.fail("unknown operator \"" + op + "\"");
}

// Declared ahead because readTerm and readTerms call each other, once for each level of nesting.
void readTerms(Cursor& in, Filter& group, int depth);

Filter readTerm(Cursor& in, int depth) {
  // The parenthesis is part of the word, so a column called and still works as a term: and.eq.1
  // does not match and( and is read as a condition.
  for (const auto& [word, kind] : {std::pair{std::string_view("and("), Filter::Kind::all},
                                   std::pair{std::string_view("or("), Filter::Kind::any}}) {
    if (in.eatWord(word)) {
      Filter group;
      group.kind = kind;
      // For (a.eq.1,and(b.gt.2,c.is.null)) the outer group gets two children: the condition on a
      // and a group of b and c. This call eats the inner closing parenthesis, so the outer loop
      // goes on from there.
      readTerms(in, group, depth + 1);
      return group;
    }
  }
  Filter condition;
  condition.column = in.field();
  in.expect('.');
  readOperation(in, condition, true);
  return condition;
}

// Terms up to and including the closing parenthesis; the opening one is already read.
void readTerms(Cursor& in, Filter& group, int depth) {
  // Deep nesting gains nothing and would only cost stack.
  if (depth > 32) in.fail("logic trees nest too deep");
  do {
    // One term is read before any comma is looked for, so () fails for want of a column name and
    // no group is left without children.
    group.children.push_back(readTerm(in, depth));
  } while (in.eat(','));
  in.expect(')');
}

std::optional<int64_t> parseCount(std::string_view key, std::string_view value) {
  int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // error catches text that is no number and values beyond 64 bits, end catches a tail as in 10x,
  // and the sign test catches -1.
  if (error != std::errc() || end != value.data() + value.size() || number < 0 || value.empty()) {
    Cursor(key, value).fail(std::string(key) + " takes a whole number of 0 or more");
  }
  return number;
}

// A key may quote its column name ("a.b"=eq.1).
std::string unquoteKey(std::string_view key) {
  // The size test keeps a lone quote from counting as both ends.
  if (key.size() >= 2 && key.front() == '"' && key.back() == '"') {
    Cursor in("filter", key);
    std::string name = in.quoted();
    // When text follows the closing quote, as in "a"b", the outer quotes are not one pair, and the
    // key is taken as it stands.
    if (in.atEnd()) return name;
  }
  return std::string(key);
}

}  // namespace

Filter parseFilter(std::string_view column, std::string_view value) {
  Filter filter;
  filter.column = unquoteKey(column);
  Cursor in("filter", value);
  readOperation(in, filter, false);
  return filter;
}

Filter parseLogic(bool isOr, std::string_view value) {
  Filter group;
  group.kind = isOr ? Filter::Kind::any : Filter::Kind::all;
  Cursor in("logic tree", value);
  in.expect('(');
  readTerms(in, group, 0);
  // readTerms stops at the matching parenthesis, so without this test (a.eq.1)x would pass with
  // its tail ignored.
  if (!in.atEnd()) in.fail("unexpected text after the closing parenthesis");
  return group;
}

std::vector<SelectItem> parseSelect(std::string_view value) {
  std::vector<SelectItem> items;
  Cursor in("select parameter", value);
  in.skipSpaces();
  // A blank select= is no error; its empty list reads as all columns.
  if (in.atEnd()) return items;
  do {
    in.skipSpaces();
    SelectItem item;
    if (in.eat('*')) {
      item.star = true;
    } else {
      // Noted before the name is read, because blanks inside quotes belong to the name and must
      // survive the trim.
      const bool bare = in.peek() != '"';
      item.column = in.field();
      // Blanks after a bare name are not part of it.
      if (bare) item.column.erase(item.column.find_last_not_of(' ') + 1);
    }
    in.skipSpaces();
    if (!in.atEnd() && in.peek() != ',') {
      // field stops at a colon or a parenthesis, so alias:name, name::text and other(id) all end
      // here.
      in.fail("only column names and * are served here (no embedding, renaming or casts)");
    }
    items.push_back(std::move(item));
  } while (in.eat(','));
  return items;
}

std::vector<OrderTerm> parseOrder(std::string_view value) {
  std::vector<OrderTerm> terms;
  Cursor in("order", value);
  do {
    OrderTerm term;
    term.column = in.field();
    // The words may come in either order, and the last of a kind wins: a.nullslast.desc equals
    // a.desc.nullslast, and a.asc.desc sorts descending.
    while (in.eat('.')) {
      const std::string word = in.until(".,");
      if (word == "asc") {
        term.descending = false;
      } else if (word == "desc") {
        term.descending = true;
      } else if (word == "nullsfirst") {
        term.nullsFirst = true;
      } else if (word == "nullslast") {
        term.nullsFirst = false;
      } else {
        in.fail("expecting asc, desc, nullsfirst or nullslast");
      }
    }
    if (!in.atEnd() && in.peek() != ',') in.fail("expecting \",\" between order terms");
    terms.push_back(std::move(term));
  } while (in.eat(','));
  return terms;
}

// key names the parameter in error messages, since on_conflict and columns share this parser. At
// least one name is required, so a list that is present is not empty.
std::vector<std::string> parseColumnList(std::string_view key, std::string_view value) {
  std::vector<std::string> names;
  Cursor in(key, value);
  do {
    in.skipSpaces();
    names.push_back(in.field());
    in.skipSpaces();
  } while (in.eat(','));
  if (!in.atEnd()) in.fail("expecting column names separated by \",\"");
  return names;
}

TableQuery parseTableQuery(const std::vector<std::pair<std::string, std::string>>& items) {
  TableQuery query;
  // Repeated filters add up, so age=gte.18 and age=lt.65 both hold. A repeated select, order,
  // limit, offset, on_conflict or columns replaces the earlier one.
  for (const auto& [key, value] : items) {
    if (key == "select") {
      query.select = parseSelect(value);
    } else if (key == "order") {
      query.order = parseOrder(value);
    } else if (key == "limit") {
      query.limit = parseCount(key, value);
    } else if (key == "offset") {
      query.offset = parseCount(key, value);
    } else if (key == "on_conflict") {
      query.onConflict = parseColumnList(key, value);
    } else if (key == "columns") {
      query.columns = parseColumnList(key, value);
    } else if (key == "or" || key == "and") {
      query.filters.push_back(parseLogic(key == "or", value));
    } else {
      // Any other key is taken as a column name. A column called order can still be filtered by
      // quoting the key, because "order" with its quotes does not equal the plain word.
      query.filters.push_back(parseFilter(key, value));
    }
  }
  return query;
}

namespace {

// Groups cost nothing themselves, only their leaves count: or=(a.eq.1,b.in.(1,2,3)) makes 2
// conditions and 3 list values.
void addSize(const Filter& filter, FilterSize& size) {
  if (filter.kind == Filter::Kind::condition) {
    ++size.conditions;
    if (filter.op == FilterOp::in) size.listValues += filter.values.size();
    return;
  }
  for (const Filter& child : filter.children) addSize(child, size);
}

}  // namespace

FilterSize filterSize(const std::vector<Filter>& filters) {
  FilterSize size;
  for (const Filter& filter : filters) addSize(filter, size);
  return size;
}

// The limits apply to the sum over all filters of a request, not to each filter, and exactly the
// maximum is accepted.
void checkFilterSize(const std::vector<Filter>& filters, size_t maxConditions,
                     size_t maxListValues) {
  const FilterSize size = filterSize(filters);
  if (size.conditions > maxConditions) {
    throw QueryError("\"too many filter conditions\"",
                     "A request may hold at most " + std::to_string(maxConditions) +
                         " conditions in its filters and logic trees; this one holds " +
                         std::to_string(size.conditions) + ".");
  }
  if (size.listValues > maxListValues) {
    throw QueryError("\"too many values in in() lists\"",
                     "A request may hold at most " + std::to_string(maxListValues) +
                         " values in its in() lists; this one holds " +
                         std::to_string(size.listValues) + ".");
  }
}

std::optional<RowRange> parseRangeHeader(std::string_view value) {
  const size_t dash = value.find('-');
  // A leading dash names no first row, so -5 counts as no range. items=0-9 ends the same way
  // below, because items=0 is not all digits.
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  auto number = [](std::string_view digits) -> std::optional<int64_t> {
    int64_t n = 0;
    // from_chars would accept a minus sign, so the digit test is what stops the second number of
    // 5--3.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                       [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
  };
  RowRange range;
  const auto first = number(value.substr(0, dash));
  if (!first) return std::nullopt;
  range.first = *first;
  const std::string_view lastText = value.substr(dash + 1);
  // 10- leaves last unset, which means an open end. Ends in reverse order pass here and are
  // refused by readRows.
  if (!lastText.empty()) {
    range.last = number(lastText);
    if (!range.last) return std::nullopt;
  }
  return range;
}

Preferences parsePrefer(std::string_view header) {
  Preferences prefer;
  // Tokens are cut at commas, trimmed of blanks and compared whole; an unknown one changes
  // nothing. For return and missing the last token wins, but the two resolution flags are separate
  // and may both be set.
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view token = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token == "return=representation") prefer.representation = true;
    if (token == "return=minimal") prefer.representation = false;
    if (token == "count=exact") prefer.countExact = true;
    if (token == "resolution=merge-duplicates") prefer.mergeDuplicates = true;
    if (token == "resolution=ignore-duplicates") prefer.ignoreDuplicates = true;
    if (token == "missing=default") prefer.missingDefault = true;
    if (token == "missing=null") prefer.missingDefault = false;
  }
  return prefer;
}

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  // tolower is defined only for EOF and unsigned char values, so a negative plain char must not
  // reach it.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<MediaType> negotiateMedia(std::string_view accept, std::vector<std::string>* refused) {
  // One media type of the header. quality ranks it first; parameters and stars then tell how
  // specific it is.
  struct Entry {
    std::string type;  // without parameters, lower case
    double quality = 1.0;
    int parameters = 0;
    int stars = 0;
  };
  std::vector<Entry> entries;
  while (!accept.empty()) {
    const size_t comma = accept.find(',');
    std::string_view item = trimmed(accept.substr(0, comma));
    accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
    if (item.empty()) continue;
    Entry entry;
    const size_t semicolon = item.find(';');
    entry.type = lowered(trimmed(item.substr(0, semicolon)));
    std::string_view params = semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
    while (!params.empty()) {
      const size_t next = params.find(';');
      const std::string_view param = trimmed(params.substr(0, next));
      params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
      // q is the weight of the entry and not a parameter of the type, so it does not add to
      // parameters.
      if (param.size() > 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
        const std::string number(param.substr(2));
        char* end = nullptr;
        const double q = std::strtod(number.c_str(), &end);
        // A malformed weight or one outside 0 to 1 leaves 1.0 in place. nan fails the comparisons
        // too, which keeps values without an order out of the sort.
        if (end && *end == '\0' && q >= 0 && q <= 1) entry.quality = q;
      } else if (!param.empty()) {
        ++entry.parameters;
      }
    }
    entry.stars = static_cast<int>(std::count(entry.type.begin(), entry.type.end(), '*'));
    entries.push_back(std::move(entry));
  }
  // An absent or blank header, or one of commas alone, states no wish and gets JSON.
  if (entries.empty()) return MediaType::json;
  // Higher quality first, then the more specific type; the header's order breaks ties.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.quality != b.quality) return a.quality > b.quality;
    if (a.parameters != b.parameters) return a.parameters > b.parameters;
    return a.stars < b.stars;
  });
  for (const Entry& entry : entries) {
    // The type was cut at its semicolon and lowered, so parameters and letter case play no part in
    // the match.
    if (entry.type == "application/json" || entry.type == "*/*") return MediaType::json;
    if (entry.type == "application/vnd.pgrst.object+json" || entry.type == "application/vnd.pgrst.object") {
      return MediaType::object;
    }
  }
  if (refused) {
    // Listed in the sorted order, not the header's, and without parameters.
    for (const Entry& entry : entries) refused->push_back(entry.type);
  }
  return std::nullopt;
}

}  // namespace vp::cloud::rest
