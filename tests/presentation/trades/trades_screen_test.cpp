// The trades screen's contents: loading, error, no template, no columns and the grid; and
// the add-trade dialog asked for before arriving.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStackedWidget>

#include "data/database/daos/template_dao.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/pending_add_trade_provider.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

using TemplateValue = state::AsyncValue<std::optional<db::TableTemplate>>;

// Holds what the overridden template provider answers.
inline const state::NotifierProvider<state::ValueNotifier<TemplateValue>> templateGate(
    "templateGate", [](state::Ref&) { return std::make_shared<state::ValueNotifier<TemplateValue>>(TemplateValue::loading()); });

// Reads just the labels that would show if root were shown, so text on a page that is currently
// hidden inside root does not count. The asserts below can therefore tell which page is up by its
// texts.
QStringList labelTexts(QWidget* root) {
  QStringList out;
  for (auto* l : root->findChildren<QLabel*>())
    if (l->isVisibleTo(root)) out << l->text();
  return out;
}

class TradesScreenTest : public TradesGridTest {};

TEST_F(TradesScreenTest, SpinnerUntilTheTemplateArrivesThenTheGrid) {
  addTextColumns(2);
  // The override watches templateGate instead of returning a fixed value, so the set() calls below
  // change what the screen sees after it has been shown. It starts as loading, which is why there
  // is no table yet.
  extraOverrides.push_back(state::currentTemplateProvider.overrideWith([](state::Ref& ref) { return ref.watch(templateGate); }));
  show();
  EXPECT_EQ(screen->content(), TradesScreen::Content::loading);
  EXPECT_EQ(screen->table(), nullptr);

  // This failure carries no earlier template, so the screen has nothing to keep showing and turns
  // to its error text. The last failure in this test passes the template as a second argument, and
  // there the grid stays.
  c().notifier(templateGate).set(TemplateValue::failure("disk gone"));
  test::settle();
  EXPECT_EQ(screen->content(), TradesScreen::Content::error);
  EXPECT_TRUE(labelTexts(screen.get()).contains("Error: disk gone"));

  c().notifier(templateGate).set(TemplateValue::data(db->templateDao().getTemplate("tpl")));
  test::settle();
  EXPECT_EQ(screen->content(), TradesScreen::Content::grid);
  ASSERT_NE(table(), nullptr);
  EXPECT_EQ(table()->view(), TradesTable::View::grid);

  // A failed reload keeps the grid while the previous template is known.
  c().notifier(templateGate).set(TemplateValue::failure("again", db->templateDao().getTemplate("tpl")));
  test::settle();
  EXPECT_EQ(screen->content(), TradesScreen::Content::grid);
}

TEST_F(TradesScreenTest, NoTemplateOffersTheDefaultOne) {
  // Sheets go first because their template_id refers to table_templates; the referring rows are
  // gone before the rows they refer to.
  conn().run("DELETE FROM sheets");
  conn().run("DELETE FROM table_templates");
  show();
  ASSERT_EQ(screen->content(), TradesScreen::Content::noTemplate);
  const QStringList texts = labelTexts(screen.get());
  EXPECT_TRUE(texts.contains("No template found"));
  EXPECT_TRUE(texts.contains("Create a template to start tracking trades"));
  window->grab().toImage().save(test::screensDir() + "/trades_no_template.png");
  auto* button = screen->findChild<PrimaryButton*>("vpCreateDefaultTemplateButton");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  test::settle();
  EXPECT_EQ(screen->content(), TradesScreen::Content::grid);
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates"), 1);
  // The default template brings 33 columns, so adding or dropping one of its columns changes this
  // number too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), 33);
  ASSERT_NE(table(), nullptr);
  EXPECT_EQ(table()->view(), TradesTable::View::grid);
  EXPECT_GT(body()->columns().columns.size(), 0u);
}

TEST_F(TradesScreenTest, ASheetPointingAtNoTemplateKeepsTheOffer) {
  conn().run("PRAGMA foreign_keys = OFF");
  conn().run("UPDATE sheets SET template_id = 'nowhere'");
  conn().run("PRAGMA foreign_keys = ON");
  show();
  ASSERT_EQ(screen->content(), TradesScreen::Content::noTemplate);
  // Called directly, with a settle between the two calls so that the second starts from what the
  // first left behind. The sheet still points at 'nowhere' afterwards, so the screen keeps its
  // offer however many templates exist.
  screen->createDefaultTemplate();
  test::settle();
  screen->createDefaultTemplate();
  test::settle();
  EXPECT_EQ(screen->content(), TradesScreen::Content::noTemplate);
  // One default template for the user, however often it is pressed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates WHERE is_default = 1"), 1);
}

TEST_F(TradesScreenTest, AnEmptyTemplateShowsNoColumnsYet) {
  show();
  // The template exists and merely has no columns, so the screen counts this as its grid content;
  // it is the table inside that switches to its noColumns view.
  ASSERT_EQ(screen->content(), TradesScreen::Content::grid);
  EXPECT_EQ(table()->view(), TradesTable::View::noColumns);
  const QStringList texts = labelTexts(table());
  EXPECT_TRUE(texts.contains("No columns yet"));
  EXPECT_TRUE(texts.contains("Add columns to start tracking your trades."));
  window->grab().toImage().save(test::screensDir() + "/trades_no_columns.png");
  auto* add = table()->findChild<PrimaryButton*>("vpAddColumnButton");
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->isVisibleTo(table()));
  // No key does anything.
  select(std::string("x"));
  key(Qt::Key_Down);
  EXPECT_EQ(selected(), std::optional<std::string>("x"));
}

TEST_F(TradesScreenTest, AFailingColumnStreamShowsItsError) {
  extraOverrides.push_back(state::templateColumnsProvider.overrideWith(
      [](state::Ref&) { return state::StreamNotifier<state::ColumnList>::failed("no such table"); }));
  show();
  // The template itself loads here, so the screen still builds its table and the column error
  // appears in the table's own view. A failed template, by contrast, is shown by the screen.
  ASSERT_NE(table(), nullptr);
  EXPECT_EQ(table()->view(), TradesTable::View::error);
  EXPECT_TRUE(labelTexts(table()).contains("Error: no such table"));
}

TEST_F(TradesScreenTest, TheBodyShowsProgressWhileTheTradesLoad) {
  addTextColumns(2);
  // The trade is stored although the overridden provider stays loading and never delivers it. That
  // gives the Delete key below something to lose: the count would fall to 0 if the key acted on
  // the selected id.
  addTrade("t1", Json{{"c0", "a"}}, 1);
  extraOverrides.push_back(
      state::rawTradesProvider.overrideWith([](state::Ref&) { return state::StreamNotifier<state::TradeList>::loading(); }));
  show();
  ASSERT_NE(table(), nullptr);
  EXPECT_EQ(table()->view(), TradesTable::View::grid);
  EXPECT_TRUE(body()->loading());
  window->grab().toImage().save(test::screensDir() + "/trades_loading_rows.png");
  // Keys while loading do nothing.
  select(std::string("t1"));
  key(Qt::Key_Down);
  key(Qt::Key_Delete);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 1);
}

TEST_F(TradesScreenTest, APendingAddTradeRequestOpensOneDialogAndIsCleared) {
  addTextColumns(2);
  c().notifier(state::pendingAddTradeAfterNavigationProvider).set(true);  // pending before the screen
  show();
  test::settle();
  auto dialogs = [&] { return window->findChildren<QWidget*>("addTradeDialog").size(); };
  EXPECT_EQ(dialogs(), 1);
  EXPECT_TRUE(screen->addTradeScheduled());
  // A second request while it is open opens nothing more.
  c().notifier(state::pendingAddTradeAfterNavigationProvider).set(false);
  // Going through false makes this second true a real change of value, whatever the flag held
  // after the first request, so the open dialog is what has to stop another one.
  c().notifier(state::pendingAddTradeAfterNavigationProvider).set(true);
  test::settle();
  EXPECT_EQ(dialogs(), 1);
  // Closing it clears the request.
  auto* dialog = window->findChild<QWidget*>("addTradeDialog");
  ASSERT_NE(dialog, nullptr);
  // Found by type alone, so this relies on the dialog's closing button being the SecondaryButton
  // that the search returns.
  auto* close = dialog->findChild<SecondaryButton*>();
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(c().read(state::pendingAddTradeAfterNavigationProvider));
  EXPECT_FALSE(screen->addTradeScheduled());
}

TEST_F(TradesScreenTest, ARequestWithoutATemplateIsDroppedSilently) {
  conn().run("DELETE FROM sheets");
  conn().run("DELETE FROM table_templates");
  show();
  // The request is made after the screen is up, so this also covers a screen that has to notice
  // the flag changing, not just one that finds it set when it is built.
  c().notifier(state::pendingAddTradeAfterNavigationProvider).set(true);
  test::settle();
  test::settle();
  EXPECT_EQ(window->findChildren<QWidget*>("vpTradesDialog").size(), 0);
  // The flag is reset even though no dialog opened, so a request that cannot be met does not stay
  // pending.
  EXPECT_FALSE(c().read(state::pendingAddTradeAfterNavigationProvider));
  EXPECT_FALSE(screen->addTradeScheduled());
}

}  // namespace
}  // namespace vp::ui_tests
