// An import run on a worker hands its result to the screens in turns of the event loop of
// their own: an edit stored between them is what the sheet's trades end with, and a report
// of the rows still on its way does not come after the run's "Complete".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/compute/cell_readers.h"
#include "state/providers/import_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/support/core_app.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

std::string handOverFile(int rows) {
  std::string text = "Symbol,Side,Entry,Notes\n";
  for (int i = 0; i < rows; ++i)
    text += "T" + std::to_string(i) + ",Long,2024-03-07 14:" + std::to_string(10 + i % 50) + ",n" +
            std::to_string(i) + "\n";
  return text;
}

class ImportHandOverTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    addColumn("Symbol", "TICKER", "text", 0);
    addColumn("Side", "DIRECTION", "text", 1);
    addColumn("Entry", "ENTRY_DATETIME", "datetime", 2);
    addColumn("Notes", "", "text", 3);
    addTrade("old", Json{{"Symbol", "OLD"}, {"Side", "Long"}, {"Notes", "before"}}, 1);
  }
  state::ImportNotifier& importer() { return c().notifier(state::importNotifierProvider); }
  static bool turnUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
    return done();
  }
  std::optional<std::string> notesOf(const std::string& id) {
    for (const auto& t : state::StreamNotifier<state::TradeList>::liveValue(c().read(state::sheetLiveTradesProvider)))
      if (t->id == id) return cellTextAt(t->data, "Notes");
    return std::nullopt;
  }
  size_t liveTrades() {
    return state::StreamNotifier<state::TradeList>::liveValue(c().read(state::sheetLiveTradesProvider)).size();
  }
};

TEST_F(ImportHandOverTest, AnEditStoredWhileTheImportIsHandedOverIsWhatTheSheetShows) {
  ScopedCoreApplication app;
  constexpr int kRows = 2500;  // past what the sheet's stream reads where it starts
  auto trades = c().listen(state::sheetLiveTradesProvider, [](const auto&) {});
  ASSERT_TRUE(turnUntil([&] { return liveTrades() == 1; }));
  ASSERT_TRUE(importer().parseFileContent(handOverFile(kRows)));

  std::vector<std::string> labels;
  bool edited = false;
  auto progress = c().listen(state::importNotifierProvider, [&](const std::optional<ImportProgress>& p) {
    if (!p) return;
    labels.push_back(p->label);
    if (p->label != "Complete" || edited) return;
    edited = true;
    // A turn later, between the hand-over's steps: stored as a cell edit is.
    QTimer::singleShot(0, [this] {
      conn().run("UPDATE trades SET data = json_set(data, '$.Notes', 'after'), updated_at = 9 WHERE id = 'old'");
    });
  });
  std::optional<ImportResult> done;
  std::optional<std::string> error;
  importer().executeImportAsync([&](ImportResult r) { done = std::move(r); }, [&](std::string e) { error = e; });
  ASSERT_TRUE(turnUntil([&] { return done || error; }));
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(done->imported, kRows);
  EXPECT_TRUE(edited);
  EXPECT_TRUE(turnUntil([&] { return liveTrades() == size_t(kRows) + 1 && notesOf("old") == "after"; }))
      << liveTrades() << " trades, notes " << notesOf("old").value_or("none");
  // Shown last, and only once: no report of the rows came after it.
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.back(), "Complete");
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Complete"), 1);
  EXPECT_EQ(c().read(state::importNotifierProvider), (ImportProgress{kRows, kRows, "Complete"}));
}

}  // namespace
}  // namespace vp::state_tests
