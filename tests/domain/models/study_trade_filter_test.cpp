// The stored trade filter of a study, byte for byte: every expected text below is what
// python3's json.dumps(obj, separators=(',', ':'), ensure_ascii=False) writes for the same
// object, and the last test hands every produced text to python3 to confirm it.
#include "domain/models/study_trade_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace vp {
namespace {

// Sets the period alone; the other settings keep their defaults until a case changes them.
StudyFilterSettings trades(std::string period) {
  StudyFilterSettings s;
  s.period = std::move(period);
  return s;
}

// Turning a filter on takes two steps, its key in activeFilters and its choice in values. The keys
// are added in the order given, which the fixed key order case relies on. The settings come in by
// value, so the caller's copy is not changed.
StudyFilterSettings withFilters(StudyFilterSettings s, std::vector<std::pair<std::string, std::string>> active) {
  for (auto& [key, value] : active) {
    s.activeFilters.push_back(key);
    s.values[key] = value;
  }
  return s;
}

// One call of newStudyTradeFilterText with its result. An empty expected value means that no text
// may be produced.
struct NewFilterCase {
  const char* name;
  std::string source;
  StudyFilterSettings settings;
  std::vector<std::string> prerequisites;
  std::optional<std::string> expected;
};

// Shared by the exact-text test and the python3 comparison at the end, so a case added here is
// checked by both.
std::vector<NewFilterCase> newFilterCases() {
  StudyFilterSettings lastTrades = trades("Last N trades");
  lastTrades.tradeCount = 20;
  lastTrades.sessionCount = 7;  // not the period's count: never written
  // Turns on nine filters at once to fix the full key order. Ticker and sheetId are plain
  // settings, not active filters, and still get written: ticker right after the count, sheetId
  // last. "Manual Loss" is stored as the code manual_sl, while the scenario result "BE" stays as
  // it is, although the scenario case below stores "Loss" as loss.
  StudyFilterSettings everything =
      withFilters(trades("Last N sessions"), {{"setup", "ORB \"A\""},   {"direction", "Short"},
                                              {"result", "Losers"},     {"session", "NY"},
                                              {"style", "Scalp"},       {"stopType", "Hard"},
                                              {"scenarioResult", "BE"}, {"tradeResult", "Manual Loss"},
                                              {"oneToOne", "No"}});
  everything.sessionCount = 0;  // a count is at least 1
  everything.ticker = "ÉS😀";
  everything.sheetId = "01SHEET";
  // Added in another order than the keys are written in.
  StudyFilterSettings reversed = withFilters(trades("All time"), {{"oneToOne", "Yes"}, {"direction", "Long"}});
  // Inactive filters keep their value in the wizard and are never written.
  StudyFilterSettings inactive = trades("Last 7 days");
  inactive.values["direction"] = "Long";
  // Both filters are active, but "All" and an empty choice restrict nothing, so their keys are
  // left out.
  StudyFilterSettings allValues = withFilters(trades("Last 30 days"), {{"direction", "All"}, {"setup", ""}});
  // The source decides which input counts. For "trades" the settings are written, for
  // "prerequisites" the list alone even though full settings are passed along, and for "charts"
  // nothing although both are given.
  return {
      {"last N trades", "trades", lastTrades, {}, R"({"period":"Last N trades","tradeCount":20})"},
      {"all time alone", "trades", trades("All time"), {}, R"({"period":"All time"})"},
      {"take profit", "trades", withFilters(trades("All time"), {{"tradeResult", "Take Profit"}}), {},
       R"({"period":"All time","tradeResult":"take"})"},
      {"scenario loss", "trades", withFilters(trades("All time"), {{"scenarioResult", "Loss"}}), {},
       R"({"period":"All time","scenarioResult":"loss"})"},
      {"every key", "trades", everything, {},
       R"({"period":"Last N sessions","sessionCount":1,"ticker":"ÉS😀","setup":"ORB \"A\"","direction":"Short",)"
       R"("result":"Losers","session":"NY","style":"Scalp","stopType":"Hard","scenarioResult":"BE",)"
       R"("tradeResult":"manual_sl","oneToOne":"No","sheetId":"01SHEET"})"},
      {"fixed key order", "trades", reversed, {}, R"({"period":"All time","direction":"Long","oneToOne":"Yes"})"},
      {"inactive filter", "trades", inactive, {}, R"({"period":"Last 7 days"})"},
      {"all and empty values", "trades", allValues, {}, R"({"period":"Last 30 days"})"},
      {"two prerequisites", "prerequisites", everything, {"FVG present", "Line\nbreak \\ tab\t"},
       R"({"prerequisites":["FVG present","Line\nbreak \\ tab\t"]})"},
      {"charts", "charts", everything, {"x"}, std::nullopt},
  };
}

TEST(StudyTradeFilter, NewStudyFilterTexts) {
  for (const auto& c : newFilterCases())
    EXPECT_EQ(newStudyTradeFilterText(c.source, c.settings, c.prerequisites), c.expected) << c.name;
}

// The edit is held as a function from stored text to new text, so hiding a key and setting a label
// fit in one table.
struct EditCase {
  const char* name;
  std::optional<std::string> stored;
  std::function<std::string(const std::optional<std::string>&)> edit;
  std::string expected;
};

std::vector<EditCase> editCases() {
  // The inner lambda copies key and hidden because it is called after this one has returned;
  // captured by reference, they would be gone by then. The label helper below does the same.
  auto hide = [](std::string key, bool hidden) {
    return [=](const std::optional<std::string>& t) { return withHiddenMeta(t, key, hidden); };
  };
  auto label = [](std::string key, std::string text) {
    return [=](const std::optional<std::string>& t) { return withMetaLabel(t, key, text); };
  };
  // Edits touch their own view key and leave the other keys and their order alone. A list or map
  // that becomes empty is removed with its key, so showing the last hidden entry gives "{}".
  // Hiding _date in _date, _ticker, _date keeps the first one and drops the repeat. A label of
  // spaces counts as empty and removes its entry, and a _metaLabels of the wrong type is replaced.
  return {
      {"hide ticker of no filter", std::nullopt, hide("_ticker", true), R"({"_hiddenMeta":["_ticker"]})"},
      {"show it again", R"({"_hiddenMeta":["_ticker"]})", hide("_ticker", false), "{}"},
      {"hide beside the filter keys", R"({"period":"All time","_hiddenMeta":["_date"]})", hide("_ticker", true),
       R"({"period":"All time","_hiddenMeta":["_date","_ticker"]})"},
      {"hidden twice stays once", R"({"_hiddenMeta":["_date","_ticker","_date"]})", hide("_date", true),
       R"({"_hiddenMeta":["_date","_ticker"]})"},
      {"show one of two", R"({"prerequisites":["a"],"_hiddenMeta":["_date","_ticker"]})", hide("_date", false),
       R"({"prerequisites":["a"],"_hiddenMeta":["_ticker"]})"},
      {"not JSON reads as empty", "not json", hide("_date", true), R"({"_hiddenMeta":["_date"]})"},
      {"not an object reads as empty", "[1,2]", label("_date", "When"), R"({"_metaLabels":{"_date":"When"}})"},
      {"label beside filter keys", R"({"period":"All time"})", label("_ticker", "Sym"),
       R"({"period":"All time","_metaLabels":{"_ticker":"Sym"}})"},
      {"empty label removes its key", R"({"_metaLabels":{"_date":"When","_ticker":"Sym"}})", label("_date", ""),
       R"({"_metaLabels":{"_ticker":"Sym"}})"},
      {"last label removed", R"({"period":"All time","_metaLabels":{"_date":"When"}})", label("_date", "  "),
       R"({"period":"All time"})"},
      {"mistyped labels replaced", R"({"_metaLabels":"x"})", label("_date", "Día"), R"({"_metaLabels":{"_date":"Día"}})"},
  };
}

TEST(StudyTradeFilter, ViewKeyEditsKeepTheRestOfTheObject) {
  for (const auto& c : editCases()) EXPECT_EQ(c.edit(c.stored), c.expected) << c.name;
}

TEST(StudyTradeFilter, ReadersAndAnswerKeys) {
  // Each wrong type costs only its own part: the 3 is skipped between "a" and "b", the text in
  // _hiddenMeta reads as no keys, and the number under _ticker is dropped while the label of _date
  // stays.
  const Json filter = readStudyTradeFilter(
      R"({"prerequisites":["a",3,"b"],"_hiddenMeta":"x","_metaLabels":{"_date":"When","_ticker":5}})");
  EXPECT_EQ(studyPrerequisites(filter), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(hiddenMetaKeys(filter).empty());
  EXPECT_EQ(metaLabels(filter), (std::map<std::string, std::string>{{"_date", "When"}}));
  // An absent filter and a root that is not an object both read as an empty object, so the readers
  // above can be given the result without a check.
  EXPECT_EQ(readStudyTradeFilter(std::nullopt), Json::object());
  EXPECT_EQ(readStudyTradeFilter(std::string("\"text\"")), Json::object());
  // The answer key joins the column id and the number of the prerequisite with a colon.
  EXPECT_EQ(prerequisiteAnswerKey("01COLUMN", 2), "01COLUMN:2");
  EXPECT_EQ(tradeResultCode("Breakeven"), "breakeven");
  // "All" is a choice without a code, which is how it stays out of the stored filter.
  EXPECT_EQ(tradeResultCode("All"), std::nullopt);
  // The same nine filters that the full case above turns on.
  EXPECT_EQ(studyOptionalFilters().size(), 9u);
}

// python3 writes each produced object back in its own compact form; the two must agree.
TEST(StudyTradeFilter, TextsMatchPythonJsonDumps) {
  std::vector<std::string> texts;
  // Cases that expect no text are passed over, since they have nothing to compare.
  for (const auto& c : newFilterCases())
    if (c.expected) texts.push_back(*newStudyTradeFilterText(c.source, c.settings, c.prerequisites));
  for (const auto& c : editCases()) texts.push_back(c.edit(c.stored));
  const auto dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes running at the same time from writing to one file.
  const auto input = dir / ("vp_filter_texts_" + std::to_string(::getpid()) + ".txt");
  {
    // The inner block closes the stream, which flushes it, before python3 opens the file. One text
    // per line works because JSON escapes line breaks: the prerequisite with a break in it still
    // takes a single line.
    std::ofstream out(input, std::ios::binary);
    for (const auto& t : texts) out << t << "\n";
  }
  // The script stands in single quotes for the shell and therefore uses double quotes inside.
  // Sending errors to the same pipe puts a failure message into the output, where the checks below
  // can see it.
  const std::string command =
      "python3 -c 'import json,sys\n"
      "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
      "  t = line.rstrip(\"\\n\")\n"
      "  d = json.dumps(json.loads(t), separators=(\",\",\":\"), ensure_ascii=False)\n"
      "  print(\"ok\" if d == t else \"differs: \" + d)' " + input.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  // Reading from a null pipe would crash, so the test stops here.
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // Called after the output has been read to its end; it waits for the command and returns its
  // status.
  const int status = ::pclose(pipe);
  // Done before the skip below so that the file is gone on that path too.
  std::filesystem::remove(input);
  // A missing python3 skips the test. Another failure goes on to the comparison, where its message
  // shows up as a difference.
  if (status != 0 && output.find("not found") != std::string::npos) GTEST_SKIP() << "python3 not found";
  // One "ok" line is due for each text, so a line too few fails as well. A mismatch prints
  // python3's own form after "differs: ".
  std::string expected;
  for (size_t i = 0; i < texts.size(); ++i) expected += "ok\n";
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace vp
