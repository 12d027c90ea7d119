#pragma once
// The broker catalogue as the sheet selector reads it: the brokers the app knows, each
// with its image asset and adapter key, and the sub-brokers (prop firms, clearing
// members) that a broker's connections may name.
#include <optional>
#include <string>
#include <vector>

namespace vp {

struct BrokerCatalogEntry {
  std::string id;
  std::string name;
  std::optional<std::string> logo;  // an image asset path
  std::optional<std::string> adapterKey;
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

}  // namespace vp
