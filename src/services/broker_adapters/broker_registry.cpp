/*
 * Keeps one process-wide list of adapters and a ready flag, both guarded by the same mutex.
 */
#include "services/broker_adapters/broker_registry.h"

#include <mutex>

namespace vp {
namespace {

struct RegistryState {
  std::mutex mutex;
  bool initialized = false;
  std::vector<std::shared_ptr<BrokerAdapter>> adapters;
};

RegistryState& registry() {
  static RegistryState state;
  return state;
}

}  // namespace

void BrokerRegistry::initialize() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.initialized = true;
}

bool BrokerRegistry::isInitialized() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.initialized;
}

std::vector<std::shared_ptr<BrokerAdapter>> BrokerRegistry::adapters() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Returns a copy, so callers can iterate without the lock, and their shared pointers keep the
  // adapters alive after a reset.
  return r.adapters;
}

std::shared_ptr<BrokerAdapter> BrokerRegistry::adapterFor(const std::string& brokerType) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& a : r.adapters)
    if (a->brokerType() == brokerType) return a;
  return nullptr;
}

void BrokerRegistry::resetForTesting() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.initialized = false;
  r.adapters.clear();
}

}  // namespace vp
