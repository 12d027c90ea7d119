#pragma once
// Whether a trade can be shown as broker-verified.
#include <cstdint>
#include <optional>
#include <string>

namespace vp {

enum class TradeVerificationStatus { verified, historical, none };

// An api_sync trade with a hash of version 2 or later is verified, any other api_sync trade
// is imported history; a user_organized trade is verified when all its fills are.
TradeVerificationStatus tradeVerificationStatus(bool allFillsVerified, const std::string& source,
                                                std::optional<int64_t> verificationVersion,
                                                const std::optional<std::string>& verifiedHash);

}  // namespace vp
