// The checklist grid of a mentee's prerequisites study: which answers count, the rounding,
// the colour bands and the grid's width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "../kit_test_support.h"
#include "presentation/screens/mentoring/widgets/mentor_prerequisites_view.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

// Checks the mentor's prerequisites grid in two stages: the static helpers calcPercentage and
// percentageCell on plain values, then whole views built under one window. Answers sit in an
// entry's data under keys made of a column id and a prerequisite's index, such as "q:0", and
// mpvEntry wraps such data in an entry. The first helper reduces the entries to an optional
// percentage and the second turns that into text and colours. The grid test reads the same texts
// and colours back through cell(row, column), with columns counted in sort order.
Json mpvEntry(Json data) { return Json{{"id", "e"}, {"data", std::move(data)}}; }

TEST(MentorPrerequisites, OnlyTrueAndFalseCountAndHalvesRoundAwayFromZero) {
  using Entries = std::vector<Json>;
  struct Case {
    const char* name;
    Entries entries;
    // Empty means nobody gave a yes or no, which differs from 0: in the text and numbers case the
    // single false counts, so 0 of 1 gives 0.
    std::optional<int> percent;
  } const cases[] = {
      {"true, true, false", {mpvEntry({{"q:0", true}}), mpvEntry({{"q:0", true}}), mpvEntry({{"q:0", false}})}, 67},
      {"one yes and one without an answer", {mpvEntry({{"q:0", true}}), mpvEntry(Json::object())}, 100},
      {"nobody answered", {mpvEntry(Json::object()), mpvEntry({{"q:1", true}})}, std::nullopt},
      {"no entries", {}, std::nullopt},
      {"the text \"true\" and numbers are not answers",
       {mpvEntry({{"q:0", "true"}}), mpvEntry({{"q:0", 1}}), mpvEntry({{"q:0", false}})}, 0},
      {"data as JSON text", {mpvEntry(R"({"q:0":true})"), mpvEntry(R"({"q:0":false})")}, 50},
      {"data that is not JSON of an object, or no data",
       {mpvEntry("not json"), mpvEntry("[true]"), Json{{"id", "bare"}}, mpvEntry({{"q:0", true}})}, 100},
      {"one in eight rounds 12.5 up", {mpvEntry({{"q:0", true}}), mpvEntry({{"q:0", false}}), mpvEntry({{"q:0", false}}),
                                       mpvEntry({{"q:0", false}}), mpvEntry({{"q:0", false}}), mpvEntry({{"q:0", false}}),
                                       mpvEntry({{"q:0", false}}), mpvEntry({{"q:0", false}})},
       13},
  };
  // The share is yes over yes plus no, so entries without an answer leave the divisor too: 2 of 3
  // gives 66.7 and then 67, while one yes beside a blank is 1 of 1, hence 100.
  for (const Case& c : cases) EXPECT_EQ(MentorPrerequisitesView::calcPercentage(c.entries, "q", 0), c.percent) << c.name;
}

TEST(MentorPrerequisites, TheTagsColourByBand) {
  const QColor green(0x3E, 0xCF, 0x8E), amber(0xFB, 0xBF, 0x24), red(0xF8, 0x71, 0x71);
  struct Case {
    // 80 and 60 are the inclusive lower ends of their bands, so each is paired with the value just
    // below it.
    std::optional<int> percent;
    QString text;
    QColor color;
  } const cases[] = {{100, "100%", green}, {80, "80%", green}, {79, "79%", amber}, {60, "60%", amber},
                     {59, "59%", red},     {0, "0%", red},     {std::nullopt, "\u2014", QColor(0x9E, 0x9E, 0xA3)}};
  for (const Case& c : cases) {
    const PrerequisiteCell cell = MentorPrerequisitesView::percentageCell(c.percent);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.color, c.color) << c.text.toStdString();
    if (c.percent) {
      // rgb() leaves the alpha out, so the tint's colour and its strength are checked apart.
      EXPECT_EQ(cell.background.rgb(), c.color.rgb());
      EXPECT_NEAR(cell.background.alphaF(), 0.15, 0.01);
    } else {
      EXPECT_EQ(cell.background.alpha(), 0);
    }
  }
}

TEST(MentorPrerequisites, TheGridIsItsColumnsWideInSortOrder) {
  const Json study = {{"id", "s"}, {"source", "prerequisites"},
                      {"trade_filter", R"({"prerequisites":["Trend up","News clear","A very long prerequisite that is cut"]})"}};
  const state::JsonMapList columns{Json{{"id", "late"}, {"display_name", "Followed"}, {"sort_order", 2}},
                                   Json{{"id", "early"}, {"display_name", "Checked before entry"}, {"sort_order", 1}},
                                   Json{{"display_name", "No id"}}};
  // Column "early" gets yes, yes, no on prerequisite 0 (67%) and yes, no on 1 (50%), where the
  // third entry is silent. Column "late" gets two noes on 0 (0%), nothing on 1 (a dash) and a
  // single yes on 2 (100%).
  const state::JsonMapList entries{mpvEntry({{"early:0", true}, {"early:1", true}, {"late:0", false}}),
                                   mpvEntry(R"({"early:0":true,"early:1":false,"late:0":false})"),
                                   mpvEntry({{"early:0", false}, {"late:2", true}})};
  QWidget window;
  window.resize(420, 240);
  window.setAutoFillBackground(true);
  auto* view = new MentorPrerequisitesView(study, entries, columns, &window);
  view->setGeometry(0, 0, 420, 240);
  window.show();
  test::settle();
  ASSERT_EQ(view->items().size(), 3u);
  // The column without sort order counts as 0 and comes first.
  ASSERT_EQ(view->columns().size(), 3u);
  EXPECT_EQ(view->columns()[1]["id"], "early");
  EXPECT_EQ(view->gridWidth(), 3 * 110 + 216);
  ASSERT_NE(view->grid(), nullptr);
  // 3 * 110 + 216 is 546, more than the 420 the view was given: the grid keeps its full width
  // instead of shrinking to fit.
  EXPECT_EQ(view->grid()->width(), 546);
  EXPECT_EQ(view->cell(0, 0), std::nullopt) << "a column without id stays empty";
  EXPECT_EQ(view->cell(0, 1)->text, QStringLiteral("67%"));
  EXPECT_EQ(view->cell(0, 1)->color, QColor(0xFB, 0xBF, 0x24));
  EXPECT_EQ(view->cell(1, 1)->text, QStringLiteral("50%"));
  EXPECT_EQ(view->cell(0, 2)->text, QStringLiteral("0%"));
  EXPECT_EQ(view->cell(2, 2)->text, QStringLiteral("100%"));
  EXPECT_EQ(view->cell(1, 2)->text, QStringLiteral("\u2014"));
  window.grab().save(test::screensDir() + "/mentor_prerequisites_grid.png");

  // No columns: the number and the prerequisite only; no entries: dashes.
  auto* bare = new MentorPrerequisitesView(study, {}, {}, &window);
  EXPECT_EQ(bare->gridWidth(), 216);
  EXPECT_EQ(bare->grid()->width(), 216);
  delete bare;
  auto* empty = new MentorPrerequisitesView(study, {}, columns, &window);
  // Unlike a column without id, which has no cell value at all, a column with an id but no answers
  // still yields a cell showing the dash.
  EXPECT_EQ(empty->cell(2, 1)->text, QStringLiteral("\u2014"));
  delete empty;

  // Without prerequisites, or with a filter that is not JSON of an object: only the text.
  for (const Json& filter : {Json(R"({"prerequisites":[]})"), Json("not json"), Json(nullptr)}) {
    Json s = study;
    s["trade_filter"] = filter;
    auto* none = new MentorPrerequisitesView(s, entries, columns, &window);
    EXPECT_EQ(none->grid(), nullptr);
    auto* label = none->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("No prerequisites defined."));
    delete none;
  }
}

}  // namespace
}  // namespace vp
