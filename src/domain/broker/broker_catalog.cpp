#include "domain/broker/broker_catalog.h"

namespace vp {

const BrokerCatalogEntry* brokerCatalogEntryForAdapterKey(const std::vector<BrokerCatalogEntry>& entries,
                                                          const std::string& key) {
  for (const auto& e : entries)
    if (e.adapterKey && *e.adapterKey == key) return &e;
  for (const auto& e : entries)
    if (e.id == key) return &e;
  return nullptr;
}

}  // namespace vp
