/*
 * Checks two lookups of trade fingerprints: one picks out which of the asked values a sheet holds,
 * the other returns the sheet's whole list unless it exceeds a limit. Both are bound to one user
 * and one sheet, and both count soft-deleted trades. Rows of another user and another sheet are
 * seeded beside the matching ones to show that they stay out.
 */
#include <algorithm>

#include "data/database/daos/trades_dao.h"
#include "trade_store_fixture.h"

namespace vp::db::trade_store_tests {
namespace {

using FingerprintsInSheetTest = TradeStoreTest;

TEST_F(FingerprintsInSheetTest, NamesTheAskedFingerprintsTheSheetCarriesLiveOrNot) {
  addTrade("live", Json::object(), TradeRow().withFingerprint("live"));
  addTrade("deleted", Json::object(), TradeRow().withFingerprint("deleted").deleted(5));
  addTrade("twice1", Json::object(), TradeRow().withFingerprint("twice"));
  addTrade("twice2", Json::object(), TradeRow().withFingerprint("twice"));
  addTrade("otherUser", Json::object(), TradeRow().withUser("u2").withFingerprint("otherUser"));
  addSheet("s2");
  addTrade("otherSheet", Json::object(), TradeRow().withSheet("s2").withFingerprint("otherSheet"));
  // With cells that cannot be parsed, this row is found only if the lookup does not depend on
  // reading them.
  conn().run("UPDATE trades SET data = 'not json' WHERE id = 'deleted'");

  // Sorting keeps the comparison independent of the order in which rows come back.
  auto found = [&](const std::vector<std::string>& asked) {
    std::vector<std::string> v = TradesDao(*db).fingerprintsInSheet("u1", "s1", asked);
    std::sort(v.begin(), v.end());
    return v;
  };
  using List = std::vector<std::string>;
  EXPECT_EQ(found({}), List{});
  // "live" is asked twice and "twice" is stored in two rows, yet each is returned once.
  EXPECT_EQ(found({"live", "deleted", "twice", "otherUser", "otherSheet", "absent", "live"}),
            (List{"deleted", "live", "twice"}));
  // More than one query's worth, the found ones at both ends and asked in both chunks.
  List many{"twice"};
  // The list reaches 1203 entries with "twice" at both index 0 and index 1202, so duplicates must
  // also be dropped across chunks.
  for (int i = 0; i < 1200; ++i) many.push_back("absent" + std::to_string(i));
  many.push_back("live");
  many.push_back("twice");
  EXPECT_EQ(found(many), (List{"live", "twice"}));
}

TEST_F(FingerprintsInSheetTest, AllOfTheSheetsFingerprintsOnlyWhenThereAreNotTooMany) {
  TradesDao trades(*db);
  // An empty list means that the sheet has none; nullopt is kept for too many, so a limit of 0
  // still succeeds here.
  EXPECT_EQ(trades.fingerprintsOfSheetUpTo("u1", "s1", 0), std::vector<std::string>{});
  addTrade("live", Json::object(), TradeRow().withFingerprint("a"));
  addTrade("deleted", Json::object(), TradeRow().withFingerprint("b").deleted(5));
  addTrade("repeat", Json::object(), TradeRow().withFingerprint("a"));
  addTrade("none", Json::object(), TradeRow());
  addTrade("otherUser", Json::object(), TradeRow().withUser("u2").withFingerprint("c"));
  addSheet("s2");
  addTrade("otherSheet", Json::object(), TradeRow().withSheet("s2").withFingerprint("d"));

  struct Case {
    size_t limit;
    std::optional<std::vector<std::string>> found;
  };
  // The limit counts rows and not distinct values: a, b and a make 3, so a limit of 2 gives
  // nullopt although only two values differ. The trade without a fingerprint does not count, or 3
  // would be too small.
  const Case cases[] = {{0, std::nullopt}, {2, std::nullopt}, {3, std::vector<std::string>{"a", "a", "b"}},
                        {100, std::vector<std::string>{"a", "a", "b"}}};
  for (const Case& c : cases) {
    auto found = trades.fingerprintsOfSheetUpTo("u1", "s1", c.limit);
    if (found) std::sort(found->begin(), found->end());
    EXPECT_EQ(found, c.found) << c.limit;
  }
}

}  // namespace
}  // namespace vp::db::trade_store_tests
