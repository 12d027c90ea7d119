// The study card: its relative date, the answer summary and prerequisite lines it works out,
// its menu, and that a write to another study leaves its glimpse alone.
#include "presentation/screens/research/study_card.h"

#include <gtest/gtest.h>

#include "../trades/sheet_dialogs_fixture.h"
#include "data/database/daos/research_dao.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/research/research_screen.h"
#include "presentation/theme/app_colors.h"

namespace vp::state_tests {
namespace {

// Checks the card's text functions on hand-built data first, without a widget or a database, and
// then real cards on a research page backed by one. The text functions return coloured spans,
// which the helpers flatten to short strings so that a whole line, colours included, is one
// comparison. The page test relies on counters in the cards to tell which of them recomputed after
// a write.
const date::time_zone* cardZone(const char* name) { return findZone(name).zone; }

class StudyCardMachineZone {
 public:
  explicit StudyCardMachineZone(const char* name) { setLocalZoneForTesting(cardZone(name)); }
  ~StudyCardMachineZone() { setLocalZoneForTesting(nullptr); }
};

DateTimeFormatter cardFormatter() {
  return DateTimeFormatter(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, cardZone("Europe/Berlin"));
}

// The keys stay in the order given, and that order matters: it decides which keys make it into the
// summary.
db::StudyStatistics stats(std::vector<db::StudyStatistics::KeyCounts> keys) { return db::StudyStatistics{std::move(keys)}; }

db::TemplateColumn column(const std::string& id, const std::string& name, const std::string& type, bool visible = true) {
  db::TemplateColumn c;
  c.id = id;
  c.displayName = name;
  c.dataType = type;
  c.isVisible = visible;
  return c;
}

// A line flattened: "text[color]" per span, colours as g (accent), r (error), - (other).
std::string flat(const StudyCardLine& line) {
  // A colour other than accent and error becomes a dash, so a wrong neutral shade would go
  // unnoticed here.
  std::string out;
  for (const auto& span : line) {
    const char tint = span.color == colors::accent ? 'g' : span.color == colors::error ? 'r' : '-';
    out += span.text.toStdString() + "[" + tint + "]";
  }
  return out;
}
std::vector<std::string> flat(const QList<StudyCardLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(flat(l));
  return out;
}

// Days are elapsed hours divided by 24, not calendar days: 25 h and 47 h both give 1, "Yesterday",
// and 167 h gives 6. From 168 h, seven full days, the date itself is shown. Negative ages count as
// today.
TEST(StudyCardText, RelativeDateCountsWholeDaysOfElapsedTime) {
  const auto f = cardFormatter();
  const int64_t now = 1'750'000'000;
  const int64_t h = 3600;
  const std::pair<int64_t, std::string> cases[] = {
      {23 * h, "Today"},      {25 * h, "Yesterday"}, {47 * h, "Yesterday"}, {72 * h, "3d ago"},
      {167 * h, "6d ago"},    {-3 * 24 * h, "Today"},  // a device clock ahead of this one
      {168 * h, f.dateNamedCompact((now - 168 * h) * 1000)},
  };
  for (const auto& [ago, expected] : cases)
    EXPECT_EQ(studyCardRelativeDate(now - ago, now, f).toStdString(), expected) << ago / h << " h";
}

TEST(StudyCardText, SummaryLinesByAnswerKind) {
  // The times in the cases carry no zone, so they are read on the machine's clock. Pinning it to
  // the formatter's zone keeps 09:10 in the 09:00 slot.
  StudyCardMachineZone machine("Europe/Berlin");
  const auto f = cardFormatter();
  const std::vector<db::TemplateColumn> columns = {column("held", "Held?", "text"), column("win", "Win", "boolean"),
                                                   column("t", "Entry", "time"), column("dir", "Bias", "dropdown"),
                                                   column("sz", "Size", "number")};
  struct Case {
    const char* name;
    db::StudyStatistics stats;
    std::vector<std::string> lines;
  };
  // Shares are of all the answers to a key: two of three times in one hour give 67%, and 2 of 5
  // gives 40%. In the case with five keys the meta key takes no place, but the empty one does:
  // dir, sz and win use up the three, so held is left out and only two lines appear.
  const Case cases[] = {
      {"yes/no text counts as boolean", stats({{"held", {{"Yes", 2}, {"no", 1}}}}), {"Held?: [-]67%[g] [-]33%[r]"}},
      {"true/false", stats({{"win", {{"true", 1}, {"false", 1}}}}), {"Win: [-]50%[g] [-]50%[r]"}},
      {"yes 1 no 2", stats({{"held", {{"yes", 1}, {"no", 2}}}}), {"Held?: [-]33%[g] [-]67%[r]"}},
      {"busiest hour", stats({{"t", {{"2024-03-05T09:10:00", 1}, {"2024-03-06T09:50:00", 1}, {"2024-03-07T14:05:00", 1}}}}),
       {"Entry: [-]09:00–10:00 67%[-]"}},
      {"time without a parse", stats({{"t", {{"soon", 3}}}}), {}},
      {"top answer, first on a tie", stats({{"dir", {{"Long", 2}, {"Short", 2}, {"Flat", 1}}}}), {"Bias: [-]Long 40%[-]"}},
      {"number formatted", stats({{"sz", {{"1234.5678", 1}}}}), {"Size: [-]1,234.56 100%[-]"}},
      {"unknown key as text", stats({{"zz", {{"12.50", 1}}}}), {"zz: [-]12.50 100%[-]"}},
      {"meta keys skipped, three keys at most, an empty one still counted",
       stats({{"_direction", {{"long", 4}}}, {"dir", {{"Long", 1}}}, {"sz", {}}, {"win", {{"true", 1}}},
              {"held", {{"Yes", 1}}}}),
       {"Bias: [-]Long 100%[-]", "Win: [-]100%[g] [-]0%[r]"}},
      {"only meta keys", stats({{"_session", {{"NY", 1}}}}), {}},
  };
  for (const auto& k : cases) EXPECT_EQ(flat(studyCardSummaryLines(k.stats, columns, f)), k.lines) << k.name;
}

// An answer key is a column id and a prerequisite's index. In the first case Trend has two yes of
// two, Volume two no, and News one of each, so 100% is best and 0% worst while 50% is not shown.
// The answer under the invisible column is ignored, or Volume would not be at 0%.
TEST(StudyCardText, PrerequisiteBestAndWorst) {
  const std::vector<db::TemplateColumn> columns = {column("c1", "A", "boolean"), column("c2", "B", "boolean"),
                                                   column("hid", "Hidden", "boolean", false)};
  auto entry = [](Json data) {
    db::ResearchEntry e;
    e.data = std::move(data);
    return e;
  };
  // The index in an answer key points into this list: 0 is Trend, 1 Volume, 2 News.
  const std::string three = R"({"prerequisites":["Trend","Volume","News"]})";
  struct Case {
    const char* name;
    std::optional<std::string> filter;
    std::vector<db::ResearchEntry> entries;
    std::vector<std::string> lines;
  };
  // Only real booleans are scored: the text "yes" for Trend leaves Volume as the single scored
  // one, and then no worst line is shown. On a tie the first in the list is best and the last is
  // worst. A filter that cannot be used gives no lines instead of an error.
  const Case cases[] = {
      {"best and worst",
       three,
       {entry({{"c1:0", true}, {"c2:0", true}, {"c1:1", false}, {"c1:2", true}, {"c2:2", false}, {"hid:1", true}}),
        entry({{"c1:1", false}})},
       {"↑ Best: [g]Trend [-]100%[g]", "↓ Worst: [r]Volume [-]0%[r]"}},
      {"one scored: best only", three, {entry({{"c1:1", true}, {"c1:0", "yes"}})}, {"↑ Best: [g]Volume [-]100%[g]"}},
      {"equal scores keep their order", three, {entry({{"c1:0", true}, {"c1:2", true}})},
       {"↑ Best: [g]Trend [-]100%[g]", "↓ Worst: [r]News [-]100%[r]"}},
      {"no entries", three, {}, {}},
      {"filter not JSON", std::string("{not json"), {entry({{"c1:0", true}})}, {}},
      {"filter not an object", std::string("[1,2]"), {entry({{"c1:0", true}})}, {}},
      {"prerequisites not texts", std::string(R"({"prerequisites":["a",2]})"), {entry({{"c1:0", true}})}, {}},
      {"no filter", std::nullopt, {entry({{"c1:0", true}})}, {}},
  };
  for (const auto& k : cases) EXPECT_EQ(flat(studyCardPrerequisiteLines(k.filter, k.entries, columns)), k.lines) << k.name;
}

TEST(StudyCardText, MenuFollowsGroupsAndMentor) {
  auto labels = [](const QList<AppMenuItem>& items) {
    QStringList out;
    for (const auto& i : items) out << (i.isDivider ? QStringLiteral("—") : i.label);
    return out;
  };
  // These have to be declared before the cases, which hold references to the studies and group
  // lists rather than copies.
  db::ResearchStudy loose, inG1;
  inG1.groupId = "g1";
  const std::vector<db::ResearchGroup> none, onlyG1 = {{"g1", "u", "Morning"}},
                                             two = {{"g1", "u", "Morning"}, {"g2", "u", "Close"}};
  struct Case {
    const char* name;
    const db::ResearchStudy& study;
    const std::vector<db::ResearchGroup>& groups;
    bool mentor, shared;
    QStringList labels;
  };
  // The study's own group is never offered as a target. With no other group left, the whole move
  // section goes, header and divider included, but removing from the group stays possible.
  const Case cases[] = {
      {"no mentor, no groups", loose, none, false, false, {"Export CSV", "Edit Study", "Delete Study"}},
      {"mentor, loose study", loose, two, true, false,
       {"Share to mentor", "—", "Move to Group", "Morning", "Close", "—", "Export CSV", "Edit Study", "Delete Study"}},
      {"shared, in the only group", inG1, onlyG1, true, true,
       {"Disconnect", "—", "Remove from Group", "Export CSV", "Edit Study", "Delete Study"}},
      {"in one of two groups", inG1, two, false, false,
       {"Move to Group", "Close", "—", "Remove from Group", "Export CSV", "Edit Study", "Delete Study"}},
  };
  for (const auto& k : cases) EXPECT_EQ(labels(studyCardMenuItems(k.study, k.groups, k.mentor, k.shared)), k.labels) << k.name;
  const auto items = studyCardMenuItems(inG1, two, false, false);
  // The header is an ordinary item made unselectable; without that, a tap on it would count as a
  // choice.
  EXPECT_FALSE(items[0].enabled);  // the header
  // A group item carries the group's id as its value, while its label is only the name.
  EXPECT_EQ(items[1].value.toString(), QStringLiteral("g2"));
  EXPECT_TRUE(items.back().destructive);
}

// ---------------------------------------------------------------- cards on the page

class StudyCardScreenTest : public SheetDialogsTest {
 protected:
  // The page was built on the fixture's container and window, so it has to go before the base
  // class takes those down. Deleting a null pointer is harmless if a test never made one.
  void TearDown() override {
    delete screen;
    SheetDialogsTest::TearDown();
  }
  // Ids are derived from the study's id: "t-" for its template and "q-" for its single question.
  // addEntry depends on the second form to address the answer.
  void addStudy(const std::string& id, const std::string& name, std::optional<std::string> ticker = std::nullopt,
                std::optional<std::string> description = std::nullopt) {
    addTemplate("t-" + id, "Research: " + name, false, false, true);
    conn().run("INSERT INTO research_studies (id, user_id, name, description, template_id, ticker, source, "
               "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 'trades', 0, 0)",
               id, std::string(kUser), name, description, "t-" + id, ticker);
    conn().run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, is_visible, "
               "width, created_at, updated_at) VALUES (?, ?, 'Held?', 'boolean', 0, 1, 120, 0, 0)",
               "q-" + id, "t-" + id);
  }
  // Writes through the DAO rather than raw SQL, and the test below expects the page to pick up
  // such a write by itself.
  std::string addEntry(const std::string& study, bool held) {
    return db::ResearchDao(*db).createEntry(Json{{"q-" + study, held}}, study, kUser);
  }
  ResearchScreen* screen = nullptr;
};

TEST_F(StudyCardScreenTest, AnEntryInOneStudyRecomputesThatCardOnly) {
  addStudy("a", "Opening range", std::string("NQ"), std::string("Does the first 15-minute range hold into lunch?"));
  addStudy("b", "London sweep");
  addEntry("a", true);
  addEntry("a", true);
  addEntry("a", false);
  addEntry("b", true);
  screen = new ResearchScreen(c(), {}, &window);
  screen->setGeometry(window.rect());
  screen->show();
  test::settle();
  StudyCard* a = screen->cardFor("a");
  StudyCard* b = screen->cardFor("b");
  // Both pointers are used from here on, so a missing card has to stop the test.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->glimpse(), StudyCard::Glimpse::lines);
  // Two yes of three entries: 67% and 33%.
  EXPECT_EQ(flat(a->lines()), std::vector<std::string>{"Held?: [-]67%[g] [-]33%[r]"});
  EXPECT_EQ(b->entriesText(), QStringLiteral("1 entries"));
  EXPECT_EQ(a->entriesText(), QStringLiteral("3 entries"));
  grab(QStringLiteral("research_cards"));
  // Taken once the page has settled, so the runs of the first load are not counted as a reaction
  // to the next write.
  const int runsA = a->glimpseRuns(), runsB = b->glimpseRuns();
  addEntry("a", false);
  test::settle();
  // Comparing pointers shows that the page updated its cards in place; rebuilt cards would start
  // their counters afresh and make the comparisons below meaningless.
  EXPECT_EQ(screen->cardFor("a"), a);  // the same cards stay
  EXPECT_EQ(screen->cardFor("b"), b);
  // More runs are allowed for the study written to, since one write may cause several. The other
  // card must match exactly: a single extra run would mean that it reacts to foreign entries.
  EXPECT_GT(a->glimpseRuns(), runsA);
  EXPECT_EQ(b->glimpseRuns(), runsB);
  // The added no makes it two of four.
  EXPECT_EQ(flat(a->lines()), std::vector<std::string>{"Held?: [-]50%[g] [-]50%[r]"});
}

}  // namespace
}  // namespace vp::state_tests
