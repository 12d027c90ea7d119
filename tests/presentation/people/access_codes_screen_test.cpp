// The access-codes screen and its generate dialog: the codes' shape, single and bulk runs,
// the form's errors, copying, revoking, the tables' cells and sorting, and a picture; codes
// live in the team state only, so a roster read from the server drops them.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "domain/teams/team_roster.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/access_codes/access_codes_screen.h"
#include "presentation/screens/groups/group_editor_dialog.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/theme/app_theme.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "presentation/widgets/pickers/time_entry.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/cloud/cloud_test_support.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"
#include "support/screens_dir.h"
#include "presentation/people/people_test_support.h"

namespace vp::test {
namespace {

using teams::TeamAccessCode;
using teams::TeamCodeStatus;
using teams::TeamRole;
using teams::TeamTime;

// The demo team of a notifier without a backend, on a screen.
class AccessCodesTest : public ::testing::Test {
 protected:
  // Shared with the provider override below, so a test can read back what the screen or the dialog
  // copied.
  std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
  // Members are destroyed in reverse order, so window and the screen it owns go before this
  // container, which the screen was given. Keep it declared above window.
  state::ProviderContainer c{std::vector<state::Override>{
      state::clipboardProvider.overrideWithValue(std::shared_ptr<Clipboard>(clipboard))}};
  QWidget window;
  // Owned by window as its Qt parent, so nothing here deletes it.
  AccessCodesScreen* screen = nullptr;

  void SetUp() override {
    window.resize(1280, 860);
    screen = new AccessCodesScreen(c, &window);
    // No layout sizes the screen, so it is given the window's rectangle by hand.
    screen->setGeometry(window.rect());
    window.show();
    peopleSettle();
  }
  void TearDown() override {
    // The zone one test sets would otherwise carry over into the next. Resetting it here also
    // covers a test that a failed ASSERT ended early.
    setLocalZoneForTesting(nullptr);
    peopleCloseOverlays(&window);
  }
  state::TeamNotifier& team() { return c.notifier(state::teamProvider); }
  // Reads the provider anew on each call. A test that compares before and after therefore stores
  // the size, not the reference.
  const std::vector<TeamAccessCode>& codes() { return c.read(state::teamCodesProvider); }
  // Opens the dialog through the screen's own generate and returns null if none appeared.
  // findChild returns one match, so an earlier dialog must be closed first; that is why the loops
  // below end with peopleCloseOverlays.
  GenerateCodeDialog* open(bool bulk) {
    screen->generate(bulk ? "bulk" : "single");
    peopleSettle();
    return window.findChild<GenerateCodeDialog*>();
  }
};

// The 14 characters are a six-character prefix, whose letter follows the role (M for mentor, T for
// trader), and eight symbols from an alphabet of 32: 24 letters and 8 digits.
TEST_F(AccessCodesTest, ACodeHasFourteenCharactersWithoutIOrO) {
  const auto made = team().bulkGenerateCodes(200, "Shape", TeamRole::mentor, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_EQ(made.size(), 200u);
  const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::set<char> seen;
  for (const auto& code : made) {
    ASSERT_EQ(code.code.size(), 14u) << code.code;
    EXPECT_EQ(code.code.substr(0, 6), "PLX-M-");
    for (char ch : code.code.substr(6)) {
      EXPECT_NE(alphabet.find(ch), std::string::npos) << code.code;
      seen.insert(ch);
    }
  }
  // seen holds just the characters after the prefix, so the prefix cannot affect this check or the
  // next.
  EXPECT_FALSE(seen.count('I') || seen.count('O') || seen.count('0') || seen.count('1'));
  // 200 codes of 8 symbols make 1600 draws, about 50 for each of the 32 symbols if they are spread
  // evenly. More than 25 different ones is a loose bound that chance will hardly miss.
  EXPECT_GT(seen.size(), 25u) << "the symbols spread over the alphabet";
  EXPECT_EQ(team().generateCode("T", TeamRole::trader, std::nullopt, std::nullopt, std::nullopt).code.substr(0, 6), "PLX-T-");
}

TEST_F(AccessCodesTest, ABulkRunOfThreeNumbersItsLabelsAndShowsNewestFirst) {
  auto* d = open(true);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title(), "Bulk generate codes");
  EXPECT_EQ(d->countField()->text(), "10");
  EXPECT_EQ(d->role(), TeamRole::trader);
  EXPECT_EQ(d->labelField()->placeholderText(), "Label prefix (e.g. Spring intake)");
  peopleTap(d->roleButton(TeamRole::mentor));
  // The demo team already has codes, so the counts are taken before the run and later checks look
  // at the difference. The trader count must stay as it is, because this run makes mentor codes.
  const size_t base = codes().size();
  const int mentorCodes = screen->mentorBlock()->table()->rowCount();
  const QString traderCount = screen->traderBlock()->countText();
  // The spaces around both inputs are dropped: "  prefix " becomes the stem of "prefix 1", and " 3
  // " is read as 3.
  d->labelField()->setText("  prefix ");
  d->countField()->setText(" 3 ");
  peopleTap(d->generateButton());
  ASSERT_TRUE(d->showsSuccess());
  EXPECT_EQ(d->title(), "3 codes generated");
  std::vector<std::string> labels;
  for (const auto& code : d->generated()) labels.push_back(code.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"prefix 1", "prefix 2", "prefix 3"})) << "the success list in made order";
  ASSERT_EQ(codes().size(), base + 3);
  labels.clear();
  for (size_t i = 0; i < 3; ++i) {
    labels.push_back(codes()[i].label);
    EXPECT_EQ(codes()[i].role, TeamRole::mentor);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"prefix 3", "prefix 2", "prefix 1"})) << "the state: newest first";
  EXPECT_EQ(screen->mentorBlock()->countText(), QString::number(mentorCodes + 3));
  EXPECT_EQ(screen->mentorBlock()->table()->rowCount(), mentorCodes + 3);
  EXPECT_EQ(screen->traderBlock()->countText(), traderCount);
  // Copy from the success view.
  ASSERT_EQ(d->copyButtons().size(), 3u);
  // Copy buttons follow the order of generated(), so the second button must copy the second code
  // made.
  peopleTap(d->copyButtons()[1]);
  EXPECT_EQ(clipboard->text(), d->generated()[1].code);
  EXPECT_TRUE(peopleSnacks(&window).contains("Code copied"));
  peopleTap(d->doneButton());
  // Null here means the dialog has been destroyed, not just hidden.
  EXPECT_EQ(window.findChild<GenerateCodeDialog*>(), nullptr);

  // One code in bulk reads "Code generated"; 25 scroll inside the list.
  const struct {
    const char* count;
    const char* title;
  } runs[] = {{"1", "Code generated"}, {"25", "25 codes generated"}};
  for (const auto& r : runs) {
    d = open(true);
    d->labelField()->setText("Run");
    d->countField()->setText(r.count);
    d->generate();
    peopleSettle();
    EXPECT_EQ(d->title(), r.title);
    // The list's height is capped at 280 however many codes it holds.
    EXPECT_LE(d->successList()->height(), 280);
    peopleCloseOverlays(&window);
  }
  // The three runs add 3 + 1 + 25 = 29 codes. The last two dialogs were closed without the done
  // button, so the codes are stored when they are made, not when the dialog is confirmed.
  EXPECT_EQ(codes().size(), base + 3u + 1u + 25u);
}

// The label is checked before the count: the case with an empty label and a count of "0" reports
// the label. A label of spaces counts as empty.
TEST_F(AccessCodesTest, TheFormsErrorsKeepTheFieldsAndMakeNothing) {
  const struct {
    bool bulk;
    const char* label;
    // Null stands for single mode, where the dialog has no count field to fill. Each use of count
    // below must therefore test for null first.
    const char* count;
    const char* error;
  } cases[] = {
      {false, "", nullptr, "Label is required."},
      {false, "   ", nullptr, "Label is required."},
      {true, "", "0", "Label is required."},
      {true, "Cohort", "0", "Count must be a positive number."},
      {true, "Cohort", "", "Count must be a positive number."},
      {true, "Cohort", "   ", "Count must be a positive number."},
      {true, "Cohort", "three", "Count must be a positive number."},
      {true, "Cohort", "-2", "Count must be a positive number."},
      {true, "Cohort", "2.5", "Count must be a positive number."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.label) + " / " + (k.count ? k.count : "(single)"));
    // Taken anew in each pass, because every case ends with a successful run that adds codes.
    const size_t made = codes().size();
    auto* d = open(k.bulk);
    ASSERT_NE(d, nullptr);
    if (!k.bulk) {
      EXPECT_EQ(d->countField(), nullptr) << "no count in single mode";
    }
    d->labelField()->setText(k.label);
    // A valid entry in a field the error is not about, to show that a failed run leaves it alone.
    d->maxUsesField()->setText("12");
    if (k.count) d->countField()->setText(k.count);
    peopleTap(d->generateButton());
    EXPECT_EQ(d->errorText(), k.error);
    EXPECT_FALSE(d->showsSuccess());
    EXPECT_EQ(codes().size(), made);
    EXPECT_EQ(d->labelField()->text(), k.label);
    EXPECT_EQ(d->maxUsesField()->text(), "12");
    if (k.count) {
      EXPECT_EQ(d->countField()->text(), k.count);
    }
    // A later successful run clears the error.
    d->labelField()->setText("Fixed");
    if (k.count) d->countField()->setText("2");
    d->generate();
    EXPECT_TRUE(d->showsSuccess());
    EXPECT_TRUE(d->errorText().isEmpty());
    // The corrected form makes 2 codes in bulk mode, from the new count, and 1 in single mode.
    EXPECT_EQ(codes().size(), made + (k.bulk ? 2 : 1));
    peopleCloseOverlays(&window);
  }
}

// The text is trimmed and must be a whole number that fits an int: " 10 " gives 10, while "2.5"
// and 99999999999 give no maximum. Such text raises no error, unlike a bad count. 0 and -3 are
// whole numbers and are stored as typed.
TEST_F(AccessCodesTest, MaxUsesThatIsNotAWholeNumberMeansUnlimited) {
  const struct {
    const char* text;
    std::optional<int> maxUses;
  } cases[] = {{"", std::nullopt}, {"  ", std::nullopt}, {"ten", std::nullopt}, {"2.5", std::nullopt},
               {"99999999999", std::nullopt}, {" 10 ", 10}, {"0", 0}, {"-3", -3}};
  for (const auto& k : cases) {
    auto* d = open(false);
    d->labelField()->setText("Uses");
    d->maxUsesField()->setText(k.text);
    d->generate();
    ASSERT_TRUE(d->showsSuccess()) << k.text;
    EXPECT_EQ(d->generated()[0].maxUses, k.maxUses) << k.text;
    // New codes go to the front of the state, so front() is the one just made.
    EXPECT_EQ(codes().front().maxUses, k.maxUses) << k.text;
    peopleCloseOverlays(&window);
  }
  // A code built by default has no maximum, which is shown as the infinity sign.
  TeamAccessCode code;
  code.usesCount = 3;
  EXPECT_EQ(accessCodeUses(code), QString::fromUtf8("3 / ∞"));
  code.usesCount = 10;
  code.maxUses = 10;
  EXPECT_EQ(accessCodeUses(code), "10 / 10");
}

TEST_F(AccessCodesTest, CopyRevokeAndTheTablesCellsAndSorting) {
  // The empty text can be read from the table even while it has rows.
  EXPECT_EQ(screen->mentorBlock()->table()->emptyText(), "No mentor codes yet.");
  EXPECT_EQ(screen->traderBlock()->table()->emptyText(), "No trader codes yet.");
  const auto& groups = c.read(state::teamGroupsProvider);
  ASSERT_FALSE(groups.empty());
  const TeamTime soon = teams::teamNow() + std::chrono::hours(24 * 3);
  // The three codes differ on purpose: beta has a group and a maximum, Alpha has an expiry and
  // gamma has neither. The sorts by expiry and by group thus meet both filled and blank cells.
  team().generateCode("beta", TeamRole::trader, groups[0].id, std::nullopt, 5);
  team().generateCode("Alpha", TeamRole::trader, std::nullopt, soon, std::nullopt);
  team().generateCode("gamma", TeamRole::trader, std::nullopt, std::nullopt, std::nullopt);
  peopleSettle();
  auto* t = screen->traderBlock()->table();
  const auto labels = [&] {
    std::vector<std::string> out;
    for (const auto& code : t->sortedRows()) out.push_back(code.label);
    return out;
  };
  // Fetches the rows again on each call, since every caption tap can reorder them.
  const auto rowsOf = [&] { return t->sortedRows(); };
  {
    const auto r = rowsOf();
    // Comparing neighbours is enough to show that the whole list is in order. No sort has been
    // tapped yet, so this is the table's initial order.
    for (size_t i = 1; i < r.size(); ++i)
      EXPECT_LE(QString::fromStdString(r[i - 1].label).toLower(), QString::fromStdString(r[i].label).toLower());
    const auto l = labels();
    EXPECT_LT(std::find(l.begin(), l.end(), "Alpha") - l.begin(), std::find(l.begin(), l.end(), "beta") - l.begin())
        << "by label, case-insensitive";
  }
  t->tapCaption(AccessCodesScreen::expires);
  {
    const auto r = rowsOf();
    // Turns true at the first undated code; a dated code after that fails the check. The final
    // EXPECT_TRUE makes sure an undated code was met, as the loop would otherwise prove nothing.
    bool never = false;
    for (const auto& code : r) {
      if (!code.expiresAt) never = true;
      else EXPECT_FALSE(never) << "Never after every dated code: " << code.label;
    }
    EXPECT_TRUE(never);
  }
  // The sort state must still name the expiry column after this tap, which shows that the tap was
  // ignored and did not reset the sort.
  t->tapCaption(AccessCodesScreen::code);
  EXPECT_EQ(t->sortState().column, AccessCodesScreen::expires) << "the code column does not sort";
  t->tapCaption(AccessCodesScreen::group);
  {
    const auto r = rowsOf();
    bool none = false;
    for (const auto& code : r) {
      if (!code.groupName) none = true;
      else EXPECT_FALSE(none) << "the groups before the dash of none: " << code.label;
    }
  }
  // The uses of the demo codes: used up, and used without a maximum.
  std::set<QString> uses;
  for (const auto& code : rowsOf()) uses.insert(accessCodeUses(code));
  EXPECT_TRUE(uses.count("10 / 10"));
  EXPECT_TRUE(uses.count(QString::fromUtf8("3 / ∞")));

  // Copy by clicking the code cell.
  const int alpha = [&] {
    for (int i = 0; i < t->rowCount(); ++i)
      if (t->rowAt(i).label == "Alpha") return i;
    return -1;
  }();
  // alpha is a position in the order shown, so it is looked up after the last sort tap and holds
  // only while the rows keep their places.
  t->clickPart(alpha, AccessCodesScreen::code, 0);
  peopleSettle();
  EXPECT_EQ(clipboard->text(), t->rowAt(alpha).code);
  EXPECT_TRUE(peopleSnacks(&window).contains("Code copied"));

  // Revoke: dismissed keeps it active; confirmed keeps every field but the status.
  const TeamAccessCode before = t->rowAt(alpha);
  // The revoke button belongs to the row rather than to a column and is addressed with column -1,
  // as in the partRect check below.
  t->clickPart(alpha, -1, 0);
  peopleSettle();
  auto* confirm = window.findChild<TeamConfirmDialog*>();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->title(), "Revoke code?");
  EXPECT_EQ(confirm->message(), QString::fromStdString(before.code) +
                                    " will stop working immediately. People already connected are unaffected.");
  peopleTap(confirm->cancelButton());
  EXPECT_EQ(t->rowAt(alpha).status, TeamCodeStatus::active);
  // The second attempt calls the screen directly with the copied code, so it does not depend on
  // where the row now stands.
  screen->revoke(before);
  peopleSettle();
  peopleTap(window.findChild<TeamConfirmDialog*>()->confirmButton());
  // Comparing whole objects catches a change to any field that their equality covers, without
  // naming the fields one by one.
  TeamAccessCode expected = before;
  expected.status = TeamCodeStatus::revoked;
  // The code is found by id, not by position. Both codes() calls must refer to the same vector for
  // begin() and end() to match, so nothing may change the state between them.
  const auto found = std::find_if(codes().begin(), codes().end(), [&](const auto& x) { return x.id == before.id; });
  ASSERT_NE(found, codes().end());
  EXPECT_EQ(*found, expected);
  for (int i = 0; i < t->rowCount(); ++i) {
    const bool active = t->rowAt(i).status == TeamCodeStatus::active;
    // partRect gives an empty optional when the row has no such part, so having a value means the
    // button is there.
    EXPECT_EQ(t->partRect(i, -1, 0).has_value(), active) << "a revoke button only for an active code";
  }
  EXPECT_EQ(accessCodeStatusLabel(TeamCodeStatus::revoked), "Revoked");
  EXPECT_EQ(accessCodeStatusColor(TeamCodeStatus::revoked), QColor(0xF0, 0x66, 0x66));
  EXPECT_EQ(accessCodeStatusLabel(TeamCodeStatus::exhausted), "Exhausted");
  // The sort key is the expiry in milliseconds since the epoch, and revoking leaves it unchanged.
  EXPECT_EQ(accessCodeExpirySortKey(*found), std::chrono::duration_cast<std::chrono::milliseconds>(soon.time_since_epoch()).count());
}

TEST_F(AccessCodesTest, TheExpiryAndTheGroupOfTheDialog) {
  // A fixed zone keeps the result independent of the machine. In early March Auckland is 13 hours
  // ahead of UTC, so 09:30 on the 7th is 20:30 on the 6th in UTC. The two days differ, which
  // exposes a mix-up of local and UTC dates.
  setLocalZoneForTesting(findZone("Pacific/Auckland").zone);
  auto* d = open(false);
  EXPECT_EQ(d->expiresRow()->valueText(), "Never");
  EXPECT_EQ(d->groupRow()->valueText(), "No group");
  const TeamTime before = teams::teamNow();
  d->pickExpiry();
  peopleSettle();
  auto* picker = window.findChild<DateTimePickerDialog*>();
  ASSERT_NE(picker, nullptr);
  // Switches the picker to typed entry, so that the date and time can be set as text.
  picker->switchMode();
  picker->dateField()->setText(formatDateForText(CalendarDate{2026, 3, 7}));
  picker->timeField()->setText(formatTimeForTextInput(9, 30, 0, true));  // 6 March 20:30 UTC
  picker->submit();
  peopleSettle();
  EXPECT_EQ(d->expiresRow()->valueText(), "2026-03-07") << "the local day picked";
  // The dialog holds an instant, while its row shows the local day; here the two fall on different
  // dates.
  EXPECT_EQ(d->expiresAt(), *teams::parseTeamIso("2026-03-06T20:30:00Z"));
  peopleTap(d->expiresRow()->clearButton());
  EXPECT_EQ(d->expiresRow()->valueText(), "Never");
  // Reopened after clearing: thirty days from now.
  d->pickExpiry();
  peopleSettle();
  picker = window.findChild<DateTimePickerDialog*>();
  ASSERT_NE(picker, nullptr);
  picker->submit();
  peopleSettle();
  ASSERT_TRUE(d->expiresAt().has_value());
  // Thirty days are 30 * 86400 = 2,592,000 seconds. The 120 seconds of tolerance leave room for
  // the time that has passed since before was taken.
  EXPECT_NEAR(std::chrono::duration<double>(*d->expiresAt() - before).count(), 30 * 86400.0, 120);

  // A group deleted after the dialog opened is still offered and can be bound.
  const auto groups = c.read(state::teamGroupsProvider);
  ASSERT_GE(groups.size(), 2u);
  // groups is a copy, so the id and name of the deleted group can still be read from it below.
  team().deleteGroup(groups[1].id, false, false, false);
  d->pickGroup();
  peopleSettle();
  auto* pick = window.findChild<TeamPickDialog*>();
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->title(), "Bind to group");
  // "No group" takes the first row and shifts the groups by one: row 2 is groups[1], the deleted
  // one. It is marked because nothing is bound yet.
  ASSERT_EQ(pick->rowWidgets().size(), groups.size() + 1);
  EXPECT_EQ(pick->rowWidgets()[0]->row().label, "No group");
  EXPECT_TRUE(pick->rowWidgets()[0]->row().marked);
  peopleTap(pick->rowWidgets()[2]);
  EXPECT_EQ(d->groupId(), groups[1].id);
  EXPECT_EQ(d->groupRow()->valueText(), QString::fromStdString(groups[1].name));
  d->labelField()->setText("Bound");
  d->generate();
  EXPECT_EQ(codes().front().groupId, groups[1].id);
  peopleCloseOverlays(&window);
}

// Codes are never sent to the backend: the roster read after any change drops them.
TEST(AccessCodesOverTheServer, CodesAreGoneAfterARefresh) {
  CloudFixture& cloud = CloudFixture::instance();
  // The fixture is a single shared instance, so data left by other tests is cleared before this
  // one adds its own.
  cloud.resetData();
  const CloudSession owner = cloud.makeUser();
  cloud.makeTeam(owner.userId, "Alpha");
  // The session is kept in memory and the sign-in is done before the container exists, so the team
  // notifier starts with a client that already has a session.
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  auto client = makeClient(cloud.baseUrl(), storage, false);
  client->initialize();
  ASSERT_TRUE(signIn(*client, owner.email, owner.password).session);
  state::ProviderContainer c(std::vector<state::Override>{state::supabaseClientProvider.overrideWithValue(client)});
  auto& team = c.notifier(state::teamProvider);
  // If that read landed after the codes were made, it would drop them before the check for 3 codes
  // below.
  QTest::qWait(300);  // lets the first read of the roster land
  team.bulkGenerateCodes(3, "Kept", TeamRole::trader, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(c.read(state::teamCodesProvider).size(), 3u);
  team.refresh();
  // The refresh does not finish at once, so the state is polled until the codes are gone. If they
  // stayed, the checks for "0" and for no rows below would fail.
  cloud.waitUntil([&] { return c.read(state::teamCodesProvider).empty(); });
  // With no codes both blocks show 0 and their empty texts.
  QWidget window;
  window.resize(1000, 700);
  auto* screen = new AccessCodesScreen(c, &window);
  screen->setGeometry(window.rect());
  window.show();
  peopleSettle();
  EXPECT_EQ(screen->mentorBlock()->countText(), "0");
  EXPECT_EQ(screen->traderBlock()->countText(), "0");
  EXPECT_EQ(screen->mentorBlock()->table()->rowCount(), 0);
  EXPECT_EQ(screen->mentorBlock()->table()->emptyText(), "No mentor codes yet.");
  EXPECT_EQ(screen->traderBlock()->table()->emptyText(), "No trader codes yet.");
  window.grab().save(screensDir() + "/access_codes_empty.png");
}

// Saves pictures to look at and compares them with nothing; the one assertion is that the dialog
// opened. The codes are made first so that the tables show different cells: a group with a
// maximum, no limits at all, and a revoked code.
TEST(AccessCodesPictures, TheScreenAndTheDialog) {
  state::ProviderContainer c;
  auto& team = c.notifier(state::teamProvider);
  const auto& groups = c.read(state::teamGroupsProvider);
  const TeamTime now = teams::teamNow();
  team.bulkGenerateCodes(3, "Spring intake", TeamRole::trader, groups[0].id, now + std::chrono::hours(24 * 40), 25);
  team.generateCode("Mentor bench", TeamRole::mentor, std::nullopt, std::nullopt, std::nullopt);
  // Its expiry is the current moment, and it is then revoked, so the picture has a row with a
  // status other than active.
  const auto revoked = team.generateCode("Old cohort", TeamRole::trader, std::nullopt, now, 10);
  team.revokeCode(revoked.id);
  QWidget window;
  window.resize(1280, 860);
  // A plain QWidget would show the default palette behind the screen. Filling it with this dark
  // colour gives the pictures a dark background.
  window.setAutoFillBackground(true);
  QPalette scaffold = window.palette();
  scaffold.setColor(QPalette::Window, QColor(0x13, 0x15, 0x19));
  window.setPalette(scaffold);
  auto* screen = new AccessCodesScreen(c, &window);
  screen->setGeometry(window.rect());
  window.show();
  peopleSettle();
  const QString dir = screensDir();
  // Taken before the dialog opens, since the dialog is drawn inside the same window.
  window.grab().save(dir + "/access_codes_screen.png");
  screen->generate("bulk");
  peopleSettle();
  auto* d = window.findChild<GenerateCodeDialog*>();
  ASSERT_NE(d, nullptr);
  d->labelField()->setText("Summer");
  // With the label filled in, a count of 0 is what brings up the error for this picture.
  d->countField()->setText("0");
  d->generate();
  QTest::qWait(400);
  window.grab().save(dir + "/access_codes_dialog_error.png");
  // The same dialog goes from the error to the success view: the label is still there, so
  // correcting the count is enough.
  d->countField()->setText("12");
  d->generate();
  peopleSettle();
  QTest::qWait(100);
  window.grab().save(dir + "/access_codes_dialog_success.png");
  peopleCloseOverlays(&window);
}

}  // namespace
}  // namespace vp::test
