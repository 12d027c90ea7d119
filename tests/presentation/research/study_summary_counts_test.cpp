// The counting and sharing rules of a study's summary and checklist, as tables over the
// plain functions the study page and the mentor's view of a study both use.
#include "presentation/screens/research/utils/study_summary_counts.h"

#include <gtest/gtest.h>

namespace vp::research {
namespace {

// Checks, mostly as tables of cases, the plain functions that turn stored answers into counts,
// shares, rankings, checklist percentages and view settings. Entries and columns are built in
// memory, so no database or widget takes part. Some results feed others: answer counts lead to
// shares and dominant answers, and a percentage leads to its band. Order is part of many
// expectations, because counts and pending answers are compared as sequences.
std::vector<db::ResearchEntry> entriesOf(const std::vector<Json>& datas) {
  std::vector<db::ResearchEntry> out;
  for (size_t i = 0; i < datas.size(); ++i) {
    db::ResearchEntry e;
    e.id = "e" + std::to_string(i);
    e.data = datas[i];
    out.push_back(e);
  }
  return out;
}

// The id doubles as the display name. Only the workspace width test passes a width or visibility
// other than the defaults.
db::TemplateColumn columnOf(const std::string& id, const std::string& type, int64_t width = 120, bool visible = true) {
  db::TemplateColumn c;
  c.id = id;
  c.displayName = id;
  c.dataType = type;
  c.width = width;
  c.isVisible = visible;
  return c;
}

TEST(StudySummaryCounts, CountsPerQuestionInFirstMetOrder) {
  // Questions line up by their first counted answer, so "q2" precedes "q1" as in the first entry.
  // "_ticker", empty texts, nulls and empty lists add nothing. For "multi" the second entry gives
  // A and B and the third only A, which makes 2 and 1.
  const auto counts = countStudyAnswers(entriesOf({
      Json::parse(R"({"_ticker":"ES","q2":"A","q1":true,"empty":"","none":null})"),
      Json::parse(R"({"q1":false,"q2":"B","multi":["A","B"],"gone":"x"})"),
      Json::parse(R"({"q1":true,"q2":"A","multi":["A",null,""],"n":3,"d":2.5})"),
      Json::parse(R"({"multi":[]})"),
  }));
  const std::vector<QuestionAnswerCounts> expected = {
      {"q2", {{"A", 2}, {"B", 1}}},
      {"q1", {{"true", 2}, {"false", 1}}},
      {"multi", {{"A", 2}, {"B", 1}}},  // the items, not the entries: total 3
      {"gone", {{"x", 1}}},             // a deleted question keeps its column id as key
      {"n", {{"3", 1}}},
      {"d", {{"2.5", 1}}},
  };
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(totalAnswerCount(counts[2].answers), 3);
}

TEST(StudySummaryCounts, YesNoQuestionsAndTheirShares) {
  const auto boolean = columnOf("q", "boolean");
  const auto text = columnOf("q", "text");
  struct Case {
    const char* name;
    const db::TemplateColumn* column;
    AnswerCounts counts;
    bool yesNo;
    YesNoShares shares;
  };
  // A boolean column is a yes/no question whatever texts it holds; a text column, or none, needs
  // every answer to read as yes, no, true or false in any case. Shares are worked out either way,
  // with whatever is not a yes falling on the no side: "maybe" and "true" give 50 and 50.
  const Case cases[] = {
      {"boolean 2 of 3", &boolean, {{"true", 2}, {"false", 1}}, true, {67, 33}},
      {"texts Yes no YES", &text, {{"Yes", 1}, {"no", 1}, {"YES", 1}}, true, {67, 33}},
      {"one yes seven no (sum 101)", &text, {{"yes", 1}, {"no", 7}}, true, {13, 88}},
      {"no column, True/FALSE", nullptr, {{"True", 1}, {"FALSE", 1}}, true, {50, 50}},
      {"boolean column with odd text", &boolean, {{"maybe", 1}, {"true", 1}}, true, {50, 50}},
      {"text with another answer", &text, {{"yes", 1}, {"perhaps", 1}}, false, {50, 50}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isBooleanColumn(c.column, c.counts), c.yesNo) << c.name;
    EXPECT_EQ(yesNoShares(c.counts), c.shares) << c.name;
  }
}

TEST(StudySummaryCounts, RoundingHalvesUpwards) {
  struct Case {
    int64_t part, total, percent;
  };
  // 1 of 8 is 12.5 and becomes 13, and 1 of 200 is 0.5 and becomes 1. A total of zero gives 0 here
  // and must not divide.
  const Case cases[] = {{1, 8, 13}, {7, 8, 88}, {2, 3, 67}, {1, 3, 33}, {1, 2, 50},
                        {1, 200, 1}, {0, 5, 0},  {5, 5, 100}, {2, 5, 40}, {3, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(roundedPercent(c.part, c.total), c.percent) << c.part << "/" << c.total;
  // Unlike roundedPercent, this tells "no answers" apart from a real 0 percent.
  EXPECT_EQ(roundedShare(1, 0), std::nullopt);
}

TEST(StudySummaryCounts, DominantAnswersShareTheTopCount) {
  const AnswerCounts counts = {{"A", 2}, {"C", 1}, {"B", 2}};
  EXPECT_EQ(dominantAnswers(counts), (DominantAnswers{{"A", "B"}, 2}));
  // The count is that of one top answer, not the sum of the tied ones: 2 of 5 is 40, where adding
  // A and B would give 80.
  EXPECT_EQ(roundedPercent(dominantAnswers(counts).count, 5), 40);
  // B moves ahead of C by its higher count, while A stays before B, which has the same count.
  EXPECT_EQ(rankedAnswers(counts), (AnswerCounts{{"A", 2}, {"B", 2}, {"C", 1}}));
}

TEST(PrerequisiteChecklist, PercentagesAndBands) {
  struct Case {
    int ticks, crosses;
    std::optional<int64_t> percent;
    PercentBand band;
  };
  // The cases fix the bands at 80 as green, 60 and 75 as amber, and 50 and below as red. 1 tick
  // against 7 crosses is 12.5, rounded up to 13.
  const Case cases[] = {
      {3, 1, 75, PercentBand::amber}, {4, 1, 80, PercentBand::green}, {1, 2, 33, PercentBand::red},
      {1, 1, 50, PercentBand::red},   {1, 7, 13, PercentBand::red},   {3, 2, 60, PercentBand::amber},
      {0, 0, std::nullopt, PercentBand::red},
  };
  for (const auto& c : cases) {
    std::vector<Json> datas;
    for (int i = 0; i < c.ticks; ++i) datas.push_back(Json{{"c1:2", true}});
    for (int i = 0; i < c.crosses; ++i) datas.push_back(Json{{"c1:2", false}});
    // Texts under the key and answers of other cells count for neither.
    datas.push_back(Json{{"c1:2", "true"}, {"c1:1", true}, {"c2:2", false}});
    // Column "c1" and prerequisite 2 make the key "c1:2". With no ticks or crosses the result has
    // to be empty and not 0, even though the extra entry is present.
    const auto got = prerequisitePercentage(entriesOf(datas), "c1", 2);
    EXPECT_EQ(got, c.percent) << c.ticks << "/" << c.crosses;
    // Without a percentage there is no band to look up, so the band in the last case is not
    // compared.
    if (got) { EXPECT_EQ(percentBand(*got), c.band) << *got; }
  }
}

TEST(PrerequisiteChecklist, SplitButtonTaps) {
  struct Case {
    std::optional<bool> pending;
    bool tick;
    std::optional<bool> next;
  };
  // Tapping the side already chosen clears the answer; tapping the other side switches at once,
  // without passing through the empty state.
  const Case cases[] = {{std::nullopt, true, true}, {true, true, std::nullopt}, {true, false, false},
                        {std::nullopt, false, false}, {false, false, std::nullopt}, {false, true, true}};
  for (const auto& c : cases) EXPECT_EQ(splitButtonTap(c.pending, c.tick), c.next);
}

TEST(PrerequisiteChecklist, PendingAnswersCountAndSaveInFirstAnsweredOrder) {
  PendingAnswers pending;
  // 3 prerequisites × 2 columns: the sixth answer completes it.
  const char* keys[] = {"b:0", "a:0", "a:1", "b:1", "a:2"};
  // Five of the six answers needed, so the list is one short of complete.
  for (const char* k : keys) setPendingAnswer(pending, k, true);
  EXPECT_FALSE(allPrerequisitesAnswered(pending, 3, 2));
  setPendingAnswer(pending, "b:2", false);
  EXPECT_TRUE(allPrerequisitesAnswered(pending, 3, 2));
  // The answer is cleared but its slot stays in the list. It no longer counts, which brings six
  // back to five, and the saved data below leaves it out.
  setPendingAnswer(pending, "a:0", std::nullopt);  // taken back
  EXPECT_FALSE(allPrerequisitesAnswered(pending, 3, 2));
  EXPECT_EQ(pendingAnswersData(pending).dump(), R"({"b:0":true,"a:1":true,"b:1":true,"a:2":true,"b:2":false})");
  setPendingAnswer(pending, "a:0", false);  // answered again: keeps its first place
  // "a:0" was the second key answered, so it is still at index 1 and not at the end.
  EXPECT_EQ(pending[1], (PendingAnswer{"a:0", false}));
  // Keys are not checked: answers of any key count against P × V.
  EXPECT_TRUE(allPrerequisitesAnswered({{"x", true}}, 1, 1));
  // Zero prerequisites or zero columns make the required number 0, which one answer would already
  // meet; an empty checklist still must not count as answered.
  EXPECT_FALSE(allPrerequisitesAnswered({{"x", true}}, 0, 2));
  EXPECT_FALSE(allPrerequisitesAnswered({{"x", true}}, 2, 0));
  EXPECT_EQ(prerequisiteAnswerKey("col", 2), "col:2");
}

TEST(PrerequisiteChecklist, PrerequisitesOfStoredFilters) {
  struct Case {
    std::optional<std::string> filter;
    std::vector<std::string> expected;
  };
  // Missing, unreadable or wrongly shaped filters give an empty list and no error. In the last
  // case 3 and null become texts, so "d" keeps index 3 and its answers are still found under keys
  // ending in ":3".
  const Case cases[] = {
      {std::nullopt, {}},
      {"not json", {}},
      {R"(["a"])", {}},
      {R"({"period":"All time"})", {}},
      {R"({"prerequisites":"a"})", {}},
      {R"({"prerequisites":["Trend","Level"]})", {"Trend", "Level"}},
      // Other values keep their place so the answer keys of later rows stay right.
      {R"({"prerequisites":["a",3,null,"d"]})", {"a", "3", "null", "d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(prerequisitesOf(c.filter), c.expected) << c.filter.value_or("none");
}

TEST(StudyViewKeys, HiddenMetaWrites) {
  struct Case {
    std::optional<std::string> filter;
    const char* key;
    bool hide;
    const char* expected;
  };
  // Hiding a field twice does not list it twice, showing the last one removes the key, and a value
  // that is not a list is replaced by a new list.
  const Case cases[] = {
      {std::nullopt, "_ticker", true, R"({"_hiddenMeta":["_ticker"]})"},
      {R"({"_hiddenMeta":["_ticker"]})", "_ticker", false, "{}"},
      {R"({"_hiddenMeta":["_ticker"]})", "_ticker", true, R"({"_hiddenMeta":["_ticker"]})"},
      {R"({"period":"All time","_hiddenMeta":["_date"]})", "_ticker", true,
       R"({"period":"All time","_hiddenMeta":["_date","_ticker"]})"},
      {R"({"_hiddenMeta":"odd"})", "_date", true, R"({"_hiddenMeta":["_date"]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(withHiddenMeta(c.filter, c.key, c.hide), c.expected) << c.expected;
  // A stored filter that cannot be read is not written over.
  EXPECT_THROW(withHiddenMeta(std::string("{broken"), "_ticker", true), std::invalid_argument);
  // Reading is lenient where writing is strict: the same broken text simply means that nothing is
  // hidden.
  EXPECT_EQ(hiddenMetaOf(std::string("{broken")), std::vector<std::string>{});
}

TEST(StudyViewKeys, WorkspaceWidthCountsEveryColumn) {
  // Column b is hidden and narrower than 60, and c is wider than 500, so one list covers both
  // width limits and the rule that hidden columns still count.
  const std::vector<db::TemplateColumn> columns = {columnOf("a", "text", 120), columnOf("b", "text", 40, false),
                                                   columnOf("c", "text", 900)};
  // The sum of 950 is below the minimum, so the result is raised to 1000.
  EXPECT_EQ(studyWorkspaceWidth(true, columns), 1000);  // 230 + 40 + 120 + 60 + 500 = 950
  // Two columns of 500 plus the fixed 270 exceed the minimum, so the sum stands.
  EXPECT_EQ(studyWorkspaceWidth(true, {columnOf("a", "text", 500), columnOf("b", "text", 500)}), 1270);
  // With the flag off the fixed part is 80 instead of 270, which gives 1080 for the same columns.
  EXPECT_EQ(studyWorkspaceWidth(false, {columnOf("a", "text", 500), columnOf("b", "text", 500)}), 1080);
  EXPECT_EQ(studyWorkspaceWidth(false, {}), 1000);
}

}  // namespace
}  // namespace vp::research
