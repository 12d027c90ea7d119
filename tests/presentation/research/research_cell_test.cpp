// How a research answer looks by its column's data type and which editor opens on it.
#include "presentation/screens/research/table/research_cell.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "../trades/sheet_dialogs_fixture.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/trades/widgets/cell_editors/boolean_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/multiselect_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/text_cell_editor.h"

namespace vp::state_tests {
namespace {

using research::CellDisplay;
using ResearchCellKind = CellDisplay::Kind;

// A null Json means "leave this setting unset" and differs from an empty list. The column goes
// through prepareColumn, so the tests work on the same prepared form that the display and editor
// functions take.
research::PreparedColumn researchCellColumn(const std::string& type, Json options = Json(), Json colors = Json()) {
  db::TemplateColumn c;
  c.id = "q";
  c.displayName = "Q";
  c.dataType = type;
  if (!options.is_null()) c.dropdownOptions = options;
  if (!colors.is_null()) c.dropdownOptionColors = colors;
  return research::prepareColumn(c);
}

// The value is a pointer because a missing answer (nullptr) and a stored empty string are
// different inputs and can look different.
CellDisplay researchCellShow(const std::string& type, const Json* v, Json options = Json(), Json colors = Json(),
                 const DateTimeFormatter& f = DateTimeFormatter()) {
  return research::prepareCellDisplay(v, researchCellColumn(type, std::move(options), std::move(colors)), f);
}

TEST(ResearchCell, DisplaysByType) {
  const Json t("true"), yes("yes"), f(false), num(1234.5678), empty(""), abc("abc"), clock("09:30"), list("solo"),
      d("2024-01-05");
  // The boolean rows accept the string "true" as true, while "yes" counts as false and only a
  // missing answer is boolNone. In the number rows 1234.5678 is cut to 1,234.56, not rounded to
  // 1,234.57, and letters are shown as they are. An empty string is blank under number but a dash
  // under text.
  struct Case {
    const char* type;
    const Json* value;
    ResearchCellKind kind;
    QString text;
  } cases[] = {
      {"boolean", &t, ResearchCellKind::boolTrue, {}},     {"boolean", &yes, ResearchCellKind::boolFalse, {}},
      {"boolean", &f, ResearchCellKind::boolFalse, {}},    {"boolean", nullptr, ResearchCellKind::boolNone, {}},
      {"number", &num, ResearchCellKind::number, "1,234.56"}, {"number", &abc, ResearchCellKind::number, "abc"},
      {"number", &empty, ResearchCellKind::blank, {}},     {"number", nullptr, ResearchCellKind::dash, {}},
      {"text", &empty, ResearchCellKind::dash, {}},        {"time", &clock, ResearchCellKind::time, "09:30"},
      {"date", &d, ResearchCellKind::text, "2024-01-05"},  {"duration", &clock, ResearchCellKind::text, "09:30"},
      {"multiselect", &num, ResearchCellKind::chips, {}},  {"text", &num, ResearchCellKind::text, "1234.5678"},
  };
  for (const auto& c : cases) {
    const auto shown = researchCellShow(c.type, c.value);
    EXPECT_EQ(shown.kind, c.kind) << c.type << " " << (c.value ? c.value->dump() : "none");
    // An empty expected text means the row checks the kind only, so a row with {} makes no
    // statement about the text.
    if (!c.text.isEmpty()) { EXPECT_EQ(shown.text, c.text) << c.type; }
  }
  // A multiselect answer may be a bare string instead of a list. It is read as one chip, while an
  // empty list below counts as no answer.
  const auto one = researchCellShow("multiselect", &list, Json::array({"solo"}));
  ASSERT_EQ(one.chips.size(), 1u);
  EXPECT_EQ(one.chips[0].first, QStringLiteral("solo"));
  const Json emptyList = Json::array();
  EXPECT_EQ(researchCellShow("multiselect", &emptyList).kind, ResearchCellKind::dash);
}

TEST(ResearchCell, TimeReadsInTheDisplayZone) {
  // Monday 2024-03-04 02:00 UTC is Sunday 21:00 five hours behind.
  const auto zone = findZone("America/New_York");
  // Stops here if the time zone database lacks the zone, since the formatter below needs it.
  ASSERT_TRUE(zone);
  const DateTimeFormatter f(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, zone.zone);
  const Json v("2024-03-04T02:00:00Z");
  // New York is still on standard time on this date, so 02:00 minus five hours crosses midnight:
  // weekday and day of the month must both move back, not just the hour.
  EXPECT_EQ(researchCellShow("time", &v, {}, {}, f).text, QStringLiteral("Sun Mar 3 21:00"));
}

TEST(ResearchCell, ChipColours) {
  const Json a("A"), b("B"), other("zzz");
  const auto opts = Json::array({"A", "B"});
  // Eight hex digits carry a leading alpha of 80. The expected colour is fully opaque and QColor
  // compares alpha too, so the chip must drop it.
  EXPECT_EQ(researchCellShow("dropdown", &a, opts, {{"A", "#80E06666"}}).chips[0].second, QColor(0xE0, 0x66, 0x66));
  // A colour that cannot be read falls back to a default instead of failing. An answer that is not
  // among the options, checked next, gets a neutral grey.
  EXPECT_EQ(researchCellShow("dropdown", &b, opts, {{"B", "nothex"}}).chips[0].second, QColor(0x6F, 0xA8, 0xDC));
  EXPECT_EQ(researchCellShow("dropdown", &other, opts).chips[0].second, QColor(0x9E, 0x9E, 0xA3));
}

class ResearchCellEditorTest : public SheetDialogsTest {
 protected:
  // Clears the recorded commits first, so each editor is judged on its own. Of the three callbacks
  // only the commit is recorded; the second does nothing and the third is left empty.
  QWidget* edit(const std::string& type, const Json* v, Json options = Json()) {
    committed.clear();
    auto* w = research::buildResearchCellEditor(
        c(), v, researchCellColumn(type, std::move(options)),
        {[this](std::optional<Json> j) { committed.push_back(j); }, [] {}, {}}, &window);
    w->setGeometry(10, 10, 160, 24);
    w->show();
    test::settle();
    return w;
  }
  // One element per commit. A nullopt element means the editor committed "no answer", which is not
  // the same as an empty vector, where nothing was committed.
  std::vector<std::optional<Json>> committed;
};

TEST_F(ResearchCellEditorTest, EditorsByTypeAndWhatTheyCommit) {
  const Json twelve(12.0), solo("solo"), d("2024-01-05");
  auto* number = qobject_cast<TextCellEditor*>(edit("number", &twelve));
  ASSERT_NE(number, nullptr);
  // The stored 12.0 opens without a decimal part. The text typed next has a thousands comma, which
  // must be stripped before parsing so that 1250.5 is committed as a number, not as a string.
  EXPECT_EQ(number->field()->text(), QStringLiteral("12"));
  number->field()->setText(QStringLiteral("1,250.5"));
  QTest::keyClick(number->field(), Qt::Key_Return);
  test::settle();
  // Guards the index below and shows that Return commits exactly once.
  ASSERT_EQ(committed.size(), 1u);
  EXPECT_EQ(committed[0], Json(1250.5));
  delete number;

  auto* letters = qobject_cast<TextCellEditor*>(edit("number", nullptr));
  letters->field()->setText(QStringLiteral("x"));
  QTest::keyClick(letters->field(), Qt::Key_Return);
  test::settle();
  ASSERT_EQ(committed.size(), 1u);
  // Letters in a number column commit an empty answer rather than the text "x".
  EXPECT_EQ(committed[0], std::nullopt);
  delete letters;

  auto* text = qobject_cast<TextCellEditor*>(edit("date", &d));
  ASSERT_NE(text, nullptr);  // free text for date, datetime and duration
  EXPECT_EQ(text->field()->text(), QStringLiteral("2024-01-05"));
  delete text;

  // The stored answer is a bare string here as well, and the editor must open with it already
  // selected.
  auto* multi = qobject_cast<MultiselectCellEditor*>(edit("multiselect", &solo, Json::array({"solo", "x"})));
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->selectedTags(), std::vector<std::string>{"solo"});
  delete multi;

  const Json t("true");
  EXPECT_NE(qobject_cast<BooleanCellEditor*>(edit("boolean", &t)), nullptr);
}

}  // namespace
}  // namespace vp::state_tests
