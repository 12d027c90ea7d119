// A mentee's setup detail over small snapshots: the colour read, the linked trades, the
// text sections and image blocks with their titles (malformed JSON included), the banner's
// figures, the 800 px layout rule, the blocks' counts and "(No images)", and the position
// the viewer opens at.
#include "presentation/screens/mentoring/tabs/mentee_setups_tab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <cmath>
#include <limits>

#include "../kit_test_support.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "presentation/screens/setups/condition_analytics_panel.h"
#include "presentation/screens/setups/widgets/conditions_section.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

using namespace vp::state;

// Checks how a mentee's setup is shown, first through the plain functions behind it and then
// through the detail widget itself. The function tests feed small JSON values in and compare
// colours, linked rows, sections, image blocks and banner texts. The widget tests put a snapshot
// into a provider container and pass the setup and its images straight to the widget. The setup's
// identifier joins the two: snapshot rows with exactly that setup text feed the banner and the
// analytics.
TEST(MenteeSetupRules, ColourTextsAndLinkedRows) {
  struct Case {
    const char* name;
    Json value;
    QColor want;
  } const colours[] = {
      {"six digits", "#6FA8DC", QColor(0x6F, 0xA8, 0xDC)},
      {"without the hash", "E06666", QColor(0xE0, 0x66, 0x66)},
      {"an alpha byte first", "#80FF8800", QColor(0xFF, 0x88, 0x00)},
      {"short", "#12", QColor(0x00, 0x00, 0x12)},
      {"not hex", "#GG0000", QColor(0x4D, 0x9C, 0x76)},
      {"empty", "", QColor(0x4D, 0x9C, 0x76)},
      {"absent", Json(), QColor(0x4D, 0x9C, 0x76)},
      {"a number", 123, QColor(0x4D, 0x9C, 0x76)},
  };
  // Eight digits are read as alpha first and the alpha is dropped: "#80FF8800" gives an opaque
  // FF8800. Short text is read as a number, so "#12" is 0x000012, a dark blue. Text that is not
  // hex, an empty string and values that are not strings all give the green 4D9C76.
  for (const Case& c : colours) {
    const QColor got = menteeSetupColor(c.value);
    EXPECT_EQ(got, c.want) << c.name << " " << got.name().toStdString();
    EXPECT_EQ(got.alpha(), 255) << c.name;
  }

  // Row "d" has no setup key and row "c" an empty one. They are not the same: an empty identifier
  // finds "c" alone.
  const JsonMapList rows = {{{"trade_id", "a"}, {"setup", "ORB"}},
                            {{"trade_id", "b"}, {"setup", "orb"}},
                            {{"trade_id", "c"}, {"setup", ""}},
                            {{"trade_id", "d"}},
                            {{"trade_id", "e"}, {"setup", "ORB"}}};
  const auto ids = [&](const std::string& identifier) {
    std::vector<std::string> out;
    for (const Json& r : menteeSetupLinkedRows(rows, identifier)) out.push_back(r["trade_id"]);
    return out;
  };
  EXPECT_EQ(ids("ORB"), (std::vector<std::string>{"a", "e"})) << "exact and case-sensitive, in snapshot order";
  EXPECT_EQ(ids(""), (std::vector<std::string>{"c"})) << "no identifier: the rows whose setup is empty";
  EXPECT_TRUE(ids("VWAP").empty());
}

TEST(MenteeSetupRules, SectionsAndBlocksWithTheirTitles) {
  // A blank override falls back to the default title and others are trimmed, so " Trigger "
  // becomes "Trigger". Custom sections follow sortOrder, not list order, and the stray 3 is
  // skipped. A missing title reads "New Section", but an empty one stays empty. Override keys are
  // in camel case ("entryRules") while the column is entry_rules.
  const Json setup = {
      {"description", "   "},
      {"entry_rules", "Close above.\nRetest holds."},
      {"section_title_overrides_json", R"({"description":"  ","entryRules":" Trigger ","exitRules":"Exits"})"},
      {"custom_sections_json",
       R"([{"key":"b","title":"","body":"second","sortOrder":2},{"key":"a","body":"first","sortOrder":1},3])"},
      {"category_title_overrides_json", R"({"good_entry":"  ","bad_entry":"Misses"})"},
      {"custom_blocks_json", R"([{"key":"custom_2","sortOrder":1},{"key":"custom_1","title":"","sortOrder":0}])"},
  };
  std::vector<std::string> titles, bodies;
  for (const auto& s : menteeSetupTextSections(setup)) {
    titles.push_back(s.title);
    bodies.push_back(s.body);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Overview", "Market Context", "Trigger", "Exits", "New Section", ""}));
  // Bodies are passed on untrimmed, and a column that is absent gives an empty body, so the four
  // fixed sections are present in every case here.
  EXPECT_EQ(bodies, (std::vector<std::string>{"   ", "", "Close above.\nRetest holds.", "", "first", "second"}));

  // Image 2 has no category and goes to "General / Reference". Categories that no block knows get
  // a block of their own after the custom ones, in order of first appearance, hence zeta before
  // alpha.
  const JsonMapList images = {{{"id", "1"}, {"category", "zeta"}},
                              {{"id", "2"}},
                              {{"id", "3"}, {"category", "custom_1"}},
                              {{"id", "4"}, {"category", "alpha"}},
                              {{"id", "5"}, {"category", "zeta"}}};
  std::vector<std::string> blockTitles;
  std::vector<size_t> counts;
  for (const auto& b : menteeSetupImageBlocks(setup, images)) {
    blockTitles.push_back(b.title);
    counts.push_back(b.images.size());
  }
  EXPECT_EQ(blockTitles, (std::vector<std::string>{"Good Entry Examples", "Misses", "Good Formations", "Bad Formations",
                                                   "General / Reference", "", "Custom Block", "zeta", "alpha"}));
  // The counts add up to the five images, so none is lost or shown twice. The custom block without
  // images is kept with a count of 0.
  EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 0, 0, 1, 1, 0, 2, 1}));

  // Malformed JSON in every column reads as empty: default titles, no custom sections or
  // blocks, and the custom block's images under their raw key.
  Json broken = setup;
  for (const char* key : {"section_title_overrides_json", "custom_sections_json", "category_title_overrides_json",
                          "custom_blocks_json"})
    broken[key] = "{not json";
  titles.clear();
  for (const auto& s : menteeSetupTextSections(broken)) titles.push_back(s.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Overview", "Market Context", "Entry Rules", "Exit / Management"}));
  blockTitles.clear();
  // With the custom blocks unreadable, "custom_1" is just another unknown category. Its image is
  // the third, between the first zeta and alpha, and so is its block.
  for (const auto& b : menteeSetupImageBlocks(broken, images)) blockTitles.push_back(b.title);
  EXPECT_EQ(blockTitles, (std::vector<std::string>{"Good Entry Examples", "Bad Entry Examples", "Good Formations",
                                                   "Bad Formations", "General / Reference", "zeta", "custom_1",
                                                   "alpha"}));
  // Valid JSON of the wrong shape is treated like broken JSON: just the four fixed sections
  // remain.
  broken["custom_sections_json"] = R"({"key":"a"})";  // an object, not a list
  EXPECT_EQ(menteeSetupTextSections(broken).size(), 4u);
}

TEST(MenteeSetupRules, BannerFigures) {
  // Writes each item as "label=value colour" so that one comparison covers text and colour. A
  // colour that is neither this green nor this red is reported as white.
  const auto texts = [](const SummaryMetrics& s) {
    QStringList out;
    for (const auto& item : menteeSetupStatItems(s))
      out << item.label + "=" + item.value + (item.color == QColor(0x4D, 0x9C, 0x76)   ? " green"
                                              : item.color == QColor(0xF0, 0x66, 0x66) ? " red"
                                                                                       : " white");
    return out;
  };
  // 50% and an infinite profit factor count as good and are green. Halves round away from zero:
  // 0.125 becomes 0.13, and below -0.005 becomes -0.01.
  SummaryMetrics s;
  s.tradesCount = 4;
  s.tradesWithRCount = 4;
  s.winRateTrades = 50;
  s.decidedTradesCount = 4;
  s.expectancy = 0.125;
  s.profitFactor = std::numeric_limits<double>::infinity();
  s.totalR = 2.5;
  EXPECT_EQ(texts(s), (QStringList{"Trades=4 white", "Win Rate=50% green", "Avg R=0.13 green", "PF=∞ green",
                                   "Total R=2.5 green"}));
  // The colour follows the value before rounding: 49.6 is shown as 50% but stays red, because it
  // is under 50.
  s.winRateTrades = 49.6;
  s.expectancy = -0.005;
  s.profitFactor = 0.94;
  s.totalR = -1.0;
  EXPECT_EQ(texts(s), (QStringList{"Trades=4 white", "Win Rate=50% red", "Avg R=-0.01 red", "PF=0.9 red",
                                   "Total R=-1 red"}));
  s.profitFactor = std::nan("");
  EXPECT_EQ(texts(s)[3], "PF=NaN red") << "a value that is not a number fails every test";
}

// Holds one snapshot for the widget tests: three winning trades of the setup "ORB" and one losing
// trade of "orb".
class MenteeSetupDetailTest : public ::testing::Test {
 protected:
  MenteeSetupDetailTest() {
    // The overrides stand in for the outside world: no client, a fixed connection "c1" and no
    // hidden items.
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        supabaseClientProvider.overrideWithValue(nullptr),
        selectedConnectionIdProvider.overrideWith([](Ref&, const std::string&) {
          return std::make_shared<ValueNotifier<std::optional<std::string>>>(std::string("c1"));
        }),
        mentorHiddenItemsProvider.overrideWith(
            [](Ref&, const std::string&) { return StreamNotifier<std::set<std::string>>::single({}); }),
    });
    Json stats = Json::array();
    // The R values are 1.5, 2.5 and 3.5. The conditions are a string holding JSON, not a JSON
    // array.
    for (int i = 0; i < 3; ++i)
      stats.push_back({{"trade_id", "t" + std::to_string(i)}, {"setup", "ORB"}, {"trade_result", "take"},
                       {"r_value_net", 1.5 + i}, {"conditions", R"(["Trend up"])"}});
    // The losing row differs from the others in case. If the match ignored case, the banner would
    // show four trades and a finite profit factor.
    stats.push_back({{"trade_id", "t9"}, {"setup", "orb"}, {"trade_result", "stop"}, {"r_value_net", -1}});
    Json trades = Json::array();
    // Each statistics row gets a trade with the same id, and all of them lie in the one sheet of
    // the snapshot.
    for (const Json& s : stats) trades.push_back({{"id", s["trade_id"]}, {"sheet_id", "s1"}});
    // The key must be the connection id from the override above, "c1", for the data to belong to
    // the selected connection.
    container->notifier(menteeDataProvider("c1"))
        .set(mentoring::normalizeMenteeSnapshot(
            Json{{"trades", trades}, {"trade_stats_data", stats}, {"sheets", Json::array({{{"id", "s1"}}})}}));
    test::settle();
  }
  // Gives the widget an exact width, since the column rule is tested to the pixel, and lets events
  // run so that positions can be read. The window owns the widget; a test may delete it earlier.
  MenteeSetupDetail* detail(const Json& setup, const JsonMapList& images, int width) {
    auto* d = new MenteeSetupDetail(*container, setup, images, "m1", &window);
    window.resize(width, 900);
    d->setGeometry(0, 0, width, 900);
    d->show();
    window.show();
    test::settle();
    return d;
  }
  // Declared before the window, so it is destroyed after it: the widget holds a reference to the
  // container and must go first.
  std::unique_ptr<ProviderContainer> container;
  QWidget window;
};

TEST_F(MenteeSetupDetailTest, LayoutBlocksAndTheViewersPosition) {
  const Json setup = {{"id", "su1"},
                      {"identifier", "ORB"},
                      {"name", "Opening range"},
                      {"color", "#806FA8DC"},
                      {"conditions_json", R"({"must_have":["Trend up"],"good":["Volume"],"avoid":[]})"},
                      {"description", "Range of the first 15 minutes."},
                      {"market_context", "   "}};
  // The first image has no storage path. It counts in the header and in the list handed to the
  // viewer but gets no thumbnail, which makes tile numbers and list positions differ.
  const JsonMapList images = {{{"id", "i1"}, {"category", "good_entry"}, {"caption", "no path"}},
                              {{"id", "i2"}, {"category", "good_entry"}, {"storage_path", "m1/setups/a.png"}},
                              {{"id", "i3"}, {"category", "good_entry"}, {"storage_path", "m1/setups/b.png"},
                               {"caption", "A caption long enough to need a second line and then some more words"}}};
  auto* wide = detail(setup, images, 800);
  EXPECT_TRUE(wide->twoColumns());
  EXPECT_EQ(wide->contentColumn()->y(), wide->imagesColumn()->y()) << "side by side, aligned at the top";
  EXPECT_GT(wide->imagesColumn()->x(), wide->contentColumn()->x());
  // The columns share the width 3 to 2; the tolerance leaves room for whole-pixel widths.
  EXPECT_NEAR(double(wide->contentColumn()->width()) / wide->imagesColumn()->width(), 1.5, 0.02);
  EXPECT_EQ(wide->setupColor(), QColor(0x6F, 0xA8, 0xDC));

  // The banner over the three exact matches: every trade won, so PF is infinite.
  ASSERT_TRUE(wide->statsBanner()->hasTrades());
  // The items come in the order Trades, Win Rate, Avg R, PF, Total R, so index 3 is the profit
  // factor.
  EXPECT_EQ(wide->statsBanner()->items()[0].value, "3");
  EXPECT_EQ(wide->statsBanner()->items()[1].value, "100%");
  EXPECT_EQ(wide->statsBanner()->items()[3].value, "∞");
  EXPECT_FALSE(wide->analytics()->stats().empty());
  EXPECT_EQ(wide->conditions()->displayed().mustHave, std::vector<std::string>{"Trend up"});

  QStringList bodies;
  // Joins the stored plain text and the text on the label with "|". An absent body then reads
  // "|(Not specified)": the placeholder is only displayed, and the plain text stays empty.
  for (auto* l : wide->findChildren<QLabel*>("ruleBody")) bodies << l->property("plainText").toString() + "|" + l->text();
  ASSERT_EQ(bodies.size(), 4);
  EXPECT_TRUE(bodies[0].startsWith("Range of the first 15 minutes.|"));
  EXPECT_TRUE(bodies[1].startsWith("   |")) << "a body of blanks is shown as it is";
  EXPECT_EQ(bodies[2], "|(Not specified)");

  auto* good = wide->blockWidgets()[0];
  EXPECT_EQ(good->headerText(), "Good Entry Examples (3)") << "the image without a path counts";
  EXPECT_FALSE(good->expanded()) << "blocks start collapsed";
  // The thumbnails are made on expanding: none before the click, two after it for the three
  // images.
  EXPECT_TRUE(good->tiles().empty());
  QTest::mouseClick(good->header(), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(good->expanded());
  ASSERT_EQ(good->tiles().size(), 2u);
  auto* bad = wide->blockWidgets()[1];
  EXPECT_EQ(bad->headerText(), "Bad Entry Examples (0)");
  bad->toggle();
  test::settle();
  ASSERT_NE(bad->noImagesLabel(), nullptr);
  EXPECT_EQ(bad->noImagesLabel()->text(), "(No images)");
  EXPECT_TRUE(bad->noImagesLabel()->font().italic());
  window.grab().save(test::screensDir() + "/mentee_setup_detail_two_columns.png");

  std::vector<Json> opened;
  int openedAt = -1;
  // Takes the place of opening the viewer and records what it would be given.
  wide->onOpenImage = [&](const std::vector<Json>& list, int index) {
    opened = list;
    openedAt = index;
  };
  // The click lands two pixels above the tile's lower edge, so the tile has to react there as
  // well. Tile 0 shows i2, which is position 1 in the full list of three.
  QTest::mouseClick(good->tiles()[0], Qt::LeftButton, {}, QPoint(80, good->tiles()[0]->height() - 2));
  EXPECT_EQ(openedAt, 1) << "the first thumbnail is the block's second record";
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0]["id"], "i1");

  // Both widgets would fill the same window, so the wide one goes before the narrow one is built.
  // One pixel less, 799 instead of 800, is enough to stack the columns.
  delete wide;
  auto* narrow = detail(setup, images, 799);
  EXPECT_FALSE(narrow->twoColumns());
  EXPECT_EQ(narrow->imagesColumn()->x(), narrow->contentColumn()->x());
  // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first free row and 16
  // is the gap between the stacked columns.
  EXPECT_EQ(narrow->imagesColumn()->y(), narrow->contentColumn()->geometry().bottom() + 1 + 16);
}

TEST_F(MenteeSetupDetailTest, NoIdentifierNameOrMatches) {
  // No row has the setup "VWAP", so the banner and the analytics are empty. Name and colour are
  // absent as well and fall back to "Untitled" and the green.
  auto* d = detail(Json{{"id", "su2"}, {"identifier", "VWAP"}}, {}, 700);
  EXPECT_FALSE(d->statsBanner()->hasTrades()) << "No linked trades";
  EXPECT_TRUE(d->analytics()->isEmptyState());
  EXPECT_EQ(d->findChild<QLabel*>("setupName")->text(), "Untitled");
  EXPECT_EQ(d->setupColor(), QColor(0x4D, 0x9C, 0x76));
  // The five fixed blocks are there even without a single image.
  EXPECT_EQ(d->blockWidgets().size(), 5u);
  d->grab().save(test::screensDir() + "/mentee_setup_detail_no_trades.png");
  delete d;
  // With no identifier the match is on an empty setup, which no snapshot row has. The pill is not
  // created at all, rather than shown empty.
  d = detail(Json{{"id", "su3"}, {"name", "Plain"}}, {}, 700);
  EXPECT_EQ(d->findChild<QLabel*>("identifierPill"), nullptr);
  EXPECT_FALSE(d->statsBanner()->hasTrades()) << "no row has the empty setup";
}

}  // namespace
}  // namespace vp::ui_tests
