#pragma once
// The registry of broker adapters. This build ships no adapter yet: `initialize` leaves the
// registry empty but ready, so broker lookups answer "none" instead of failing.
#include <memory>
#include <string>
#include <vector>

namespace vp {

class BrokerAdapter {
 public:
  virtual ~BrokerAdapter() = default;
  virtual std::string brokerType() const = 0;
  virtual std::string displayName() const = 0;
};

class BrokerRegistry {
 public:
  // Registers every adapter in a fixed order; once per process, before any broker work.
  // A second call changes nothing.
  static void initialize();
  static bool isInitialized();
  static std::vector<std::shared_ptr<BrokerAdapter>> adapters();
  // None when the type is unknown or the registry was not initialised.
  static std::shared_ptr<BrokerAdapter> adapterFor(const std::string& brokerType);
  static void resetForTesting();
};

}  // namespace vp
