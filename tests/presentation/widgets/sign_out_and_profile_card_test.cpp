// The profile card without a backend, its initial, and the sign-out and deletion dialogs
// with their texts and answers; pictures for review.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/settings/account_dialogs.h"
#include "presentation/screens/settings/profile_card.h"
#include "presentation/widgets/primary_button.h"

namespace vp {
namespace {

TEST(ProfileCardInitial, TakesTheNameElseTheEmail) {
  struct Case {
    std::optional<std::string> name, email;
    const char* initial;
  };
  const Case cases[] = {
      {"  ada", "x@y.z", "A"},          {"", "bob@example.com", "B"}, {"   ", " carol@x.y", "C"},
      {std::nullopt, std::nullopt, "?"}, {" ", "  ", "?"},             {"éva", std::nullopt, "É"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProfileCard::_initial(c.name, c.email), QString::fromUtf8(c.initial));
}

// Gives each test a shown window to put its card or dialogs in, and a fresh container. Dialogs are
// found again by type or object name among the window's children, so one that lingers could be
// mistaken for the next.
class AccountWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(640, 560);
    // The name limits the style rule to the window itself; a bare background rule would pass down
    // to the card and the dialogs as well.
    window.setObjectName(QStringLiteral("accountWidgetsWindow"));
    window.setStyleSheet(QStringLiteral("#accountWidgetsWindow { background: #0C0C0E; }"));
    window.show();
    test::settle();
  }
  void TearDown() override {
    // The container is declared after the window and so is destroyed first; widgets built on it
    // have to go before that. Only direct children are listed because each deletes its own
    // children, and a full list would hold pointers already freed.
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  }
  void shoot(const QString& name) {
    QTest::qWait(350);  // the barrier's blur
    test::settle();
    window.grab().save(test::screensDir() + "/" + name + ".png");
  }
  QString labelText(const char* name) {
    auto* l = window.findChild<QLabel*>(QString::fromUtf8(name));
    return l ? l->text() : QString();
  }
  void tap(const char* name) {
    // The widget is looked up at the time of the tap, so it has to exist by then. A missing one
    // ends this helper, while the calling test runs on.
    auto* w = window.findChild<QWidget*>(QString::fromUtf8(name));
    ASSERT_NE(w, nullptr) << name;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    test::settle();
  }
  QWidget window;
  state::ProviderContainer container;
};

TEST_F(AccountWidgetsTest, WithoutABackendTheCardShowsTheLocalUser) {
  // The window owns the card, and TearDown deletes it.
  auto* card = new ProfileCard(container, false, &window);
  card->setGeometry(20, 20, 520, 80);
  card->show();
  test::settle();
  EXPECT_EQ(card->nameText(), QStringLiteral("Local user"));
  EXPECT_EQ(card->emailLineText(), QStringLiteral("Local mode"));
  EXPECT_EQ(card->avatarText(), QStringLiteral("L"));
  EXPECT_TRUE(card->pencil()->isHidden());
  window.grab().save(test::screensDir() + "/profile_card_local.png");
}

TEST_F(AccountWidgetsTest, TheSignOutAndDeletionDialogsAnswerAsTheirButtonsSay) {
  // Each round opens one dialog, compares its text unless message is null, presses the named
  // button and expects the answer that belongs to it. The sign-out text varies with the storage
  // mode, so each mode has a round of its own.
  struct Case {
    const char* name;
    std::function<void(std::function<void(bool)>)> open;
    const char* message;
    const char* button;
    bool answer;
  };
  const Case cases[] = {
      {"sign_out_dialog", [this](auto done) { showSignOutDialog(&window, state::StorageMode::fullCloud, done); },
       "Your data is synced to the cloud. Pending changes are uploaded first; the copy on this device is kept.",
       "accountConfirmYes", true},
      {"sign_out_local", [this](auto done) { showSignOutDialog(&window, state::StorageMode::localOnly, done); },
       "Your data is stored locally on this device and will be preserved.", "accountConfirmNo", false},
      {"sign_out_local_broker",
       [this](auto done) { showSignOutDialog(&window, state::StorageMode::localPlusBroker, done); },
       "Your data is stored locally on this device and will be preserved. Pending broker changes are uploaded "
       "first.",
       "accountConfirmNo", false},
      {"sign_out_local_mentor_broker",
       [this](auto done) { showSignOutDialog(&window, state::StorageMode::localPlusMentorBroker, done); },
       "Pending broker and mentor changes are uploaded first.", "accountConfirmNo", false},
      {"unsaved_changes_dialog", [this](auto done) { showUnsavedChangesDialog(&window, done); },
       "Some changes could not be synced to the cloud (you may be offline). Signing out now will discard them.",
       "accountConfirmYes", true},
      {"delete_account_dialog", [this](auto done) { showDeleteAccountDialog(&window, done); }, nullptr,
       "accountConfirmYes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts empty so that a dialog that does not answer differs from one that answers false. The
    // callback writes to this local, so the answer has to arrive within the round.
    std::optional<bool> answer;
    c.open([&](bool v) { answer = v; });
    test::settle();
    if (c.message) {
      auto* label = window.findChild<QLabel*>(QStringLiteral("accountConfirmMessage"));
      ASSERT_NE(label, nullptr);
      // The expected text is escaped like the HTML in the label, and contains() leaves room for
      // markup around it.
      EXPECT_TRUE(label->text().contains(QString::fromUtf8(c.message).toHtmlEscaped()));
    }
    shoot(QString::fromUtf8(c.name));
    tap(c.button);
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 2000);  // the answer is checked below
    EXPECT_EQ(answer, c.answer);
    // Lets the closed dialog disappear. The next round searches for the same object names and
    // could otherwise find the old label or button.
    QTest::qWait(300);
    test::settle();
  }
  // The deletion round has no message to compare, so its text is checked here: the list entry must
  // stand on a line of its own.
  EXPECT_TRUE(deleteAccountMessage().contains(QStringLiteral("\n• Setups and images\n")));
}

TEST_F(AccountWidgetsTest, TheConfirmationChecksTheTypedEmailFirst) {
  // No backend: the account's e-mail cannot be read.
  showDeleteAccountConfirmDialog(&window, container);
  test::settle();
  auto* dialog = window.findChild<DeleteAccountConfirmDialog*>();
  ASSERT_NE(dialog, nullptr);
  // The field is filled, so the error below comes from the account's e-mail being unreadable and
  // not from empty input.
  dialog->field()->setText(QStringLiteral("me@example.com"));
  dialog->_submit();
  EXPECT_EQ(dialog->errorText(), QStringLiteral("Could not read account email."));
  // After the failed attempt the dialog must be idle again, so that the user can retry or cancel.
  EXPECT_FALSE(dialog->busy());
  shoot(QStringLiteral("delete_account_confirm_dialog"));
  tap("deleteAccountCancel");
  QTest::qWait(300);
  test::settle();
  // Cancelling has to remove the dialog from the window, not just hide it, because findChild()
  // would still return a hidden one.
  EXPECT_EQ(window.findChild<DeleteAccountConfirmDialog*>(), nullptr);
}

}  // namespace
}  // namespace vp
