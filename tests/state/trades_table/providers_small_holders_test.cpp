/*
 * Checks the smaller state holders around the trades table: the current sheet and its fallbacks,
 * cell addresses as hash keys, hidden trades, image counts, custom columns and the default
 * currency. Most tests write through a notifier, a DAO or SQL and then read the provider again.
 * Where a write goes straight to the sheets table, the current sheet provider is invalidated
 * first. Custom columns are tested with and without a sync service, since that decides whether the
 * outbox fills.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/database/daos/user_custom_columns_dao.h"
#include "state/providers/cell_address.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/hidden_trades_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_images_provider.h"
#include "state/providers/user_custom_columns_provider.h"
#include "state/trades_table/providers_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;
using CurrentSheet = TradesTableTest;

// Two optionals are nested here: the outer one is empty when the provider has no value, the inner
// one when it has a value but there is no sheet. Both come back as nullopt, so a test that must
// tell them apart reads the provider itself.
std::optional<std::string> currentSheetId(ProviderContainer& c) {
  const auto& v = c.read(currentSheetProvider);
  if (!v.value || !*v.value) return std::nullopt;
  return (*v.value)->id;
}

TEST_F(CurrentSheet, SelectionThenDefaultThenFirstSheet) {
  addSheet("s2", "tpl", 10);
  addSheet("s3", "tpl", 20);
  EXPECT_EQ(currentSheetId(c()), "s1");  // the default sheet
  c().notifier(selectedSheetIdProvider).set(std::string("s2"));
  EXPECT_EQ(currentSheetId(c()), "s2");
  // An id that matches no sheet falls back to the default one.
  c().notifier(selectedSheetIdProvider).set(std::string("nope"));
  EXPECT_EQ(currentSheetId(c()), "s1");
  EXPECT_EQ(c().read(selectedSheetIdProvider), "nope");  // the selection stays

  // With no default flag left, the choice falls through to the creation time: s3 at 20 beats s2 at
  // 10.
  conn().run("UPDATE sheets SET is_default = 0");
  c().invalidate(currentSheetProvider);
  EXPECT_EQ(currentSheetId(c()), "s3");  // newest created first

  conn().run("DELETE FROM sheets");
  c().invalidate(currentSheetProvider);
  const auto& none = c().read(currentSheetProvider);
  // The outer value is present and the inner one empty: "no sheet" is a result, not a missing
  // value.
  ASSERT_TRUE(none.value.has_value());
  EXPECT_FALSE(none.value->has_value());
}

// A sheet deleted elsewhere never stays current: not as the selection, not as the default.
TEST_F(CurrentSheet, DeletedSheetCountsAsNotFound) {
  addSheet("s2", "tpl", 10);
  addSheet("s3", "tpl", 20);
  c().notifier(selectedSheetIdProvider).set(std::string("s2"));
  // The selection still names s2, whose row is still in the table, so the lookup has to look at
  // deleted_at.
  deleteSheet("s2");
  c().invalidate(currentSheetProvider);
  EXPECT_EQ(currentSheetId(c()), "s1");

  deleteSheet("s1");  // still flagged default
  c().invalidate(currentSheetProvider);
  EXPECT_EQ(currentSheetId(c()), "s3");
}

TEST_F(CurrentSheet, UserSheetsFollowTheTable) {
  Subscription s = c().listen(userSheetsProvider, [](const auto&) {});
  EXPECT_EQ(StreamNotifier<std::vector<db::Sheet>>::liveValue(c().read(userSheetsProvider)).size(), 1u);
  db->sheetsDao().createNewSheet(kUser, "Two", "tpl");
  EXPECT_EQ(StreamNotifier<std::vector<db::Sheet>>::liveValue(c().read(userSheetsProvider)).size(), 2u);
}

TEST(CellAddressTest, EqualAddressesHashAlike) {
  CellAddress a{"t1", "c1"}, b{"t1", "c1"}, swapped{"c1", "t1"};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<CellAddress>{}(a), std::hash<CellAddress>{}(b));
  // The order of the two ids matters, so the set below keeps two entries: "b" is dropped as a
  // duplicate of "a".
  EXPECT_NE(a, swapped);
  std::unordered_set<CellAddress> set{a, b, swapped};
  EXPECT_EQ(set.size(), 2u);
}

using SmallHolders = TradesTableTest;

TEST_F(SmallHolders, HidingTwiceKeepsOneIdAndMenteesAreApart) {
  c().notifier(hiddenTradeIdsProvider).set({"t1"});
  // The holder is changed by copying its set, editing the copy and setting it back.
  auto next = c().read(hiddenTradeIdsProvider);
  next.insert("t1");
  c().notifier(hiddenTradeIdsProvider).set(next);
  EXPECT_EQ(c().read(hiddenTradeIdsProvider).size(), 1u);
  // The provider is keyed by its argument, so what is set under "m1" must not show under "m2".
  c().notifier(mentorHiddenTradeIdsProvider("m1")).set({"x"});
  EXPECT_TRUE(c().read(mentorHiddenTradeIdsProvider("m2")).empty());
}

TEST_F(SmallHolders, ImageCountFollowsTheTable) {
  addTrade("t1", Json::object(), 1);
  // Attaching the listener doesn't call it, so the single insert below brings this to exactly 1.
  int counts = 0;
  Subscription s = c().listen(tradeImageCountProvider("t1"), [&](int64_t) { ++counts; });
  EXPECT_EQ(c().read(tradeImageCountProvider("t1")), 0);
  db::TradeImagesCompanion img;
  img.id = std::string("i1");
  img.tradeId = std::string("t1");
  img.userId = std::string(kUser);
  img.storagePath = std::string("p");
  img.fileName = std::string("i1.png");
  img.createdAt = int64_t{1};
  db->tradeImagesDao().insertImage(img);
  EXPECT_EQ(c().read(tradeImageCountProvider("t1")), 1);
  EXPECT_EQ(counts, 1);
}

TEST_F(SmallHolders, CustomColumnsReachTheOutboxOnlyWithSync) {
  Subscription s = c().listen(userCustomColumnsProvider, [](const auto&) {});
  std::string id = saveUserCustomColumn(c(), "dropdown", std::nullopt, "Mood", std::nullopt,
                                        std::string("[\"calm\"]"), std::nullopt);
  EXPECT_EQ(StreamNotifier<UserCustomColumnList>::liveValue(c().read(userCustomColumnsProvider)).size(), 1u);
  deleteUserCustomColumn(c(), id);
  EXPECT_TRUE(StreamNotifier<UserCustomColumnList>::liveValue(c().read(userCustomColumnsProvider)).empty());
  // Neither the save nor the delete queues anything without a sync service.
  EXPECT_EQ(outbox("user_custom_columns"), 0);
}

TEST_F(SmallHolders, CustomColumnsWithSyncQueueSaveAndDelete) {
  enableSync();
  std::string id = saveUserCustomColumn(c(), "text", std::string("x"), "Note", std::nullopt, std::nullopt,
                                        std::string("NOTES"));
  EXPECT_EQ(outbox("user_custom_columns"), 1);
  deleteUserCustomColumn(c(), id);
  // The delete queues an entry of its own beside the one from the save, rather than replacing it.
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM sync_queue WHERE record_id = ?", id), 2);
  // Deleting sets deletedAt and keeps the row, which getColumnRaw still returns.
  EXPECT_TRUE(db->userCustomColumnsDao().getColumnRaw(id)->deletedAt.has_value());
}

using DefaultCurrency = TradesTableTest;

// Input is trimmed and upper-cased, so "  eur " becomes "EUR". The cases share one holder and
// depend on their order: a dropped input shows the value before it, which is why "USDC" is
// expected until "1inch" is accepted.
TEST_F(DefaultCurrency, SetCurrencyNormalisesOrDrops) {
  EXPECT_EQ(c().read(defaultCurrencyProvider).value, "USD");  // nothing stored
  struct Case {
    const char* input;
    const char* expected;  // value afterwards
  } cases[] = {{"  eur ", "EUR"}, {"usdc", "USDC"}, {"ABCDEFG", "USDC"}, {"   ", "USDC"}, {"", "USDC"},
               // Symbols are what a code is shown with, never a code; nor are blanks inside.
               {"₿", "USDC"},     {"Ξ", "USDC"},      {"₮", "USDC"},       {"U SD", "USDC"}, {"EU-R", "USDC"},
               {"1inch", "1INCH"}};
  for (const auto& k : cases) {
    c().notifier(defaultCurrencyProvider).setCurrency(k.input);
    EXPECT_EQ(c().read(defaultCurrencyProvider).value, k.expected) << "input '" << k.input << "'";
    // The preference must agree with the holder, also after an input that was dropped.
    EXPECT_EQ(prefs->getString(kDefaultCurrencyKey), k.expected) << "input '" << k.input << "'";
  }
}

TEST_F(DefaultCurrency, StoredCodeLoadsAndTheWrongTypeReadsAsAbsent) {
  prefs->setString(kDefaultCurrencyKey, "JPY");
  EXPECT_EQ(c().read(defaultCurrencyProvider).value, "JPY");
  // A second container over the same preferences loads the code anew; the first has already loaded
  // "JPY". The integer is stored before this container's first read.
  ProviderContainer other({preferencesStoreProvider.overrideWithValue(prefs)});
  prefs->setInt(kDefaultCurrencyKey, 5);
  EXPECT_EQ(other.read(defaultCurrencyProvider).value, "USD");
}

}  // namespace
}  // namespace vp::state_tests
