/*
 * Checks the NinjaTrader commission rates, held per product root and plan, and the text forms of
 * the plans. One test tries the lookup with near misses, and another reads a plain-text price list
 * and compares each root in it with the table. A changed rate or a new root therefore needs the
 * same change in that list, and a new root also in the expected counts.
 */
#include "services/import/ninjatrader_rates.h"

#include <gtest/gtest.h>

#include <sstream>

#include "services/import/tradovate_rates.h"

namespace vp {
namespace {

TEST(NinjaTraderRates, LookUpIsExact) {
  struct Case {
    const char* symbol;
    NinjaTraderPlan plan;
    std::optional<double> rate;
  };
  // The symbol must equal a root letter for letter. Case, outer spaces and the contract month in
  // ESZ4 are not tidied away, so such symbols get no rate. The skip plan gives none even for a
  // known root.
  const Case cases[] = {
      {"ES", NinjaTraderPlan::free, 2.88},      {"MES", NinjaTraderPlan::lifetime, 0.65},
      {"SPK", NinjaTraderPlan::free, 0.41},     {"SPK", NinjaTraderPlan::monthly, 0.41},
      {"SPK", NinjaTraderPlan::lifetime, 0.41}, {"ES", NinjaTraderPlan::skip, std::nullopt},
      {"10YR", NinjaTraderPlan::monthly, 0.80}, {"6E", NinjaTraderPlan::free, 3.10},
      {"E7", NinjaTraderPlan::free, 2.35},      {"M6E", NinjaTraderPlan::free, 0.84},
      {"ESZ4", NinjaTraderPlan::free, std::nullopt}, {"es", NinjaTraderPlan::monthly, std::nullopt},
      {"ES ", NinjaTraderPlan::lifetime, std::nullopt}, {" ES", NinjaTraderPlan::free, std::nullopt},
      {"", NinjaTraderPlan::free, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rateFor(c.symbol, c.plan), c.rate) << c.symbol << " " << toString(c.plan);
}

TEST(NinjaTraderRates, EveryRootOfThePriceList) {
  // free monthly lifetime: roots
  const char* priceList =
      "2.83 2.53 2.13: EMD\n"
      "2.88 2.58 2.18: ES NQ RTY YM\n"
      "0.95 0.85 0.65: MES MNQ M2K MYM\n"
      "8.00 7.70 7.30: BTC\n"
      "1.60 1.50 1.30: MBT\n"
      "0.80 0.70 0.50: MET\n"
      "0.51 0.46 0.36: BIT NET\n"
      "0.41 0.36 0.26: EC6E ECBTC ECCL ECES ECGC ECHG ECNG ECNQ ECRTY ECSI ECYM\n"
      "2.30 2.00 1.60: ZN\n"
      "0.90 0.80 0.60: 10YR 30YR 5YR 2YR\n"
      "2.37 2.07 1.67: ZB\n"
      "2.15 1.85 1.45: ZF ZT\n"
      "3.60 3.30 2.90: GF HE LE ZC ZL ZM ZO ZR ZS ZW CC CT KC SB\n"
      "2.53 2.23 1.83: XC\n"
      "3.10 2.80 2.40: 6A 6B 6C 6E 6J 6M 6N 6S GC HG SI NG\n"
      "0.84 0.74 0.54: M6A M6B MICD M6E\n"
      "2.35 2.05 1.65: E7 J7\n"
      "2.50 2.20 1.80: QO QI\n"
      "1.20 1.10 0.90: MGC MHG\n"
      "3.00 2.70 2.30: CL HO RB\n"
      "2.70 2.40 2.00: QM\n"
      "1.10 1.00 0.80: MCL\n"
      "2.00 1.70 1.30: QG\n"
      "2.97 2.67 2.27: FDAX\n"
      "1.86 1.56 1.16: FDXM\n"
      "0.75 0.65 0.45: FDXS\n"
      "2.06 1.76 1.36: FESX\n"
      "0.71 0.61 0.41: FSXE\n"
      "1.85 1.55 1.15: FGBL FGBM FGBS\n"
      "2.85 2.55 2.15: DX\n"
      "0.41 0.41 0.41: SPK\n";
  std::istringstream lines(priceList);
  std::string line;
  size_t roots = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    NinjaTraderRate rate;
    // Reading a number stops at the colon, so "2.13:" gives 2.13 and this string takes the ":"
    // before the roots begin.
    std::string colon;
    in >> rate.free >> rate.monthly >> rate.lifetime >> colon;
    for (std::string root; in >> root; ++roots) {
      EXPECT_EQ(rateFor(root, NinjaTraderPlan::free), rate.free) << root;
      EXPECT_EQ(rateFor(root, NinjaTraderPlan::monthly), rate.monthly) << root;
      EXPECT_EQ(rateFor(root, NinjaTraderPlan::lifetime), rate.lifetime) << root;
    }
  }
  // The first count shows that the whole list was read, the second that the table holds no root
  // the list lacks.
  EXPECT_EQ(roots, 86u);
  EXPECT_EQ(kNinjaTraderRates().size(), 86u);
  // Equal addresses mean that both calls return the same table, not a copy.
  EXPECT_EQ(&kNinjaTraderRates(), &kNinjaTraderRates());  // built once
}

TEST(NinjaTraderRates, PlanTextForms) {
  // The type name is part of the text, so the same plan reads differently in the two enums.
  EXPECT_EQ(toString(NinjaTraderPlan::skip), "NinjaTraderPlan.skip");
  EXPECT_EQ(toString(NinjaTraderPlan::free), "NinjaTraderPlan.free");
  EXPECT_EQ(toString(NinjaTraderPlan::monthly), "NinjaTraderPlan.monthly");
  EXPECT_EQ(toString(NinjaTraderPlan::lifetime), "NinjaTraderPlan.lifetime");
  EXPECT_EQ(toString(TradovatePlan::skip), "TradovatePlan.skip");
  EXPECT_EQ(toString(TradovatePlan::lifetime), "TradovatePlan.lifetime");
  // Pins the number behind monthly, so a reordering that moves it fails here.
  EXPECT_EQ(static_cast<int>(NinjaTraderPlan::monthly), 2);
}

}  // namespace
}  // namespace vp
