#include "state/providers/default_currency_provider.h"

#include <algorithm>

#include "data/preferences/preferences_store.h"
#include "domain/utils/unicode.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

DefaultCurrencyNotifier::DefaultCurrencyNotifier(std::shared_ptr<PreferencesStore> store)
    : _store(std::move(store)) {
  std::optional<std::string> stored = _store ? _store->getString(kDefaultCurrencyKey) : std::nullopt;
  setData(stored ? *stored : std::string(kFallbackCurrency));
}

bool DefaultCurrencyNotifier::setCurrency(const std::string& code) {
  std::string normalized = trimUtf8(toUpperUtf8(code));
  size_t length = utf8Length(normalized);
  if (length == 0 || length > 6) return true;
  // A code is letters and digits: blanks inside, or a symbol such as "₿", would reach every
  // new sheet and import as their currency.
  const bool plain = std::all_of(normalized.begin(), normalized.end(), [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
  });
  if (!plain) return true;
  // A failed write would be lost on the next start, so it is not published either.
  if (!_store || !_store->setString(kDefaultCurrencyKey, normalized)) return false;
  setData(normalized);
  return true;
}

const NotifierProvider<DefaultCurrencyNotifier> defaultCurrencyProvider(
    "defaultCurrencyProvider",
    [](Ref& ref) { return std::make_shared<DefaultCurrencyNotifier>(ref.read(preferencesStoreProvider)); });

}  // namespace vp::state
