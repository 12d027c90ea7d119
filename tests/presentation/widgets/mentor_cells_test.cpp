// The cells of the mentor's table of a mentee: what each value shows by the column's data
// and semantic type, chip colours and multi-select values. Pure; one picture of a row.
#include "presentation/screens/mentoring/widgets/mentor_cells.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <limits>

#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/display_helpers.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

using MK = MentorCell::Kind;

// Expected colours for plain values, for gains and ticks, and for losses and crosses. They are
// literals, so a changed colour in the cells fails these tests.
const QColor kMentorCellsValue(0xD4D4D4), kMentorCellsGreen(0x4D9C76), kMentorCellsRed(0xF06666);

// Without a semantic type the key is left out altogether, not set to null. The extra keys are
// copied last and would replace a default of the same name.
Json mentorCellsColumn(const char* type, const char* semantic = nullptr, Json extra = Json::object()) {
  Json c = {{"id", "c"}, {"display_name", "C"}, {"data_type", type}};
  if (semantic) c["semantic_type"] = semantic;
  for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
  return c;
}

// Passes the address of a real value, so a missing value, given as a null pointer, has to be
// tested by calling buildMentorCell directly.
MentorCell mentorCellsShow(const Json& value, const Json& column, const DateTimeFormatter& f = DateTimeFormatter()) {
  return buildMentorCell(&value, mentorCellDataType(column), column, f);
}

TEST(MentorCells, NumbersBySemanticType) {
  // Sign and colour follow the value before it is rounded for display: 0.004 shows as "+0" in
  // green, while an exact 0 has neither sign nor colour. A text that holds a number, such as "-3",
  // is coloured like the number, but "12 lots" is not.
  struct Case {
    const char* semantic;
    Json value;
    const char* text;
    QColor color;
  } cases[] = {
      {"PNL_NET", -12.5, "-12.5", kMentorCellsRed},
      {"PNL_NET", 12.5, "+12.5", kMentorCellsGreen},
      {"PNL_NET", 0, "0", kMentorCellsValue},
      {"PNL_GROSS", "-3", "-3", kMentorCellsRed},  // a text holding a number
      {"R_DOLLARS", 40, "+40", kMentorCellsGreen},
      {"ENTRY_PRICE", -4512.256, "-4,512.26", kMentorCellsValue},  // a price is never coloured
      {"EXIT_PRICE", 1.23456, "1.23456", kMentorCellsValue},
      {"NET_RISK_RESULT", 2, "+2", kMentorCellsGreen},
      {"NET_RISK_RESULT", -0.5, "-0.5", kMentorCellsRed},
      {"NET_RISK_RESULT", 0.004, "+0", kMentorCellsGreen},
      {"NET_RISK_RESULT", 0, "0", kMentorCellsValue},
      {"RISK_RESULT", 1.5, "+1.5", kMentorCellsGreen},
      {"QUANTITY", 1234.5678, "1,234.56", kMentorCellsValue},  // unsigned kinds get no "+"
      {"PNL_NET", "12 lots", "12 lots", kMentorCellsValue},  // letters stay as they are
      {"PNL_NET", Json::object({{"a", 1}}), "{a: 1}", kMentorCellsValue},
  };
  for (const auto& c : cases) {
    const auto cell = mentorCellsShow(c.value, mentorCellsColumn("number", c.semantic));
    // The kind stays text even when the value is an object or a text with letters; only the
    // formatting falls back.
    EXPECT_EQ(cell.kind, MK::text) << c.semantic << " " << c.value.dump();
    EXPECT_EQ(cell.text.toStdString(), c.text) << c.semantic << " " << c.value.dump();
    EXPECT_EQ(cell.color, c.color) << c.semantic << " " << c.value.dump();
  }
  // Called directly here for the result in R: a gain gets a plus, a loss has its own minus, and
  // NaN gets no sign.
  EXPECT_EQ(mentorNetR2(1.5), "+1.5");
  EXPECT_EQ(mentorNetR2(-2), "-2");
  EXPECT_EQ(mentorNetR2(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

// A chip's colour can come from four places: a colour stored for exactly this text, a known word
// such as win, the place of the value in the option list, or a palette colour picked from the
// text.
TEST(MentorCells, ChipColours) {
  const Json plain = mentorCellsColumn("dropdown");
  // The word is matched without regard to case or outer spaces.
  for (const char* win : {"Win", "WIN", "  win "})
    EXPECT_EQ(resolveMentorChipColor(win, plain), QColor(0x93C47D)) << win;
  // An entry that can't be used falls back to the word's own colour, 0x93C47D, which is how the
  // table shows that it was ignored. "-12345" has six characters, so a length check alone would
  // let it through, and a bare number is not accepted as a colour.
  struct Case {
    Json colors;
    QColor expected;
  } stored[] = {
      {{{"Win", "#112233"}}, QColor(0x112233)},  // a stored colour beats the word
      {{{"Win", "112233"}}, QColor(0x112233)},
      {{{"Win", "#12345"}}, QColor(0x93C47D)},   // five digits: ignored
      {{{"Win", "#12G456"}}, QColor(0x93C47D)},  // not hexadecimal: ignored
      {{{"Win", "-12345"}}, QColor(0x93C47D)},
      {{{"win", "#112233"}}, QColor(0x93C47D)},  // the stored key is the exact text
      {{{"Win", 112233}}, QColor(0x93C47D)},
      {"{broken json", QColor(0x93C47D)},
      {R"({"Win":"#445566"})", QColor(0x445566)},  // a map held as JSON text
  };
  for (const auto& c : stored)
    EXPECT_EQ(resolveMentorChipColor("Win", mentorCellsColumn("dropdown", nullptr, {{"dropdown_option_colors", c.colors}})),
              c.expected)
        << c.colors.dump();

  // The colour goes by position: Alpha is first and Gamma third. "manual tp" is not in the list
  // and gets its colour as a known word.
  const Json listed = mentorCellsColumn("dropdown", nullptr, {{"dropdown_options", {"Alpha", "Beta", "Gamma"}}});
  EXPECT_EQ(resolveMentorChipColor("Gamma", listed), QColor(0xE06666));
  EXPECT_EQ(resolveMentorChipColor("Alpha", listed), QColor(0x4A86C8));
  EXPECT_EQ(resolveMentorChipColor("manual tp", listed), QColor(0xB6D7A8));
  // Not listed: a colour of the palette, the same every time.
  const QColor first = resolveMentorChipColor("Momentum", listed);
  // The two columns differ in their options, so an equal result means that the fallback depends on
  // the text alone.
  EXPECT_EQ(resolveMentorChipColor("Momentum", plain), first);
  EXPECT_NE(std::find(optionPalette().begin(), optionPalette().end(), first), optionPalette().end());
}

TEST(MentorCells, ChipsAndMultiselectValues) {
  const Json column = mentorCellsColumn("multiselect", nullptr, {{"dropdown_options", {"A", "B"}}});
  // A text is first tried as JSON. A JSON list gives its items, other valid JSON such as "5" or
  // "true" gives no chips, and only text that is not JSON is split at commas, with spaces trimmed
  // and empty pieces dropped. Inside a list the number 5 does become a chip.
  struct Case {
    Json value;
    std::vector<std::string> chips;
  } cases[] = {
      {R"(["A","B"])", {"A", "B"}},
      {"A, B", {"A", "B"}},
      {" A ,, B ", {"A", "B"}},
      {Json::array({"A", 5, Json::array({"x"})}), {"A", "5", "[x]"}},
      {"5", {}},  // valid JSON, not a list
      {"true", {}},
      {R"({"a":1})", {}},
      {Json::array(), {}},
      {"", {}},
      {12, {}},
      {Json::object({{"A", 1}}), {}},
  };
  for (const auto& c : cases) {
    const auto cell = mentorCellsShow(c.value, column);
    std::vector<std::string> texts;
    for (const auto& chip : cell.chips) texts.push_back(chip.text.toStdString());
    EXPECT_EQ(texts, c.chips) << c.value.dump();
    // Without chips the kind is empty, so a cell of kind chips has at least one to paint.
    EXPECT_EQ(cell.kind, c.chips.empty() ? MK::empty : MK::chips) << c.value.dump();
  }
  const auto two = mentorCellsShow("A, B", column);
  ASSERT_EQ(two.chips.size(), 2u);
  EXPECT_EQ(two.chips[1].color, QColor(0x93C47D));  // B is the second option

  for (const char* type : {"dropdown", "autocomplete"}) {
    // The column lists no options, so the colour of Long comes from the word itself.
    const auto chip = mentorCellsShow("Long", mentorCellsColumn(type));
    EXPECT_EQ(chip.kind, MK::chip) << type;
    // The size is asserted first because the next line indexes into the list.
    ASSERT_EQ(chip.chips.size(), 1u);
    EXPECT_EQ(chip.chips[0], (MentorCellChip{"Long", QColor(0x6FA8DC)})) << type;
    EXPECT_EQ(mentorCellsShow("", mentorCellsColumn(type)).kind, MK::empty) << type;
  }
}

TEST(MentorCells, OtherKinds) {
  // A fixed zone keeps the expected days and hours independent of the machine running the test.
  const auto utc = findZone("UTC").zone;
  // The two formatters differ in both settings: f24 puts the month first with a 24 hour clock, f12
  // the day first with AM and PM.
  const DateTimeFormatter f24(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, utc);
  const DateTimeFormatter f12(ResolvedDateFormat::ddmmyyyy, ResolvedTimeFormat::twelveHour, utc);
  // Exactly the length that long text may have: 30 characters are shown whole, and one more cuts
  // the text to 30 and adds three dots.
  const std::string thirty(30, 'x');
  // A boolean is ticked for true and for the exact text "true"; "TRUE" and the number 1 get the
  // cross. Dates that can't be read, including the impossible 2026-02-30, are shown as they were
  // stored. A bare clock time is still put into the chosen format, so 13:07 becomes 1:07 PM.
  struct Case {
    const char* type;
    Json value;
    const DateTimeFormatter* f;
    MK kind;
    std::string text;
    QColor color;
  } cases[] = {
      {"boolean", true, &f24, MK::check, "", kMentorCellsGreen},
      {"boolean", "true", &f24, MK::check, "", kMentorCellsGreen},
      {"boolean", "TRUE", &f24, MK::cancel, "", kMentorCellsRed},
      {"boolean", false, &f24, MK::cancel, "", kMentorCellsRed},
      {"boolean", 1, &f24, MK::cancel, "", kMentorCellsRed},
      {"date", "2026-03-14T10:00:00Z", &f24, MK::text, "03.14.2026", kMentorCellsValue},
      {"date", "2026-03-14T10:00:00Z", &f12, MK::text, "14.03.2026", kMentorCellsValue},
      {"date", "2026-02-30", &f24, MK::text, "2026-02-30", kMentorCellsValue},
      {"time", "2026-03-14T15:05:00Z", &f12, MK::text, "3:05 PM", kMentorCellsValue},
      {"time", "13:07", &f12, MK::text, "1:07 PM", kMentorCellsValue},
      {"time", "13:07", &f24, MK::text, "13:07", kMentorCellsValue},
      {"datetime", "2026-03-14T15:05:00Z", &f24, MK::text, "Sat Mar 14 15:05", kMentorCellsValue},
      {"datetime", "yesterday", &f24, MK::text, "yesterday", kMentorCellsValue},
      {"longtext", thirty + "y", &f24, MK::notes, thirty + "...", kMentorCellsValue},
      {"longtext", thirty, &f24, MK::notes, thirty, kMentorCellsValue},
      {"computed", 2.5, &f24, MK::text, "2.5", QColor(0x9E9EA3)},
      {"duration", 5, &f24, MK::text, "5", kMentorCellsValue},
      {"text", Json::array({"a", "b"}), &f24, MK::text, "[a, b]", kMentorCellsValue},
      {"file", "chart.png", &f24, MK::text, "chart.png", kMentorCellsValue},
  };
  for (const auto& c : cases) {
    const auto cell = mentorCellsShow(c.value, mentorCellsColumn(c.type), *c.f);
    EXPECT_EQ(cell.kind, c.kind) << c.type << " " << c.value.dump();
    EXPECT_EQ(cell.text.toStdString(), c.text) << c.type << " " << c.value.dump();
    EXPECT_EQ(cell.color, c.color) << c.type << " " << c.value.dump();
  }
  // Checked apart from the table, which has no entry for the italic flag.
  EXPECT_TRUE(mentorCellsShow(1, mentorCellsColumn("computed")).italic);
  // Counted in UTF-16 units, not bytes: 29 letters and two accented ones are 31 units.
  const QString wide = QString(29, 'a') + QString::fromUtf8("\xC3\xA9\xC3\xA9");
  // The first 30 units are the 29 letters and the first accented one. A cut after 30 bytes would
  // split that letter in half.
  EXPECT_EQ(mentorCellsShow(wide.toStdString(), mentorCellsColumn("longtext")).text, wide.left(30) + "...");
  // A missing value shows nothing whatever the type; a column without a type is text.
  for (const char* type : {"number", "boolean", "dropdown", "multiselect", "date", "text"}) {
    EXPECT_EQ(buildMentorCell(nullptr, type, mentorCellsColumn(type), f24).kind, MK::empty) << type;
    // A default Json is null, so a cell that holds null and a cell that isn't there are treated
    // alike.
    const Json null;
    EXPECT_EQ(buildMentorCell(&null, type, mentorCellsColumn(type), f24).kind, MK::empty) << type;
  }
  EXPECT_EQ(mentorCellDataType(Json{{"id", "x"}}), "text");
}

TEST(MentorCells, ValuesOfTheWrongTypeNeverThrow) {
  // Among these are texts for numbers that are not finite, "1e400", which is beyond the range of a
  // double, an unsigned value too big for a signed 64 bit integer, and JSON text that breaks off.
  // Each one meets each type and semantic type below, 12 x 12 x 3 = 432 cells.
  const Json values[] = {Json::object({{"k", Json::array({1, 2})}}), Json::array({Json::array({"deep"})}), "NaN",
                         "-Infinity", 1e308, -1e308, "1e400", std::numeric_limits<long long>::max(),
                         18446744073709551615ull, "[1,", "{}", Json::array()};
  const char* types[] = {"number", "dropdown", "autocomplete", "multiselect", "boolean", "date", "time",
                         "datetime", "longtext", "computed", "text", "conditions"};
  for (const char* type : types)
    for (const Json& v : values) {
      for (const char* semantic : {"PNL_NET", "NET_RISK_RESULT", "ENTRY_PRICE"}) {
        // The column is damaged as well: its colours are broken JSON text, and its options are a
        // number where a list belongs.
        const Json column = mentorCellsColumn(type, semantic, {{"dropdown_option_colors", "{oops"}, {"dropdown_options", 7}});
        EXPECT_NO_THROW((void)mentorCellsShow(v, column)) << type << " " << v.dump();
      }
    }
  // The text NaN under a profit column gets neither the gain nor the loss colour.
  EXPECT_EQ(mentorCellsShow("NaN", mentorCellsColumn("number", "PNL_NET")).color, kMentorCellsValue);
}

TEST(MentorCells, PictureOfARow) {
  // Columns, values and widths run in parallel, eleven of each. A new cell needs an entry in all
  // three, since the loop below takes its length from this array alone.
  const Json columns[] = {
      mentorCellsColumn("datetime"),
      mentorCellsColumn("dropdown", nullptr, {{"dropdown_options", {"Long", "Short"}}}),
      mentorCellsColumn("number", "PNL_NET"),
      mentorCellsColumn("number", "PNL_NET"),
      mentorCellsColumn("number", "NET_RISK_RESULT"),
      mentorCellsColumn("number", "ENTRY_PRICE"),
      mentorCellsColumn("multiselect", nullptr, {{"dropdown_options", {"FOMO", "Calm", "Revenge"}}}),
      mentorCellsColumn("boolean"),
      mentorCellsColumn("boolean"),
      mentorCellsColumn("longtext"),
      mentorCellsColumn("computed"),
  };
  const Json values[] = {"2026-03-14T15:05:00Z", "Short", -12.5, 12.5, 2, 4512.25, R"(["FOMO","Calm","Revenge"])",
                         true, "TRUE", "Waited for the retest, then sized up too early", "4h 10m"};
  const int widths[] = {130, 70, 70, 70, 50, 80, 170, 30, 30, 220, 70};
  // The widths add up to 990 pixels, which is the width of the picture.
  int total = 0;
  for (int w : widths) total += w;
  QImage image(total, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(colors::surface);
  QPainter p(&image);
  int x = 0;
  for (size_t i = 0; i < std::size(columns); ++i) {
    const auto cell = mentorCellsShow(values[i], columns[i]);
    // Eight pixels are left free on each side, so a boolean column of 30 has 14 for its mark.
    paintMentorCell(p, QRectF(x + 8, 0, widths[i] - 16, 24), cell);
    x += widths[i];
  }
  // The painter has to be finished with the image before the image is saved. Only the saving is
  // checked; how the row looks is for a person to judge.
  p.end();
  EXPECT_TRUE(image.save(test::screensDir() + "/mentor_cells_row.png"));
}

}  // namespace
}  // namespace vp::ui_tests
