#pragma once
// The query language of /rest/v1/<table>: select, filters, and/or trees, order, limit,
// offset, on_conflict and columns; the Range and Prefer headers. Pure parsing: names are
// checked against the catalogue later, values are never turned into SQL here.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::cloud::rest {

// A request the parser refuses: 400 PGRST100 with this message and details.
class QueryError : public std::runtime_error {
 public:
  QueryError(std::string message, std::string details)
      : std::runtime_error(message), _details(std::move(details)) {}
  const std::string& details() const { return _details; }

 private:
  std::string _details;
};

enum class FilterOp { eq, neq, gt, gte, lt, lte, isNull, isTrue, isFalse, in };

struct Filter {
  enum class Kind { condition, all, any };
  Kind kind = Kind::condition;
  // A condition: column op value(s). eq..lte carry one value, in any number, is none.
  std::string column;
  FilterOp op = FilterOp::eq;
  std::vector<std::string> values;
  // all (and) / any (or): the terms.
  std::vector<Filter> children;

  bool operator==(const Filter&) const = default;
};

struct SelectItem {
  bool star = false;
  std::string column;
  bool operator==(const SelectItem&) const = default;
};

struct OrderTerm {
  std::string column;
  bool descending = false;
  std::optional<bool> nullsFirst;  // empty: PostgreSQL's default for the direction
  bool operator==(const OrderTerm&) const = default;
};

struct TableQuery {
  std::vector<SelectItem> select;  // empty: every column
  std::vector<Filter> filters;     // all must hold
  std::vector<OrderTerm> order;
  std::optional<int64_t> limit;
  std::optional<int64_t> offset;
  std::optional<std::vector<std::string>> onConflict;
  std::optional<std::vector<std::string>> columns;  // the body keys a write takes
};

// A top-level filter: the query key is the column, the value "op.value".
Filter parseFilter(std::string_view column, std::string_view value);
// The value of or=/and=: "(term,term,...)" where a term is "col.op.value", "and(...)" or
// "or(...)"; values there may be double-quoted to hold , . : ( ) with \ escaping.
Filter parseLogic(bool isOr, std::string_view value);
std::vector<SelectItem> parseSelect(std::string_view value);
std::vector<OrderTerm> parseOrder(std::string_view value);
// on_conflict and columns: names separated by commas.
std::vector<std::string> parseColumnList(std::string_view key, std::string_view value);
// Every item of a query string, in order; repeated keys are separate filters.
TableQuery parseTableQuery(const std::vector<std::pair<std::string, std::string>>& items);

// How much a request's filters ask of the database: conditions in all filters and logic
// trees, and values in all in.() lists.
struct FilterSize {
  size_t conditions = 0;
  size_t listValues = 0;
};
FilterSize filterSize(const std::vector<Filter>& filters);
// Refuses (QueryError) filters past either limit.
void checkFilterSize(const std::vector<Filter>& filters, size_t maxConditions, size_t maxListValues);

// "first-[last]" of a Range header; nullopt for a header that does not have that form
// (then it is ignored).
struct RowRange {
  int64_t first = 0;
  std::optional<int64_t> last;
};
std::optional<RowRange> parseRangeHeader(std::string_view value);

struct Preferences {
  bool representation = false;  // return=representation
  bool countExact = false;      // count=exact
  bool mergeDuplicates = false;  // resolution=merge-duplicates
  bool ignoreDuplicates = false; // resolution=ignore-duplicates
  bool missingDefault = false;   // missing=default: keys a row lacks take the column's default
};
Preferences parsePrefer(std::string_view header);

// What the Accept header asks the answer to be: rows as a JSON array, or the one row as an
// object (application/vnd.pgrst.object+json).
enum class MediaType { json, object };
// The first type of the header, by quality then specificity, that is served; nullopt when
// none is (the listed types are in *refused). No header, or an empty one, is JSON.
std::optional<MediaType> negotiateMedia(std::string_view accept, std::vector<std::string>* refused);

}  // namespace vp::cloud::rest
