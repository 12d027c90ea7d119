/*
 * Tests the ordered list of pinned metrics kept for each sheet: its defaults, the cleaning of
 * stored names on load, the limit of fifteen, and reordering. PinnedMetricsNotifier loads its list
 * when constructed and writes changes to the preferences store, so tests put a list in the store
 * first, build a notifier, and then compare both its state and the stored names.
 */
#include "state/providers/pinned_metrics_provider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/preferences/preferences_store.h"
#include "domain/utils/ulid.h"

namespace vp::state {
namespace {

using M = MetricId;
using Names = std::vector<std::string>;

class PinnedMetricsTest : public ::testing::Test {
 protected:
  // The folder name contains a fresh id, so tests running at the same time don't share a
  // preferences file.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("vp_pins_" + newHexId32());
    std::filesystem::create_directories(dir);
    prefs = std::make_shared<PreferencesStore>(dir / "prefs.json");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Every call builds a new notifier that loads from the store, which is how a test checks what
  // was saved.
  std::unique_ptr<PinnedMetricsNotifier> make(const std::string& scope = "s1") {
    return std::make_unique<PinnedMetricsNotifier>(prefs, scope);
  }
  // No value means the key was never written, which differs from a stored empty list: the first
  // gives the defaults, the second no pins.
  std::optional<Names> stored(const std::string& scope = "s1") { return prefs->getStringList("metrics_pinned_" + scope); }

  std::filesystem::path dir;
  std::shared_ptr<PreferencesStore> prefs;
};

TEST_F(PinnedMetricsTest, NothingStoredGivesTheTenDefaultsAndWritesNothing) {
  auto n = make();
  EXPECT_EQ(n->state(), (std::vector<M>{M::tradesCount, M::wrTrades, M::totalR, M::pnlNet, M::profitFactor,
                                        M::expectancy, M::maxDrawdown, M::avgWin, M::oneToOneRate, M::sharpe}));
  EXPECT_FALSE(stored());
}

TEST_F(PinnedMetricsTest, StoredListsAreCleanedOnLoad) {
  struct Case {
    const char* name;
    Names stored;
    std::vector<M> state;
    std::optional<Names> storedAfter;
  };
  Names twenty;
  std::vector<M> first15;
  // Twenty names are taken from the first 21 ids because realR is skipped; it would be dropped on
  // load and spoil the count. first15 collects the matching ids for the expected state.
  for (int i = 0; i < 21 && twenty.size() < 20; ++i) {
    if (static_cast<M>(i) == M::realR) continue;
    twenty.emplace_back(metricIdName(static_cast<M>(i)));
    if (first15.size() < 15) first15.push_back(static_cast<M>(i));
  }
  Names first15Names(twenty.begin(), twenty.begin() + 15);
  const Case cases[] = {
      {"unknown names and realR are dropped", {"tradesCount", "noSuchMetric", "realR"}, {M::tradesCount},
       Names{"tradesCount"}},
      {"twenty names keep the first fifteen", twenty, first15, first15Names},
      {"an empty list stays empty", {}, {}, Names{}},
      {"a clean list is not rewritten", {"sharpe", "sqn"}, {M::sharpe, M::sqn}, Names{"sharpe", "sqn"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    prefs->setStringList("metrics_pinned_s1", k.stored);
    auto n = make();
    EXPECT_EQ(n->state(), k.state);
    EXPECT_EQ(stored(), k.storedAfter);
  }
}

TEST_F(PinnedMetricsTest, ToggleRefusesASixteenthPin) {
  // Storing an empty list starts from no pins. With nothing stored the ten defaults would be
  // there, and toggling one of those would remove it.
  prefs->setStringList("metrics_pinned_", {});
  auto n = make("");  // no sheet: the key is "metrics_pinned_" alone
  // Sixteen ids without realR make fifteen pins, which is exactly the limit.
  for (int i = 0; i < 16; ++i)
    if (static_cast<M>(i) != M::realR) { EXPECT_TRUE(n->toggle(static_cast<M>(i))); }
  ASSERT_EQ(n->state().size(), 15u);
  const auto before = n->state();
  EXPECT_FALSE(n->toggle(M::wrShort));
  EXPECT_EQ(n->state(), before);
  EXPECT_TRUE(n->toggle(M::tradesCount));  // a pinned one is removed
  EXPECT_EQ(n->state().size(), 14u);
  EXPECT_EQ(stored("")->size(), 14u);
  EXPECT_TRUE(n->toggle(M::wrShort));
  EXPECT_EQ(n->state().back(), M::wrShort);  // pinned at the end
}

TEST_F(PinnedMetricsTest, ReorderPairs) {
  const std::vector<M> abcd = {M::tradesCount, M::wrTrades, M::totalR, M::pnlNet};
  const M A = abcd[0], B = abcd[1], C = abcd[2], D = abcd[3];
  struct Case {
    int from, to;
    std::vector<M> result;
  };
  // The target is the index after the item has been taken out: for 0 to 2, removing A leaves B, C,
  // D, and A goes in at index 2, giving B, C, A, D. A target equal to the length, 4, means the
  // end. A target of 5, or a source of 4 or -1, is out of range and changes nothing.
  const Case cases[] = {{0, 2, {B, C, A, D}}, {3, 0, {D, A, B, C}}, {1, 4, {A, C, D, B}},
                        {4, 0, {A, B, C, D}}, {1, 5, {A, B, C, D}}, {-1, 0, {A, B, C, D}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.from) + "->" + std::to_string(k.to));
    prefs->setStringList("metrics_pinned_s1", {"tradesCount", "wrTrades", "totalR", "pnlNet"});
    auto n = make();
    n->reorder(k.from, k.to);
    EXPECT_EQ(n->state(), k.result);
    auto again = make();  // what was stored reads back the same
    EXPECT_EQ(again->state(), k.result);
  }
}

}  // namespace
}  // namespace vp::state
