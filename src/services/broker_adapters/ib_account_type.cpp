/*
 * Classifies a trimmed account id by its leading letters; case matters, so "du123" gives
 * "unknown".
 */
#include "services/broker_adapters/ib_account_type.h"

#include "domain/utils/unicode.h"

namespace vp {

std::string ibAccountTypeFor(const std::optional<std::string>& accountId) {
  if (!accountId) return "unknown";
  const std::string id = trimUtf8(*accountId);
  if (id.rfind("DU", 0) == 0) return "demo";
  if (id.rfind("U", 0) == 0) return "live";
  return "unknown";
}

}  // namespace vp
