#pragma once
// The machine's default currency code: "default_currency" in the preferences store, "USD"
// when absent. Not tied to a user, so signing out keeps it.
#include <memory>
#include <string>

#include "state/container/provider_container.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

inline constexpr const char* kDefaultCurrencyKey = "default_currency";
inline constexpr const char* kFallbackCurrency = "USD";

class DefaultCurrencyNotifier : public AsyncNotifier<std::string> {
 public:
  explicit DefaultCurrencyNotifier(std::shared_ptr<PreferencesStore> store);
  // Upper-cases and trims `code`; an empty code, one longer than 6 characters or one with
  // anything but letters and digits is dropped quietly. Publishes the code once it is stored;
  // false only when it could not be stored.
  bool setCurrency(const std::string& code);

 private:
  std::shared_ptr<PreferencesStore> _store;
};

extern const NotifierProvider<DefaultCurrencyNotifier> defaultCurrencyProvider;

}  // namespace vp::state
