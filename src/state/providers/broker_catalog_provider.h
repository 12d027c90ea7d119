#pragma once
// The broker catalogue and the sub-broker lookup. The catalogue is the built-in list; no
// sub-broker is known until the broker connection core lists them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/broker/broker_catalog.h"
#include "state/container/provider_container.h"

namespace vp::state {

using BrokerCatalog = std::vector<BrokerCatalogEntry>;

inline const Provider<AsyncValue<BrokerCatalog>> brokerCatalogProvider(
    "brokerCatalogProvider", [](Ref&) { return AsyncValue<BrokerCatalog>::data(builtInBrokerCatalog()); });

// Keyed by (catalogue entry id, sub-broker id): none for an empty sub id, and none while
// no sub-broker list exists.
using SubBrokerKey = std::pair<std::string, std::string>;
inline const Family<std::optional<SubBrokerEntry>, SubBrokerKey> subBrokerByIdProvider(
    "subBrokerByIdProvider", [](Ref&, const SubBrokerKey& key) -> std::optional<SubBrokerEntry> {
      (void)key;
      return std::nullopt;
    });

}  // namespace vp::state
