#pragma once
// The money, R and percent texts of the prop-firm calculator page.
#include <optional>
#include <string>

namespace vp {

// "—" for infinities and NaN; "-" for negatives, the currency's symbol before the amount
// (after it with a blank for a code without one, "$" without a currency); no decimals.
std::string propMoney(const std::optional<std::string>& currency, double x);
// The same with "+" above 0.
std::string propSignedMoney(const std::optional<std::string>& currency, double x);
// "+1.5", "-0.25", "0"; "—" for infinities and NaN.
std::string propSignedR(double x);
// A probability as a percent: 2 decimals from 0.01 %, 4 below, "<0.0001%" beneath that.
std::string propPercentSmart(double probability);
// A field's text for a stored value: whole numbers without decimals, else up to `decimals`.
std::string propFieldText(double value, int decimals);
// A field's number: digits with at most one point. Too long a number reads as infinity.
std::optional<double> parsePropField(const std::string& text);

}  // namespace vp
