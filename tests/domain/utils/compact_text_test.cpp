/*
 * Checks that CompactText can stand in for an optional string and OptionalJson for an optional
 * Json value. One table compares each sample with the std::optional it should match, through
 * access, comparison and conversion. The remaining tests change, move and release values to show
 * that copies do not share storage. Absent stays distinct from empty text and from a present JSON
 * null throughout.
 */
#include "domain/utils/compact_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vp {
namespace {

TEST(CompactText, ReadsAsTheOptionalTextItReplaces) {
  const std::optional<std::string> absent;
  struct Case {
    const char* name;
    // Rows fill this from nullopt, literals, strings and optionals, so building the table already
    // checks the implicit conversions.
    CompactText text;
    std::optional<std::string> expected;
  };
  // The explicit length keeps all three characters; built from a plain C string, the text would
  // end at the zero and lose the b.
  const std::string withZero("a\0b", 3);
  const Case cases[] = {
      {"absent", CompactText(), std::nullopt},
      {"from nullopt", std::nullopt, std::nullopt},
      {"from an absent optional", absent, std::nullopt},
      {"empty", "", std::string()},
      {"order number", std::string("4711000012345678AB"), std::string("4711000012345678AB")},
      {"from a present optional", std::optional<std::string>("fp"), std::string("fp")},
      {"a zero inside", withZero, withZero},
      {"long", std::string(300, 'x'), std::string(300, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompactText& t = c.text;
    EXPECT_EQ(t.has_value(), c.expected.has_value());
    EXPECT_EQ(static_cast<bool>(t), c.expected.has_value());
    EXPECT_EQ(t, c.expected);
    EXPECT_EQ(std::optional<std::string>(t), c.expected);
    EXPECT_EQ(t.value_or("-"), c.expected.value_or("-"));
    // Absent text becomes JSON null, while empty text stays an empty JSON string.
    EXPECT_EQ(Json(t), c.expected ? Json(*c.expected) : Json(nullptr));
    EXPECT_EQ(t == std::nullopt, !c.expected);
    // Dereferencing is only valid for a present value, so those checks stay inside this branch.
    if (c.expected) {
      EXPECT_EQ(*t, *c.expected);
      EXPECT_EQ(t.value(), *c.expected);
      EXPECT_EQ(t->size(), c.expected->size());
      EXPECT_EQ(t, *c.expected);
      EXPECT_EQ(t, std::string_view(*c.expected));
      EXPECT_NE(t, *c.expected + "!");
      EXPECT_NE(t, CompactText());
      // Terminated, for readers that hand the characters on as a C string.
      EXPECT_EQ(t->data()[t->size()], '\0');
    } else {
      // The cast to void discards the result on purpose; only the exception matters.
      EXPECT_THROW((void)t.value(), std::bad_optional_access);
      // Absent is not the empty text.
      EXPECT_NE(t, "");
      EXPECT_NE(t, CompactText(""));
      EXPECT_EQ(t, CompactText());
    }
  }
}

TEST(CompactText, CopiesAreIndependentOfEachOther) {
  CompactText original = std::string("ORD-20240105-000123");
  CompactText copy = original;
  CompactText assigned;
  assigned = original;
  const CompactText emptyCopy = CompactText("");
  // Starts with a text, so the assignment has to replace it with an empty one and not leave it
  // absent.
  CompactText emptyAssigned = "x";
  emptyAssigned = emptyCopy;
  // Equal text at different addresses shows that the copy has its own characters.
  EXPECT_NE(copy->data(), original->data());

  // The original let go of, and its memory handed out again: the copies keep their text.
  original.reset();
  std::vector<CompactText> churn;
  // These strings have 19 characters, the same length as the released text, which makes reuse of
  // its memory likely. A copy that still pointed there would then read Z's.
  for (int i = 0; i < 64; ++i) churn.emplace_back(std::string(19, 'Z'));
  EXPECT_FALSE(original);
  EXPECT_EQ(copy, "ORD-20240105-000123");
  EXPECT_EQ(assigned, "ORD-20240105-000123");
  EXPECT_EQ(emptyAssigned, "");
  EXPECT_TRUE(emptyAssigned.has_value());

  CompactText moved = std::move(copy);
  EXPECT_EQ(moved, "ORD-20240105-000123");
  EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): a moved-from text is absent
  // An assignment that released its old text before copying would lose it here, since source and
  // target are the same object.
  moved = moved;  // NOLINT(misc-redundant-expression)
  EXPECT_EQ(moved, "ORD-20240105-000123");
  moved = std::nullopt;
  EXPECT_FALSE(moved);
  EXPECT_EQ(assigned, "ORD-20240105-000123");
}

TEST(OptionalJson, AbsentAndPresentNullAreToldApartAndCopiesAreIndependent) {
  const OptionalJson absent;
  // A JSON null is a value, so this holds something, unlike the default-built one above.
  const OptionalJson null = Json(nullptr);
  const OptionalJson fromAbsent = std::optional<Json>();
  EXPECT_FALSE(absent);
  EXPECT_FALSE(fromAbsent);
  EXPECT_EQ(absent, std::nullopt);
  ASSERT_TRUE(null.has_value());
  EXPECT_TRUE(null->is_null());
  EXPECT_NE(absent, null);
  // Converting to std::optional must keep the difference: a present null stays present, and an
  // absent value becomes nullopt.
  EXPECT_EQ(std::optional<Json>(null), std::optional<Json>(Json(nullptr)));
  EXPECT_EQ(std::optional<Json>(absent), std::nullopt);
  EXPECT_THROW((void)absent.value(), std::bad_optional_access);

  OptionalJson original = Json{{"c_ticker", "NQ"}};
  OptionalJson copy = original;
  OptionalJson assigned;
  assigned = original;
  (*copy)["c_ticker"] = "ES";
  // One copy is changed through the dereference operator and the other through value(), so both
  // ways of writing are shown to leave the original alone.
  assigned.value()["extra"] = 1;
  EXPECT_EQ(*original, (Json{{"c_ticker", "NQ"}}));
  EXPECT_EQ(*copy, (Json{{"c_ticker", "ES"}}));
  EXPECT_NE(original, copy);
  original.reset();
  // The assigned value keeps both its own added key and the original's content after the original
  // has been released.
  EXPECT_EQ(assigned, OptionalJson(Json{{"c_ticker", "NQ"}, {"extra", 1}}));
}

}  // namespace
}  // namespace vp
