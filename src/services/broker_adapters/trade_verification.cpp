/*
 * Chooses a trade's verification status by its source. For "api_sync" only the hash and version
 * count, so a hash with version 1 is still historical; for "user_organized" only the fills flag
 * counts.
 */
#include "services/broker_adapters/trade_verification.h"

namespace vp {

TradeVerificationStatus tradeVerificationStatus(bool allFillsVerified, const std::string& source,
                                                std::optional<int64_t> verificationVersion,
                                                const std::optional<std::string>& verifiedHash) {
  if (source == "api_sync") {
    const bool hashed = verifiedHash && !verifiedHash->empty() && verificationVersion && *verificationVersion >= 2;
    return hashed ? TradeVerificationStatus::verified : TradeVerificationStatus::historical;
  }
  if (source == "user_organized" && allFillsVerified) return TradeVerificationStatus::verified;
  return TradeVerificationStatus::none;
}

}  // namespace vp
