// The setup content model: conditions and layout columns read tolerantly and written in
// their exact stored form (the expected texts were written by Python's json.dumps with
// separators (',', ':') and ensure_ascii off).
#include "domain/models/setup_layout.h"

#include <gtest/gtest.h>

#include "domain/models/setup_conditions.h"

namespace vp {
namespace {

using Names = std::vector<std::string>;
// An empty optional, kept apart from the empty string that the tables below also pass; both have
// to read as nothing stored.
const std::optional<std::string> kAbsent;

// The table mixes text that does not parse, roots that are not objects, groups of the wrong type
// and lists holding nested containers. Each must leave the three groups empty, so a damaged column
// cannot stop a read or leave one group half filled.
TEST(SetupConditionsRead, MalformedTextReadsAsEmptyAndNeverThrows) {
  // A group given as a bare string, such as "must_have":"A", is not taken as a one-item list.
  // Lists and objects inside a group are dropped rather than turned into text, which differs from
  // setupDecodeStringMap further down, where [1] becomes the text "[1]".
  const std::optional<std::string> cases[] = {
      kAbsent, "", "null", "[]", "{", "not json", "\"text\"", "5", "1.5", "true",
      R"({"must_have":"A"})", R"({"must_have":{"a":["A"]}})", R"({"must_have":[[],{},[["A"]]]})",
      R"({"must_have":null,"good":7,"avoid":"x"})", R"([{"must_have":["A"]}])"};
  for (const auto& text : cases) {
    // Declared outside the EXPECT_NO_THROW statement because the checks after it still need the
    // value.
    SetupConditions read;
    EXPECT_NO_THROW(read = SetupConditions::fromJsonString(text)) << text.value_or("<absent>");
    EXPECT_TRUE(read.isEmpty()) << text.value_or("<absent>");
    EXPECT_EQ(read, SetupConditions::empty()) << text.value_or("<absent>");
  }
}

TEST(SetupConditionsRead, EntriesAreTrimmedDedupedAndGroupOfTakesTheFirstGroup) {
  // Trimming comes before the duplicate check: " A " becomes A, so the second "A" is a repeat and
  // goes. The blank text and null are dropped, and the number 5 is kept as the text "5".
  // Duplicates count within one group only, so A also stays in avoid.
  const auto read = SetupConditions::fromJsonString(R"({"must_have":[" A ","A","",null,5],"avoid":["A"]})");
  EXPECT_EQ(read.mustHave, (Names{"A", "5"}));
  EXPECT_TRUE(read.good.empty());
  EXPECT_EQ(read.avoid, (Names{"A"}));
  // A is in both must_have and avoid. The groups are searched in a fixed order, and must_have
  // comes before avoid.
  EXPECT_EQ(read.groupOf("A"), ConditionGroup::mustHave);
  EXPECT_EQ(read.groupOf("a"), std::nullopt) << "case-sensitive";
  // Reading trims names but a lookup does not. The caller has to pass the name exactly as it was
  // kept.
  EXPECT_EQ(read.groupOf(" A"), std::nullopt);
  EXPECT_EQ(toString(ConditionGroup::mustHave), "ConditionGroup.mustHave");
  EXPECT_EQ(toString(ConditionGroup::good), "ConditionGroup.good");
  EXPECT_EQ(toString(ConditionGroup::avoid), "ConditionGroup.avoid");

  // Built directly, without the reader. Y is in good and in avoid, and good is found first.
  SetupConditions both{{"X"}, {"X", "Y"}, {"Y"}};
  EXPECT_EQ(both.groupOf("Y"), ConditionGroup::good);
  // Scalars become their JSON text, so true reads as "true" and 2.5 as "2.5", while the blank
  // entry trims away to nothing.
  EXPECT_EQ(SetupConditions::fromJsonString(R"({"good":[true,2.5," ","B"]})").good, (Names{"true", "2.5", "B"}));
}

TEST(SetupConditionsWrite, ExactStoredFormAndRoundTrip) {
  EXPECT_EQ(SetupConditions::empty().toJsonString(), std::nullopt) << "empty conditions store NULL";
  // One filled group is enough for the whole object to be written, with the other two as empty
  // lists instead of left out.
  SetupConditions one{{}, {"X"}, {}};
  EXPECT_EQ(one.toJsonString(), std::optional<std::string>(R"({"must_have":[],"good":["X"],"avoid":[]})"));
  // The names hold a real quote, a real backslash, a real tab and non-ASCII letters. JSON must
  // escape the first three and leave the letters as raw UTF-8.
  SetupConditions mixed{{"Trend \"up\"", "Ré ✓"}, {"a\\b"}, {"tab\there"}};
  const auto text = mixed.toJsonString();
  // Inside the raw string \t is two characters, a backslash and a t: the escaped form of the tab
  // above.
  EXPECT_EQ(text, std::optional<std::string>(R"({"must_have":["Trend \"up\"","Ré ✓"],"good":["a\\b"],"avoid":["tab\there"]})"));
  EXPECT_EQ(SetupConditions::fromJsonString(text), mixed);
  // Keys in another order read the same and write back in the fixed order.
  EXPECT_EQ(SetupConditions::fromJsonString(R"({"avoid":["Z"],"must_have":["M"]})").toJsonString(),
            std::optional<std::string>(R"({"must_have":["M"],"good":[],"avoid":["Z"]})"));
}

TEST(SetupConditionsRead, HugeListsAreRead) {
  std::string text = R"({"must_have":[)";
  // The comma goes before each entry but the first. With i % 5000 the names c0 to c4999 come round
  // four times, so 20000 entries hold 5000 different ones. Keeping the first appearance of each
  // leaves c4999 last.
  for (int i = 0; i < 20000; ++i) text += (i ? ",\"c" : "\"c") + std::to_string(i % 5000) + "\"";
  text += "]}";
  const auto read = SetupConditions::fromJsonString(text);
  EXPECT_EQ(read.mustHave.size(), 5000u) << "repeats dropped";
  EXPECT_EQ(read.mustHave.back(), "c4999");
}

TEST(SetupLayout, DefaultTitlesAndLabels) {
  struct Case {
    const char* key;
    const char* section;
    const char* category;
  };
  // Section titles and category labels fall back differently for a key without a title of its own:
  // the section title raises the first letter (custom_2 gives Custom_2), the category label is the
  // key unchanged. So good_entry has a real label but only a raised key as section title. The élan
  // row needs the whole two-byte letter raised, not its first byte, and the empty key must give
  // empty text.
  const Case cases[] = {
      {"description", "Overview", "description"},
      {"marketContext", "Market Context", "marketContext"},
      {"entryRules", "Entry Rules", "entryRules"},
      {"exitRules", "Exit / Management", "exitRules"},
      {"good_entry", "Good_entry", "Good Entry Examples"},
      {"bad_entry", "Bad_entry", "Bad Entry Examples"},
      {"good_formation", "Good_formation", "Good Formations"},
      {"bad_formation", "Bad_formation", "Bad Formations"},
      {"general", "General", "General / Reference"},
      {"custom_2", "Custom_2", "custom_2"},
      {"", "", ""},
      {"élan", "Élan", "élan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setupDefaultSectionTitle(c.key), c.section) << c.key;
    EXPECT_EQ(setupDefaultCategoryLabel(c.key), c.category) << c.key;
  }
}

TEST(SetupLayout, StringMapsAndResolvedTitles) {
  // Here null becomes empty text instead of being dropped, and a list value is kept as its compact
  // JSON. The map keeps the order b, a, c, d, e of the text; a sorted map would put a first.
  const auto map = setupDecodeStringMap(R"({"b":3,"a":null,"c":true,"d":[1],"e":"x"})");
  EXPECT_EQ(map, (SetupStringMap{{"b", "3"}, {"a", ""}, {"c", "true"}, {"d", "[1]"}, {"e", "x"}})) << "stored order";
  for (const std::optional<std::string>& bad : {kAbsent, std::optional<std::string>(""),
                                                std::optional<std::string>("[1]"), std::optional<std::string>("{"),
                                                std::optional<std::string>("null"), std::optional<std::string>("4")})
    EXPECT_TRUE(setupDecodeStringMap(bad).empty()) << bad.value_or("<absent>");

  // A blank override counts as no override, so the default title shows through. The next lines do
  // the same for text that does not parse and for an absent column, while a real title is trimmed.
  EXPECT_EQ(setupResolveSectionTitle(R"({"entryRules":"   "})", "entryRules"), "Entry Rules");
  EXPECT_EQ(setupResolveSectionTitle(R"({"entryRules":"  Triggers "})", "entryRules"), "Triggers");
  EXPECT_EQ(setupResolveSectionTitle("broken", "exitRules"), "Exit / Management");
  EXPECT_EQ(setupResolveSectionTitle(kAbsent, "description"), "Overview");
}

// Reduces a list to its ids so that order and content compare in one step. An element without an
// id shows as "?" and makes the comparison fail visibly.
std::vector<std::string> idsOf(const std::vector<Json>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.value("id", "?"));
  return out;
}

TEST(SetupLayout, ReadSortedListCases) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    Names ids;
  };
  // Elements that are not objects are removed first, then the orders are checked, then the rest is
  // sorted with ties in stored order. An order that is neither an integer nor null empties the
  // whole list, not just its own element: with orders 0 and 1.5, element a is lost too. In the tie
  // case b (null, so 0) and c (0) come before a and d (both 1), each pair as stored.
  const Case cases[] = {
      {"absent", kAbsent, {}},
      {"empty text", "", {}},
      {"not json", "[{", {}},
      {"null", "null", {}},
      {"object", R"({"id":"x"})", {}},
      {"string", "\"[]\"", {}},
      {"number", "3", {}},
      {"non-objects dropped, missing order counts as 0",
       R"([{"id":"x","sortOrder":2},{"id":"y"},"bare",3,null,[{"id":"z"}]])",
       {"y", "x"}},
      {"null order counts as 0; ties keep stored order",
       R"([{"id":"a","sortOrder":1},{"id":"b","sortOrder":null},{"id":"c","sortOrder":0},{"id":"d","sortOrder":1}])",
       {"b", "c", "a", "d"}},
      {"negative and large integers", R"([{"id":"a","sortOrder":9007199254740993},{"id":"b","sortOrder":-4}])",
       {"b", "a"}},
      {"1.5 empties the list", R"([{"id":"a","sortOrder":0},{"id":"b","sortOrder":1.5}])", {}},
      {"2.0 is a float and empties the list", R"([{"id":"a","sortOrder":0},{"id":"b","sortOrder":2.0}])", {}},
      {"\"2\" empties the list", R"([{"id":"a","sortOrder":0},{"id":"b","sortOrder":"2"}])", {}},
      {"one element with a bad order too", R"([{"id":"a","sortOrder":"2"}])", {}},
      {"a bad order on an element dropped as a non-object does not count", R"([{"id":"a"},["sortOrder",1.5]])",
       {"a"}},
      {"nested objects are kept whole", R"([{"id":"n","sortOrder":0,"deep":{"a":{"b":[1,{"c":2}]}}}])", {"n"}},
  };
  for (const auto& c : cases) {
    std::vector<Json> read;
    EXPECT_NO_THROW(read = setupReadSortedList(c.text)) << c.name;
    EXPECT_EQ(idsOf(read), c.ids) << c.name;
  }
  // The unsorted reader keeps stored order and ignores sort orders altogether.
  EXPECT_EQ(idsOf(setupDecodeJsonList(R"([{"id":"x","sortOrder":"2"},"s",{"id":"y","sortOrder":0}])")),
            (Names{"x", "y"}));
  // A root that is not a list gives an empty list here as well.
  EXPECT_TRUE(setupDecodeJsonList("{}").empty());
}

TEST(SetupLayout, CustomSectionsStoredFormAndRoundTrip) {
  // The second section has a blank title and a body of spaces and a line break. The title becomes
  // "New Section" and the body null. sortOrder is written from the position in the vector, 0 and
  // then 1.
  const std::vector<SetupCustomSection> sections = {{"01A", "  Psychology ", "Stay calm ✓"},
                                                    {"01B", "   ", std::string("  \n ")}};
  const auto text = setupEncodeCustomSections(sections);
  EXPECT_EQ(text, std::optional<std::string>(
                      R"([{"id":"01A","title":"Psychology","body":"Stay calm ✓","sortOrder":0},{"id":"01B","title":"New Section","body":null,"sortOrder":1}])"));
  const auto read = setupReadCustomSections(text);
  // An assertion that stops the test, because the lines below index the vector.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], (SetupCustomSection{"01A", "Psychology", "Stay calm ✓"}));
  EXPECT_EQ(read[1], (SetupCustomSection{"01B", "New Section", std::nullopt}));
  EXPECT_EQ(setupEncodeCustomSections(read), text) << "what is read writes back the same";
  EXPECT_EQ(setupEncodeCustomSections({}), std::nullopt);
  // Stored out of order, without titles: display order, default title.
  const auto shuffled = setupReadCustomSections(R"([{"id":"b","sortOrder":1},{"id":"a","body":"x","sortOrder":0}])");
  ASSERT_EQ(shuffled.size(), 2u);
  // Element a is stored second but has order 0, so it comes first; its missing title gets the
  // default.
  EXPECT_EQ(shuffled[0], (SetupCustomSection{"a", "New Section", "x"}));
  EXPECT_EQ(shuffled[1].title, "New Section");
  // The element list itself round-trips, unknown keys included.
  const std::string stored = R"([{"id":"a","title":"T","body":null,"sortOrder":0,"extra":{"k":[1,2]}}])";
  // Working on the raw elements keeps what SetupCustomSection has no field for, here "extra", and
  // keeps the keys in stored order.
  EXPECT_EQ(setupEncodeJsonList(setupDecodeJsonList(stored)), std::optional<std::string>(stored));
  EXPECT_EQ(setupEncodeJsonList({}), std::nullopt);
}

TEST(SetupLayout, CustomBlocksStoredFormKeysAndLimit) {
  // Only sortOrder follows the position. The key custom_3 stays as it is in second place, with
  // order 1.
  const std::vector<SetupCustomBlock> blocks = {{"custom_1", " Wins "}, {"custom_3", ""}};
  const auto text = setupEncodeCustomBlocks(blocks);
  EXPECT_EQ(text, std::optional<std::string>(
                      R"([{"key":"custom_1","title":"Wins","sortOrder":0},{"key":"custom_3","title":"New Block","sortOrder":1}])"));
  const auto read = setupReadCustomBlocks(text);
  EXPECT_EQ(read, (std::vector<SetupCustomBlock>{{"custom_1", "Wins"}, {"custom_3", "New Block"}}));
  EXPECT_EQ(setupEncodeCustomBlocks(read), text);
  EXPECT_EQ(setupEncodeCustomBlocks({}), std::nullopt);

  std::vector<SetupCustomBlock> four;
  for (int i = 0; i < 4; ++i) {
    auto key = setupNextCustomBlockKey(four);
    // The key is dereferenced on the next line, so an empty result has to end the test here.
    ASSERT_TRUE(key);
    four.push_back({*key, "B"});
  }
  EXPECT_EQ(four.back().key, "custom_4");
  EXPECT_EQ(setupNextCustomBlockKey(four), std::nullopt) << "a fifth block cannot be added";
  // Removes custom_2 and leaves custom_1, custom_3 and custom_4.
  four.erase(four.begin() + 1);
  // The lowest free key is chosen, not the highest plus one, which would have given custom_5.
  EXPECT_EQ(setupNextCustomBlockKey(four), std::optional<std::string>("custom_2")) << "a freed key is given out again";
}

TEST(SetupLayout, OverrideMapsKeepOnlyRealOverridesOfBuiltInKeys) {
  // Of the five entries two survive. "Entry Rules" equals the default, "   " is blank and custom_x
  // is not a built-in key. The output follows a fixed key order, so description comes before
  // exitRules although it was added later.
  const SetupStringMap titles = {{"exitRules", " Exits "},   {"description", "Über"}, {"entryRules", "Entry Rules"},
                                 {"marketContext", "   "},  {"custom_x", "Nope"}};
  EXPECT_EQ(setupEncodeSectionTitleOverrides(titles),
            std::optional<std::string>(R"({"description":"Über","exitRules":"Exits"})"));
  // When nothing is left the result is no text at all, not "{}".
  EXPECT_EQ(setupEncodeSectionTitleOverrides({{"entryRules", "Entry Rules"}}), std::nullopt);
  // bad_entry carries its own default label and is dropped. good_entry is written before general,
  // again in fixed order.
  const SetupStringMap labels = {{"general", "Misc"}, {"good_entry", "A+ «entries»"}, {"bad_entry", "Bad Entry Examples"}};
  const auto text = setupEncodeCategoryTitleOverrides(labels);
  EXPECT_EQ(text, std::optional<std::string>(R"({"good_entry":"A+ «entries»","general":"Misc"})"));
  EXPECT_EQ(setupEncodeCategoryTitleOverrides(setupDecodeStringMap(text)), text);
  EXPECT_EQ(setupEncodeCategoryTitleOverrides({}), std::nullopt);
}

}  // namespace
}  // namespace vp
