#pragma once
// What one press of "Save" in the setup page's edit mode writes, computed from the texts of
// the edit buffers alone (no widgets): the identifier and name when they changed, the four
// built-in bodies, and the four layout columns in their stored forms.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/models/setup_layout.h"

namespace vp {

// The buffers' texts as typed, untrimmed.
struct SetupEditBufferValues {
  std::string identifier;
  std::string name;
  // Built-in section key to its title and to its body text.
  SetupStringMap sectionTitles;
  SetupStringMap sectionBodies;
  // In the buffer's order; a body of none reads as "".
  std::vector<SetupCustomSection> customSections;
  // Built-in category key to its label.
  SetupStringMap categoryLabels;
  std::vector<SetupCustomBlock> customBlocks;
};

struct SetupEditWrites {
  // Present only when different from the stored value.
  std::optional<std::string> identifier;
  std::optional<std::string> name;
  // In kSetupSectionKeys order; always all four, none clearing the section.
  std::array<std::optional<std::string>, 4> bodies;
  // The JSON texts, none for an empty list or map.
  std::optional<std::string> customSectionsJson;
  std::optional<std::string> sectionTitleOverridesJson;
  std::optional<std::string> customBlocksJson;
  std::optional<std::string> categoryTitleOverridesJson;
  bool operator==(const SetupEditWrites&) const = default;
};

// None when the trimmed identifier or name is empty: then nothing may be written.
std::optional<SetupEditWrites> setupEncodeEditBuffers(const SetupEditBufferValues& buffers,
                                                      const std::string& storedIdentifier,
                                                      const std::string& storedName);

// The sort order of a section or block added to a buffer: one more than the highest order
// in it, 0 for an empty buffer.
int64_t setupNextBufferSortOrder(const std::vector<int64_t>& orders);

}  // namespace vp
