// Fills, provenance and merge mode of one trade.
#include <gtest/gtest.h>

#include "data/database/daos/trade_fills_dao.h"
#include "state/providers/trade_detail_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using state::MergeAnchorProvenance;
using state::SplitChildProvenance;

// Checks what the trade-detail providers derive from stored rows: provenance from the trade's data
// and its linked_trade_ids, fill lists and counts, and the ticker and direction of the merge
// anchor. Rows are written straight to the database and then read through the providers or the
// loader beneath them. The fill list follows later writes, whereas the fill count and the anchor
// flag are computed once per key and held. For that reason the order of writes and first reads
// matters in these tests.
class TradeDetailTest : public StateDbTest {
 protected:
  // An UPDATE on an absent id changes nothing, so the trade must be added first. Both columns are
  // written on each call: leaving out deleted sets deleted_at back to NULL. The 9 only has to be
  // non-null.
  void link(const std::string& id, const std::optional<std::string>& linked, bool deleted = false) {
    conn().run("UPDATE trades SET linked_trade_ids = ?, deleted_at = ? WHERE id = ?", linked,
               deleted ? std::optional<int64_t>(9) : std::nullopt, id);
  }
};

// Only an object whose mergedInto is a string yields an id. An array is the anchor's own list of
// children, and malformed text gives no id instead of throwing.
TEST(MergedIntoIdOf, LinkedTextTable) {
  static const struct {
    std::optional<std::string> linked;
    std::optional<std::string> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"(["a","b"])", std::nullopt},
      {R"({"mergedInto":7})", std::nullopt},
      {R"({"mergedInto":["a"]})", std::nullopt},
      {R"({"other":"a"})", std::nullopt},
      {R"({"mergedInto":"anchor-1"})", "anchor-1"},
  };
  for (const auto& c : cases) {
    db::Trade t;
    t.rare.toWrite().linkedTradeIds = c.linked;
    EXPECT_EQ(state::mergedIntoIdOf(t), c.expected) << c.linked.value_or("<none>");
    // The two functions must agree: a row is a merged child exactly when an id can be read from
    // it.
    EXPECT_EQ(state::isMergedChildRow(t), c.expected.has_value());
  }
}

TEST_F(TradeDetailTest, ProvenanceTable) {
  addTrade("parent", Json::object(), 1);
  addTrade("split", Json{{"_provenance", {{"kind", "split_child"}, {"parent", "parent"}}}}, 2);
  // No trade "gone" is ever added, so the split child has no parent row to report and the result
  // is none.
  addTrade("orphan", Json{{"_provenance", {{"kind", "split_child"}, {"parent", "gone"}}}}, 3);
  // A split child that later became a merge anchor is reported as a split child only.
  addTrade("splitAnchor", Json{{"_provenance", {{"kind", "split_child"}, {"parent", "parent"}}}}, 4);
  addTrade("anchor", Json::object(), 5);
  addTrade("c1", Json{{"_provenance", {{"kind", "merge_child"}, {"fillIds", Json::array({"f1"})}}}}, 6);
  addTrade("c2", Json{{"_provenance", {{"kind", "merge_child"}}}}, 7);
  addTrade("restored", Json{{"_provenance", {{"kind", "merge_child"}, {"fillIds", Json::array()}}}}, 8);
  addTrade("anchorRestored", Json::object(), 9);
  addTrade("emptyList", Json::object(), 10);
  addTrade("badJson", Json::object(), 11);
  // The id without a row is skipped and the others keep the list's order, giving "merge:c1,c2,".
  // Of the two children found, c1 records its fillIds and c2 does not, and the anchor is expected
  // to answer "cannot".
  link("anchor", R"(["c1","missing","c2"])");
  link("c1", R"({"mergedInto":"anchor"})", true);
  link("c2", R"({"mergedInto":"anchor"})", true);
  // The child still names its anchor but is not deleted, so anchorRestored has no merged child
  // left and reports none.
  link("restored", R"({"mergedInto":"anchorRestored"})");  // live again
  link("anchorRestored", R"(["restored"])");
  link("splitAnchor", R"(["c1"])");
  link("parent", R"(["split"])");  // a split parent: its children are live
  link("emptyList", "[]");
  link("badJson", "{oops");

  // Flattens the result to text so that one table can cover both kinds. Each child id is followed
  // by a comma, also the last, which is why "cannot" comes straight after "c2,".
  auto kindOf = [&](const std::string& id) -> std::string {
    auto p = state::loadTradeProvenance(*db, id);
    if (!p) return "none";
    if (auto* s = std::get_if<SplitChildProvenance>(&*p)) return "split:" + s->parent.id;
    // std::get throws if the variant holds another kind, so a new kind of provenance needs its own
    // branch before this line.
    const auto& m = std::get<MergeAnchorProvenance>(*p);
    std::string out = "merge:";
    for (const auto& c : m.children) out += c.id + ",";
    return out + (m.canUnmerge ? "can" : "cannot");
  };
  static const struct {
    const char* id;
    const char* expected;
  } cases[] = {
      {"split", "split:parent"},        {"orphan", "none"},      {"splitAnchor", "split:parent"},
      {"anchor", "merge:c1,c2,cannot"}, {"anchorRestored", "none"}, {"parent", "none"},
      {"emptyList", "none"},            {"badJson", "none"},     {"nosuch", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindOf(c.id), c.expected) << c.id;

  // The provider holds the same result, once per key.
  const auto& held = c().read(state::tradeProvenanceProvider(state::TradeProvenanceArgs{db, "anchor"}));
  // Two levels are checked before the double dereference below: the load has a value, and that
  // value holds a provenance.
  ASSERT_TRUE(held.value && *held.value);
  EXPECT_EQ(std::get<MergeAnchorProvenance>(**held.value).children.size(), 2u);
}

TEST_F(TradeDetailTest, FillsFollowTheTableAndCountsAreHeld) {
  addTrade("t1", Json::object(), 1);
  // Inserted before f1 but with a later time, 20 against 10, so the expected order f1, f2 cannot
  // come from insertion order. It is also the one fill given a hash, which makes it the single
  // verified one counted below.
  addFill("f2", "t1", 20, "SELL", std::string("h"));
  addFill("f1", "t1", 10, "BUY");
  const auto fills = state::fillsForTradeProvider(state::FillsForTradeArgs{db, "t1"});
  // Reads the provider anew on each call, so a second call sees f3 although nothing was
  // invalidated.
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& f : state::StreamNotifier<state::FillList>::liveValue(c().read(fills))) out.push_back(f.id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"f1", "f2"}));
  addFill("f3", "t1", 30, "SELL");
  EXPECT_EQ(ids(), (std::vector<std::string>{"f1", "f2", "f3"}));

  // First read of this key, made after all three fills are in. Since the count is held, an earlier
  // read would have kept a smaller total.
  const auto& count = c().read(state::verifiedFillCountProvider(state::VerifiedFillCountArgs{db, "t1"}));
  ASSERT_TRUE(count.value);
  EXPECT_EQ(count.value->total, 3);
  EXPECT_EQ(count.value->verified, 1);

  // This read fixes the answer as false for the key before any child exists. The merged child
  // added next leaves it unchanged, while the DAO asks the table and finds the child.
  EXPECT_FALSE(*c().read(state::isMergeAnchorProvider(state::VerifiedFillCountArgs{db, "t1"})).value);
  addTrade("child", Json::object(), 2);
  link("child", R"({"mergedInto":"t1"})", true);
  // Computed once per key and held.
  EXPECT_FALSE(*c().read(state::isMergeAnchorProvider(state::VerifiedFillCountArgs{db, "t1"})).value);
  EXPECT_TRUE(db->tradesDao().hasMergedChildrenFor("t1"));
}

TEST_F(TradeDetailTest, KeysCompareTheDatabaseByIdentityAndNeverAcrossClasses) {
  // A second database object under its own folder: the trade id stays equal in the comparisons
  // below, so only the database can make the keys differ.
  auto other = std::make_shared<db::AppDatabase>([this] { return root / "other"; });
  EXPECT_EQ(state::FillsForTradeArgs({db, "t"}), state::FillsForTradeArgs({db, "t"}));
  EXPECT_NE(toKeyText(state::FillsForTradeArgs{db, "t"}), toKeyText(state::FillsForTradeArgs{other, "t"}));
  EXPECT_NE(state::fillsForTradeProvider(state::FillsForTradeArgs{db, "t"}).core().key,
            state::fillsForTradeProvider(state::FillsForTradeArgs{other, "t"}).core().key);
  // Same fields, different families: different keys.
  EXPECT_NE(state::verifiedFillCountProvider(state::VerifiedFillCountArgs{db, "t"}).core().key,
            state::tradeProvenanceProvider(state::TradeProvenanceArgs{db, "t"}).core().key);
}

TEST_F(TradeDetailTest, AnchorTickerAndDirection) {
  addColumn("tick", "TICKER", "autocomplete", 0);
  addColumn("dir", "DIRECTION", "dropdown", 1);
  // Both values lose their outer spaces, but only the direction is lowercased: " ES " becomes "ES"
  // and "  LONG " becomes "long".
  addTrade("a", Json{{"tick", " ES "}, {"dir", "  LONG "}}, 1);
  // Nothing is left after trimming, which counts as no ticker rather than an empty one.
  addTrade("blank", Json{{"tick", "   "}}, 2);
  EXPECT_EQ(c().read(state::mergeAnchorTickerProvider), std::nullopt);  // merge mode off
  static const struct {
    std::optional<std::string> anchor;
    std::optional<std::string> ticker, direction;
  } cases[] = {
      {"a", "ES", "long"},
      {"blank", std::nullopt, std::nullopt},
      {"missing", std::nullopt, std::nullopt},
  };
  for (const auto& k : cases) {
    // Each turn replaces the anchor in the same container, so the two providers must recompute
    // from the new id and not keep the previous trade's values.
    c().notifier(state::mergeAnchorIdProvider).set(k.anchor);
    EXPECT_EQ(c().read(state::mergeAnchorTickerProvider), k.ticker) << *k.anchor;
    EXPECT_EQ(c().read(state::mergeAnchorDirectionProvider), k.direction) << *k.anchor;
  }
}

// Ticker and direction are looked up separately: a sheet lacking one column still gives the other,
// here "Short" as "short".
TEST_F(TradeDetailTest, WithoutATickerColumnTheAnchorHasNoTicker) {
  addColumn("dir", "DIRECTION", "dropdown", 0);
  addTrade("a", Json{{"dir", "Short"}}, 1);
  c().notifier(state::mergeAnchorIdProvider).set(std::string("a"));
  EXPECT_EQ(c().read(state::mergeAnchorTickerProvider), std::nullopt);
  EXPECT_EQ(c().read(state::mergeAnchorDirectionProvider), std::optional<std::string>("short"));
}

}  // namespace
}  // namespace vp::state_tests
