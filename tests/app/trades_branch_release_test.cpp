// The trades screen's rows on its shell branch: left for another screen, the sheet's parsed
// trades are let go of; back on it, they are read again and the grid is where it was.
#include <gtest/gtest.h>

#include <QPointer>

#include <memory>
#include <string>
#include <string_view>

#include "app/router/app_routes.h"
#include "app/startup.h"
#include "app_test_support.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/trades_dao.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/trades_table_provider.h"

namespace vp {
namespace {

using testing::TempHome;
using testing::waitFor;

int branchOf(std::string_view path) {
  for (int i = 0; i < app::kBranchCount; ++i)
    if (path == app::kBranches[i].path) return i;
  return -1;
}

TEST(TradesBranch, LeavingTheScreenLetsGoOfTheSheetsTradesAndComingBackKeepsTheScrollPosition) {
  testing::testApp();
  TempHome home;
  auto started = app::prepareStartup({});
  auto& container = *started.container;
  VornPlixApp w(container);
  ASSERT_TRUE(testing::showUntilFirstFrame(w));
  auto db = container.read(state::databaseProvider);
  const std::string user = container.read(state::currentUserIdProvider);
  ASSERT_TRUE(waitFor([&] { return db->sheetsDao().getSheetsForUser(user).size() == 1; }));
  const std::string sheetId = db->sheetsDao().getSheetsForUser(user).front().id;
  constexpr int kTrades = 120;
  db->connection().transaction([&] {
    for (int i = 0; i < kTrades; ++i) {
      db::TradesCompanion t;
      t.id = "t" + std::to_string(i);
      t.userId = user;
      t.sheetId = std::optional<std::string>(sheetId);
      t.data = Json::object();
      t.createdAt = int64_t(1700000000) + i;
      t.updatedAt = int64_t(1700000000) + i;
      t.source = std::string("manual");
      t.context = std::string("live");
      db->tradesDao().insertTrade(t);
    }
  });

  const int trades = branchOf("/trades");
  ASSERT_GE(trades, 0);
  w.router()->goBranch(trades);
  TradesTable* table = nullptr;
  ASSERT_TRUE(waitFor([&] {
    table = w.findChild<TradesTable*>();
    return table && table->isVisible() && table->body()->trades().size() == kTrades;
  }));
  TradesTableBody* body = table->body();
  body->setVerticalOffset(body->rowRect(40).top() + body->verticalOffset());
  const int offset = body->verticalOffset();
  ASSERT_GT(offset, 0);
  const std::weak_ptr<const db::Trade> shown = body->trades()[50];

  w.router()->goBranch(branchOf("/dashboard"));
  EXPECT_TRUE(waitFor([&] { return shown.expired(); })) << "the trades screen was left but its trades stayed";
  EXPECT_TRUE(state::sheetTradesListenedThrough(container).empty());
  EXPECT_TRUE(body->trades().empty());

  w.router()->goBranch(trades);
  ASSERT_TRUE(waitFor([&] { return body->trades().size() == kTrades; }));
  EXPECT_EQ(body->verticalOffset(), offset);
  EXPECT_EQ(body->trades()[50]->id, "t69");  // newest created first

  // And so on each visit.
  const std::weak_ptr<const db::Trade> again = body->trades()[50];
  w.router()->goBranch(branchOf("/dashboard"));
  EXPECT_TRUE(waitFor([&] { return again.expired(); })) << "left a second time, the trades stayed";
  w.router()->goBranch(trades);
  ASSERT_TRUE(waitFor([&] { return body->trades().size() == kTrades; }));
}

}  // namespace
}  // namespace vp
