#include "domain/psyche/trade_context_defaults.h"

#include <cstddef>
#include <iterator>
#include <tuple>

namespace vp {

namespace {

constexpr std::string_view kPsychologicalColor = "#F6B26B";
constexpr std::string_view kTechnicalColor = "#76A5AF";
constexpr std::string_view kPsychological = "psychological";
constexpr std::string_view kTechnical = "technical";

struct Option {
  std::string_view name;
  bool psychological;
};

constexpr Option kOptions[] = {
    {"Gapped through stop", false}, {"Slippage", false},          {"News spike", false},
    {"Wide spread", false},         {"Low liquidity", false},     {"Platform issue", false},
    {"Held overnight", false},      {"Held over weekend", false}, {"Scaled in", false},
    {"Scaled out", false},          {"Far target", false},        {"Breakeven stop", false},
    {"Session-only exit", false},   {"Revenge entry", true},      {"FOMO / chased", true},
    {"Oversized after win", true},  {"Hesitated / cut early", true}, {"Broke my rules", true}};
static_assert(std::size(kOptions) == std::tuple_size_v<TradeContextDefaults>);

template <class F>
constexpr TradeContextDefaults build(F valueOf) {
  TradeContextDefaults out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {kOptions[i].name, valueOf(kOptions[i])};
  return out;
}

}  // namespace

// Constant-initialised, so upgrade steps and other static code may read them at any time.
constinit const TradeContextDefaults kTradeContextDefaultColors =
    build([](const Option& o) { return o.psychological ? kPsychologicalColor : kTechnicalColor; });
constinit const TradeContextDefaults kTradeContextDefaultCategories =
    build([](const Option& o) { return o.psychological ? kPsychological : kTechnical; });

Json tradeContextDefaultsJson(const TradeContextDefaults& defaults) {
  Json out = Json::object();
  for (const auto& [option, value] : defaults) out[std::string(option)] = std::string(value);
  return out;
}

}  // namespace vp
