/*
 * Keeps one table of default trade-context options and derives everything else from it. The colour
 * and category maps are built from the table at compile time by the same builder, and tag lookup
 * scans lower-cased copies of the same names, so a position means the same option everywhere.
 * Lookup gives one of three fine categories, which the bucket function folds into two texts. Cell
 * text has to go through the splitter first, since lookup takes one tag at a time.
 */
#include "domain/psyche/trade_context_defaults.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <tuple>

#include "domain/utils/unicode.h"

namespace vp {

namespace {

constexpr std::string_view kPsychologicalColor = "#F6B26B";
constexpr std::string_view kTechnicalColor = "#76A5AF";
constexpr std::string_view kPsychological = "psychological";
constexpr std::string_view kTechnical = "technical";

struct Option {
  std::string_view name;
  TradeContextCategory category;
};

using C = TradeContextCategory;
// The order here is the order of both maps, and lookup returns the first match, so lower-cased
// names have to stay distinct.
constexpr Option kOptions[] = {
    {"Gapped through stop", C::mechanical},  {"Slippage", C::mechanical},
    {"News spike", C::mechanical},           {"Wide spread", C::mechanical},
    {"Low liquidity", C::mechanical},        {"Platform issue", C::mechanical},
    {"Held overnight", C::mechanical},       {"Held over weekend", C::mechanical},
    {"Scaled in", C::system},                {"Scaled out", C::system},
    {"Far target", C::system},               {"Breakeven stop", C::system},
    {"Session-only exit", C::system},        {"Revenge entry", C::psychological},
    {"FOMO / chased", C::psychological},     {"Oversized after win", C::psychological},
    {"Hesitated / cut early", C::psychological}, {"Broke my rules", C::psychological}};
// Ties the table to the array size fixed in the header: adding an option without changing that
// size stops the build.
static_assert(std::size(kOptions) == std::tuple_size_v<TradeContextDefaults>);

constexpr bool isPsychological(const Option& o) { return o.category == C::psychological; }

template <class F>
constexpr TradeContextDefaults build(F valueOf) {
  TradeContextDefaults out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {kOptions[i].name, valueOf(kOptions[i])};
  return out;
}

}  // namespace

// Constant-initialised, so upgrade steps and other static code may read them at any time.
constinit const TradeContextDefaults kTradeContextDefaultColors =
    build([](const Option& o) { return isPsychological(o) ? kPsychologicalColor : kTechnicalColor; });
constinit const TradeContextDefaults kTradeContextDefaultCategories =
    build([](const Option& o) { return isPsychological(o) ? kPsychological : kTechnical; });

std::string_view tradeContextCategoryText(TradeContextCategory category) {
  switch (category) {
    case C::mechanical: return "TradeContextCategory.mechanical";
    case C::system: return "TradeContextCategory.system";
    case C::psychological: return "TradeContextCategory.psychological";
  }
  // Reached only by a value outside the three enumerators, such as one cast from an integer; the
  // result is an empty view.
  return {};
}

Json tradeContextDefaultsJson(const TradeContextDefaults& defaults) {
  Json out = Json::object();
  for (const auto& [option, value] : defaults) out[std::string(option)] = std::string(value);
  return out;
}

std::optional<TradeContextCategory> defaultTradeContextCategory(std::string_view tag) {
  // The option names lower-cased once; every closed trade's tags pass through here.
  static const auto lowered = [] {
    std::array<std::string, std::size(kOptions)> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = toLowerUtf8(kOptions[i].name);
    return out;
  }();
  // Same folding as the stored names, so " slippage " and "SLIPPAGE" both find "Slippage".
  const std::string key = toLowerUtf8(trimUtf8(tag));
  // Eighteen entries: a scan is cheaper than a map.
  for (std::size_t i = 0; i < lowered.size(); ++i)
    if (lowered[i] == key) return kOptions[i].category;
  return std::nullopt;
}

std::optional<std::string> tradeContextBucket(std::string_view tag) {
  auto category = defaultTradeContextCategory(tag);
  if (!category) return std::nullopt;
  return std::string(*category == C::psychological ? kPsychological : kTechnical);
}

std::vector<std::string> splitTradeContextTags(const std::optional<std::string>& cell) {
  std::vector<std::string> tags;
  if (!cell) return tags;
  std::string text = trimUtf8(*cell);
  if (text.empty() || text == "[]" || text == "\"\"") return tags;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  std::size_t start = 0;
  // The bound includes size() so that the last piece is handled like the rest; after a trailing
  // comma it is empty and gets skipped.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string piece;
    for (std::size_t i = start; i < comma; ++i) {
      const char ch = text[i];
      // Dropped wherever they stand, not just at the ends, and commas split even inside quotes:
      // ["Slippage", 'News spike'] gives Slippage and News spike.
      if (ch != '"' && ch != '\'' && ch != '[' && ch != ']') piece.push_back(ch);
    }
    piece = trimUtf8(piece);
    if (!piece.empty()) tags.push_back(std::move(piece));
    start = comma + 1;
  }
  return tags;
}

}  // namespace vp
