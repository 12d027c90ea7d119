#pragma once
// The layout of a playbook setup beyond its conditions: the built-in text sections and image
// categories with their default titles, the custom sections and blocks, and the tolerant
// readers and exact writers of their stored JSON columns. Reading never throws: text that is
// absent, not JSON or of the wrong shape reads as empty.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/utils/json.h"

namespace vp {

// Built-in section keys in display order; their bodies live in the setup's text columns.
inline constexpr std::array<std::string_view, 4> kSetupSectionKeys = {"description", "marketContext", "entryRules",
                                                                      "exitRules"};
// Built-in image categories in display order; "general" is also the column default.
inline constexpr std::array<std::string_view, 5> kSetupCategoryKeys = {"good_entry", "bad_entry", "good_formation",
                                                                       "bad_formation", "general"};
inline constexpr std::string_view kSetupNewSectionTitle = "New Section";
inline constexpr std::string_view kSetupNewBlockTitle = "New Block";
// At most this many custom sections and custom blocks per setup (enforced where they are added).
inline constexpr size_t kSetupMaxCustomSections = 4;
inline constexpr size_t kSetupMaxCustomBlocks = 4;

// "Overview", "Market Context", "Entry Rules", "Exit / Management"; "" for ""; any other key
// with its first character in upper case.
std::string setupDefaultSectionTitle(std::string_view key);
// "Good Entry Examples" ... "General / Reference"; any other key (a custom block) unchanged.
std::string setupDefaultCategoryLabel(std::string_view key);

// A decoded title-override map, in stored order.
using SetupStringMap = std::vector<std::pair<std::string, std::string>>;
// The value stored under `key`, or none.
const std::string* setupStringMapValue(const SetupStringMap& map, std::string_view key);

// Either override map: each entry as key to text (null as "", numbers and booleans by their
// text form, arrays and objects as their compact JSON). Empty unless the text is a JSON object.
SetupStringMap setupDecodeStringMap(const std::optional<std::string>& text);
// The trimmed override for the key when it is not blank, else the default title.
std::string setupResolveSectionTitle(const std::optional<std::string>& overridesJson, std::string_view key);

// custom_sections_json or custom_blocks_json as its objects, in display order: ascending
// "sortOrder" (missing or null counts as 0; equal orders keep stored order). Elements that
// are not objects are dropped. One "sortOrder" that is neither null nor an integer (1.5, 2.0,
// "2") makes the whole result empty, however many elements there are.
std::vector<Json> setupReadSortedList(const std::optional<std::string>& text);
// The same objects in stored order, unsorted: for writers that edit one element and store
// the whole list again.
std::vector<Json> setupDecodeJsonList(const std::optional<std::string>& text);
// The compact text of a list of objects, or none for an empty list.
std::optional<std::string> setupEncodeJsonList(const std::vector<Json>& list);

// One custom text section as the editor holds it.
struct SetupCustomSection {
  std::string id;
  std::string title;
  std::optional<std::string> body;
  bool operator==(const SetupCustomSection&) const = default;
};

// One custom image block; its key is also the category of its images.
struct SetupCustomBlock {
  std::string key;
  std::string title;
  bool operator==(const SetupCustomBlock&) const = default;
};

// Sections in display order; a missing or blank title reads as "New Section", a missing or
// non-text body as none.
std::vector<SetupCustomSection> setupReadCustomSections(const std::optional<std::string>& text);
// Blocks in display order; a missing or blank title reads as "New Block". Objects without a
// text "key" are left out.
std::vector<SetupCustomBlock> setupReadCustomBlocks(const std::optional<std::string>& text);

// Stored forms. Sections: {"id","title","body","sortOrder"} per element, the title trimmed
// ("New Section" when blank), the body null when blank, sortOrder the position. Blocks:
// {"key","title","sortOrder"}, blank titles as "New Block". None for an empty list.
std::optional<std::string> setupEncodeCustomSections(const std::vector<SetupCustomSection>& sections);
std::optional<std::string> setupEncodeCustomBlocks(const std::vector<SetupCustomBlock>& blocks);
// Override maps: an entry only for a built-in key whose trimmed title is non-empty and
// differs from its default, in built-in order; none when no entry qualifies.
std::optional<std::string> setupEncodeSectionTitleOverrides(const SetupStringMap& titles);
std::optional<std::string> setupEncodeCategoryTitleOverrides(const SetupStringMap& labels);

// The key a new block takes: "custom_" and the lowest of 1..4 no block uses; none when all
// four are taken.
std::optional<std::string> setupNextCustomBlockKey(const std::vector<SetupCustomBlock>& blocks);

}  // namespace vp
