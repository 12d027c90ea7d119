/*
 * Checks how the computed cells of a trade are brought up to date after an edit. The first tests
 * fix which outputs depend on which column type; the later ones run recomputeAffectedAutoValues
 * and backfillForTrade on a small futures trade. Computed cells are marked under the trade's
 * "_auto" key, and the mark decides whether a later pass may overwrite a filled cell. The result
 * comes back as a new map, so a test with several edits passes the last result in again.
 */
#include "domain/compute/auto_compute_deps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vp {
namespace {

using Types = std::vector<std::string>;

// A futures template with every auto output; ids are short names.
const ColumnRefs kColumns{
    {"tick", "TICKER"},   {"dir", "DIRECTION"},  {"in", "ENTRY_PRICE"},     {"out", "EXIT_PRICE"},
    {"qty", "QUANTITY"},  {"com", "COMMISSIONS"}, {"risk", "RISK_DOLLARS"}, {"plan", "PLANNED_RISK_DOLLARS"},
    {"stop", "STOP_TICKS"}, {"t0", "ENTRY_DATETIME"}, {"t1", "EXIT_DATETIME"}, {"hold", "HOLDING_TIME"},
    {"gross", "PNL_GROSS"}, {"net", "PNL_NET"},  {"fee", "TOTAL_FEE"},      {"r", "NET_RISK_RESULT"},
    {"util", "UTILIZATION"}, {"load", "RISK_LOAD"}, {"ru", "RISK_UTILIZATION"}, {"note", ""},
};

// Two points of ES at 50 dollars each make a gross of 100. Less 4 in commissions the net is 96,
// and over a risk of 200 the net R is 0.48. No output is present yet, so a full pass has to fill
// them all.
Json baseTrade() {
  return Json{{"tick", "ESZ4"}, {"dir", "Long"}, {"in", "5000"},   {"out", "5002"},
              {"qty", "1"},     {"com", "4"},    {"risk", "200"},  {"plan", "250"},
              {"stop", "10"},   {"t0", "2025-01-15T10:00:00Z"},    {"t1", "2025-01-15T12:05:00Z"}};
}

TEST(AutoComputeDeps, OutputsAndDirectTable) {
  // This listing is not the order of computation: it has PNL_NET before TOTAL_FEE, while a pass
  // takes the fee first because the net reads it.
  EXPECT_EQ(autoOutputs(), (Types{"HOLDING_TIME", "PNL_GROSS", "PNL_NET", "TOTAL_FEE", "NET_RISK_RESULT",
                                  "UTILIZATION", "RISK_LOAD", "RISK_UTILIZATION"}));
  EXPECT_TRUE(isAutoOutput("RISK_LOAD"));
  EXPECT_FALSE(isAutoOutput("TICKER"));
  // Direct means one step only, so net R is missing here although it follows from the net.
  EXPECT_EQ(directOutputsAffectedBy("FEE"), (Types{"PNL_NET", "TOTAL_FEE"}));
  EXPECT_TRUE(directOutputsAffectedBy("SETUP").empty());
}

// A fee edit must reach net R through net P&L; a ticker edit too, through gross P&L.
TEST(AutoComputeDeps, AffectedOutputsAreTransitiveAndInComputationOrder) {
  // COMMISSION reaches the net but not TOTAL_FEE, which does not count that type. NET_RISK_RESULT
  // is an output that no other output reads, so its list is empty.
  const std::pair<const char*, Types> cases[] = {
      {"FEE", {"TOTAL_FEE", "PNL_NET", "NET_RISK_RESULT"}},
      {"COMMISSION", {"PNL_NET", "NET_RISK_RESULT"}},
      {"TICKER", {"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT", "UTILIZATION", "RISK_LOAD"}},
      {"ASSET_CLASS", {"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT", "UTILIZATION", "RISK_LOAD"}},
      {"EXIT_PRICE", {"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT"}},
      {"TOTAL_FEE", {"PNL_NET", "NET_RISK_RESULT"}},
      {"RISK_DOLLARS", {"NET_RISK_RESULT", "RISK_UTILIZATION"}},
      {"ENTRY_DATETIME", {"HOLDING_TIME"}},
      {"STOP_TICKS", {"UTILIZATION", "RISK_LOAD"}},
      {"NET_RISK_RESULT", {}},
      {"SETUP", {}},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(outputsAffectedBy(type), expected) << type;
}

// True, a number equal to 1 and the exact texts "1" and "true" count as marks. "TRUE", "yes", 0
// and null do not, so such a cell is treated as the user's own.
TEST(AutoComputeDeps, AutoMarks) {
  struct Case {
    Json mark;
    bool isAuto;
  };
  const Case cases[] = {{true, true},   {1, true},       {"1", true},  {"true", true}, {1.0, true},
                        {"yes", false}, {false, false},  {0, false},   {"TRUE", false}, {nullptr, false}};
  for (const auto& c : cases)
    EXPECT_EQ(wasAutoComputed(Json{{"_auto", {{"gross", c.mark}}}}, "gross"), c.isAuto) << c.mark.dump();
  // A mark map that is a plain text, or is missing, marks nothing and must not raise an error.
  EXPECT_FALSE(wasAutoComputed(Json{{"_auto", "gross"}}, "gross"));
  EXPECT_FALSE(wasAutoComputed(Json{{"gross", "1"}}, "gross"));
}

TEST(AutoComputeDeps, FullPassFillsEveryOutputAsText) {
  // Without a changed type every output is computed. A stop of 10 ticks costs 125 dollars per ES
  // contract, so an active risk of 300 covers 2 contracts for 250, while a third brings the cost
  // to 375.
  Json out = recomputeAffectedAutoValues(kColumns, std::nullopt, {}, baseTrade(), 300);
  EXPECT_EQ(out["hold"], "2h 5m");
  EXPECT_EQ(out["gross"], "100.0");
  EXPECT_EQ(out["fee"], "4.0");
  EXPECT_EQ(out["net"], "96.0");
  EXPECT_EQ(out["r"], "0.48");
  EXPECT_EQ(out["util"], "$250 / $375");
  EXPECT_EQ(out["load"], "83% (2) / +$75 (3)");
  // This divides the two risk columns, 200 / 250, and does not use the active risk of 300.
  EXPECT_EQ(out["ru"], "80%");
  for (const char* id : {"hold", "gross", "fee", "net", "r", "util", "load", "ru"})
    EXPECT_EQ(out["_auto"][id], true) << id;
  // Inputs stay as they were.
  EXPECT_EQ(out["in"], "5000");
  // Without an active risk the two futures outputs stay empty.
  Json noRisk = recomputeAffectedAutoValues(kColumns, "", {}, baseTrade(), 0);
  EXPECT_FALSE(noRisk.contains("util"));
  EXPECT_FALSE(noRisk.contains("load"));
}

// One edit refreshes every output that depends on it, reading the values refreshed
// before it in the same pass (previously net P&L was computed from the old gross).
TEST(AutoComputeDeps, OneEditLeavesNoStaleOutput) {
  Json trade = recomputeAffectedAutoValues(kColumns, std::nullopt, {}, baseTrade(), 300);
  // The outputs still carry their marks from the first pass, which is what lets this edit replace
  // them.
  trade["out"] = "5004";
  trade = recomputeAffectedAutoValues(kColumns, "EXIT_PRICE", {}, trade, 300);
  EXPECT_EQ(trade["gross"], "200.0");
  EXPECT_EQ(trade["net"], "196.0");
  EXPECT_EQ(trade["r"], "0.98");

  trade["com"] = "10";
  // The fee has to be refreshed before the net. Otherwise the net would still take off 4 and stay
  // at 196 instead of 190.
  trade = recomputeAffectedAutoValues(kColumns, "COMMISSIONS", {}, trade, 300);
  EXPECT_EQ(trade["fee"], "10.0");
  EXPECT_EQ(trade["net"], "190.0");
  EXPECT_EQ(trade["r"], "0.95");

  trade["tick"] = "MESZ4";  // a tenth of the multiplier
  // Four points at 5 dollars each make 20. The fee of 10 does not depend on the ticker, so the net
  // is 10 and the net R 10 / 200.
  trade = recomputeAffectedAutoValues(kColumns, "TICKER", {}, trade, 300);
  EXPECT_EQ(trade["gross"], "20.0");
  EXPECT_EQ(trade["net"], "10.0");
  EXPECT_EQ(trade["r"], "0.05");
  EXPECT_EQ(trade["util"], "$300 / $313");  // 24 and 25 contracts of 12.50
}

TEST(AutoComputeDeps, UserValuesWinAndAreReadByLaterOutputs) {
  Json trade = baseTrade();
  trade["gross"] = "300";  // typed by the user, no mark
  Json out = recomputeAffectedAutoValues(kColumns, std::nullopt, {}, trade, 300);
  EXPECT_EQ(out["gross"], "300");
  // A mark here would let the next pass overwrite the typed value.
  EXPECT_FALSE(out["_auto"].contains("gross"));
  EXPECT_EQ(out["net"], "296.0");

  // A blank text is not a value: it is filled.
  trade["gross"] = "  ";
  EXPECT_EQ(recomputeAffectedAutoValues(kColumns, "EXIT_PRICE", {}, trade, 0)["gross"], "100.0");
}

TEST(AutoComputeDeps, UnchangedAndUncomputableCells) {
  Json trade = recomputeAffectedAutoValues(kColumns, std::nullopt, {}, baseTrade(), 300);
  // Nothing changed: the same map comes back.
  EXPECT_EQ(backfillForTrade(kColumns, {}, autoOutputs(), outputColumnsByType(kColumns), trade, 300), std::nullopt);
  // A type nothing depends on changes nothing.
  EXPECT_EQ(recomputeAffectedAutoValues(kColumns, "SETUP", {}, trade, 300), trade);

  // Without a direction there is no gross: the earlier auto value stays.
  trade.erase("dir");
  // With a direction this exit would give a gross of 500, so the 100.0 below shows that the cell
  // was neither recomputed nor emptied.
  trade["out"] = "5010";
  Json out = recomputeAffectedAutoValues(kColumns, "DIRECTION", {}, trade, 300);
  EXPECT_EQ(out["gross"], "100.0");
}

TEST(AutoComputeDeps, WholeNumberCellIsRewrittenAsDoubleText) {
  Json trade = baseTrade();
  trade["gross"] = 100;  // a number, marked auto
  trade["_auto"] = {{"gross", true}};
  // The number 100 equals the computed gross, but the stored form is a text, so the cell counts as
  // changed.
  auto out = backfillForTrade(kColumns, {}, {"PNL_GROSS"}, outputColumnsByType(kColumns), trade, 0);
  // None would mean that there was nothing to change, and reading through it below would be
  // undefined.
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["gross"], "100.0");
  EXPECT_TRUE((*out)["gross"].is_string());
  // The caller's map is untouched.
  EXPECT_EQ(trade["gross"], 100);
}

TEST(AutoComputeDeps, WritesToTheLastColumnOfAType) {
  ColumnRefs cols = kColumns;
  // When a type has several columns, the last one receives the result and the earlier one stays
  // without a value.
  cols.push_back({"net2", "PNL_NET"});
  Json out = recomputeAffectedAutoValues(cols, std::nullopt, {}, baseTrade(), 0);
  EXPECT_FALSE(out.contains("net"));
  EXPECT_EQ(out["net2"], "96.0");
}

// Without that column the net adds up the fee columns itself and leaves out the excluded types.
// The commission of 4 is not taken off, so the net is 100 and the net R 100 / 200 = 0.5.
TEST(AutoComputeDeps, ExcludedFeeTypesApplyWithoutATotalFeeColumn) {
  ColumnRefs cols;
  for (const auto& c : kColumns)
    if (c.semanticType != "TOTAL_FEE") cols.push_back(c);
  Json out = recomputeAffectedAutoValues(cols, std::nullopt, {"COMMISSIONS"}, baseTrade(), 0);
  EXPECT_EQ(out["net"], "100.0");
  EXPECT_EQ(out["r"], "0.5");
}

TEST(AutoComputeDeps, ExistingMarksAreKeptAndOddMapsAreSafe) {
  Json trade = baseTrade();
  trade["_auto"] = {{"other", true}};
  Json out = recomputeAffectedAutoValues(kColumns, "ENTRY_DATETIME", {}, trade, 0);
  EXPECT_EQ(out["_auto"], (Json{{"other", true}, {"hold", true}}));
  EXPECT_EQ(trade["_auto"], (Json{{"other", true}}));

  // A text in place of the mark map cannot take a new mark, so it is replaced by a map that holds
  // only the new one.
  trade["_auto"] = "broken";
  EXPECT_EQ(recomputeAffectedAutoValues(kColumns, "ENTRY_DATETIME", {}, trade, 0)["_auto"], (Json{{"hold", true}}));
  // A trade that is not a map has no cells to fill and comes back as it was.
  Json notAMap = Json::array();
  EXPECT_EQ(recomputeAffectedAutoValues(kColumns, std::nullopt, {}, notAMap, 0), notAMap);
}

}  // namespace
}  // namespace vp
