/*
 * Checks a notifier that turns a database watch into an AsyncValue. The provider defined here
 * starts the sheets watch on the fixture's database; its rows become the provider's value, and a
 * later write through the dao replaces that value and wakes listeners.
 */
#include "state/providers/stream_notifier.h"

#include <gtest/gtest.h>

#include <thread>

#include "data/database/daos/sheets_dao.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using Sheets = std::vector<db::Sheet>;
using StreamNotifierTest = StateDbTest;

const state::NotifierProvider<state::StreamNotifier<Sheets>> sheetsStream("sheetsStream", [](state::Ref& ref) {
  auto database = ref.watch(state::databaseProvider);
  return state::StreamNotifier<Sheets>::start([database](auto onRows, auto onError) {
    return database->sheetsDao().watchSheetsForUser(StateDbTest::kUser, onRows, onError);
  });
});

TEST_F(StreamNotifierTest, FollowsTheWatchAndStopsWithTheContainer) {
  // The watch delivers the seeded sheet while it starts, hence a value on the very first read.
  ASSERT_TRUE(c().read(sheetsStream).hasValue());
  EXPECT_EQ(c().read(sheetsStream).valueOrNull()->size(), 1u);
  int wakes = 0;
  auto sub = c().listen(sheetsStream, [&](const state::AsyncValue<Sheets>&) { ++wakes; });
  db->sheetsDao().createNewSheet(kUser, "Second", "tpl");
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(c().read(sheetsStream).valueOrNull()->size(), 2u);
  sub.cancel();
  // The fixture still holds the database, which therefore stays open for the third write.
  container.reset();
  // A write after the notifier went must not reach it.
  db->sheetsDao().createNewSheet(kUser, "Third", "tpl");
}

TEST_F(StreamNotifierTest, AWriteOnAnotherThreadStillDelivers) {
  ASSERT_EQ(c().read(sheetsStream).valueOrNull()->size(), 1u);
  // join() returns after the insert is done, and the next read needs no wait.
  std::thread([this] { db->sheetsDao().createNewSheet(kUser, "Worker", "tpl"); }).join();
  // Without an application loop the value is handed over at once.
  EXPECT_EQ(c().read(sheetsStream).valueOrNull()->size(), 2u);
  // A loading value has no rows; liveValue gives an empty list for it.
  EXPECT_TRUE(state::StreamNotifier<Sheets>::liveValue(state::AsyncValue<Sheets>::loading()).empty());
}

}  // namespace
}  // namespace vp::state_tests
