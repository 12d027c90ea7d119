#pragma once
// The broker catalogue: the brokers the app knows, each with its image asset, adapter key
// and file-import preset, and the sub-brokers (prop firms, clearing members) that a
// broker's connections may name.
#include <optional>
#include <string>
#include <vector>

namespace vp {

struct BrokerCatalogEntry {
  std::string id;
  std::string name;
  std::optional<std::string> logo;  // an image asset path
  std::optional<std::string> adapterKey;
  std::optional<std::string> csvPresetId{};  // the key of its file-import preset
  bool operator==(const BrokerCatalogEntry&) const = default;
};

struct SubBrokerEntry {
  std::string id;
  std::string name;
  std::string logo;  // an image address
  bool operator==(const SubBrokerEntry&) const = default;
};

// The first entry whose adapter key is `key`, else the first whose id is, else none.
const BrokerCatalogEntry* brokerCatalogEntryForAdapterKey(const std::vector<BrokerCatalogEntry>& entries,
                                                          const std::string& key);

// The broker type a connection or sheet of the entry carries: its adapter key, else its id.
std::string brokerTypeOf(const BrokerCatalogEntry& entry);

// The brokers this build knows: one per file-import preset, none with an adapter (no
// adapter ships yet), so each id is the broker type its connections and sheets carry.
// No entry has a logo asset yet.
const std::vector<BrokerCatalogEntry>& builtInBrokerCatalog();

}  // namespace vp
