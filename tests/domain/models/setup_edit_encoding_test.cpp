// The edit-mode save's encoding of the page's buffers into what is written.
#include "domain/models/setup_edit_encoding.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

// Buffers as the page fills them for a setup with defaults everywhere.
SetupEditBufferValues defaultBuffers() {
  // The identifier and name equal the stored ones that the tests pass to the encoder, and the
  // titles are the default texts, so nothing counts as edited until a test changes an entry.
  SetupEditBufferValues v;
  v.identifier = "ORB";
  v.name = "Opening range";
  // Every known key gets an entry, which setEntry depends on, since it changes entries but adds
  // none.
  for (auto key : kSetupSectionKeys) {
    v.sectionTitles.emplace_back(std::string(key), setupDefaultSectionTitle(key));
    v.sectionBodies.emplace_back(std::string(key), "");
  }
  for (auto key : kSetupCategoryKeys) v.categoryLabels.emplace_back(std::string(key), setupDefaultCategoryLabel(key));
  return v;
}

// A key that is not in the map is passed over silently, so a misspelt key in a test would leave
// the default in place.
void setEntry(SetupStringMap& map, const std::string& key, const std::string& value) {
  for (auto& [k, v] : map)
    if (k == key) v = value;
}

TEST(SetupEditEncoding, UnchangedBuffersPassAllFourBodiesAndNoIdentityChange) {
  auto v = defaultBuffers();
  setEntry(v.sectionBodies, "description", "  Break of the first 15 minutes \n");
  setEntry(v.sectionBodies, "exitRules", "   ");
  // The last two arguments are the stored identifier and name that the buffers are compared with.
  const auto w = setupEncodeEditBuffers(v, "ORB", "Opening range");
  // Ends the test when nothing is to be written, because the lines below dereference the result.
  ASSERT_TRUE(w);
  // For the identifier and the name, no value means unchanged. For the bodies below it means
  // cleared, because all four are passed on each save, edited or not.
  EXPECT_FALSE(w->identifier);
  EXPECT_FALSE(w->name);
  // The bodies sit at fixed positions, the description first. Trimming takes the line break at the
  // end as well as the blanks.
  EXPECT_EQ(w->bodies[0], std::optional<std::string>("Break of the first 15 minutes"));
  EXPECT_EQ(w->bodies[1], std::nullopt);
  EXPECT_EQ(w->bodies[3], std::nullopt);  // blank clears
  // With nothing to store these are no value at all, not an empty JSON object or list.
  EXPECT_EQ(w->sectionTitleOverridesJson, std::nullopt);
  EXPECT_EQ(w->categoryTitleOverridesJson, std::nullopt);
  EXPECT_EQ(w->customSectionsJson, std::nullopt);
  EXPECT_EQ(w->customBlocksJson, std::nullopt);
}

TEST(SetupEditEncoding, IdentifierAndNameAreTrimmedAndPassedOnlyWhenChanged) {
  struct Case {
    const char* id;
    const char* name;
    std::optional<std::string> wantId, wantName;
  } cases[] = {
      {" ORB ", "Opening range ", std::nullopt, std::nullopt},
      {"ORB2", "Opening range", "ORB2", std::nullopt},
      {"ORB", "  Opening drive", std::nullopt, "Opening drive"},
  };
  // The comparison comes after the trimming, so " ORB " equals the stored "ORB" and is not passed,
  // while "  Opening drive" is passed without its blanks.
  for (const auto& c : cases) {
    auto v = defaultBuffers();
    v.identifier = c.id;
    v.name = c.name;
    const auto w = setupEncodeEditBuffers(v, "ORB", "Opening range");
    ASSERT_TRUE(w) << c.id;
    EXPECT_EQ(w->identifier, c.wantId) << c.id;
    EXPECT_EQ(w->name, c.wantName) << c.name;
  }
}

TEST(SetupEditEncoding, ABlankIdentifierOrNameWritesNothing) {
  // One blank field is enough to stop the whole save, even when the other is valid and changed.
  // Tabs and line breaks count as blank too.
  const std::pair<const char*, const char*> cases[] = {{"", "Name"}, {"  \t", "Name"}, {"ORB", ""}, {"ORB", " \n "}};
  for (const auto& [id, name] : cases) {
    auto v = defaultBuffers();
    v.identifier = id;
    v.name = name;
    EXPECT_FALSE(setupEncodeEditBuffers(v, "ORB", "Opening range")) << "[" << id << "] [" << name << "]";
  }
}

TEST(SetupEditEncoding, OverridesAreStoredOnlyWhenTrimmedAndDifferentFromTheDefault) {
  struct Case {
    const char* title;  // of "entryRules"
    const char* label;  // of "general"
    std::optional<std::string> wantTitles, wantLabels;
  } cases[] = {
      {"Entry Rules", "General / Reference", std::nullopt, std::nullopt},
      {"  Entry Rules  ", " General / Reference\t", std::nullopt, std::nullopt},
      {"", "", std::nullopt, std::nullopt},  // cleared: the default comes back
      {" Triggers ", "Refs", R"({"entryRules":"Triggers"})", R"({"general":"Refs"})"},
  };
  // Each map holds only the keys whose trimmed text differs from the default, so one changed title
  // among all the sections gives an object with a single member. An emptied field is not stored as
  // an empty title.
  for (const auto& c : cases) {
    auto v = defaultBuffers();
    setEntry(v.sectionTitles, "entryRules", c.title);
    setEntry(v.categoryLabels, "general", c.label);
    const auto w = setupEncodeEditBuffers(v, "ORB", "Opening range");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->sectionTitleOverridesJson, c.wantTitles) << "[" << c.title << "]";
    EXPECT_EQ(w->categoryTitleOverridesJson, c.wantLabels) << "[" << c.label << "]";
  }
}

TEST(SetupEditEncoding, CustomSectionsAndBlocksAreRenumberedByPositionWithTheirFallbacks) {
  auto v = defaultBuffers();
  // Stored with orders 0, 5 and 9: the buffer holds them in that order.
  v.customSections = {{"s0", "  Risk  ", std::optional<std::string>("  1R max ")},
                      {"s5", "   ", std::optional<std::string>("  ")},
                      {"s9", "News", std::nullopt}};
  // The position in the buffer decides, not the key: custom_3 stands first and gets order 0.
  v.customBlocks = {{"custom_3", " Sweeps "}, {"custom_1", ""}};
  const auto w = setupEncodeEditBuffers(v, "ORB", "Opening range");
  ASSERT_TRUE(w);
  // The JSON is compared as text, so the order of its members matters too. The blank title of s5
  // becomes "New Section", and its blank body is written as null, just like the missing body of
  // s9.
  EXPECT_EQ(w->customSectionsJson,
            std::optional<std::string>(R"([{"id":"s0","title":"Risk","body":"1R max","sortOrder":0},)"
                                       R"({"id":"s5","title":"New Section","body":null,"sortOrder":1},)"
                                       R"({"id":"s9","title":"News","body":null,"sortOrder":2}])"));
  EXPECT_EQ(w->customBlocksJson,
            std::optional<std::string>(R"([{"key":"custom_3","title":"Sweeps","sortOrder":0},)"
                                       R"({"key":"custom_1","title":"New Block","sortOrder":1}])"));
}

TEST(SetupEditEncoding, ANewEntryTakesOneMoreThanTheHighestOrderInTheBuffer) {
  // The result builds on the highest order and not on the number of entries: 0, 5, 9 gives 10, not
  // 3, and 7, 2 gives 8 although 7 is not last. A lone -3 gives -2, so the search for the highest
  // must not start from 0; only an empty buffer gives 0.
  const std::pair<std::vector<int64_t>, int64_t> cases[] = {{{}, 0}, {{0}, 1}, {{0, 5, 9}, 10}, {{7, 2}, 8}, {{-3}, -2}};
  for (const auto& [orders, want] : cases) EXPECT_EQ(setupNextBufferSortOrder(orders), want);
}

}  // namespace
}  // namespace vp
