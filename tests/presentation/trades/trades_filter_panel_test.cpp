// The filter panel: its count, rows, saved filters, last-N limit and popups beside rows.
#include <gtest/gtest.h>

#include "filters_fixture.h"
#include "state/providers/trades_table_view_state.h"

namespace vp::ui_tests {
namespace {

// The base fixture supplies the database, the screen and the click helpers; this class adds three
// text columns, c0 to c2, shown as "Col 0" to "Col 2". Tests put saved filters, trades and
// provider overrides in place before open(), and set column filters after it.
class TradesFilterPanelTest : public FiltersTest {
 protected:
  void SetUp() override {
    FiltersTest::SetUp();
    addTextColumns(3);
  }
  // The ASSERT_ macros return from the function they stand in, so this helper has to return void.
  void open() {
    show();
    screen->setFilterPanelOpen(true);
    test::settle();
    ASSERT_NE(panel(), nullptr);
    ASSERT_TRUE(panel()->isVisible());
  }
  TradesFilterPanel* panel() const { return screen->filterPanel(); }
  // An active row gets " *" after its label, so one list comparison checks the rows' order, their
  // text and their active state together.
  QStringList rowLabels() const {
    QStringList out;
    for (auto* r : panel()->rows()) out << r->label() + (r->isActive() ? " *" : "");
    return out;
  }
  // The JSON goes into the table unparsed, so a test can store older forms or plain broken text.
  // One value fills both timestamps; tests that add two filters give rising values and expect the
  // chips in that order.
  void addSavedFilter(const std::string& id, const std::string& name, const std::string& data, int64_t created) {
    conn().run("INSERT INTO saved_filters (id, user_id, name, filter_data, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               id, std::string(kUser), name, data, created, created);
  }
};

TEST_F(TradesFilterPanelTest, CountsEveryActiveEntryButRowsOnlyShownColumns) {
  open();
  EXPECT_EQ(rowLabels(), (QStringList{"Last N trades", "Col 0", "Col 1", "Col 2"}));
  EXPECT_EQ(panel()->summaryText(), "No filters");
  EXPECT_FALSE(panel()->clearAllShown());

  // An entry with an empty text is the same as no filter: it is neither counted nor marked on its
  // row.
  setFilters({{"c1", ""}});
  test::settle();
  EXPECT_EQ(panel()->summaryText(), "No filters");
  EXPECT_EQ(rowLabels(), (QStringList{"Last N trades", "Col 0", "Col 1", "Col 2"}));

  // A hidden column's entry and the last-N entry count; only shown columns have rows.
  setFilters({{"c1", "x"}, {"gone", "y"}, {state::kLastNTradesKey, "20"}});
  test::settle();
  // The three are c1, the column "gone" and the last-N entry, yet two rows carry the mark, because
  // "gone" has no row to carry it.
  EXPECT_EQ(panel()->summaryText(), "3 active");
  EXPECT_TRUE(panel()->clearAllShown());
  EXPECT_EQ(rowLabels(), (QStringList{"Last 20 trades *", "Col 0", "Col 1 *", "Col 2"}));
  save(screen.get(), "trades_filter_panel.png");

  // The empty number and date forms are filters too.
  setFilters({{"c0", ","}, {"c2", "||||"}});
  test::settle();
  EXPECT_EQ(panel()->summaryText(), "2 active");
}

TEST_F(TradesFilterPanelTest, ClearAllEmptiesFiltersChoicesAndTheActiveSavedFilter) {
  addSavedFilter("f1", "Longs", R"({"columns":{"c0":"long"},"contexts":["live"],"sources":["manual"]})", 1);
  open();
  auto chips = panel()->savedFilterChips();
  ASSERT_EQ(chips.size(), 1u);
  // One click on a chip sets the column filters, the contexts and the sources, and records the
  // filter's id as the active one.
  click(chips[0]);
  EXPECT_EQ(filters(), (state::FilterMap{{"c0", "long"}}));
  EXPECT_EQ(c().read(state::activeSavedFilterIdProvider), std::optional<std::string>("f1"));
  // The chips are fetched again because the click changes the state they are drawn from, and the
  // earlier list may hold replaced widgets. A fill that is not fully transparent marks the active
  // chip.
  EXPECT_TRUE(static_cast<FilterPill*>(panel()->savedFilterChips()[0])->fillColor().alpha() > 0);
  EXPECT_EQ(rowLabels()[1], "Col 0 *");
  save(panel(), "trades_filter_panel_saved_filters.png");

  // Four separate pieces of state have to be emptied: the filter map, the contexts, the sources
  // and the active id. Leaving one set would keep narrowing the list or keep a chip lit.
  click(named<TextLink>(panel(), "vpFilterPanelClearAll"));
  EXPECT_TRUE(filters().empty());
  EXPECT_TRUE(c().read(state::selectedContextProvider).empty());
  EXPECT_TRUE(c().read(state::selectedSourceProvider).empty());
  EXPECT_EQ(c().read(state::activeSavedFilterIdProvider), std::nullopt);
  EXPECT_FALSE(panel()->clearAllShown());
}

TEST_F(TradesFilterPanelTest, SavedFiltersOfOlderAndIncompleteForms) {
  // The older form holds a single "context" text instead of a "contexts" list; it is read as a set
  // of one.
  addSavedFilter("f1", "Backtests", R"({"context":"backtest","columns":{"c1":"a"}})", 1);
  addSavedFilter("f2", "No columns", R"({"contexts":["demo"]})", 2);
  open();
  auto chips = panel()->savedFilterChips();
  ASSERT_EQ(chips.size(), 2u);
  click(chips[0]);
  EXPECT_EQ(c().read(state::selectedContextProvider), (state::ContextSet{db::TradeContext::backtest}));
  // A saved filter without "columns" stands for no column filters, so applying it must drop the c1
  // entry left by the first chip instead of keeping it.
  click(panel()->savedFilterChips()[1]);
  EXPECT_TRUE(filters().empty());
  EXPECT_EQ(c().read(state::selectedContextProvider), (state::ContextSet{db::TradeContext::demo}));
  EXPECT_EQ(c().read(state::activeSavedFilterIdProvider), std::optional<std::string>("f2"));
}

TEST_F(TradesFilterPanelTest, ASavedFilterRowThatIsNotJsonLeavesThePanelWorking) {
  addSavedFilter("f1", "Broken", "not json", 1);
  open();
  EXPECT_TRUE(panel()->savedFilterChips().empty());
  setFilters({{"c0", "x"}});
  test::settle();
  EXPECT_EQ(panel()->summaryText(), "1 active");
  // The unreadable row gets no chip but stays stored; opening the panel must not delete it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM saved_filters"), 1);
}

TEST_F(TradesFilterPanelTest, SavedFiltersStillLoadingShowNoChips) {
  addSavedFilter("f1", "Longs", R"({"columns":{}})", 1);
  // The override has to be in place before open(), which builds the screen. The stream stays in
  // its loading state, so the stored filter does not reach the panel.
  extraOverrides.push_back(state::savedFiltersProvider.overrideWith(
      [](state::Ref&) { return state::StreamNotifier<state::SavedFilterList>::loading(); }));
  open();
  EXPECT_TRUE(panel()->savedFilterChips().empty());
  EXPECT_EQ(rowLabels().size(), 4);
}

TEST_F(TradesFilterPanelTest, LastNTextsAndTheLimit) {
  // Thirty trades lie between the limits tried: 50 leaves them all shown, while 7 cuts the list.
  for (int i = 0; i < 30; ++i) addTrade("t" + std::to_string(i), Json{{"c0", "x"}}, i);
  open();
  // Zero, negative, non-numeric and too large texts all end as no limit. "007" has to come last,
  // because the checks after the loop rely on the limit it leaves.
  const std::pair<const char*, const char*> cases[] = {
      {"50", "Last 50 trades"}, {"0", "Last N trades"}, {"-3", "Last N trades"}, {"abc", "Last N trades"},
      {"99999999999999999999", "Last N trades"}, {"007", "Last 7 trades"},
  };
  for (auto [typed, label] : cases) {
    // Starting each case from 12 gives the popup a known text to show, and proves that a bad entry
    // removes an existing limit instead of leaving it.
    setFilters({{state::kLastNTradesKey, "12"}});
    test::settle();
    click(panel()->rows()[0]);
    auto* popup = window->findChild<LastNTradesPopup*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->field()->text(), "12");
    EXPECT_TRUE(popup->field()->hasFocus());
    popup->field()->setText(QString::fromLatin1(typed));
    if (QString(typed) == "007") save(popup, "trades_filter_last_n_popup.png");
    // Enter does what "Apply" does.
    QTest::keyClick(popup->field(), Qt::Key_Return);
    test::settle();
    // findChild also finds hidden children, so hiding the popup would not be enough: it has to be
    // gone from the window.
    EXPECT_EQ(window->findChild<LastNTradesPopup*>(), nullptr) << typed;
    EXPECT_EQ(panel()->rows()[0]->label(), label) << typed;
    if (QString(typed) == "50") {
      EXPECT_EQ(shownIds().size(), 30u);
    }
  }
  // The number is stored in its plain form, "7", not as the "007" typed.
  EXPECT_EQ(filters().at(state::kLastNTradesKey), "7");
  EXPECT_EQ(shownIds().size(), 7u);

  click(panel()->rows()[0]);
  click(named<QWidget>(window->findChild<LastNTradesPopup*>(), "vpLastNClear"));
  // Clearing removes the key itself, so no empty entry stays behind in the map.
  EXPECT_EQ(filters().count(state::kLastNTradesKey), 0u);
  EXPECT_EQ(shownIds().size(), 30u);
}

TEST_F(TradesFilterPanelTest, ARowOpensTheTwinBesideItAndTheCloseButtonHidesThePanel) {
  open();
  // Row 0 is the last-N row, so index 2 is the second column, c1.
  FilterPanelRow* row = panel()->rows()[2];
  click(row);
  auto* popup = window->findChild<ColumnFilterPopup*>();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->look(), FilterPopupLook::panel);
  EXPECT_EQ(popup->column().id, "c1");
  const QPoint rowTopLeft = row->mapTo(window.get(), row->innerRect().topLeft());
  // The popup's top edge lines up with the row's inner rectangle and it starts 4 pixels past its
  // right side: an inner rectangle at (10, 80) and 200 wide puts the popup at (214, 80).
  EXPECT_EQ(popup->pos(), rowTopLeft + QPoint(row->innerRect().width() + 4, 0));
  EXPECT_TRUE(visibleTexts(popup).contains("Col 1"));
  QTest::keyClicks(named<QLineEdit>(popup, "vpFilterContains"), "abc");
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  EXPECT_EQ(rowLabels()[2], "Col 1 *");
  EXPECT_EQ(panel()->summaryText(), "1 active");

  click(named<QWidget>(panel(), "vpFilterPanelClose"));
  EXPECT_FALSE(c().read(state::filterPanelOpenProvider));
  EXPECT_FALSE(panel()->isVisible());
  // Closing hides the panel without touching the filters, so c1 is still marked when it opens
  // again.
  screen->setFilterPanelOpen(true);
  test::settle();
  EXPECT_TRUE(panel()->isVisible());
  EXPECT_EQ(rowLabels(), (QStringList{"Last N trades", "Col 0", "Col 1 *", "Col 2"}));
}

}  // namespace
}  // namespace vp::ui_tests
