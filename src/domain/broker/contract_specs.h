#pragma once
// Contract multipliers and tick sizes of the US futures roots the journal knows.
// P&L, risk dollars and the risk load all read them; importers too.
#include <optional>
#include <string>
#include <string_view>

namespace vp {

// A futures contract symbol to its root: "ESZ4" -> "ES", "MNQH25" -> "MNQ",
// "M2KZ4" -> "M2K". The text is trimmed; anything that is not an upper-case root
// followed by one month code and one or two year digits comes back trimmed but
// otherwise unchanged ("ES", "mesz5", "ESZ").
std::string stripFuturesExpiry(std::string_view symbol);

// Dollars per point of price. 100 for the asset class "Options" (exact case) and for
// option symbols such as AAPL240621C00190000; else the futures root's multiplier (a
// leading "/" as in "/CLZ4" is read past); nullopt for an empty symbol or an unknown
// root. Callers use 1 for nullopt.
std::optional<double> symbolMultiplier(std::string_view symbol,
                                       std::optional<std::string_view> assetClass = std::nullopt);

// Dollars per one tick of a futures root (tick size x multiplier): 12.5 for ES,
// 12.5 for ZC; nullopt for anything that is not a known root.
std::optional<double> futuresTickDollarValue(std::string_view symbol);

// True when the symbol (trimmed, upper-cased, expiry stripped) is a known root.
bool isUsFuturesSymbol(std::string_view symbol);

}  // namespace vp
