// The table's rules without a widget: meta columns, frozen widths, sorting, reordering,
// option colours and what the option editor writes.
#include "presentation/screens/research/table/research_table_model.h"

#include <gtest/gtest.h>

namespace vp::research {
namespace {

db::ResearchEntry researchModelEntry(const std::string& id, Json data, std::optional<int64_t> date = std::nullopt,
                                     std::optional<std::string> ticker = std::nullopt) {
  db::ResearchEntry e;
  e.id = id;
  e.data = std::move(data);
  e.entryDate = date;
  e.ticker = std::move(ticker);
  return e;
}

// Options and colours left as null Json are not set on the column at all. The result passes
// through prepareColumn, so tests see the options after parsing, not as stored.
PreparedColumn researchModelColumn(const std::string& id, const std::string& type, Json options = Json(),
                                   Json colors = Json()) {
  db::TemplateColumn c;
  c.id = id;
  c.displayName = id;
  c.dataType = type;
  c.width = 120;
  if (!options.is_null()) c.dropdownOptions = options;
  if (!colors.is_null()) c.dropdownOptionColors = colors;
  return prepareColumn(c);
}

// A sort yields positions into entries and leaves the entries where they are; this turns the
// positions into ids that are easy to compare. Each position must lie inside entries.
std::vector<std::string> researchModelIds(const std::vector<db::ResearchEntry>& entries, const std::vector<int>& order) {
  std::vector<std::string> out;
  for (int i : order) out.push_back(entries[static_cast<size_t>(i)].id);
  return out;
}

std::vector<std::string> researchModelMetaKeys(const std::vector<MetaColDef>& cols) {
  std::vector<std::string> out;
  for (const auto& c : cols) out.push_back(c.metaKey);
  return out;
}

TEST(ResearchTableModel, MetaColumnsFollowSourceFilterAndHiddenKeys) {
  // With the source "charts" the result filter adds no column, and only the images column is left.
  EXPECT_EQ(researchModelMetaKeys(buildMetaCols("charts", R"({"result":"win"})", {})), std::vector<std::string>{"_images"});
  auto cols = buildMetaCols("trades", R"({"result":null,"tradeResult":"x","direction":"long"})", {});
  // A key in the filter is enough to add its column, even when its value is null, as with "result"
  // here. Both result columns carry the key "_result", so only the label tells them apart. The
  // direction column precedes them although the filter names it last.
  EXPECT_EQ(researchModelMetaKeys(cols), (std::vector<std::string>{"_images", "_date", "_ticker", "_direction", "_result", "_result"}));
  EXPECT_EQ(cols[4].label, QStringLiteral("Result"));
  EXPECT_EQ(cols[5].label, QStringLiteral("Trade Result"));
  EXPECT_EQ(cols[5].width, 85);
  // A filter that is no object, or none at all, is an empty filter.
  EXPECT_EQ(researchModelMetaKeys(buildMetaCols("trades", std::string("[1,2]"), {})),
            (std::vector<std::string>{"_images", "_date", "_ticker"}));
  // Hiding "_direction" when no filter has added it changes nothing.
  EXPECT_EQ(researchModelMetaKeys(buildMetaCols("trades", std::nullopt, {"_date", "_direction"})),
            (std::vector<std::string>{"_images", "_ticker"}));
  // Labels: a non-blank stored label as stored, otherwise the default.
  auto labelled = buildMetaCols("trades", R"({"_metaLabels":{"_date":" When ","_ticker":"  "}})", {});
  EXPECT_EQ(labelled[1].label, QStringLiteral(" When "));
  EXPECT_EQ(labelled[2].label, QStringLiteral("Ticker"));
}

TEST(ResearchTableModel, FrozenSlotsAndWidths) {
  const auto all = buildMetaCols("trades", std::nullopt, {});
  // A slot counts the cells from the left up to and including its own column: slot 1 ends at the
  // date, giving images and date, 2 cells, and slot 2 ends at the ticker, giving 3. If that column
  // is hidden the count is 0, even though the images column is still there.
  EXPECT_EQ(metaCellCountForFrozenSlot(all, 0), 0);
  EXPECT_EQ(metaCellCountForFrozenSlot(all, 1), 2);
  EXPECT_EQ(metaCellCountForFrozenSlot(all, 2), 3);
  EXPECT_EQ(frozenWidthPx(all, 2), 210);
  // Going from 2 to 3 adds 60 pixels (270 - 210), and an argument of 0 still leaves 40, as the
  // case without a date shows.
  EXPECT_EQ(frozenWidthPx(all, 3), 270);
  const auto noDate = buildMetaCols("trades", std::nullopt, {"_date"});
  EXPECT_EQ(metaCellCountForFrozenSlot(noDate, 1), 0);
  EXPECT_EQ(frozenWidthPx(noDate, 0), 40);
  EXPECT_EQ(metaCellCountForFrozenSlot(buildMetaCols("trades", std::nullopt, {"_ticker"}), 2), 0);
  // Widths are held between 60 and 500; a value inside that range passes unchanged.
  EXPECT_EQ(clampColumnWidth(20), 60);
  EXPECT_EQ(clampColumnWidth(900), 500);
  EXPECT_EQ(clampColumnWidth(140), 140);
}

TEST(ResearchTableModel, NumberSortReadsTextAsZeroAndPutsMissingLast) {
  std::vector<db::ResearchEntry> entries{researchModelEntry("none", Json::object()),
                                         researchModelEntry("two", {{"n", "2"}}),
                                         researchModelEntry("abc", {{"n", "abc"}})};
  std::vector<PreparedColumn> cols{researchModelColumn("n", "number")};
  // "abc" counts as 0 and so comes before 2, while the entry without the key goes last. Descending
  // turns the whole order round, which brings the missing value to the front.
  EXPECT_EQ(researchModelIds(entries, applySortToEntries(entries, cols, state::SortState{"n", true})),
            (std::vector<std::string>{"abc", "two", "none"}));
  EXPECT_EQ(researchModelIds(entries, applySortToEntries(entries, cols, state::SortState{"n", false})),
            (std::vector<std::string>{"none", "two", "abc"}));
  // A sort column that is not shown keeps the stored order; so does no sort.
  EXPECT_EQ(researchModelIds(entries, applySortToEntries(entries, cols, state::SortState{"gone", true})),
            (std::vector<std::string>{"none", "two", "abc"}));
  EXPECT_EQ(researchModelIds(entries, applySortToEntries(entries, cols, std::nullopt)),
            (std::vector<std::string>{"none", "two", "abc"}));
}

TEST(ResearchTableModel, SortsByTypeAndKeepsTiesInStoredOrder) {
  // Entries b and d have tickers that differ only in case, and c has none. No entry has a result,
  // so sorting by it makes all four tie.
  std::vector<db::ResearchEntry> entries{
      researchModelEntry("a", {{"t", "2024-03-05T10:00:00Z"}, {"s", "beta"}}, 300, "msft"),
      researchModelEntry("b", {{"t", "not a time"}, {"s", "Alpha"}}, std::nullopt, "AAPL"),
      researchModelEntry("c", {{"t", "2024-03-04T10:00:00Z"}, {"s", "alpha"}}, 100, std::nullopt),
      researchModelEntry("d", {{"t", nullptr}, {"s", "beta"}}, 200, "aapl")};
  std::vector<PreparedColumn> cols{researchModelColumn("t", "time"), researchModelColumn("s", "text")};
  // A missing ticker sorts first when ascending, unlike a missing date, which sorts last. Text
  // descending is not the ascending list reversed: that would give d, a, c, b, but ties keep their
  // stored order, so a stays ahead of d and b ahead of c.
  struct Case {
    state::SortState sort;
    std::vector<std::string> ids;
  } cases[] = {
      {{"t", true}, {"c", "a", "b", "d"}},           // parsed first, unparsed next, null last
      {{"s", true}, {"b", "c", "a", "d"}},           // lower-cased, ties in stored order
      {{"s", false}, {"a", "d", "b", "c"}},          // ties stay in stored order descending too
      {{"meta:_date", true}, {"c", "d", "a", "b"}},  // no date last
      {{"meta:_date", false}, {"b", "a", "d", "c"}},
      {{"meta:_ticker", true}, {"c", "b", "d", "a"}},
      {{"meta:_result", true}, {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(researchModelIds(entries, applySortToEntries(entries, cols, c.sort)), c.ids)
        << c.sort.columnId << (c.sort.ascending ? " asc" : " desc");
}

TEST(ResearchTableModel, ToggleAndReorder) {
  // Repeated toggles of one column go from ascending to descending to no sort. Toggling another
  // column starts at ascending, whatever the old direction was.
  EXPECT_EQ(toggledSort(std::nullopt, "x"), (state::SortState{"x", true}));
  EXPECT_EQ(toggledSort(state::SortState{"x", true}, "x"), (state::SortState{"x", false}));
  EXPECT_EQ(toggledSort(state::SortState{"x", false}, "x"), std::nullopt);
  EXPECT_EQ(toggledSort(state::SortState{"y", false}, "x"), (state::SortState{"x", true}));
  std::vector<db::TemplateColumn> cols(3);
  cols[0].id = "A";
  cols[1].id = "B";
  cols[2].id = "C";
  // The moved column lands just before the target. Moving A onto C gives B, A, C, so A does not
  // end up last.
  EXPECT_EQ(reorderedColumnIds(cols, "C", "A"), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(reorderedColumnIds(cols, "A", "C"), (std::vector<std::string>{"B", "A", "C"}));
  // An unknown target, or a column dropped on itself, gives no new order instead of an unchanged
  // list.
  EXPECT_EQ(reorderedColumnIds(cols, "A", "Z"), std::nullopt);
  EXPECT_EQ(reorderedColumnIds(cols, "A", "A"), std::nullopt);
}

TEST(ResearchTableModel, HexColoursAndOptionColours) {
  // Text that can't be read as a colour becomes the grey 0x999999. With eight digits the first
  // pair is alpha, which is dropped, so the result is opaque.
  EXPECT_EQ(parseHex("zz"), QColor(0x99, 0x99, 0x99));
  EXPECT_EQ(parseHex("#GG0000"), QColor(0x99, 0x99, 0x99));
  EXPECT_EQ(parseHex("#80FF0000"), QColor(255, 0, 0));
  EXPECT_EQ(parseHex("#80FF0000").alpha(), 255);
  Json options = Json::array();
  // One option more than the 20 palette colours, so o20 at index 20 has to wrap round to index 0.
  for (int i = 0; i < 21; ++i) options.push_back("o" + std::to_string(i));
  auto col = researchModelColumn("d", "dropdown", options, {{"o1", "#7F00FF00"}, {"o2", "zz"}});
  EXPECT_EQ(colorForDropdownValue(col, "o1"), QColor(0, 255, 0));
  // An unreadable stored colour falls back to the option's palette colour, not to the grey that
  // parseHex gives.
  EXPECT_EQ(colorForDropdownValue(col, "o2"), QColor(0x93, 0xC4, 0x7D));   // palette position 2
  EXPECT_EQ(colorForDropdownValue(col, "o20"), QColor(0x4A, 0x86, 0xC8));  // wraps to the first
  // A value that is not among the options gets a fixed grey of its own.
  EXPECT_EQ(colorForDropdownValue(col, "other"), QColor(0x9E, 0x9E, 0xA3));
  // Options stored as their JSON text read as the list.
  auto asText = researchModelColumn("d", "dropdown", Json(std::string(R"(["x","y"])")));
  EXPECT_EQ(asText.options, (std::vector<std::string>{"x", "y"}));
  // Text that doesn't parse as JSON leaves the column with no options and throws nothing.
  EXPECT_TRUE(researchModelColumn("d", "dropdown", Json(std::string("not json"))).options.empty());
}

TEST(ResearchTableModel, NextAvailableColour) {
  // The first two palette colours are taken, so the third is offered. Once all 20 are in use the
  // choice starts again at the first.
  EXPECT_EQ(nextAvailableColor({{"a", "#4A86C8"}, {"b", "#6FA8DC"}}), "#93C47D");
  Json full = Json::object();
  for (size_t i = 0; i < 20; ++i) full["o" + std::to_string(i)] = researchOptionPalette()[i];
  EXPECT_EQ(nextAvailableColor(full), "#4A86C8");
}

TEST(ResearchTableModel, OptionSaveMapsFromTheOriginalOptions) {
  // "A", "B" edited to "B", "C": A becomes B and B becomes C, never A to C.
  auto s = computeOptionSave({"A", "B"}, {"B", "C"}, {});
  EXPECT_EQ(s.renames, (std::map<std::string, std::string>{{"A", "B"}, {"B", "C"}}));
  EXPECT_EQ(s.options, (std::vector<std::string>{"B", "C"}));
  // No colours were passed in, so the two options get the first and second palette colours.
  EXPECT_EQ(s.colors.dump(), R"({"B":"#4A86C8","C":"#6FA8DC"})");
  // A cleared row drops its option and renames nothing; a picked colour is kept.
  auto cleared = computeOptionSave({"A", "B"}, {"  ", " B "}, {{"B", "#E06666"}});
  EXPECT_TRUE(cleared.renames.empty());
  EXPECT_EQ(cleared.options, std::vector<std::string>{"B"});
  EXPECT_EQ(cleared.colors.dump(), R"({"B":"#E06666"})");
  // New rows beyond the originals rename nothing.
  EXPECT_TRUE(computeOptionSave({"A"}, {"A", "N"}, {}).renames.empty());
}

TEST(ResearchTableModel, CommitForms) {
  // The thousands comma is dropped before the number is read, so "1,250.5" gives 1250.5. Empty or
  // unreadable text gives no value at all, not 0.
  EXPECT_EQ(numberCommitValue("1,250.5"), Json(1250.5));
  EXPECT_TRUE(numberCommitValue("1,250.5")->is_number_float());
  EXPECT_EQ(numberCommitValue("abc"), std::nullopt);
  EXPECT_EQ(numberCommitValue(""), std::nullopt);
  EXPECT_EQ(textCommitValue(""), std::nullopt);
  // Spaces around text are kept; only an empty string gives no value.
  EXPECT_EQ(textCommitValue(" x "), Json(" x "));
  // The text "true" counts as a boolean just as a real one does, but other text such as "yes"
  // makes no choice.
  EXPECT_EQ(booleanChoiceOf(Json("true")), true);
  EXPECT_EQ(booleanChoiceOf(Json(false)), false);
  EXPECT_EQ(booleanChoiceOf(Json("yes")), std::nullopt);
  // A single string reads as a list of one, and null as an empty selection.
  EXPECT_EQ(multiselectSelectionOf(Json("solo")), std::vector<std::string>{"solo"});
  EXPECT_EQ(multiselectSelectionOf(Json::array({"a", "b"})), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(multiselectSelectionOf(Json()).empty());
}

}  // namespace
}  // namespace vp::research
