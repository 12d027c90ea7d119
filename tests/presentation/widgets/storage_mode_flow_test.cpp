// Storage mode selection and mode changes: the picker and its first selection, Continue, the
// transition's dialogs in order with their answers, the clean-up and resync it starts, the
// cloud-required guards, and review pictures of the screen and the dialogs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/connections/broker_pause_warning_dialog.h"
#include "presentation/widgets/mentor_disconnect_warning_dialog.h"
#include "presentation/screens/onboarding/fills_onboarding_dialog.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/widgets/storage_mode_picker.h"
#include "presentation/widgets/cloud_required_dialog.h"
#include "presentation/widgets/local_only_transition_dialog.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/storage_mode_picker.h"
#include "presentation/widgets/storage_mode_transition.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp {
namespace {

namespace fs = std::filesystem;
using state::StorageMode;
using state::StorageView;

constexpr const char* kModeUser = "dev-local-user";
// The stored mode's key, appended in place: GCC 12 misreads the move out of a short
// string's "+" (-Warray-bounds).
std::string storageModeFlowKey() {
  std::string key = state::kStorageModeKeyPrefix;
  key += kModeUser;
  return key;
}
const char* const kFlowDialogs[] = {"mentorDisconnectWarningDialog", "brokerPauseWarningDialog",
                                    "leaveCloudWarningDialog", "cloudRequiredDialog", "fillsOnboardingDialog"};

db::MentorRelationship modeRel(const std::string& id, const std::string& mentor, const std::string& mentee) {
  db::MentorRelationship r;
  r.id = id;
  r.mentorId = mentor;
  r.menteeId = mentee;
  r.status = "active";
  return r;
}

db::BrokerConnection modeConn(const std::string& id, const std::string& name, const std::string& status) {
  db::BrokerConnection c;
  c.id = id;
  c.displayName = name;
  c.brokerType = "tradovate";
  c.status = status;
  return c;
}

class StorageModeFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("vp_mode_flow_" + std::to_string(rd()));
    fs::create_directories(root);
    prefs = std::make_shared<PreferencesStore>(root / "prefs.json");
    window.resize(900, 700);
    window.setObjectName(QStringLiteral("modeFlowWindow"));
    window.setStyleSheet(QStringLiteral("#modeFlowWindow { background: #0C0C0E; }"));
    window.show();
    test::settle();
  }
  void TearDown() override {
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    container.reset();
    fs::remove_all(root);
  }

  state::ProviderContainer& c() {
    if (container) return *container;
    std::vector<state::Override> all = {
        state::preferencesStoreProvider.overrideWithValue(prefs),
        state::isMentorProvider.overrideWithValue(isMentor),
        state::mentorMenteesProvider.overrideWith(
            [this](state::Ref&) { return state::StreamNotifier<state::MentorRelationshipList>::single(asMentor); }),
        state::menteeMentorsProvider.overrideWith(
            [this](state::Ref&) { return state::StreamNotifier<state::MentorRelationshipList>::single(asMentee); }),
        state::brokerConnectionsProvider.overrideWith(
            [this](state::Ref&) { return state::StreamNotifier<state::BrokerConnectionList>::single(connections); }),
        mentorDisconnectActionProvider.overrideWithValue(
            MentorDisconnect([this](const std::string& id, std::function<void(std::optional<std::string>)> done) {
              disconnected.push_back(id);
              const auto it = disconnectErrors.find(id);
              done(it == disconnectErrors.end() ? std::nullopt : std::optional<std::string>(it->second));
            })),
        state::cleanupCloudDataProvider.overrideWithValue(state::CleanupCloudRunner(
            [this](const std::set<std::string>& keep, std::function<void(CleanupCloudOutcome)> done) {
              cleanups.push_back(keep);
              CleanupCloudOutcome out;
              if (cleanupFails) out.error = "cleanup-cloud-data: timed out";
              else out.result = CleanupCloudResult{};
              done(out);
            })),
        storageModeResyncProvider.overrideWithValue(std::function<void()>([this] { ++resyncs; })),
    };
    if (effectiveMode)
      all.push_back(state::effectiveStorageModeProvider.overrideWithValue(*effectiveMode));
    container = std::make_unique<state::ProviderContainer>(std::move(all));
    return *container;
  }

  std::optional<std::string> storedMode() { return prefs->getString(storageModeFlowKey()); }
  void storeMode(StorageMode mode) {
    prefs->setString(storageModeFlowKey(), state::storageModeName(mode));
    prefs->setInt(std::string(state::kStorageModeVersionKeyPrefix) + kModeUser, state::kStorageModeVersion);
  }

  // The flow's open dialog, if any.
  QWidget* openDialog(std::string* name = nullptr) {
    for (const char* n : kFlowDialogs) {
      for (auto* w : window.findChildren<QWidget*>(QString::fromLatin1(n))) {
        if (w->isVisible()) {
          if (name) *name = n;
          return w;
        }
      }
    }
    return nullptr;
  }
  void click(const char* objectName) {
    QWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr) << "no dialog for " << objectName;
    auto* button = dialog->findChild<QWidget*>(QString::fromLatin1(objectName));
    ASSERT_NE(button, nullptr) << objectName;
    QTest::mouseClick(button, Qt::LeftButton);
    test::settle();
  }
  void escape() {
    QWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    test::settle();
  }
  void clickBarrier() {
    auto* layer = window.findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer"));
    ASSERT_NE(layer, nullptr);
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
    test::settle();
  }
  QStringList snackTexts() {
    QStringList out;
    for (auto* label : window.findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("Disconnected "))) out << label->text();
    return out;
  }
  void shoot(const char* name) {
    test::settle();
    QTest::qWait(200);  // the dialog's fade-in
    window.grab().save(test::screensDir() + "/" + name + ".png");
  }

  fs::path root;
  std::shared_ptr<PreferencesStore> prefs;
  QWidget window;
  std::unique_ptr<state::ProviderContainer> container;
  bool isMentor = false;
  std::optional<StorageMode> effectiveMode;
  state::MentorRelationshipList asMentor, asMentee;
  state::BrokerConnectionList connections;
  std::vector<std::string> disconnected;
  std::map<std::string, std::string> disconnectErrors;
  std::vector<std::set<std::string>> cleanups;
  bool cleanupFails = false;
  int resyncs = 0;
};

// ---- the picker and the screen ---------------------------------------------------------

TEST_F(StorageModeFlowTest, ANewUserStartsOnCloudAndAMentorWithBrokerSyncOff) {
  for (bool mentor : {false, true}) {
    container.reset();
    isMentor = mentor;
    auto* screen = new ModeSelectionScreen(c(), &window);
    screen->resize(window.size());
    screen->show();
    test::settle();
    ASSERT_TRUE(screen->selection());
    EXPECT_EQ(*screen->selection(), (StorageView{true, true, !mentor})) << mentor;
    auto* picker = screen->picker();
    EXPECT_TRUE(picker->cloudCard()->isOn());
    EXPECT_FALSE(picker->localCard()->isOn());
    EXPECT_EQ(picker->mentorCard()->title(), mentor ? "Mentee sync (Team Sync)" : "Mentor sync (Team Sync)");
    EXPECT_EQ(picker->brokerCard()->isOn(), !mentor);
    // Notes only while storage is Local.
    EXPECT_FALSE(picker->mentorCard()->noteVisible());
    EXPECT_FALSE(picker->brokerCard()->noteVisible());
    EXPECT_EQ(screen->cloudDataNote(), nullptr);  // no backend: the cloud is not asked
    QTest::qWait(200);
    screen->grab().save(test::screensDir() + (mentor ? "/mode_selection_mentor.png" : "/mode_selection_trader.png"));
    delete screen;
  }
}

TEST_F(StorageModeFlowTest, ContinueStoresFullCloudAtOnceAndStartsASync) {
  auto* screen = new ModeSelectionScreen(c(), &window);
  screen->show();
  QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(storedMode(), "fullCloud");
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_EQ(resyncs, 1);
  EXPECT_TRUE(screen->busy());  // until the router leaves
  EXPECT_TRUE(screen->continueButton()->isBusy());
}

TEST_F(StorageModeFlowTest, TheTogglesOfLocalGiveTheSmallestModeForTheMentorFlag) {
  const struct {
    bool mentor;
    bool mentorOn, brokerOn;
    const char* stored;
  } cases[] = {
      {false, false, true, "localPlusBroker"},
      {false, true, true, "localPlusMentorBroker"},
      {true, true, true, "mentorLocalPlusTraderBroker"},
      {false, false, false, "localOnly"},
      {true, true, false, "mentorLocalPlusTrader"},
  };
  for (const auto& k : cases) {
    container.reset();
    prefs->remove(storageModeFlowKey());
    isMentor = k.mentor;
    auto* screen = new ModeSelectionScreen(c(), &window);
    screen->resize(window.size());
    screen->show();
    test::settle();
    auto* picker = screen->picker();
    QTest::mouseClick(picker->localCard(), Qt::LeftButton);
    if (screen->selection()->mentorOn != k.mentorOn) QTest::mouseClick(picker->mentorCard(), Qt::LeftButton);
    // The switch reports like the rest of its card.
    if (screen->selection()->brokerOn != k.brokerOn)
      QTest::mouseClick(picker->brokerCard()->switchWidget(), Qt::LeftButton);
    EXPECT_EQ(*screen->selection(), (StorageView{false, k.mentorOn, k.brokerOn})) << k.stored;
    EXPECT_EQ(picker->mentorCard()->noteVisible(), k.mentorOn) << k.stored;
    EXPECT_EQ(picker->brokerCard()->noteVisible(), k.brokerOn) << k.stored;
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(storedMode(), k.stored);
    EXPECT_EQ(openDialog(), nullptr) << k.stored;
    if (k.mentorOn && k.brokerOn && !k.mentor) {
      QTest::qWait(200);
      screen->grab().save(test::screensDir() + "/mode_selection_local_notes.png");
    }
    delete screen;
  }
}

TEST_F(StorageModeFlowTest, ALegacyLocalChoiceStartsOnLocalAndStoresLocalOnlyWithoutAWarning) {
  prefs->setString(std::string(state::kLegacySyncModeKeyPrefix) + kModeUser, "local");
  connections = {modeConn("b1", "Tradovate", "connected")};
  auto* screen = new ModeSelectionScreen(c(), &window);
  screen->show();
  EXPECT_EQ(*screen->selection(), (StorageView{false, false, false}));
  QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(storedMode(), "localOnly");
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_EQ(resyncs, 0);
}

TEST_F(StorageModeFlowTest, ALegacyCloudUserWhoPicksLocalIsWarnedAndACancelLetsThemChooseAgain) {
  prefs->setString(std::string(state::kLegacySyncModeKeyPrefix) + kModeUser, "cloud");
  auto* screen = new ModeSelectionScreen(c(), &window);
  screen->resize(window.size());
  screen->show();
  test::settle();
  EXPECT_EQ(*screen->selection(), (StorageView{true, true, true}));
  QTest::mouseClick(screen->picker()->localCard(), Qt::LeftButton);
  QTest::mouseClick(screen->picker()->mentorCard(), Qt::LeftButton);
  QTest::mouseClick(screen->picker()->brokerCard(), Qt::LeftButton);
  QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
  QTest::mouseClick(screen->continueButton(), Qt::LeftButton);  // a second press runs nothing more
  test::settle();
  EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("leaveCloudWarningDialog")).size(), 1);
  std::string name;
  ASSERT_NE(openDialog(&name), nullptr);
  EXPECT_EQ(name, "leaveCloudWarningDialog");
  click("leaveCloudCancel");
  EXPECT_FALSE(screen->busy());
  EXPECT_FALSE(screen->continueButton()->isBusy());
  EXPECT_FALSE(storedMode());
  EXPECT_EQ(*screen->selection(), (StorageView{false, false, false}));
}

// ---- the transition ------------------------------------------------------------------

struct TransitionCase {
  const char* name;
  StorageMode from, to;
  int mentees = 0, mentors = 0, brokers = 0;
  std::vector<const char*> clicks;         // in the dialogs, in order; "escape" and "barrier" dismiss
  std::vector<std::string> dialogs;        // the dialogs seen, in order
  bool stored = false;
  std::vector<std::set<std::string>> cleanups;
  int resyncs = 0;
  int disconnects = 0;
};

TEST_F(StorageModeFlowTest, TransitionsAskForEveryDroppedNamespaceAndActOnTheAnswers) {
  const std::set<std::string> keepBrokerMentor{"broker", "mentor"};
  const TransitionCase cases[] = {
      {"fullCloud to localOnly, all confirmed, box ticked", StorageMode::fullCloud, StorageMode::localOnly, 1, 0, 1,
       {"mentorDisconnectConfirm", "brokerPauseConfirm", "leaveCloudCheckbox", "leaveCloudConfirm"},
       {"mentorDisconnectWarningDialog", "brokerPauseWarningDialog", "leaveCloudWarningDialog"}, true,
       {keepBrokerMentor}, 0, 1},
      {"fullCloud to localOnly, the broker dialog cancelled", StorageMode::fullCloud, StorageMode::localOnly, 1, 0, 1,
       {"mentorDisconnectConfirm", "brokerPauseCancel"},
       {"mentorDisconnectWarningDialog", "brokerPauseWarningDialog"}, false, {}, 0, 1},
      {"fullCloud to localOnly, nothing active, box left empty", StorageMode::fullCloud, StorageMode::localOnly, 0, 0,
       0, {"leaveCloudConfirm"}, {"leaveCloudWarningDialog"}, true, {}, 0, 0},
      {"localOnly to localPlusBroker", StorageMode::localOnly, StorageMode::localPlusBroker, 1, 1, 1, {}, {}, true, {},
       1, 0},
      {"fullCloud to localPlusMentorBroker, box ticked", StorageMode::fullCloud, StorageMode::localPlusMentorBroker, 1,
       0, 1, {"leaveCloudCheckbox", "leaveCloudConfirm"}, {"leaveCloudWarningDialog"}, true, {keepBrokerMentor}, 0,
       0},
      {"the leave-cloud dialog dismissed by Escape", StorageMode::fullCloud, StorageMode::localPlusMentorBroker, 0, 0,
       0, {"leaveCloudCheckbox", "escape"}, {"leaveCloudWarningDialog"}, false, {}, 0, 0},
      {"the leave-cloud dialog dismissed by the barrier", StorageMode::fullCloud, StorageMode::localPlusBroker, 0, 0, 0,
       {"barrier"}, {"leaveCloudWarningDialog"}, false, {}, 0, 0},
      {"the broker dialog dismissed by the barrier", StorageMode::localPlusBroker, StorageMode::localOnly, 0, 0, 1,
       {"barrier"}, {"brokerPauseWarningDialog"}, false, {}, 0, 0},
      {"the mentor dialog keeps its barrier and Escape cancels it", StorageMode::localPlusMentor,
       StorageMode::localOnly, 1, 0, 0, {"barrier", "escape"}, {"mentorDisconnectWarningDialog"}, false, {}, 0, 0},
      // The clean-up after the disconnect is judged by the new mode, not the one it leaves.
      {"localPlusMentorBroker to localPlusBroker", StorageMode::localPlusMentorBroker, StorageMode::localPlusBroker, 1,
       0, 0, {"mentorDisconnectConfirm"}, {"mentorDisconnectWarningDialog"}, true, {{"broker"}}, 0, 1},
      // The fake leaves the relationship active locally: the user is still a mentee, nothing is cleaned.
      {"a mentee whose relationship still reads as active", StorageMode::localPlusMentorBroker,
       StorageMode::localPlusBroker, 0, 1, 0, {"mentorDisconnectConfirm"}, {"mentorDisconnectWarningDialog"}, true,
       {}, 0, 1},
      {"a dropped broker namespace without an active connection does not ask",
       StorageMode::localPlusMentorBroker, StorageMode::localPlusMentor, 0, 0, 0, {}, {}, true, {}, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    container.reset();
    asMentor.clear();
    asMentee.clear();
    connections.clear();
    disconnected.clear();
    cleanups.clear();
    resyncs = 0;
    storeMode(k.from);
    for (int i = 0; i < k.mentees; ++i) asMentor.push_back(modeRel("m" + std::to_string(i), "me", "student"));
    for (int i = 0; i < k.mentors; ++i) asMentee.push_back(modeRel("s" + std::to_string(i), "coach", "me"));
    for (int i = 0; i < k.brokers; ++i)
      connections.push_back(modeConn("b" + std::to_string(i), "Account " + std::to_string(i), i ? "error" : "connected"));
    connections.push_back(modeConn("idle", "Paused account", "disconnected"));
    auto* context = new QWidget(&window);
    std::optional<bool> result;
    applyStorageModeChange(context, k.to, k.from, c(), [&](bool stored) { result = stored; });
    test::settle();
    std::vector<std::string> seen;
    for (const char* button : k.clicks) {
      std::string name;
      ASSERT_NE(openDialog(&name), nullptr) << button;
      if (seen.empty() || seen.back() != name) seen.push_back(name);
      if (std::string(button) == "escape") escape();
      else if (std::string(button) == "barrier") clickBarrier();
      else click(button);
    }
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(seen, k.dialogs);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, k.stored);
    EXPECT_EQ(storedMode(), state::storageModeName(k.stored ? k.to : k.from));
    EXPECT_EQ(cleanups, k.cleanups);
    EXPECT_EQ(resyncs, k.resyncs);
    // Relationships disconnected before a later cancel stay disconnected.
    EXPECT_EQ(int(disconnected.size()), k.disconnects);
    delete context;
  }
}

TEST_F(StorageModeFlowTest, AMentorWithMenteesAndAMentorSeesOnlyTheMenteesAndPartialDisconnectsWarn) {
  const struct {
    std::map<std::string, std::string> errors;
    const char* snack;
  } cases[] = {
      {{{"m1", "network down"}}, "Disconnected 2 of 3 mentors. Others may have already disconnected or hit a network "
                                 "error."},
      {{{"m1", "Relationship already disconnected"}}, nullptr},
  };
  for (const auto& k : cases) {
    container.reset();
    for (auto* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    disconnected.clear();
    disconnectErrors = k.errors;
    storeMode(StorageMode::localPlusMentor);
    asMentor = {modeRel("m0", "me", "a"), modeRel("m1", "me", "b"), modeRel("m2", "me", "c")};
    asMentee = {modeRel("s0", "coach", "me")};
    auto* context = new QWidget(&window);
    std::optional<bool> result;
    applyStorageModeChange(context, StorageMode::localOnly, StorageMode::localPlusMentor, c(),
                           [&](bool stored) { result = stored; });
    test::settle();
    QWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChildren<QLabel*>(QStringLiteral("mentorDisconnectRelationship")).size(), 3);
    if (k.snack) shoot("mentor_disconnect_warning_dialog");
    click("mentorDisconnectConfirm");
    EXPECT_EQ(disconnected, (std::vector<std::string>{"m0", "m1", "m2"}));
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);  // the change goes on whatever the count
    if (k.snack)
      EXPECT_EQ(snackTexts(), QStringList{QString::fromUtf8(k.snack)});
    else
      EXPECT_TRUE(snackTexts().isEmpty());
  }
}

TEST_F(StorageModeFlowTest, ScreenGoneOrCleanUpFailedNeitherStoresWronglyNorUndoesTheChange) {
  // The screen closes while the leave-cloud warning is open: nothing is stored.
  storeMode(StorageMode::fullCloud);
  auto* context = new QWidget(&window);
  std::optional<bool> result;
  applyStorageModeChange(context, StorageMode::localOnly, StorageMode::fullCloud, c(),
                         [&](bool stored) { result = stored; });
  test::settle();
  delete context;
  click("leaveCloudConfirm");
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  EXPECT_EQ(storedMode(), "fullCloud");

  // A failing clean-up is printed, and the change stands.
  cleanupFails = true;
  context = new QWidget(&window);
  result.reset();
  applyStorageModeChange(context, StorageMode::localOnly, StorageMode::fullCloud, c(),
                         [&](bool stored) { result = stored; });
  test::settle();
  click("leaveCloudCheckbox");
  click("leaveCloudConfirm");
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  EXPECT_EQ(storedMode(), "localOnly");
  EXPECT_EQ(cleanups.size(), 1u);

  // The same mode changes nothing.
  result.reset();
  applyStorageModeChange(context, StorageMode::localOnly, StorageMode::localOnly, c(),
                         [&](bool stored) { result = stored; });
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
}

// ---- the dialogs ----------------------------------------------------------------------

TEST_F(StorageModeFlowTest, TheLeaveCloudWarningAnswersItsCheckBox) {
  const struct {
    std::vector<const char*> clicks;
    LeaveCloudResult expected;
  } cases[] = {
      {{"leaveCloudConfirm"}, {LeaveCloudChoice::confirm, false}},
      {{"leaveCloudCheckbox", "leaveCloudConfirm"}, {LeaveCloudChoice::confirm, true}},
      {{"leaveCloudCheckboxRow", "leaveCloudConfirm"}, {LeaveCloudChoice::confirm, true}},
      {{"leaveCloudCheckbox", "leaveCloudCheckboxRow", "leaveCloudConfirm"}, {LeaveCloudChoice::confirm, false}},
      {{"leaveCloudCheckbox", "barrier"}, {LeaveCloudChoice::cancel, false}},
      {{"leaveCloudCheckbox", "leaveCloudCancel"}, {LeaveCloudChoice::cancel, false}},
  };
  for (const auto& k : cases) {
    std::optional<LeaveCloudResult> result;
    LeaveCloudWarningDialog::show(&window, [&](LeaveCloudResult r) { result = r; });
    test::settle();
    for (const char* b : k.clicks) {
      if (std::string(b) == "barrier") clickBarrier();
      else click(b);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, k.expected);
  }
  // The picture with the box ticked.
  LeaveCloudWarningDialog::show(&window, [](LeaveCloudResult) {});
  test::settle();
  click("leaveCloudCheckbox");
  shoot("leave_cloud_warning_dialog");
  click("leaveCloudCancel");

  BrokerPauseWarningDialog::show(&window, {modeConn("b0", "Tradovate · 7721", "connected"), modeConn("b1", "Binance", "error")},
                                 [](BrokerToggleOffChoice) {});
  shoot("broker_pause_warning_dialog");
  click("brokerPauseCancel");
}

TEST_F(StorageModeFlowTest, WithoutAMentorServiceTheMentorDialogConfirmsNothingDisconnected) {
  std::optional<MentorToggleOffResult> result;
  MentorDisconnectWarningDialog::show(&window, c(), {modeRel("r1", "coach", "me")}, MentorDisconnect{},
                                      [&](MentorToggleOffResult r) { result = r; });
  test::settle();
  click("mentorDisconnectConfirm");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (MentorToggleOffResult{MentorToggleOffChoice::confirm, 0, 0}));
}

TEST_F(StorageModeFlowTest, TheGuardsWidenTheModeByTheirNamespaceThenRunTheAction) {
  const struct {
    const char* name;
    bool broker;
    StorageMode from;
    bool mentor;
    const char* answer;  // none: no dialog
    const char* stored;  // none: nothing stored
    bool ran;
  } cases[] = {
      {"broker, already on", true, StorageMode::localPlusBroker, false, nullptr, nullptr, true},
      {"broker, full cloud", true, StorageMode::fullCloud, false, nullptr, nullptr, true},
      {"broker from local only", true, StorageMode::localOnly, false, "cloudRequiredConfirm", "localPlusBroker", true},
      {"broker from mentor cloud", true, StorageMode::localPlusMentor, false, "cloudRequiredConfirm",
       "localPlusMentorBroker", true},
      {"broker for a mentor", true, StorageMode::mentorLocalPlusTrader, true, "cloudRequiredConfirm",
       "mentorLocalPlusTraderBroker", true},
      {"broker cancelled", true, StorageMode::localPlusMentor, false, "cloudRequiredCancel", nullptr, false},
      {"broker dismissed", true, StorageMode::localOnly, false, "barrier", nullptr, false},
      {"mentor for a mentor", false, StorageMode::localPlusBroker, true, "cloudRequiredConfirm",
       "mentorLocalPlusTraderBroker", true},
      {"mentor for a trader", false, StorageMode::localPlusBroker, false, "cloudRequiredConfirm",
       "localPlusMentorBroker", true},
      {"mentor, already on", false, StorageMode::mentorLocalPlusTrader, true, nullptr, nullptr, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    container.reset();
    prefs->remove(storageModeFlowKey());
    effectiveMode = k.from;
    isMentor = k.mentor;
    int ran = 0;
    auto action = [&ran] { ++ran; };
    if (k.broker)
      runWhenBrokerCloud(action, &window, c());
    else
      runWhenMentorCloud(action, QStringLiteral("connect to a mentor"), &window, c());
    test::settle();
    std::string name;
    QWidget* dialog = openDialog(&name);
    EXPECT_EQ(dialog != nullptr, k.answer != nullptr);
    if (dialog) {
      EXPECT_EQ(name, "cloudRequiredDialog");
      auto* message = dialog->findChild<QLabel*>(QStringLiteral("cloudRequiredMessage"));
      ASSERT_NE(message, nullptr);
      EXPECT_TRUE(message->text().contains(k.broker ? "To connect a broker for auto-sync"
                                                    : "To connect to a mentor, mentor-shared sessions"));
      if (std::string(k.name) == "broker from mentor cloud") shoot("cloud_required_dialog");
      if (std::string(k.answer) == "barrier") clickBarrier();
      else click(k.answer);
    }
    EXPECT_EQ(ran, k.ran ? 1 : 0);
    if (k.stored) EXPECT_EQ(storedMode(), k.stored);
    else EXPECT_FALSE(storedMode());
  }
}

TEST(MentorCloudMessageTest, ThePhraseCompletesTheOpening) {
  EXPECT_EQ(mentorCloudRequiredMessage(QStringLiteral("reveal or copy your invite code")),
            QStringLiteral("To reveal or copy your invite code, mentor-shared sessions need to live in the cloud so "
                           "your mentor can see them. Right now Mentor Cloud is off.\n\nEnable Mentor Cloud and we "
                           "will continue automatically."));
}

// ---- the fills onboarding ------------------------------------------------------------

TEST_F(StorageModeFlowTest, TheFillsOnboardingShowsOnceAcrossRestarts) {
  for (const char* closer : {"fillsOnboardingGotIt", "fillsOnboardingClose"}) {
    SCOPED_TRACE(closer);
    fs::remove(root / "prefs.json");
    auto first = std::make_shared<PreferencesStore>(root / "prefs.json");
    int closed = 0;
    ASSERT_TRUE(showFillsOnboardingOnce(&window, first, [&] { ++closed; }));
    test::settle();
    clickBarrier();  // a click beside it does not close it
    std::string name;
    ASSERT_NE(openDialog(&name), nullptr);
    EXPECT_EQ(name, "fillsOnboardingDialog");
    // One version everywhere: the dialog names the version About shows.
    const QString about = aboutVersionText(c());
    ASSERT_TRUE(about.startsWith("v")) << about.toStdString();
    const QString version = about.mid(1, about.indexOf(' ') - 1);
    QLabel* title = nullptr;
    for (auto* l : window.findChildren<QLabel*>(QStringLiteral("dialogTitle")))
      if (l->text().startsWith("What's new")) title = l;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("What's new in ") + version);
    if (std::string(closer) == "fillsOnboardingGotIt") {
      window.resize(1280, 800);
      shoot("fills_onboarding_dialog");
    }
    EXPECT_FALSE(first->getBool(kFillsOnboardingSeenKey).value_or(false));
    click(closer);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(openDialog(), nullptr);
    // The next run reads the file again and shows nothing.
    auto next = std::make_shared<PreferencesStore>(root / "prefs.json");
    EXPECT_EQ(next->getBool(kFillsOnboardingSeenKey), true);
    EXPECT_FALSE(showFillsOnboardingOnce(&window, next));
    test::settle();
    EXPECT_EQ(openDialog(), nullptr);
  }
}

}  // namespace
}  // namespace vp
