#pragma once
// Content fingerprints of round-trip trades: the first 16 hex digits of the SHA-256 of the
// trade's fields joined by "|". The strict one is stored with every imported trade and
// looked up on re-import; the loose one only finds broker-synced twins of a trade.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vp {

class FingerprintService {
 public:
  // Fields: entry date (the ISO date of the entry time as it stands: UTC, or the local
  // wall clock when `entryTimeIsUtc` is false), ticker upper-cased with everything but
  // A-Z and 0-9 dropped, direction lower-cased (not trimmed), quantity and entry price
  // with four decimals ("0" when absent).
  static std::string compute(std::string_view direction, std::optional<double> entryPrice,
                             std::optional<double> quantity, std::string_view ticker,
                             int64_t entryTimeMs, bool entryTimeIsUtc = true);
  // Fields: entry and exit time in UTC to the second, ticker upper-cased and trimmed,
  // direction lower-cased and trimmed, quantity, entry price, exit price and gross P&L
  // with four decimals; an absent value is an empty field.
  static std::string computeStrict(std::string_view ticker, std::string_view direction,
                                   int64_t entryTimeMs, std::optional<double> entryPrice,
                                   std::optional<int64_t> exitTimeMs,
                                   std::optional<double> exitPrice, std::optional<double> pnlGross,
                                   std::optional<double> quantity);

  // The texts that are hashed.
  static std::string looseText(std::string_view direction, std::optional<double> entryPrice,
                               std::optional<double> quantity, std::string_view ticker,
                               int64_t entryTimeMs, bool entryTimeIsUtc = true);
  static std::string strictText(std::string_view ticker, std::string_view direction,
                                int64_t entryTimeMs, std::optional<double> entryPrice,
                                std::optional<int64_t> exitTimeMs, std::optional<double> exitPrice,
                                std::optional<double> pnlGross, std::optional<double> quantity);
};

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

}  // namespace vp
