/*
 * Turns the raw buffers of a setup edit into the values to write. Texts are trimmed first, then
 * handed to the encoders for titles, sections, labels and blocks. The identifier and name are set
 * only when they differ from the stored ones.
 */
#include "domain/models/setup_edit_encoding.h"

#include <algorithm>

#include "domain/utils/unicode.h"

namespace vp {

namespace {

std::string setupEditTrimmedValue(const SetupStringMap& map, std::string_view key) {
  const std::string* v = setupStringMapValue(map, key);
  // An absent key and a blank value both come back as "", so callers need not tell them apart.
  return v ? trimUtf8(*v) : std::string();
}

}  // namespace

std::optional<SetupEditWrites> setupEncodeEditBuffers(const SetupEditBufferValues& buffers,
                                                      const std::string& storedIdentifier,
                                                      const std::string& storedName) {
  const std::string identifier = trimUtf8(buffers.identifier);
  const std::string name = trimUtf8(buffers.name);
  // A blank identifier or name refuses the whole edit before anything is encoded.
  if (identifier.empty() || name.empty()) return std::nullopt;

  SetupEditWrites out;
  // The trimmed text is compared with the stored text as it stands, so stored outer blanks count
  // as a change.
  if (identifier != storedIdentifier) out.identifier = identifier;
  if (name != storedName) out.name = name;

  SetupStringMap titles;
  for (auto key : kSetupSectionKeys) titles.emplace_back(std::string(key), setupEditTrimmedValue(buffers.sectionTitles, key));
  out.sectionTitleOverridesJson = setupEncodeSectionTitleOverrides(titles);

  std::vector<SetupCustomSection> sections;
  sections.reserve(buffers.customSections.size());
  for (const auto& s : buffers.customSections) {
    std::string body = s.body ? trimUtf8(*s.body) : std::string();
    // A body that is blank after trimming is passed on as no body; ids are kept untouched.
    sections.push_back({s.id, trimUtf8(s.title), body.empty() ? std::nullopt : std::optional<std::string>(std::move(body))});
  }
  out.customSectionsJson = setupEncodeCustomSections(sections);

  SetupStringMap labels;
  for (auto key : kSetupCategoryKeys)
    labels.emplace_back(std::string(key), setupEditTrimmedValue(buffers.categoryLabels, key));
  out.categoryTitleOverridesJson = setupEncodeCategoryTitleOverrides(labels);

  std::vector<SetupCustomBlock> blocks;
  blocks.reserve(buffers.customBlocks.size());
  for (const auto& b : buffers.customBlocks) blocks.push_back({b.key, trimUtf8(b.title)});
  out.customBlocksJson = setupEncodeCustomBlocks(blocks);

  for (size_t i = 0; i < kSetupSectionKeys.size(); ++i) {
    std::string body = setupEditTrimmedValue(buffers.sectionBodies, kSetupSectionKeys[i]);
    // Bodies are matched to sections by position, so index i must mean the same key in both
    // arrays. A blank body leaves its slot as it was.
    if (!body.empty()) out.bodies[i] = std::move(body);
  }
  return out;
}

int64_t setupNextBufferSortOrder(const std::vector<int64_t>& orders) {
  // The largest element of an empty list cannot be read, so the first entry gets 0.
  if (orders.empty()) return 0;
  // Uses the highest order and not the count, so gaps cause no clash: 0, 5, 2 gives 6.
  return *std::max_element(orders.begin(), orders.end()) + 1;
}

}  // namespace vp
