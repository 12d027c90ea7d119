// The study's "Add Column" dialog: what it offers (exclusions, categories, search), what a tap
// writes (sort order, values, outbox), taps in quick succession, and its empty states.
#include "presentation/screens/research/system_column_picker/system_column_picker_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "data/database/daos/sync_queue_dao.h"
#include "presentation/screens/research/system_column_picker/system_column_picker_model.h"
#include "research_table_fixture.h"

namespace vp::state_tests {
namespace {

using research::SystemColumnPickerDialog;

// Seeds rows with plain SQL and then opens the dialog over them. The order matters: the dialog
// reads the database when it opens, so a test must place its default, study and custom columns
// before it calls openPicker(). Default columns go to template "dt", while the study's own columns
// live in template "rt", which is also where a tap inserts.
class SystemColumnPickerTest : public ResearchTableTest {
 protected:
  void SetUp() override {
    ResearchTableTest::SetUp();
    makeStudy("charts");
  }
  // A column of the user's default template "dt" (made on first use).
  void defaultColumn(const std::string& id, const std::string& name, const std::string& semanticType,
                     const std::string& dataType, int64_t sortOrder, std::optional<std::string> options = std::nullopt) {
    // The template is made lazily so that a test which never calls this helper runs with no
    // default template at all. The flag keeps a second call from inserting "dt" again.
    if (!hasDefault_) {
      addTemplate("dt", "Default", false, true);
      hasDefault_ = true;
    }
    // An empty semantic type is stored as NULL, not as an empty string. Only the id "dir" gets a
    // stored default value, "Long", which TapInsertsAtTheEndAndLeavesTheList expects to find on
    // the inserted copy.
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
               "is_visible, dropdown_options, default_value, created_at, updated_at) "
               "VALUES (?, 'dt', ?, ?, ?, ?, 1, ?, ?, 0, 0)",
               id, name, semanticType.empty() ? std::optional<std::string>() : std::optional<std::string>(semanticType),
               dataType, sortOrder, options, id == "dir" ? std::optional<std::string>("Long") : std::optional<std::string>());
  }
  // With `visible` false the row is still in the study's template but has is_visible 0, which lets
  // a test show that a hidden column counts as taken.
  void studyColumn(const std::string& id, const std::string& name, const std::string& semanticType, int64_t sortOrder,
                   bool visible = true) {
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
               "is_visible, created_at, updated_at) VALUES (?, 'rt', ?, ?, 'text', ?, ?, 0, 0)",
               id, name, semanticType.empty() ? std::optional<std::string>() : std::optional<std::string>(semanticType),
               sortOrder, int64_t(visible ? 1 : 0));
  }
  // Options and colours are written as raw text, so a test can store broken JSON as easily as good
  // JSON.
  void customColumn(const std::string& id, const std::string& name, std::optional<std::string> options,
                    std::optional<std::string> colors, int64_t updatedAt = 1) {
    conn().run("INSERT INTO user_custom_columns (id, user_id, display_name, data_type, dropdown_options, "
               "dropdown_option_colors, created_at, updated_at) VALUES (?, ?, ?, 'dropdown', ?, ?, 0, ?)",
               id, std::string(kUser), name, options, colors, updatedAt);
  }
  // Waits for loading() to end and then settles once more, so that callers see the finished list.
  // The checks are EXPECTs because a gtest ASSERT cannot be used in a function that returns a
  // value; a dialog that failed to open comes back as null with the failure already recorded.
  SystemColumnPickerDialog* openPicker() {
    research::showSystemColumnPickerDialog(&window, c(), *db::ResearchDao(*db).getStudy(studyId));
    test::settle();
    auto* d = window.findChild<SystemColumnPickerDialog*>();
    EXPECT_NE(d, nullptr);
    if (d) { EXPECT_TRUE(QTest::qWaitFor([d] { return !d->loading(); }, 5000)); }
    test::settle();
    return d;
  }
  // Waits until `n` loads have landed after the first.
  void waitLoads(SystemColumnPickerDialog* d, int started) {
    // `started` is a total that includes the opening load, so a test passes 2 after one insert:
    // the opening load plus the reload after the tap. The second condition matters too, since a
    // started load alone does not show that the tapped column has been released.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->loadsStarted() >= started && d->addingIds().empty(); }, 5000));
    test::settle();
  }
  // Reads the database afresh on each call, so it can be polled while inserts are still landing.
  std::vector<db::TemplateColumn> studyColumns() { return db::TemplateDao(*db).getColumnsForTemplate("rt"); }
  QStringList tileNames(SystemColumnPickerDialog* d) {
    QStringList names;
    // Covers just the tiles of open categories. tileFor() reaches further: it also finds a tile
    // whose category is collapsed, as the "ses" tile below shows.
    for (auto* t : d->shownTiles()) names << QString::fromStdString(t->column().displayName);
    return names;
  }

  bool hasDefault_ = false;
};

TEST_F(SystemColumnPickerTest, NoDefaultTemplateShowsOnlyTheNotice) {
  // The custom field is there to show that it does not count: without system columns the notice
  // appears and the custom section stays hidden.
  customColumn("cu1", "Mood", R"(["Calm"])", std::nullopt);
  auto* d = openPicker();
  EXPECT_TRUE(d->showsNoColumns());
  auto* notice = d->findChild<QLabel*>(QStringLiteral("noSystemColumns"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), QStringLiteral("No system columns available to add."));
  EXPECT_FALSE(d->customFieldsSection()->isVisibleTo(d));
}

// Each default column drops out for its own reason. "Ticker" shares its semantic type with a study
// column, even though that one is hidden and has another name; "computed" and "file" columns are
// not offered whatever the study holds. The custom field again does not prevent the notice.
TEST_F(SystemColumnPickerTest, EverythingTakenOrUnofferableShowsTheNotice) {
  defaultColumn("tk", "Ticker", "TICKER", "autocomplete", 0);
  defaultColumn("pnl", "Net P&L", "", "computed", 1);
  defaultColumn("pic", "Chart", "", "file", 2);
  studyColumn("s1", "Symbol", "TICKER", 0, /*visible=*/false);
  customColumn("cu1", "Mood", std::nullopt, std::nullopt);
  auto* d = openPicker();
  EXPECT_TRUE(d->showsNoColumns());
}

TEST_F(SystemColumnPickerTest, TwoDefaultTemplatesShowTheNotice) {
  defaultColumn("tk", "Ticker", "TICKER", "autocomplete", 0);
  // "tk" alone would be on offer. A second default template makes the choice of template
  // ambiguous, and the dialog then offers nothing instead of picking one of the two.
  addTemplate("dt2", "Second default", false, true);
  auto* d = openPicker();
  EXPECT_TRUE(d->showsNoColumns());
}

TEST_F(SystemColumnPickerTest, ExclusionsAndCategories) {
  // Moves SESSION into a category the dialog has no place for, so that the ordering of unknown
  // keys can be tested. Its column has sort order 0 and "Free note" has 1, which is why "zeta" is
  // met before "other".
  conn().run("UPDATE field_registry SET category = 'zeta' WHERE semantic_type = 'SESSION'");
  defaultColumn("ses", "Session", "SESSION", "dropdown", 0, R"(["London","NY AM","NY PM","Asian"])");
  defaultColumn("free", "Free note", "", "text", 1);
  defaultColumn("tk", "Ticker", "TICKER", "autocomplete", 2);          // the study has TICKER, hidden
  defaultColumn("mine", "My Notes", "", "text", 3);                    // the study has "my notes"
  defaultColumn("dir", "Direction", "DIRECTION", "dropdown", 4, R"(["Long","Short"])");
  defaultColumn("odd", "Odd", "NOT_IN_REGISTRY", "longtext", 5);
  defaultColumn("emo", "Emotion", "EMOTION_BEFORE", "dropdown", 6);
  defaultColumn("calc", "Hold time", "", "computed", 7);
  studyColumn("s1", "Symbol", "TICKER", 0, /*visible=*/false);
  // SETUP matches no default column, so "My Notes" can only be ruled out by its name, compared
  // without regard to case.
  studyColumn("s2", "my notes", "SETUP", 1);
  auto* d = openPicker();
  ASSERT_FALSE(d->showsNoColumns());
  // Known categories first, then "other" and unknown keys in the order met.
  EXPECT_EQ(d->shownCategories(), (QStringList{"core", "psychology", "zeta", "other"}));
  // The first two categories shown start open and the rest collapsed, so the tile names below come
  // from "core" and "psychology" alone.
  EXPECT_EQ(d->openCategories(), (std::set<std::string>{"core", "psychology"}));
  // The two are "Free note", which has no semantic type, and "Odd", whose type is not in the
  // registry. "Hold time" would have made three, but computed columns are left out.
  EXPECT_EQ(d->shownCount("other"), 2);
  EXPECT_EQ(tileNames(d), (QStringList{"Direction", "Emotion"}));
  // The detail line is the data type followed by at most three options. Two options appear in
  // full, the four sessions are cut to three and an ellipsis, and a column without options shows
  // its type alone.
  EXPECT_EQ(d->tileFor("dir")->detailText(), QStringLiteral("Dropdown  \u00B7 Long, Short"));
  EXPECT_EQ(d->tileFor("ses")->detailText(), QStringLiteral("Dropdown  \u00B7 London, NY AM, NY PM\u2026"));
  EXPECT_EQ(d->tileFor("odd")->detailText(), QStringLiteral("Longtext"));
  EXPECT_EQ(d->tileFor("tk"), nullptr);
  EXPECT_EQ(d->tileFor("mine"), nullptr);
  EXPECT_EQ(d->tileFor("calc"), nullptr);

  // Collapsing the last open category opens the first two again at once.
  d->toggleCategory("core");
  EXPECT_EQ(d->openCategories(), (std::set<std::string>{"psychology"}));
  d->toggleCategory("psychology");
  EXPECT_EQ(d->openCategories(), (std::set<std::string>{"core", "psychology"}));
  // Opening a third category closes none of the others; its tile joins the end of the list because
  // tiles follow the category order.
  d->toggleCategory("zeta");
  EXPECT_EQ(tileNames(d), (QStringList{"Direction", "Emotion", "Session"}));
}

TEST_F(SystemColumnPickerTest, SearchMatchesNamesAndSemanticTypes) {
  defaultColumn("kind", "Kind", "ASSET_CLASS", "dropdown", 0);
  defaultColumn("dir", "Direction", "DIRECTION", "dropdown", 1);
  defaultColumn("emo", "Emotion", "EMOTION_BEFORE", "dropdown", 2);
  defaultColumn("free", "Class notes", "", "text", 3);
  auto* d = openPicker();
  // "other" is third in the list and so starts collapsed. Without this its matches would be
  // counted but missing from the shown tiles.
  d->toggleCategory("other");
  // `coreCount` is the number of matches in "core"; -1 skips the check for searches that leave
  // that category out.
  struct Case {
    const char* search;
    QStringList categories;
    int coreCount;
    QStringList tiles;
  };
  // The first search has to be trimmed and compared without case, and it hits "Kind" through
  // ASSET_CLASS, not through its name. "class" finds one column by semantic type and another by
  // name. The empty search comes last to show that everything returns, with "other" still open.
  const Case cases[] = {
      {"  ASSET_cl ", {"core"}, 1, {"Kind"}},
      {"class", {"core", "other"}, 1, {"Kind", "Class notes"}},
      {"emo", {"psychology"}, -1, {"Emotion"}},
      {"nothing like it", {}, -1, {}},
      {"", {"core", "psychology", "other"}, 2, {"Kind", "Direction", "Emotion", "Class notes"}},
  };
  for (const auto& k : cases) {
    d->searchField()->setText(QString::fromLatin1(k.search));
    test::settle();
    EXPECT_EQ(d->shownCategories(), k.categories) << k.search;
    if (k.coreCount >= 0) { EXPECT_EQ(d->shownCount("core"), k.coreCount) << k.search; }
    EXPECT_EQ(tileNames(d), k.tiles) << k.search;
  }
  d->searchField()->setText(QStringLiteral("class"));
  grab(QStringLiteral("research_system_column_picker_search"));
}

TEST_F(SystemColumnPickerTest, TapInsertsAtTheEndAndLeavesTheList) {
  // The outbox check further down needs sync to be on before the insert happens.
  enableSync();
  defaultColumn("dir", "Direction", "DIRECTION", "dropdown", 0, R"(["Long","Short"])");
  conn().run("UPDATE template_columns SET dropdown_option_colors = '{\"Long\":\"#4D9C76\"}' WHERE id = 'dir'");
  defaultColumn("emo", "Emotion", "EMOTION_BEFORE", "dropdown", 1);
  studyColumn("a", "A", "", 0);
  studyColumn("b", "B", "", 1);
  // The gap is deliberate. With orders 0, 1 and 5 the new column must get 5 + 1 = 6; counting the
  // columns would give 3 and place it before this one.
  studyColumn("e", "E", "", 5);
  auto* d = openPicker();
  int wakes = 0;
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  // The same column again, quickly: on a fast run the first insert's reload can take the
  // tile off the list before the second click, which then has nothing to press.
  QPointer<QWidget> tile = d->tileFor("dir");
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
  if (tile) QTest::mouseClick(tile, Qt::LeftButton);
  waitLoads(d, 2);
  // The listener holds a reference to the local `wakes`, so it has to be removed before the test
  // returns.
  db::SyncQueueDao::onEnqueue().unlisten(listener);
  const auto cols = studyColumns();
  // Three seeded columns and one new one: the second click on the same tile must not add another.
  ASSERT_EQ(cols.size(), 4u);
  const auto& added = cols.back();
  EXPECT_EQ(added.displayName, "Direction");
  EXPECT_EQ(added.sortOrder, 6);
  EXPECT_EQ(added.semanticType, std::optional<std::string>("DIRECTION"));
  EXPECT_EQ(added.dropdownOptions, Json::parse(R"(["Long","Short"])"));
  EXPECT_EQ(added.dropdownOptionColors, Json::parse(R"({"Long":"#4D9C76"})"));
  EXPECT_EQ(added.defaultValue, std::optional<std::string>("Long"));
  EXPECT_TRUE(added.isVisible);
  EXPECT_FALSE(added.isRequired);
  EXPECT_EQ(added.width, 120);
  EXPECT_EQ(queued("template_columns", added.id), 1);
  // The row is in the outbox, yet the enqueue signal stayed silent. The two are checked separately
  // because a queued write does not have to wake the listeners.
  EXPECT_EQ(wakes, 0);
  // The reload took it off the list; the rest stays.
  EXPECT_EQ(d->tileFor("dir"), nullptr);
  EXPECT_NE(d->tileFor("emo"), nullptr);
}

// With no column to follow, the first order is 0, not 1.
TEST_F(SystemColumnPickerTest, EmptyStudyTemplateStartsAtZero) {
  defaultColumn("dir", "Direction", "DIRECTION", "dropdown", 0);
  auto* d = openPicker();
  QTest::mouseClick(d->tileFor("dir"), Qt::LeftButton);
  waitLoads(d, 2);
  ASSERT_EQ(studyColumns().size(), 1u);
  EXPECT_EQ(studyColumns()[0].sortOrder, 0);
}

TEST_F(SystemColumnPickerTest, CustomFieldTwiceInsertsTwoWithDistinctOrders) {
  defaultColumn("dir", "Direction", "DIRECTION", "dropdown", 0);
  // The colour 7 is a number on purpose: it is kept and turned into the text "7". The other field
  // has options that are not JSON at all and colours that are valid JSON of the wrong shape, a
  // list instead of an object.
  customColumn("cu1", "Mood", R"(["Calm","Tense"])", R"({"Calm":"#93C47D","Tense":7})", 2);
  customColumn("cu2", "Broken", "not json", R"(["a list"])", 1);
  auto* d = openPicker();
  // openPicker() waits for loading() only, so the custom section is awaited separately before its
  // tiles are looked up.
  ASSERT_TRUE(QTest::qWaitFor([d] { return d->customFieldsSection()->isVisibleTo(d); }, 5000));
  auto* mood = d->findChild<QWidget*>(QStringLiteral("customTile:cu1"));
  auto* broken = d->findChild<QWidget*>(QStringLiteral("customTile:cu2"));
  ASSERT_NE(mood, nullptr);
  ASSERT_NE(broken, nullptr);
  // Unlike a system column, a custom field may be added more than once, so two clicks on "Mood"
  // are two inserts. No wait stands between the three clicks, which makes the inserts compete for
  // the next sort order.
  QTest::mouseClick(mood, Qt::LeftButton);
  QTest::mouseClick(mood, Qt::LeftButton);
  QTest::mouseClick(broken, Qt::LeftButton);
  // Four loads are the opening one and a reload for each of the three inserts. Waiting for the
  // rows alone could end while a reload is still to come.
  ASSERT_TRUE(QTest::qWaitFor([&] { return studyColumns().size() == 3u && d->loadsStarted() >= 4; }, 5000));
  test::settle();
  // The inserts may run side by side; each still gets an order of its own.
  std::set<int64_t> orders;
  std::map<std::string, int> names;
  for (const auto& col : studyColumns()) {
    orders.insert(col.sortOrder);
    ++names[col.displayName];
    if (col.displayName == "Mood") {
      EXPECT_EQ(col.dropdownOptions, Json::parse(R"(["Calm","Tense"])"));
      EXPECT_EQ(col.dropdownOptionColors, Json::parse(R"({"Calm":"#93C47D","Tense":"7"})"));
    } else {
      // Broken stored JSON gives empty values, not an error.
      EXPECT_EQ(col.dropdownOptions, Json::array());
      EXPECT_EQ(col.dropdownOptionColors, Json::object());
    }
  }
  // A set drops duplicates, so three values from three rows prove that no two inserts took the
  // same order.
  EXPECT_EQ(orders, (std::set<int64_t>{0, 1, 2}));
  EXPECT_EQ(names, (std::map<std::string, int>{{"Broken", 1}, {"Mood", 2}}));
  // The custom fields stay on offer, even the ones the study now has.
  EXPECT_NE(d->findChild<QWidget*>(QStringLiteral("customTile:cu1")), nullptr);
}

TEST_F(SystemColumnPickerTest, DecodersGiveEmptyValuesForTheWrongShape) {
  using research::decodePickerOptionColors;
  using research::decodePickerOptions;
  EXPECT_EQ(decodePickerOptions(R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));
  // Text that does not parse and valid JSON of another type end the same way, with an empty result
  // and no exception.
  for (const char* bad : {"", "nope", "{\"a\":1}", "3", "null"}) EXPECT_TRUE(decodePickerOptions(bad).empty()) << bad;
  EXPECT_EQ(decodePickerOptionColors(R"({"a":"#fff","b":2})"),
            (std::map<std::string, std::string>{{"a", "#fff"}, {"b", "2"}}));
  for (const char* bad : {"", "[1]", "\"x\"", "{"}) EXPECT_TRUE(decodePickerOptionColors(bad).empty()) << bad;
}

TEST_F(SystemColumnPickerTest, FailedInsertShowsTheErrorAndFreesTheTile) {
  defaultColumn("dir", "Direction", "DIRECTION", "dropdown", 0);
  auto* d = openPicker();
  // The trigger refuses each insert into the table, so it can only be made after the default
  // column has been seeded. Reading still works, and the dialog fails at the insert itself.
  conn().run("CREATE TEMP TRIGGER refuse_pick BEFORE INSERT ON template_columns "
             "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  QTest::mouseClick(d->tileFor("dir"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snackTexts().isEmpty(); }, 5000));
  EXPECT_TRUE(snackTexts()[0].startsWith(QStringLiteral("Error adding column: "))) << snackTexts()[0].toStdString();
  EXPECT_TRUE(d->addingIds().empty());
  // A failed insert must leave the tile in the list and no longer busy, or the user could not try
  // again.
  ASSERT_NE(d->tileFor("dir"), nullptr);
  EXPECT_FALSE(d->tileFor("dir")->adding());
  EXPECT_TRUE(studyColumns().empty());
  // With the trigger gone, the same dialog accepts a second tap, which shows that the failure left
  // nothing behind that blocks the column.
  conn().run("DROP TRIGGER refuse_pick");
  QTest::mouseClick(d->tileFor("dir"), Qt::LeftButton);
  waitLoads(d, 2);
  EXPECT_EQ(studyColumns().size(), 1u);
}

}  // namespace
}  // namespace vp::state_tests
