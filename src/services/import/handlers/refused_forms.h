#pragma once
// Files a broker writes that no importer of it reads: each is told by its header, and the
// refusal names the form found, what it lacks and which export to use instead.
#include <optional>
#include <string>
#include <string_view>

namespace vp {

// Tradovate's Performance export (fills paired by the platform, no orders or positions).
std::optional<std::string> tradovateFormRefusal(std::string_view content);
// NinjaTrader Desktop's Executions grid (single fills, no trades).
std::optional<std::string> ninjaTraderFormRefusal(std::string_view content);
// A MetaTrader 5 trade history report saved in another language: told by its layout (a
// one-heading section, then rows of 13 cells with dotted open and close times and a buy
// or sell type), since its title and headings are not the English ones the importer reads.
std::optional<std::string> mt5FormRefusal(std::string_view content);

}  // namespace vp
