/*
 * Checks the parsers for query strings and for the Range and Prefer headers by calling them
 * directly, with no server or database. Filters and logic trees are turned into one line of text
 * by describe(), so a case is an input and an expected string, and the word "error" stands for a
 * thrown QueryError. The other parsers are compared by their result structs and fields. Query text
 * that doesn't parse must throw, while a malformed Range header is ignored.
 */
#include "rest_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vp::cloud::rest {
namespace {

// The switch has no default, so a compiler that warns about unhandled enum values points out an
// operator added later. The return after it covers values outside the enum.
const char* opName(FilterOp op) {
  switch (op) {
    case FilterOp::eq: return "eq";
    case FilterOp::neq: return "neq";
    case FilterOp::gt: return "gt";
    case FilterOp::gte: return "gte";
    case FilterOp::lt: return "lt";
    case FilterOp::lte: return "lte";
    case FilterOp::isNull: return "is-null";
    case FilterOp::isTrue: return "is-true";
    case FilterOp::isFalse: return "is-false";
    case FilterOp::in: return "in";
  }
  return "?";
}

// One line per filter: "col op [v1|v2]" or "and(...; ...)" / "or(...; ...)".
std::string describe(const Filter& filter) {
  // A group calls this function again for its children, so nesting shows as nesting:
  // (a.eq.1,and(b.eq.2,c.neq.3)) under "or" becomes or(<a> eq [1]; and(<b> eq [2]; <c> neq [3])).
  if (filter.kind != Filter::Kind::condition) {
    std::string out = filter.kind == Filter::Kind::all ? "and(" : "or(";
    for (size_t i = 0; i < filter.children.size(); ++i) {
      out += (i ? "; " : "") + describe(filter.children[i]);
    }
    return out + ")";
  }
  // The angle brackets show where the column name ends, which matters for names with dots, blanks
  // or quotes.
  std::string out = "<" + filter.column + "> " + opName(filter.op);
  if (filter.op == FilterOp::isNull || filter.op == FilterOp::isTrue || filter.op == FilterOp::isFalse) {
    return out;
  }
  out += " [";
  // The bar separates values, so a comma inside a value stays visible: [Hebdon,John|a(b)|plain] is
  // three values. An empty first value shows as [|x], but one empty value and no values at all
  // both print [].
  for (size_t i = 0; i < filter.values.size(); ++i) out += (i ? "|" : "") + filter.values[i];
  return out + "]";
}

struct FilterCase {
  const char* name;
  std::string key;
  std::string value;
  std::string expected;  // describe() of the result, or "error" when it must not parse
};

TEST(RestQuery, Filters) {
  // After eq and the like, the rest of the text is the value as it stands, quotes and commas
  // included. Quotes and backslash escapes have a meaning inside an in list, where they protect
  // commas and parentheses. A key is unquoted when it is quoted as a whole; a quote in the middle
  // belongs to the name.
  const FilterCase cases[] = {
      {"eq", "id", "eq.5", "<id> eq [5]"},
      {"neq", "id", "neq.5", "<id> neq [5]"},
      {"gt", "n", "gt.-1.5", "<n> gt [-1.5]"},
      {"gte", "n", "gte.0", "<n> gte [0]"},
      {"lt", "t", "lt.2024-01-01T00:00:00Z", "<t> lt [2024-01-01T00:00:00Z]"},
      {"lte", "n", "lte.9", "<n> lte [9]"},
      {"top-level value keeps commas, dots and quotes", "name", "eq.a,b.\"c\"(d)",
       "<name> eq [a,b.\"c\"(d)]"},
      {"empty value", "name", "eq.", "<name> eq []"},
      {"is null", "x", "is.null", "<x> is-null"},
      {"is true", "x", "is.true", "<x> is-true"},
      {"is false", "x", "is.false", "<x> is-false"},
      {"in plain", "id", "in.(1,2,3)", "<id> in [1|2|3]"},
      {"in empty", "id", "in.()", "<id> in []"},
      {"in quoted comma and parentheses", "name", "in.(\"Hebdon,John\",\"a(b)\",plain)",
       "<name> in [Hebdon,John|a(b)|plain]"},
      {"in escaped quote and backslash", "name", R"(in.("say \"hi\"","back\\slash"))",
       R"(<name> in [say "hi"|back\slash])"},
      {"in quoted empty", "name", "in.(\"\",x)", "<name> in [|x]"},
      {"quoted key", "\"a.b\"", "eq.1", "<a.b> eq [1]"},
      {"key with a quote inside", "it's \"q\"", "eq.1", "<it's \"q\"> eq [1]"},
      {"no operator", "id", "5", "error"},
      {"unknown operator", "id", "like.a*", "error"},
      {"operator without dot", "id", "eq", "error"},
      {"is other", "x", "is.maybe", "error"},
      {"in without parentheses", "id", "in.1,2", "error"},
      {"in unclosed", "id", "in.(1,2", "error"},
      {"in trailing text", "id", "in.(1)x", "error"},
      {"in unterminated quote", "id", "in.(\"a,b)", "error"},
      {"in text after quote", "id", "in.(\"a\"b)", "error"},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected == "error") {
      EXPECT_THROW(parseFilter(c.key, c.value), QueryError);
      continue;
    }
    EXPECT_EQ(describe(parseFilter(c.key, c.value)), c.expected);
  }
}

// isOr picks the kind of the outer group, which comes from the query key and isn't part of value.
struct LogicCase {
  const char* name;
  bool isOr;
  std::string value;
  std::string expected;
};

TEST(RestQuery, LogicTrees) {
  // Builds one opening parenthesis plus 40 of "and(", closed by 41, so the text is balanced and
  // the nesting depth is the reason left for refusing it.
  std::string tooDeep = "(";
  for (int i = 0; i < 40; ++i) tooDeep += "and(";
  tooDeep += "a.eq.1" + std::string(41, ')');
  // Unlike a top-level filter, a value in here is unquoted and unescaped, because a bare comma or
  // parenthesis ends the term: (a.eq.1,2) splits into a.eq.1 and 2, and the 2 has no operator.
  const LogicCase cases[] = {
      {"or of two", true, "(a.eq.1,b.is.null)", "or(<a> eq [1]; <b> is-null)"},
      {"and of two", false, "(a.gt.1,a.lt.9)", "and(<a> gt [1]; <a> lt [9])"},
      {"nested and", true, "(a.eq.1,and(b.eq.2,c.neq.3))",
       "or(<a> eq [1]; and(<b> eq [2]; <c> neq [3]))"},
      {"nested or in and", false, "(or(a.eq.1,a.eq.2),b.is.true)",
       "and(or(<a> eq [1]; <a> eq [2]); <b> is-true)"},
      {"quoted comma and parentheses", true, "(name.eq.\"a,b\",name.eq.\"(x)\")",
       "or(<name> eq [a,b]; <name> eq [(x)])"},
      {"quoted dot and colon", true, "(name.eq.\"a.b:c\")", "or(<name> eq [a.b:c])"},
      {"escapes", true, R"((name.eq."q\"u\\o"))", R"(or(<name> eq [q"u\o]))"},
      {"in inside or", true, "(id.in.(1,\"2,3\"),id.is.null)", "or(<id> in [1|2,3]; <id> is-null)"},
      {"quoted column", true, "(\"a.b\".eq.1)", "or(<a.b> eq [1])"},
      {"empty value", true, "(a.eq.,b.eq.x)", "or(<a> eq []; <b> eq [x])"},
      {"no parentheses", true, "a.eq.1", "error"},
      {"empty", true, "()", "error"},
      {"unclosed", true, "(a.eq.1", "error"},
      {"trailing text", true, "(a.eq.1)x", "error"},
      {"unbalanced nested", true, "(and(a.eq.1,b.eq.2)", "error"},
      {"unquoted comma splits the term", true, "(a.eq.1,2)", "error"},
      {"missing operator", true, "(a)", "error"},
      {"text after a quoted value", true, "(a.eq.\"x\"y)", "error"},
      {"unterminated quote", true, "(a.eq.\"x)", "error"},
      {"too deep", true, tooDeep, "error"},
  };
  for (const LogicCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected == "error") {
      EXPECT_THROW(parseLogic(c.isOr, c.value), QueryError);
      continue;
    }
    EXPECT_EQ(describe(parseLogic(c.isOr, c.value)), c.expected);
  }
}

TEST(RestQuery, FailureNamesTheTextAndColumn) {
  try {
    parseFilter("id", "eqq.5");
    // Without this a parser that accepted the text would pass the test, as the checks sit in the
    // catch block.
    FAIL() << "expected a parse failure";
  } catch (const QueryError& error) {
    // The message is compared whole, with its inner quotes and position, so rewording it breaks
    // this test. The details need just name the bad operator.
    EXPECT_EQ(std::string(error.what()), "\"failed to parse filter (eqq.5)\" (line 1, column 5)");
    EXPECT_NE(error.details().find("eqq"), std::string::npos);
  }
}

TEST(RestQuery, SelectOrderAndColumnLists) {
  using Items = std::vector<SelectItem>;
  // No select text gives an empty list, which differs from "*": that gives one item with its flag
  // set and no name.
  EXPECT_EQ(parseSelect(""), Items{});
  EXPECT_EQ(parseSelect("*"), (Items{{true, ""}}));
  EXPECT_EQ(parseSelect("id, name ,\"it's \\\"q\\\"\""),
            (Items{{false, "id"}, {false, "name"}, {false, "it's \"q\""}}));
  // Empty items, embedded relations, aliases and casts are refused and not skipped.
  for (const char* bad : {"id,", "rel(*)", "alias:id", "id::text", "a b(", ",id"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseSelect(bad), QueryError);
  }

  using Terms = std::vector<OrderTerm>;
  EXPECT_EQ(parseOrder("a"), (Terms{{"a", false, std::nullopt}}));
  // The third field has three states: false for nullslast, true for nullsfirst, and empty when the
  // text doesn't say, as in "a" above. The direction may be left out before nullsfirst, as for c.
  EXPECT_EQ(parseOrder("a.desc.nullslast,b.asc.nullsfirst,c.nullsfirst"),
            (Terms{{"a", true, false}, {"b", false, true}, {"c", false, true}}));
  // An empty order is an error, although an empty select is not.
  for (const char* bad : {"a.up", "a.desc.", "", "a,", "a.asc(b)"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseOrder(bad), QueryError);
  }

  EXPECT_EQ(parseColumnList("on_conflict", "id, user_id"), (std::vector<std::string>{"id", "user_id"}));
  EXPECT_THROW(parseColumnList("on_conflict", "id,"), QueryError);
}

TEST(RestQuery, TableQuerySortsReservedKeysFromFilters) {
  // The key id comes twice on purpose: both filters must be kept, in the order given, with the
  // "or" group as the third.
  const TableQuery query = parseTableQuery({{"select", "id,name"},
                                            {"id", "gt.1"},
                                            {"id", "lt.9"},
                                            {"or", "(a.is.null,b.eq.2)"},
                                            {"order", "id.desc"},
                                            {"limit", "10"},
                                            {"offset", "20"},
                                            {"on_conflict", "id"}});
  // Stops the test on a wrong count, since the lines below index into the list.
  ASSERT_EQ(query.filters.size(), 3u);
  EXPECT_EQ(describe(query.filters[0]), "<id> gt [1]");
  EXPECT_EQ(describe(query.filters[1]), "<id> lt [9]");
  EXPECT_EQ(describe(query.filters[2]), "or(<a> is-null; <b> eq [2])");
  EXPECT_EQ(query.select.size(), 2u);
  EXPECT_EQ(query.order.size(), 1u);
  EXPECT_EQ(query.limit, 10);
  EXPECT_EQ(query.offset, 20);
  EXPECT_EQ(query.onConflict, std::vector<std::string>{"id"});
  // Covers a sign, a word, nothing, a fraction, and 20 digits that don't fit into 64 bits, which
  // must be refused and not wrapped or clamped.
  for (const char* bad : {"-1", "ten", "", "1.5", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseTableQuery({{"limit", bad}}), QueryError);
  }
}

TEST(RestQuery, RangeAndPreferHeaders) {
  EXPECT_EQ(parseRangeHeader("0-9")->first, 0);
  EXPECT_EQ(parseRangeHeader("0-9")->last, 9);
  EXPECT_EQ(parseRangeHeader("10-")->last, std::nullopt);
  EXPECT_EQ(parseRangeHeader("5-2")->last, 2);  // refused later, as not satisfiable
  // These give an empty optional and no exception, so a header in another form, like the one with
  // a unit, counts as no range.
  for (const char* ignored : {"", "-5", "a-b", "1-2-3", "items=0-9", " 0-9"}) {
    SCOPED_TRACE(ignored);
    EXPECT_FALSE(parseRangeHeader(ignored));
  }
  // The blank after the first comma is there to check that names are trimmed.
  const Preferences prefer = parsePrefer("return=representation, count=exact,resolution=merge-duplicates");
  EXPECT_TRUE(prefer.representation);
  EXPECT_TRUE(prefer.countExact);
  EXPECT_TRUE(prefer.mergeDuplicates);
  EXPECT_FALSE(prefer.ignoreDuplicates);
  EXPECT_FALSE(parsePrefer("return=minimal").representation);
  EXPECT_TRUE(parsePrefer("resolution=ignore-duplicates").ignoreDuplicates);
}

}  // namespace
}  // namespace vp::cloud::rest
