#pragma once
// Numbers, prices, P&L and money as display texts. ASCII digits, "." as the decimal
// point and "," between thousands whatever the machine's locale. Truncating and money
// formatters work on the number's shortest round-trip decimal text, so 2.3 cut to cents is
// 2.30, never 2.29, and a total summed to 12.369999999 shows 12.37. An empty asset code
// means none.
#include <optional>
#include <string>
#include <string_view>

namespace vp {

// Fixed-point text with at most `decimals` decimals (rounded, ties away from zero on
// the exact value), trailing zeros and a bare point removed: 1.50 -> "1.5", 2.00 -> "2",
// -0.001 with 2 -> "-0". NaN and infinities: "NaN", "Infinity", "-Infinity".
std::string stripTrailingZeros(int decimals, double value);
// stripTrailingZeros with 2 decimals: 3 -> "3", 2.5 -> "2.5", 1e-7 -> "0".
std::string formatNumber(double value);
// stripTrailingZeros, then thousands separators: 1234567.891 with 2 -> "1,234,567.89".
std::string formatNumberSeparated(int decimals, double value);
// From 1 up: truncated to 2 decimals with separators (1234.5678 -> "1,234.56"); below 1:
// up to 8 decimals, rounded (0.123456789 -> "0.12345679"). "-" for negatives, "+" for
// positives when forceSign; zero has no sign.
std::string formatNumberSmart(double value, bool forceSign = false);
// Decimals by magnitude (2 from 1000, 4 from 10, 5 from 1, 6 from 0.01, more below, at
// most 14), trailing zeros removed, separators: 4512.256 -> "4,512.26", 0 -> "0".
std::string formatPriceSmart(double price);
// Truncated to 2 decimals, trailing zeros removed, no separators, no "+".
std::string formatPnl(double value);
// formatNumber followed by "R": -1.256 -> "-1.26R".
std::string formatRAxisLabel(double value);
// Signed money with exactly 2 decimals (rounded half away from zero) and separators:
// "+$1,234.56", "-€0.50", "+1,234.56 CHF", "+0.00". NaN counts as negative.
std::string formatMoneyFull(std::string_view asset, double value);
// Compact signed money for calendar cells, settled to the cent and then cut to its tier:
// "+12.5", "+$12,345", "+250K", "+1.2M".
std::string formatMoneyCalendar(std::string_view asset, double value);
// Compact money for chart axes, settled to the cent and then cut to its tier: "99.99",
// "999", "1.5K", "-$250K", "2M"; "+" only when showSign is set.
std::string formatMoneyAxis(double value, std::string_view asset = {}, bool showSign = false);
// "$" for USD and USDC, "€" EUR, "£" GBP, "₮" USDT, "₿" BTC, "Ξ" ETH (exact code);
// nullopt for anything else.
std::optional<std::string> currencyIcon(std::string_view asset);

}  // namespace vp
