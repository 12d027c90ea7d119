// The sheet selector in the trades toolbar: its trigger, the menu it builds, the row menu
// and its actions over a real database, a sync switch and a mentoring double.
#include "presentation/screens/trades/widgets/sheet_selector.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>

#include <functional>
#include <QtHttpServer/QHttpServer>
#include <QtHttpServer/QHttpServerResponse>

#include <atomic>
#include <set>
#include <stdexcept>
#include <utility>

#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "presentation/screens/connections/broker_header_chip.h"
#include "presentation/screens/trades/widgets/trades_toolbar.h"
#include "presentation/screens/trades/widgets/toolbar_icon_button.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/remote_logo.h"
#include "presentation/widgets/sheet_menu/searchable_sheet_menu.h"
#include "services/mentor_service.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/router_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_comments_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_undo.h"
#include "sheet_dialogs_fixture.h"

namespace vp::ui_tests {
namespace {

using state_tests::SheetDialogsTest;

// The id is fixed because the label, source and logo rules are tested on single sheets and none of
// the cases looks at it.
db::Sheet sheet(std::optional<std::string> connection, std::optional<std::string> type, std::string name = "S") {
  db::Sheet s;
  s.id = "x";
  s.name = std::move(name);
  s.brokerConnectionId = std::move(connection);
  s.brokerType = std::move(type);
  return s;
}

// ---------------------------------------------------------------- rules

TEST(SheetSelectorRules, TriggerLabelCutsPastTwentyCharacters) {
  // The limit is twenty characters with the ellipsis included: a name of 20 stays whole, and one
  // of 21 becomes its first 19 plus the ellipsis. The accented name takes two bytes a letter in
  // UTF-8, so a limit counted in bytes would cut it far too early, or in the middle of a letter.
  const struct {
    std::optional<std::string> name;
    QString expected;
  } cases[] = {
      {std::nullopt, "..."},
      {"Futures", "Futures"},
      {"12345678901234567890", "12345678901234567890"},
      {"123456789012345678901", QStringLiteral("1234567890123456789\u2026")},
      {"\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9"
       "\u00C9\u00C9",
       QString(19, QChar(0xC9)) + QChar(0x2026)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name.value_or("<none>"));
    std::optional<db::Sheet> s;
    if (k.name) s = sheet(std::nullopt, std::nullopt, *k.name);
    EXPECT_EQ(sheetSelectorLabel(s), k.expected);
  }
}

TEST(SheetSelectorRules, SourceAndLogoFollowConnectionsAndCatalogue) {
  std::vector<db::BrokerConnection> connections(3);
  connections[0].id = "c1";
  connections[0].brokerType = "tradovate";
  connections[0].displayName = "TradingView \u00B7 Apex";
  connections[1].id = "c2";
  connections[1].brokerType = "nologo";
  connections[1].displayName = "Plain";
  connections[2].id = "c3";
  connections[2].brokerType = "by_id";
  connections[2].displayName = "Found by id";
  // Fields are id, name, logo and adapter key. The third entry has no adapter key, so a connection
  // of type "by_id" can reach it through the id alone.
  const std::vector<BrokerCatalogEntry> catalog = {
      {"tv", "TradingView", "assets/tv.svg", "tradovate"},
      {"nologo", "No Logo", std::nullopt, "nologo"},
      {"by_id", "Id Only", "assets/id.png", std::nullopt},
      {"empty", "Empty Logo", "", "empty"},
  };
  // A connection takes precedence over the sheet's own platform type. That is why "c1" ignores
  // "anything", and why a connection that no longer exists ends as plain "Broker" without a logo,
  // even though its type "tradovate" would have matched the catalogue.
  const struct {
    const char* what;
    db::Sheet sheet;
    bool logos;
    QString source;
    std::optional<std::string> logo;
  } cases[] = {
      {"manual", sheet(std::nullopt, std::nullopt), true, "Manual", std::nullopt},
      {"platform label (shortened) and logo", sheet(std::nullopt, "tradovate"), true, "TV", "assets/tv.svg"},
      {"platform without a logo", sheet(std::nullopt, "nologo"), true, "No Logo", std::nullopt},
      {"platform with an empty logo text", sheet(std::nullopt, "empty"), true, "Empty Logo", std::nullopt},
      {"unknown platform", sheet(std::nullopt, "zzz"), true, "Broker", std::nullopt},
      {"connection label shortened", sheet("c1", "anything"), true, QStringLiteral("TV \u00B7 Apex"), "assets/tv.svg"},
      {"connection whose entry has no logo", sheet("c2", std::nullopt), true, "Plain", std::nullopt},
      {"connection found by the entry id", sheet("c3", std::nullopt), true, "Found by id", "assets/id.png"},
      {"connection gone", sheet("gone", "tradovate"), true, "Broker", std::nullopt},
      {"logos off: connection", sheet("c1", std::nullopt), false, QStringLiteral("TV \u00B7 Apex"), std::nullopt},
      {"logos off: platform", sheet(std::nullopt, "tradovate"), false, "TV", std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The tables are rebuilt for each case because the logo switch is applied while they are
    // built. Turning it off removes logos and leaves the labels as they were.
    const auto tables = buildSheetLookupTables(connections, catalog, k.logos);
    EXPECT_EQ(sheetSourceLabel(k.sheet, tables), k.source);
    EXPECT_EQ(sheetLogo(k.sheet, tables), k.logo);
  }
  // A connection without a sub-broker id has no sub-broker key.
  connections[1].subBrokerId = "apex";
  connections[2].subBrokerId = "";
  const auto tables = buildSheetLookupTables(connections, catalog, true);
  ASSERT_EQ(tables.subBrokerKey.size(), 1u);
  // The key pairs the platform type with the sub-broker id, so the same sub-broker id under two
  // platforms gives two keys.
  EXPECT_EQ(tables.subBrokerKey.at("c2"), state::SubBrokerKey("nologo", "apex"));
}

TEST(SheetSelectorRules, LeadingMarkNeedsBothLogosAndARealSubBroker) {
  const SubBrokerEntry apex{"apex", "Apex", "https://x/apex.png"};
  // Each case after the first takes away one condition and keeps the others, so a failing row
  // names the condition that broke. The paper account does have a logo of its own, which shows
  // that it is excluded for being a paper account.
  const struct {
    const char* what;
    std::optional<SubBrokerEntry> sub;
    std::optional<std::string> platform;
    bool logos;
    bool expected;
  } cases[] = {
      {"all there", apex, "p.svg", true, true},
      {"logos off", apex, "p.svg", false, false},
      {"no sub-broker", std::nullopt, "p.svg", true, false},
      {"paper account", SubBrokerEntry{"paper", "Paper", "https://x/p.png"}, "p.svg", true, false},
      {"sub-broker without a logo", SubBrokerEntry{"apex", "Apex", ""}, "p.svg", true, false},
      {"no platform logo", apex, std::nullopt, true, false},
      {"empty platform logo", apex, "", true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto mark = platformSubBrokerLeading(k.sub, k.platform, k.logos);
    ASSERT_EQ(mark.has_value(), k.expected);
    // The mark holds the platform's logo first and the sub-broker's second; swapping them would
    // still compile, as both are text.
    if (mark) { EXPECT_EQ(*mark, (SubBrokerLeading{"p.svg", "https://x/apex.png"})); }
  }
}

TEST(SheetSelectorRules, CatalogueLookupPrefersTheAdapterKey) {
  // Three entries compete for "k": two by adapter key and one by id. The first adapter match wins,
  // wherever an id match stands in the list. The id counts just when no adapter key fits, as in
  // the check with the single entry.
  const std::vector<BrokerCatalogEntry> catalog = {
      {"a", "A", std::nullopt, "k"}, {"k", "By id", std::nullopt, std::nullopt}, {"b", "B", std::nullopt, "k"}};
  ASSERT_NE(brokerCatalogEntryForAdapterKey(catalog, "k"), nullptr);
  EXPECT_EQ(brokerCatalogEntryForAdapterKey(catalog, "k")->id, "a");
  EXPECT_EQ(brokerCatalogEntryForAdapterKey({catalog[1]}, "k")->id, "k");
  EXPECT_EQ(brokerCatalogEntryForAdapterKey(catalog, "none"), nullptr);
}

TEST(SheetSelectorRules, RowMenuAndClearMessage) {
  // Flattens a menu into text so that order, dividers and the destructive mark are compared in one
  // go: "--" is a divider and a trailing "!" marks a destructive entry.
  auto labels = [](const QList<AppMenuItem>& items) {
    QStringList out;
    for (const auto& i : items) out << (i.isDivider ? QStringLiteral("--") : i.label + (i.destructive ? "!" : ""));
    return out;
  };
  // The first argument says whether there is a mentor and the second whether the sheet is shared.
  // Without a mentor the second makes no difference, so a leftover share cannot bring up a sharing
  // entry.
  EXPECT_EQ(labels(sheetRowMenuItems(false, false)), QStringList({"Rename", "Clear sheet", "Delete!"}));
  EXPECT_EQ(labels(sheetRowMenuItems(false, true)), QStringList({"Rename", "Clear sheet", "Delete!"}));
  EXPECT_EQ(labels(sheetRowMenuItems(true, false)),
            QStringList({"Share to mentor", "--", "Rename", "Clear sheet", "Delete!"}));
  EXPECT_EQ(labels(sheetRowMenuItems(true, true)), QStringList({"Disconnect", "--", "Rename", "Clear sheet", "Delete!"}));
  EXPECT_EQ(clearSheetMessage(1, "Main"),
            QStringLiteral("Remove all 1 trade from \"Main\"? The sheet itself will remain. You can undo this."));
  EXPECT_EQ(clearSheetMessage(2, "Main"),
            QStringLiteral("Remove all 2 trades from \"Main\"? The sheet itself will remain. You can undo this."));
}

// ---------------------------------------------------------------- doubles

struct FakeMentor : MentorService {
  // Keeps a log of calls in their order and writes to the test's own database, so the providers
  // that watch the share table react as they would to a real change. The database is held by
  // reference and has to outlive this object.
  explicit FakeMentor(db::AppDatabase& d) : db(d) {}
  void deleteCommentNotificationsForTrade(const std::string&) override {}
  std::string postComment(const std::string&, const std::string&) override { return {}; }
  void editComment(const std::string&, const std::string&) override {}
  void deleteComment(const std::string&) override {}
  void setSheetSharing(const std::string& shareId, const std::string& rel, const std::string& sheetId, Done done,
                       Progress) override {
    // Logged before the result is known, so a share that is held back or fails is in the log too.
    calls.push_back("share " + rel + " " + sheetId);
    // The texts and the callback are captured by value because this may run long after the call
    // has returned, when the caller's arguments are gone. The failure flag is read when it runs
    // and not when the share was requested.
    auto finish = [this, shareId, rel, sheetId, done] {
      if (failSharing) return done(std::make_exception_ptr(std::runtime_error("backend refused")));
      db.connection().run(
          "INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) VALUES (?, ?, ?, 1, 0)",
          shareId, rel, sheetId);
      done(nullptr);
    };
    if (holdSharing) {
      held = finish;
      return;
    }
    finish();
  }
  void updateShareSettings(const std::string& rel) override { calls.push_back("settings " + rel); }
  void removeSharedSheet(const std::string& id) override {
    calls.push_back("remove " + id);
    // Really deletes the row, so a test can count what is left in the table.
    db.connection().run("DELETE FROM shared_trade_sheets WHERE id = ?", id);
  }
  db::AppDatabase& db;
  std::vector<std::string> calls;
  bool failSharing = false;
  bool holdSharing = false;        // the share completes only when `held` runs
  std::function<void()> held;
};

// A signed-in sync whose push reports a batch a given number of times, or fails.
struct ScriptedSync : SyncService {
  // The user id given to the base class is what makes this sync a signed-in one.
  ScriptedSync(db::AppDatabase& d, int batches, bool fail) : SyncService(d, std::string("u1")), left(batches), fail(fail) {}
  bool push() override {
    // Counted before the failure check, so attempts that throw are included.
    ++pushes;
    if (fail) throw std::runtime_error("network down");
    // With batches = 2 the calls return true, true and then false. A large number therefore acts
    // as a queue that does not run dry within a test.
    return left-- > 0;
  }
  int left;
  bool fail;
  int pushes = 0;
};

// ---------------------------------------------------------------- fixture

class SheetSelectorTest : public SheetDialogsTest {
 protected:
  // Menus are closed while the window still exists, and settling lets their pending events run
  // before the base fixture takes things down. The toolbar is a child of the window, so its
  // pointer is cleared here and not deleted.
  void TearDown() override {
    dismissAppMenu();
    SearchableSheetMenu::dismissActive();
    test::settle();
    toolbar = nullptr;
    selector = nullptr;
    SheetDialogsTest::TearDown();
  }
  // Builds the toolbar with the selector inside it, as the selector sits there in use. The tests
  // here fill extraOverrides, directly or through withSync() and withMentor(), before they call
  // this.
  void show() {
    toolbar = new TradesToolbar(c(), &window);
    selector = new SheetSelector(c());
    toolbar->setSheetSelector(selector);
    toolbar->setGeometry(0, 0, 1100, 42);
    toolbar->show();
    test::settle();
  }
  // The arguments go to ScriptedSync: how many pushes report a batch, and whether pushes throw. A
  // test that skips this runs with sync off, and its changes then leave the queue empty.
  void withSync(int batches = 0, bool fail = false) {
    sync = std::make_shared<ScriptedSync>(*db, batches, fail);
    // The provider is declared for the base type, so the pointer is converted here. The member
    // keeps the concrete type, which lets a test read the push count or change the failure flag
    // later.
    extraOverrides.push_back(state::syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>(sync)));
  }
  void withMentor() {
    mentor = std::make_shared<FakeMentor>(*db);
    extraOverrides.push_back(state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(mentor)));
  }
  // The current user is the student, and the mentor's id is derived from the relationship's, so
  // "r1" belongs to "mentor-r1". With shareTrades the mentor has access to all sheets without a
  // row for any of them.
  void addRelationship(const std::string& id, bool shareTrades, const std::string& status = "active") {
    conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, share_trades, "
               "created_at, updated_at) VALUES (?, ?, ?, 'code', ?, ?, 0, 0)",
               id, "mentor-" + id, std::string(kUser), status, int64_t(shareTrades));
  }
  // With shared set to false the row exists but does not count as a share, which the disconnect
  // test relies on.
  void addShare(const std::string& id, const std::string& rel, const std::string& sheetId, bool shared = true) {
    conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
               "VALUES (?, ?, ?, ?, 0)",
               id, rel, sheetId, int64_t(shared));
  }
  void addConnection(const std::string& id, const std::string& type, const std::string& name,
                     std::optional<std::string> sub = std::nullopt) {
    conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
               "sub_broker_id, created_at, updated_at) VALUES (?, ?, ?, ?, 'connected', 'ref', ?, 0, 0)",
               id, std::string(kUser), type, name, sub);
  }
  // Returns the waiting changes as "table:id" in the order they were queued, with repeats kept.
  // The connection's mutex is held until the last row is read, because some actions write from a
  // worker.
  std::vector<std::string> outbox() {
    std::vector<std::string> out;
    auto& cn = conn();
    std::lock_guard lock(cn.mutex());
    auto st = cn.prepare("SELECT target_table, record_id FROM sync_queue ORDER BY rowid");
    while (st.step()) out.push_back(st.columnText(0) + ":" + st.columnText(1));
    return out;
  }
  // Gives an empty id when no sheet is the default, so a comparison fails without a crash.
  std::string defaultSheet() { return db->sheetsDao().getDefaultSheet(kUser).value_or(db::Sheet{}).id; }
  QWidget* dialog(const char* name) { return window.findChild<QWidget*>(QString::fromLatin1(name)); }
  // Waits for work on a worker to come back.
  bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    // Polls with QTest::qWait(), which runs the event loop; a plain sleep would keep the worker's
    // result from being delivered. The condition is tested once more at the end, so work that
    // completes right at the limit still counts.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      QTest::qWait(10);
    }
    return done();
  }
  SheetMenuPopup* openMenu() {
    QTest::mouseClick(selector->menu(), Qt::LeftButton);
    test::settle();
    return SearchableSheetMenu::activePopup();
  }
  QWidget* rowOf(SheetMenuPopup* popup, const QString& id) {
    for (auto* w : popup->findChildren<QWidget*>(QStringLiteral("sheetMenuRow")))
      if (w->property("itemId").toString() == id) return w;
    return nullptr;
  }
  // Opens the row menu of a sheet and returns its labels ("--" for a divider), read from
  // the rows and dividers shown, named by the entries in their order.
  QStringList openRowMenu(const QString& id) {
    // Each step that can go wrong returns its own marker text, so a failed comparison of the list
    // tells how far the click path came.
    auto* popup = openMenu();
    if (!popup) return {"<no popup>"};
    QWidget* row = rowOf(popup, id);
    if (!row) return {"<no row>"};
    auto* button = row->findChild<QWidget*>(QStringLiteral("sheetRowMenuButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    test::settle();
    if (!openAppMenuPanel()) return {"<no menu>"};
    // Computed from the same two providers the menu depends on. The loop below then checks that
    // the panel has rows and dividers in just these places.
    const auto expected = sheetRowMenuItems(c().read(state::hasMentorProvider),
                                            c().read(state::sharedSheetIdsProvider).count(ss(id)) > 0);
    QStringList labels;
    int i = 0;
    // Only direct children are taken, since the widgets nested inside a row would shift the
    // positions that chooseRowAction() clicks by.
    for (auto* child : openAppMenuPanel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      const bool divider = child->objectName() != QLatin1String("vpAppMenuRow");
      if (i >= expected.size() || expected[i].isDivider != divider) return {"<unexpected entry>"};
      labels << (divider ? QStringLiteral("--") : expected[i].label);
      ++i;
    }
    return labels;
  }
  // Dividers are counted in both lists, so a label's position is also its widget's position: with
  // a mentor, "Delete" is at index 4, after the share entry, the divider, "Rename" and "Clear
  // sheet". A failed ASSERT leaves just this helper, so the test itself goes on to its own checks.
  void chooseRowAction(const QString& id, const QString& label) {
    const QStringList labels = openRowMenu(id);
    ASSERT_NE(openAppMenuPanel(), nullptr);
    const int index = labels.indexOf(label);
    ASSERT_GE(index, 0) << label.toStdString();
    auto* target = openAppMenuPanel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)[index];
    QTest::mouseClick(target, Qt::LeftButton);
    test::settle();
  }
  // Replaces the whole text and submits with Return, so the dialog must already be open. Whether
  // it then closes depends on the text and on the write, and that is for the caller to check.
  void submitName(const char* dialogName, const QString& text) {
    auto* field = dialog(dialogName)->findChild<QLineEdit*>(QStringLiteral("sheetNameField"));
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
  }
  // Presses the dialog's one filled button (its confirmation).
  void pressConfirm(const char* dialogName) {
    QWidget* d = dialog(dialogName);
    ASSERT_NE(d, nullptr);
    const auto buttons = d->findChildren<PrimaryButton*>();
    // Asserting that there is just one such button keeps the click from landing on a different
    // action if the dialog gains a second.
    ASSERT_EQ(buttons.size(), 1);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    test::settle();
  }

  TradesToolbar* toolbar = nullptr;
  SheetSelector* selector = nullptr;
  std::shared_ptr<ScriptedSync> sync;
  std::shared_ptr<FakeMentor> mentor;
};

// ---------------------------------------------------------------- trigger and menu

TEST_F(SheetSelectorTest, TriggerShowsTheCurrentNameAtOnceAfterRenames) {
  // Written straight to the database before the selector exists, so the first label is read from
  // stored data. Twenty characters is the longest name shown whole.
  conn().run("UPDATE sheets SET name = '12345678901234567890' WHERE id = 's1'");
  show();
  EXPECT_EQ(selector->trigger()->label(), "12345678901234567890");
  EXPECT_EQ(selector->menu()->toolTip(), "Switch sheet");
  selector->showRenameDialog("s1", "12345678901234567890");
  test::settle();
  ASSERT_NE(dialog("renameSheetDialog"), nullptr);
  EXPECT_EQ(dialog("renameSheetDialog")->findChild<QLineEdit*>("sheetNameField")->text(), "12345678901234567890");
  // A blank name keeps the dialog open and writes nothing.
  submitName("renameSheetDialog", "   ");
  EXPECT_NE(dialog("renameSheetDialog"), nullptr);
  // The spaces around the name are dropped and 21 characters remain. The trigger shows the
  // shortened form while the database keeps the full name, so the cut is a matter of display.
  submitName("renameSheetDialog", "  123456789012345678901 ");
  test::settle();
  EXPECT_EQ(dialog("renameSheetDialog"), nullptr);
  EXPECT_EQ(selector->trigger()->label(), QStringLiteral("1234567890123456789\u2026"));
  EXPECT_EQ(conn().queryText("SELECT name FROM sheets WHERE id = 's1'"), "123456789012345678901");
}

TEST_F(SheetSelectorTest, NoSheetsShowDotsAndNoRows) {
  // Sheets are marked as deleted and stay in the table, so this leaves the user without a live
  // sheet while the row still exists.
  conn().run("UPDATE sheets SET deleted_at = 1 WHERE id = 's1'");
  show();
  EXPECT_EQ(selector->trigger()->label(), "...");
  EXPECT_TRUE(selector->items().empty());
  auto* popup = openMenu();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->shownIds().empty());
  // "Save as Template" opens nothing without a sheet.
  selector->showSaveAsTemplateDialog();
  test::settle();
  EXPECT_EQ(dialog("saveAsTemplateDialog"), nullptr);
}

TEST_F(SheetSelectorTest, ActionsComeInOrderWithTheSpacerAboveTheLast) {
  show();
  // The position of an action is part of what callers use: the template test further down clicks
  // number 1.
  const auto& actions = selector->actions();
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0].label, "New Sheet");
  EXPECT_EQ(actions[1].label, "Save as Template");
  EXPECT_EQ(actions[2].label, QStringLiteral("Manage Templates\u2026"));
  EXPECT_FALSE(actions[0].separatorAbove);
  EXPECT_FALSE(actions[1].separatorAbove);
  EXPECT_TRUE(actions[2].separatorAbove);
}

TEST_F(SheetSelectorTest, HoverFadesTheTriggerColours) {
  show();
  auto* trigger = selector->trigger();
  EXPECT_EQ(trigger->currentFill(), colors::elevated);
  EXPECT_EQ(trigger->currentForeground(), colors::secondaryText);
  // The mouse goes to the menu widget while the colours are read from the trigger, so this also
  // covers the link between them.
  test::hover(selector->menu());
  EXPECT_TRUE(trigger->hovered());
  // The hovered flag flips at once but the colours fade, so they are compared after a pause that
  // lets the fade finish. On the way out just the flag is checked, which needs no wait.
  QTest::qWait(220);
  EXPECT_EQ(trigger->currentFill(), QColor(0x20, 0x24, 0x2A));
  EXPECT_EQ(trigger->currentForeground(), colors::text);
  test::unhover(selector->menu());
  EXPECT_FALSE(trigger->hovered());
}

// ---------------------------------------------------------------- switching

TEST_F(SheetSelectorTest, PickingTheCurrentDefaultAgainStampsItAndQueuesItOnce) {
  withSync();
  addSheet("s2", "Second", "tpl", 5);
  show();
  int wakes = 0;
  // Queueing a change and waking the pusher are separate things. The counter shows which entries
  // did wake it, something the queue's content cannot tell.
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  auto* popup = openMenu();
  ASSERT_NE(popup, nullptr);
  QTest::mouseClick(rowOf(popup, "s1"), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(defaultSheet(), "s1");
  EXPECT_GT(conn().queryInt("SELECT updated_at FROM sheets WHERE id = 's1'").value_or(0), 0);
  // The old and the new default are the same sheet here, so one entry is expected and not one for
  // each role.
  EXPECT_EQ(outbox(), std::vector<std::string>({"sheets:s1"}));
  EXPECT_EQ(wakes, 1);

  // Another sheet: the previous default waits silently, the new one wakes the pusher.
  popup = openMenu();
  QTest::mouseClick(rowOf(popup, "s2"), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(defaultSheet(), "s2");
  EXPECT_EQ(c().read(state::selectedSheetIdProvider), std::optional<std::string>("s2"));
  // The selected template follows the sheet, because the table takes its columns from there.
  EXPECT_EQ(c().read(state::selectedTemplateIdProvider), std::optional<std::string>("tpl"));
  EXPECT_EQ(selector->trigger()->label(), "Second");
  // "s1" is listed twice, once for being picked again and once for losing the default. Entries for
  // the same record are not merged.
  EXPECT_EQ(outbox(), std::vector<std::string>({"sheets:s1", "sheets:s1", "sheets:s2"}));
  EXPECT_EQ(wakes, 2);  // the previous default waited silently
  // The listener refers to a local counter and the hook is static, so it has to be removed before
  // the test ends.
  db::SyncQueueDao::onEnqueue().unlisten(listener);
}

TEST_F(SheetSelectorTest, SwitchingWithSyncOffQueuesNothing) {
  addSheet("s2", "Second", "tpl", 5);
  show();
  // The same switch as above but without withSync(): the default moves in the database and nothing
  // is queued for sending.
  selector->switchSheet("s2");
  test::settle();
  EXPECT_EQ(defaultSheet(), "s2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

// ---------------------------------------------------------------- delete

TEST_F(SheetSelectorTest, DeletingTheOnlySheetIsRefused) {
  show();
  // The refusal comes before any question is asked, so there is no dialog to look for, just the
  // notice.
  chooseRowAction("s1", "Delete");
  EXPECT_EQ(dialog("deleteSheetDialog"), nullptr);
  EXPECT_EQ(snackTexts(), QStringList({"Cannot delete the only sheet."}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE deleted_at IS NULL"), 1);
}

TEST_F(SheetSelectorTest, DeletingAnotherSheetMakesTheNewestRemainingCurrentAndDefault) {
  withSync();
  // The last argument orders the sheets by age. Once "victim" (3) is gone, "newest" (9) takes
  // over, although "Sheet 1" was the current one and still exists.
  addSheet("old", "Old", "tpl", 1);
  addSheet("victim", "Victim", "tpl", 3);
  addSheet("newest", "Newest", "tpl", 9);
  addTrade("t1", Json::object(), 1, "victim");
  addTrade("t2", Json::object(), 2, "victim");
  show();
  // Atomic because the delete does its work on a worker, so the hook may be called from another
  // thread than the one reading the counter.
  std::atomic<int> wakes = 0;
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  ASSERT_EQ(selector->trigger()->label(), "Sheet 1");
  chooseRowAction("victim", "Delete");
  EXPECT_EQ(SearchableSheetMenu::activePopup(), nullptr);
  ASSERT_NE(dialog("deleteSheetDialog"), nullptr);
  EXPECT_TRUE(onTop(dialog("deleteSheetDialog")));
  grab("sheet_selector_delete");
  pressConfirm("deleteSheetDialog");
  // The dialog closes when the worker has finished, so this waits for that and does not rely on
  // settling the event loop once.
  ASSERT_TRUE(waitFor([&] { return dialog("deleteSheetDialog") == nullptr; }));
  EXPECT_EQ(defaultSheet(), "newest");
  EXPECT_EQ(selector->trigger()->label(), "Newest");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 0);
  EXPECT_EQ(selector->items().size(), 3u);
  // The sheet and its trades wait silently; the new default wakes the pusher.
  const auto entries = outbox();
  // One entry for the sheet, two for its trades and one for the new default. The two trades are
  // compared as a set because their order between themselves does not matter, while the sheet must
  // come first and the new default last.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], "sheets:victim");
  EXPECT_EQ(std::set<std::string>(entries.begin() + 1, entries.begin() + 3), std::set<std::string>({"trades:t1", "trades:t2"}));
  EXPECT_EQ(entries[3], "sheets:newest");
  EXPECT_EQ(wakes.load(), 1);
  db::SyncQueueDao::onEnqueue().unlisten(listener);
  EXPECT_TRUE(snackTexts().isEmpty());
}

TEST_F(SheetSelectorTest, AFailedDeleteSaysSoAndKeepsTheSheet) {
  // A second sheet is needed, otherwise the delete would be refused before it tried to write.
  addSheet("s2", "Second", "tpl", 5);
  show();
  // A trigger that refuses the sheet's update stands in for a failing write.
  conn().run("CREATE TRIGGER refuse BEFORE UPDATE OF deleted_at ON sheets BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // Goes to the dialog directly and passes the sheets shown at this moment. The path through the
  // row menu is covered by the test above.
  selector->showDeleteDialog("s2", selector->sheets());
  test::settle();
  pressConfirm("deleteSheetDialog");
  ASSERT_TRUE(waitFor([&] { return dialog("deleteSheetDialog") == nullptr; }));
  ASSERT_EQ(snackTexts().size(), 1);
  EXPECT_TRUE(snackTexts()[0].startsWith("Delete failed: ")) << snackTexts()[0].toStdString();
  // Nothing may be half done after the failure: both sheets are still live and the default has not
  // moved.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE deleted_at IS NULL"), 2);
  EXPECT_EQ(defaultSheet(), "s1");
}

TEST_F(SheetSelectorTest, FailedWritesAreShownAndOpenDialogsStay) {
  addSheet("s2", "Second", "tpl", 5);
  addTrade("t1", Json::object(), 1);
  show();
  // Each case names the one statement its action cannot do without, so the trigger blocks that
  // write and no other. The name dialogs must stay open so that the typed text is not lost; the
  // switch has no dialog, and the clear dialog closes even when the write fails.
  const struct {
    const char* what;
    const char* trigger;
    std::function<void()> act;
    const char* dialogName;  // a dialog that must stay open, if any
    QString prefix;
  } cases[] = {
      {"rename", "BEFORE UPDATE OF name ON sheets",
       [&] {
         selector->showRenameDialog("s1", "Sheet 1");
         test::settle();
         submitName("renameSheetDialog", "New name");
       },
       "renameSheetDialog", "Failed to rename sheet: "},
      {"save as template", "BEFORE INSERT ON table_templates",
       [&] {
         selector->showSaveAsTemplateDialog();
         test::settle();
         submitName("saveAsTemplateDialog", "Copy");
       },
       "saveAsTemplateDialog", "Failed to save template: "},
      {"switch", "BEFORE UPDATE OF is_default ON sheets", [&] { selector->switchSheet("s2"); }, nullptr,
       "Failed to switch sheet: "},
      {"clear", "BEFORE UPDATE OF deleted_at ON trades",
       [&] {
         selector->showClearSheetDialog("s1", "Sheet 1");
         test::settle();
         pressConfirm("clearSheetDialog");
       },
       nullptr, "Clear failed: "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Notices from the previous round would break the count of one below.
    clearSnacks();
    conn().run(std::string("CREATE TRIGGER refuse ") + k.trigger + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    k.act();
    test::settle();
    const QStringList snacks = snackTexts();
    ASSERT_EQ(snacks.size(), 1);
    // The message has a fixed start for the action and then the database's own reason.
    EXPECT_TRUE(snacks[0].startsWith(k.prefix) && snacks[0].contains("disk full")) << snacks[0].toStdString();
    if (k.dialogName) {
      EXPECT_NE(dialog(k.dialogName), nullptr);
      // Cancels the dialog that stayed open, so the next round starts without it.
      for (auto* b : dialog(k.dialogName)->findChildren<SecondaryButton*>()) QTest::mouseClick(b, Qt::LeftButton);
      test::settle();
    }
    EXPECT_EQ(dialog("clearSheetDialog"), nullptr);
    // All rounds use the same trigger name, and creating it again would fail while the old one
    // exists. It would also go on blocking its write in later rounds.
    conn().run("DROP TRIGGER refuse");
  }
  // A final look at the data after all four failures: the name, the default and the trade are as
  // they were at the start.
  EXPECT_EQ(conn().queryText("SELECT name FROM sheets WHERE id = 's1'"), "Sheet 1");
  EXPECT_EQ(defaultSheet(), "s1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 1);
}

// ---------------------------------------------------------------- clear

TEST_F(SheetSelectorTest, ClearCountsTradesAndUndoBringsThemBack) {
  show();
  chooseRowAction("s1", "Clear sheet");
  EXPECT_EQ(dialog("clearSheetDialog"), nullptr);
  EXPECT_EQ(snackTexts(), QStringList({"Sheet is already empty."}));
  clearSnacks();

  addTrade("t1", Json::object(), 1);
  // The first round opens the question for one trade and cancels it, and the second opens it for
  // two and leaves it open. The confirmation after the loop therefore clears both trades.
  const struct {
    int trades;
    QString word;
  } cases[] = {{1, "1 trade from"}, {2, "2 trades from"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.trades);
    if (k.trades == 2) addTrade("t2", Json::object(), 2);
    selector->showClearSheetDialog("s1", "Sheet 1");
    test::settle();
    ASSERT_NE(dialog("clearSheetDialog"), nullptr);
    const auto labels = dialog("clearSheetDialog")->findChildren<QLabel*>();
    bool found = false;
    // The word "from" is part of the searched text, so "1 trade" cannot match the start of "1
    // trades".
    for (auto* l : labels) found = found || l->text().contains("Remove all " + k.word + " \"Sheet 1\"?");
    EXPECT_TRUE(found);
    if (k.trades == 1) {
      QTest::keyClick(dialog("clearSheetDialog"), Qt::Key_Escape);
      for (auto* b : dialog("clearSheetDialog")->findChildren<SecondaryButton*>()) QTest::mouseClick(b, Qt::LeftButton);
      test::settle();
      EXPECT_EQ(dialog("clearSheetDialog"), nullptr);
    }
  }
  pressConfirm("clearSheetDialog");
  EXPECT_EQ(dialog("clearSheetDialog"), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE deleted_at IS NULL"), 1);
  // Undo is pressed in the toolbar and not in the selector, which shows that the clear was put on
  // the undo history they share.
  QTest::mouseClick(toolbar->undoButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 2);
}

// ---------------------------------------------------------------- save as template

TEST_F(SheetSelectorTest, SaveAsTemplateIsPrefilledAndOfferedAsATemplate) {
  withSync();
  // Gives the sheet's template one column, so that there is something to copy.
  addColumn("c1", "", "text", 0);
  show();
  auto* popup = openMenu();
  ASSERT_NE(popup, nullptr);
  popup->clickAction(1);
  test::settle();
  ASSERT_NE(dialog("saveAsTemplateDialog"), nullptr);
  auto* field = dialog("saveAsTemplateDialog")->findChild<QLineEdit*>("sheetNameField");
  EXPECT_EQ(field->text(), "Sheet 1 Template");
  EXPECT_TRUE(field->hasFocus());
  grab("sheet_selector_save_as_template");
  submitName("saveAsTemplateDialog", "  ");
  EXPECT_NE(dialog("saveAsTemplateDialog"), nullptr);
  submitName("saveAsTemplateDialog", "Swing copy");
  EXPECT_EQ(dialog("saveAsTemplateDialog"), nullptr);
  // The id is generated while saving, so it is looked up by name; the copied column's id is found
  // through it further down.
  const auto id = conn().queryText("SELECT id FROM table_templates WHERE name = 'Swing copy'");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = '" + *id + "'"), 1);
  // Saving a copy must not move the sheet over to it: the sheet keeps its own template.
  EXPECT_EQ(conn().queryText("SELECT template_id FROM sheets WHERE id = 's1'"), "tpl");
  bool offered = false;
  // Reads the live value of the provider without reopening anything, so the new template must have
  // arrived through the stream.
  for (const auto& t :
       state::StreamNotifier<std::vector<db::TableTemplate>>::liveValue(c().read(state::userTemplatesProvider)))
    offered = offered || t.name == "Swing copy";
  EXPECT_TRUE(offered);
  const auto column = conn().queryText("SELECT id FROM template_columns WHERE template_id = '" + *id + "'");
  // The template is queued before its column, so the column does not arrive ahead of the template
  // it refers to.
  EXPECT_EQ(outbox(), std::vector<std::string>({"table_templates:" + *id, "template_columns:" + *column}));
}

// ---------------------------------------------------------------- mentors

TEST_F(SheetSelectorTest, WithoutAMentorTheRowMenuHasNoSharing) {
  // The service alone is not enough. There is no relationship row, so the menu leaves out the
  // share entry and its divider.
  withMentor();
  show();
  EXPECT_EQ(openRowMenu("s1"), QStringList({"Rename", "Clear sheet", "Delete"}));
}

TEST_F(SheetSelectorTest, OneMentorIsTakenWithoutADialogAndSharingAllIsAskedOnce) {
  // A hundred batches are more than the share will push, so the loop ends through its own limit
  // and not because the queue reports itself empty.
  withSync(100);
  withMentor();
  addColumn("c1", "", "text", 0);
  addRelationship("r1", false);
  show();
  EXPECT_EQ(openRowMenu("s1"), QStringList({"Share to mentor", "--", "Rename", "Clear sheet", "Delete"}));
  // Both menus are closed again because chooseRowAction() opens them from the start, beginning
  // with a click on the trigger.
  dismissAppMenu();
  SearchableSheetMenu::dismissActive();
  test::settle();
  chooseRowAction("s1", "Share to mentor");
  EXPECT_EQ(dialog("mentorSelectDialog"), nullptr);
  // The relationship does not share trades yet, so its settings are updated first and the sheet is
  // shared after that. The next test has the case where this step is skipped.
  EXPECT_EQ(mentor->calls, std::vector<std::string>({"settings r1", "share r1 s1"}));
  EXPECT_EQ(snackTexts(), QStringList({"Sheet shared with mentor"}));
  // Sharing queues the sheet, its template and the columns, so that the mentor's side has all it
  // needs to show the table.
  EXPECT_EQ(outbox(), std::vector<std::string>({"sheets:s1", "table_templates:tpl", "template_columns:c1"}));
  EXPECT_EQ(sync->pushes, 20);  // every call pushed a batch: stops at 20
  // Now shared: the badge shows and the row menu offers to disconnect.
  EXPECT_TRUE(c().read(state::sharedSheetIdsProvider).count("s1"));
  EXPECT_EQ(openRowMenu("s1"), QStringList({"Disconnect", "--", "Rename", "Clear sheet", "Delete"}));
}

TEST_F(SheetSelectorTest, TwoMentorsOpenTheChoiceAndShareTradesSkipsTheSettings) {
  withMentor();
  addRelationship("r1", false);
  addRelationship("r2", true);
  show();
  selector->shareSheet("s1");
  test::settle();
  ASSERT_NE(dialog("mentorSelectDialog"), nullptr);
  const auto rows = dialog("mentorSelectDialog")->findChildren<QWidget*>("mentorSelectRow");
  ASSERT_EQ(rows.size(), 2);
  // The second row is "r2", whose trades are already shared. Its log therefore has no "settings
  // r2" before the share.
  QTest::mouseClick(rows[1], Qt::LeftButton);
  test::settle();
  EXPECT_EQ(mentor->calls, std::vector<std::string>({"share r2 s1"}));
  // Dismissing the choice shares nothing.
  selector->shareSheet("s1");
  test::settle();
  for (auto* b : dialog("mentorSelectDialog")->findChildren<SecondaryButton*>()) QTest::mouseClick(b, Qt::LeftButton);
  test::settle();
  // The log still holds the one call from the first choice, so cancelling reached neither the
  // settings nor the share.
  EXPECT_EQ(mentor->calls.size(), 1u);
}

TEST_F(SheetSelectorTest, SharingFailuresAreShownWithTheirError) {
  const struct {
    const char* what;
    bool pushFails;
    bool shareFails;
    QString snack;
  } cases[] = {
      {"failing push", true, false, "Error sharing sheet: network down"},
      {"failing backend row", false, true, "Error sharing sheet: backend refused"},
  };
  // The doubles are made once and their flags are changed in each round, because overrides are set
  // up before show(). With zero batches, a push that does not throw reports at once that nothing
  // is left, and the share goes on to the backend.
  withSync(0, true);
  withMentor();
  addRelationship("r1", true);
  show();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    clearSnacks();
    sync->fail = k.pushFails;
    mentor->failSharing = k.shareFails;
    selector->shareSheet("s1");
    test::settle();
    EXPECT_EQ(snackTexts(), QStringList({k.snack}));
  }
}

// The notice waits for the share's rows and share row to land; a share that then fails
// says so, and never claims the sheet was shared.
TEST_F(SheetSelectorTest, TheSharedNoticeWaitsForTheShareAndAFailureReplacesIt) {
  withMentor();
  addRelationship("r1", true);
  show();
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "failing share" : "completed share");
    clearSnacks();
    // With this set the double stores the end of the share in `held`, and the test decides when it
    // runs. That opens a moment in which the share is neither done nor failed.
    mentor->holdSharing = true;
    mentor->failSharing = fails;
    selector->shareSheet("s1");
    test::settle();
    EXPECT_TRUE(snackTexts().isEmpty()) << "nothing is said while the share is on its way";
    ASSERT_TRUE(mentor->held);
    // Takes the stored step out before running it, leaving `held` empty. The check above then
    // proves in the second round that a new share was started, not that an old one was left over.
    std::exchange(mentor->held, {})();
    test::settle();
    EXPECT_EQ(snackTexts(), QStringList({fails ? "Error sharing sheet: backend refused" : "Sheet shared with mentor"}));
  }
}

TEST_F(SheetSelectorTest, NoMentorServiceOrNoRelationshipDoesNothing) {
  // The relationship exists but withMentor() is not called. Both actions must end quietly, with no
  // notice and no dialog.
  addRelationship("r1", false);
  show();
  selector->shareSheet("s1");
  selector->disconnectSheet("s1");
  test::settle();
  EXPECT_TRUE(snackTexts().isEmpty());
  EXPECT_EQ(dialog("mentorSelectDialog"), nullptr);
}

TEST_F(SheetSelectorTest, DisconnectRemovesOnlyRealShareRows) {
  withMentor();
  addSheet("s2", "Second", "tpl", 5);
  addRelationship("r1", false);
  addRelationship("r2", false);
  // Four rows, of which two qualify: "a" and "b" share s1 with two mentors, "c" belongs to another
  // sheet, and "d" is for s1 but is not marked as shared. Disconnecting removes the first two, and
  // the count at the end finds the other two.
  addShare("a", "r1", "s1");
  addShare("b", "r2", "s1");
  addShare("c", "r1", "s2");
  addShare("d", "r1", "s1", false);
  show();
  chooseRowAction("s1", "Disconnect");
  EXPECT_EQ(mentor->calls, std::vector<std::string>({"remove a", "remove b"}));
  EXPECT_EQ(snackTexts(), QStringList({"Sheet disconnected from mentor"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM shared_trade_sheets"), 2);
}

TEST_F(SheetSelectorTest, ASheetSharedOnlyByTheShareAllFlagIsNotClaimedDisconnected) {
  withMentor();
  // The flag makes every sheet count as shared although the share table is empty. The row menu
  // therefore offers "Disconnect", but there is no row to remove, and saying it had worked would
  // be false.
  addRelationship("r1", true);
  show();
  EXPECT_TRUE(c().read(state::sharedSheetIdsProvider).count("s1"));
  chooseRowAction("s1", "Disconnect");
  EXPECT_TRUE(mentor->calls.empty());
  EXPECT_EQ(snackTexts(), QStringList({"Disconnect failed: this sheet is shared through your mentor's access to all "
                                       "your sheets"}));
}

TEST_F(SheetSelectorTest, MentorsArrivingLateAndInactiveOnesCount) {
  // Shown before there is any relationship, so the later values must come from the providers
  // noticing the database change.
  show();
  EXPECT_FALSE(c().read(state::hasMentorProvider));
  // Has the share-all flag but is no longer active. Neither the mentor check nor the set of shared
  // sheets may take it into account.
  addRelationship("r0", true, "disconnected");
  test::settle();
  EXPECT_FALSE(c().read(state::hasMentorProvider));
  EXPECT_TRUE(c().read(state::sharedSheetIdsProvider).empty());
  addRelationship("r1", false);
  test::settle();
  EXPECT_TRUE(c().read(state::hasMentorProvider));
  EXPECT_EQ(openRowMenu("s1"), QStringList({"Share to mentor", "--", "Rename", "Clear sheet", "Delete"}));
  dismissAppMenu();
  SearchableSheetMenu::dismissActive();
  addShare("a", "r1", "s1");
  test::settle();
  EXPECT_EQ(c().read(state::sharedSheetIdsProvider), std::set<std::string>({"s1"}));
}

TEST_F(SheetSelectorTest, UnreadCommentsCountTradesPerSheet) {
  addSheet("s2", "Second", "tpl", 5);
  addTrade("t1", Json::object(), 1);
  addTrade("t2", Json::object(), 2);
  addTrade("t3", Json::object(), 3, "s2");
  auto comment = [&](const std::string& id, const std::string& trade, const std::string& author) {
    conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at) "
               "VALUES (?, ?, ?, 'hi', 100, 100)",
               id, trade, author);
  };
  // Trade t1 has two comments by the mentor and t2 has one, and the comment on t3 is the user's
  // own. The count is of trades and not comments, so s1 has 2 and not 3, and s2 is missing from
  // the map altogether.
  comment("k1", "t1", "mentor");
  comment("k2", "t1", "mentor");
  comment("k3", "t2", "mentor");
  comment("k4", "t3", std::string(kUser));
  show();
  EXPECT_EQ(c().read(state::unreadCommentsBySheetProvider), (std::map<std::string, int>{{"s1", 2}}));
  // Marking t1 as read takes away both of its comments at once and leaves t2, so the count goes
  // from 2 to 1.
  c().notifier(state::commentLastReadProvider).markRead("t1");
  EXPECT_EQ(c().read(state::unreadCommentsBySheetProvider), (std::map<std::string, int>{{"s1", 1}}));
  ASSERT_EQ(selector->items().size(), 2u);
  EXPECT_TRUE(selector->items()[1].badge);   // s1 (older) has the dot
  EXPECT_FALSE(selector->items()[0].badge);  // s2 has only the user's own comment
}

// ---------------------------------------------------------------- logos

TEST_F(SheetSelectorTest, LogosAndLeadingMarksFollowTheSwitchAndTheSubBroker) {
  const QString asset = QString::fromStdString((root / "tv.svg").string());
  {
    QFile f(asset);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10' fill='red'/></svg>");
  }
  const std::vector<BrokerCatalogEntry> catalog = {{"tv", "TradingView", ss(asset), "tradovate"}};
  extraOverrides.push_back(state::brokerCatalogProvider.overrideWithValue(state::AsyncValue<state::BrokerCatalog>::data(catalog)));
  // The sub-broker lookup answers for any key, and the paper account gets a logo too. A missing
  // mark on that sheet can then come just from the rule about paper accounts.
  extraOverrides.push_back(state::subBrokerByIdProvider.overrideWith(
      [](state::Ref&, const state::SubBrokerKey& key) -> std::optional<SubBrokerEntry> {
        if (key.second == "paper") return SubBrokerEntry{"paper", "Paper", "http://127.0.0.1:1/p.png"};
        return SubBrokerEntry{key.second, "Firm", "http://127.0.0.1:1/firm.png"};
      }));
  addConnection("c1", "tradovate", "TradingView \u00B7 Apex", std::string("apex"));
  addConnection("c2", "tradovate", "Paper acct", std::string("paper"));
  addConnection("c3", "tradovate", "No sub");
  // Four situations side by side: s1 has a real sub-broker, "p" a paper account, "n" a connection
  // without a sub-broker, and "g" points to a connection that does not exist. The middle two fall
  // back to the platform's single logo, and the last has no mark at all.
  conn().run("UPDATE sheets SET broker_connection_id = 'c1' WHERE id = 's1'");
  addSheet("p", "Paper", "tpl", 3);
  addSheet("n", "NoSub", "tpl", 4);
  addSheet("g", "Gone", "tpl", 5);
  conn().run("UPDATE sheets SET broker_connection_id = 'c2' WHERE id = 'p'");
  conn().run("UPDATE sheets SET broker_connection_id = 'c3' WHERE id = 'n'");
  conn().run("UPDATE sheets SET broker_connection_id = 'missing' WHERE id = 'g'");
  show();
  auto byId = [&](const char* id) -> const SheetMenuItem& {
    for (const auto& i : selector->items())
      if (i.id == id) return i;
    // An unknown id ends the test with an exception, which the test framework reports as a
    // failure.
    throw std::runtime_error("no item");
  };
  EXPECT_TRUE(byId("s1").leading);
  EXPECT_EQ(byId("s1").source, QStringLiteral("TV \u00B7 Apex"));
  EXPECT_FALSE(byId("p").leading);
  EXPECT_EQ(byId("p").brokerLogoAsset, asset);
  EXPECT_FALSE(byId("n").leading);
  EXPECT_EQ(byId("n").brokerLogoAsset, asset);
  EXPECT_FALSE(byId("g").leading);
  EXPECT_FALSE(byId("g").brokerLogoAsset);
  EXPECT_EQ(byId("g").source, "Broker");
}

TEST_F(SheetSelectorTest, BrokerLogosOffKeepLabelsButDropEveryMark) {
  // The catalogue and the sub-broker below both offer logos, so the switch is the one reason for
  // them to be absent.
  extraOverrides.push_back(state::showBrokerIconInSelectorProvider.overrideWith(
      [](state::Ref&) { return std::make_shared<state::ShowBrokerIconNotifier>(false); }));
  extraOverrides.push_back(state::brokerCatalogProvider.overrideWithValue(state::AsyncValue<state::BrokerCatalog>::data(
      {{"tv", "Tradovate", std::string("tv.svg"), std::string("tradovate")}})));
  extraOverrides.push_back(state::subBrokerByIdProvider.overrideWith(
      [](state::Ref&, const state::SubBrokerKey& key) -> std::optional<SubBrokerEntry> {
        return SubBrokerEntry{key.second, "Firm", "http://127.0.0.1:1/firm.png"};
      }));
  addConnection("c1", "tradovate", "Acct", std::string("apex"));
  conn().run("UPDATE sheets SET broker_connection_id = 'c1' WHERE id = 's1'");
  addSheet("t", "Typed", "tpl", 3);
  conn().run("UPDATE sheets SET broker_type = 'tradovate' WHERE id = 't'");
  show();
  ASSERT_EQ(selector->items().size(), 2u);
  for (const auto& item : selector->items()) {
    SCOPED_TRACE(item.id.toStdString());
    EXPECT_FALSE(item.brokerLogoAsset);
    EXPECT_FALSE(item.leading);
  }
  // The newer sheet comes first. It has a platform type and takes the catalogue's name, while s1
  // has a connection and takes that connection's own name.
  EXPECT_EQ(selector->items()[0].source, "Tradovate");
  EXPECT_EQ(selector->items()[1].source, "Acct");
}

TEST(BrokerHeaderChipTest, DrawsSvgInAnyCaseRastersAndNothingOnFailure) {
  // The process id in the name keeps test runs that overlap from sharing a folder.
  const QString dir = QDir::tempPath() + "/vp_chip_" + QString::number(QCoreApplication::applicationPid());
  QDir().mkpath(dir);
  // The file is closed when the lambda returns, so the bytes are on disk before a chip tries to
  // read them.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return dir + "/" + name;
  };
  QByteArray png;
  {
    QImage img(40, 20, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
  }
  const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 4'><rect width='4' height='4'/></svg>";
  // The first flag says whether there is a picture and the second whether it is drawn as a vector.
  // The upper-case extension must be recognised too, and broken content must give no picture,
  // whatever the extension promises.
  const struct {
    QString path;
    bool image;
    bool vector;
  } cases[] = {
      {write("a.svg", svg), true, true},       {write("b.SVG", svg), true, true},
      {write("c.png", png), true, false},      {write("d.svg", "<svg"), false, false},
      {write("e.png", "not a png"), false, false}, {dir + "/missing.png", false, false},
      {QString(), false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path.toStdString());
    BrokerHeaderChip chip(k.path, 16, QColor(Qt::transparent), 4);
    EXPECT_EQ(chip.hasImage(), k.image);
    EXPECT_EQ(chip.drawsVector(), k.vector);
    // The chip keeps its size even without a picture, so a missing logo does not shift the layout
    // around it.
    EXPECT_EQ(chip.size(), QSize(16, 16));
  }
  QDir(dir).removeRecursively();
}

TEST(RemoteLogoTest, LoadsFromALoopbackServerAndStaysEmptyOnFailures) {
  QByteArray png;
  {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::green);
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
  }
  const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 4'><rect width='4' height='4'/></svg>";
  QHttpServer server;
  server.route("/logo.svg", [svg] { return QHttpServerResponse("image/svg+xml", svg); });
  server.route("/logo.png", [png] { return QHttpServerResponse("image/png", png); });
  server.route("/broken.png", [] { return QHttpServerResponse("image/png", QByteArray("garbage")); });
  server.route("/bad.svg", [] { return QHttpServerResponse("image/svg+xml", QByteArray("<svg><rect")); });
  server.route("/huge.png", [] { return QHttpServerResponse("image/png", QByteArray(4096, 'x')); });
  // Port 0 lets the system pick a free one, so the test does not collide with another server on
  // the machine.
  const quint16 port = server.listen(QHostAddress::LocalHost, 0);
  ASSERT_NE(port, 0);
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  // Loaded pictures are kept between widgets, so the cache is emptied first to make each address
  // below really be fetched.
  RemoteLogo::clearCache();
  const RemoteLogoLimits before = RemoteLogo::limits();
  // Lowers the size limit to 2048 bytes and leaves the timeout alone. The 4096 bytes of huge.png
  // are then too much, without the test having to send a truly large file.
  RemoteLogo::setLimits({before.timeoutMs, 2048});
  const struct {
    QString address;
    bool picture;
  } cases[] = {
      {base + "/logo.svg", true},
      {base + "/logo.png", true},
      {base + "/broken.png", false},
      {base + "/bad.svg", false},
      {base + "/missing.png", false},  // 404
      {base + "/huge.png", false},     // over the size cap
      {"file:///etc/passwd", false},   // only web addresses are fetched
      {"not an address", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.address.toStdString());
    RemoteLogo logo(k.address, 16, 4);
    QElapsedTimer t;
    // A logo settles on failure as well as on success, so the loop ends for every address. Whether
    // a picture came of it is a separate question, asked afterwards.
    t.start();
    while (!logo.settled() && t.elapsed() < 10000) QTest::qWait(5);
    EXPECT_TRUE(logo.settled());
    EXPECT_EQ(logo.hasPicture(), k.picture);
  }
  // A picture that loaded once shows at once the next time.
  RemoteLogo again(base + "/logo.png", 16, 4);
  // Checked right after construction, without running the event loop, so the picture cannot have
  // come over the network a second time.
  EXPECT_TRUE(again.settled());
  EXPECT_TRUE(again.hasPicture());
  // The limits and the cache are static, so both are put back for the tests that follow.
  RemoteLogo::setLimits(before);
  RemoteLogo::clearCache();
}

// ---------------------------------------------------------------- pictures

TEST_F(SheetSelectorTest, PicturesOfTheMenuAndItsRowMenuOnTop) {
  // Arranged so that each kind of mark appears in one known place: s2 is shared with the mentor,
  // s3 has an unread comment, and s1 is a plain manual sheet. The relationship does not share
  // everything, otherwise all three sheets would carry the badge.
  withMentor();
  addRelationship("r1", false);
  addConnection("c1", "tradovate", "TradingView \u00B7 Apex");
  addSheet("s2", "Futures swing journal 2026", "tpl", 5);
  addSheet("s3", "Options", "tpl", 7);
  conn().run("UPDATE sheets SET broker_connection_id = 'c1' WHERE id = 's2'");
  conn().run("UPDATE sheets SET broker_type = 'ib_flex' WHERE id = 's3'");
  addShare("a", "r1", "s2");
  addTrade("t1", Json::object(), 1, "s3");
  conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at) "
             "VALUES ('k1', 't1', 'mentor', 'look', 1, 1)");
  show();
  auto* popup = openMenu();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->findChildren<QWidget*>("sheetUnreadDot").size(), 1);
  EXPECT_EQ(popup->findChildren<QWidget*>("sheetSharedBadge").size(), 1);
  EXPECT_EQ(popup->findChildren<QWidget*>("sheetRowMenuButton").size(), 3);
  grab("sheet_selector_menu");
  // The source labels show in the sort and source panel.
  popup->openPanel();
  test::settle();
  ASSERT_NE(popup->panel(), nullptr);
  QStringList texts;
  for (auto* l : popup->panel()->findChildren<QLabel*>()) texts << l->text();
  // One label for each sheet: s1 is manual, s3 has a platform that is not found in the catalogue
  // and so reads "Broker", and s2 shows its connection's shortened name.
  for (const char* source : {"Manual", "Broker", "TV \u00B7 Apex"}) EXPECT_TRUE(texts.contains(QString::fromUtf8(source))) << source;
  grab("sheet_selector_sources");
  popup->pickFilter(std::nullopt);
  test::settle();
  QWidget* row = rowOf(popup, "s2");
  ASSERT_NE(row, nullptr);
  auto* button = row->findChild<QWidget*>("sheetRowMenuButton");
  QTest::mouseClick(button, Qt::LeftButton);
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  // The row button did not pick the sheet, and the row menu sits above the sheet menu.
  EXPECT_EQ(SearchableSheetMenu::activePopup(), popup);
  EXPECT_TRUE(onTop(openAppMenuPanel()));
  // The button and the panel have different parents, so both positions are converted to window
  // coordinates before they are compared. The panel's top edge belongs four pixels under the
  // button.
  const QPoint below = button->mapTo(&window, QPoint(0, button->height() + 4));
  EXPECT_EQ(openAppMenuPanel()->mapTo(&window, QPoint(0, 0)).y(), below.y());
  grab("sheet_selector_row_menu");
}

}  // namespace
}  // namespace vp::ui_tests
