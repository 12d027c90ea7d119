/*
 * Checks the texts of the prop calculator and then the whole screen, fed by trades in a test
 * database. A screen test stores its trades, columns and settings first, then opens the screen,
 * finds labels and sections by object name and compares what they show. Typing into a field is
 * checked in both directions: the stored provider value and the figures redrawn from it. One test
 * lowers the limit for working the list out in place, to watch the page while the figures are
 * still being prepared.
 */
#include "presentation/screens/prop_calc/prop_calc_screen.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/prop_calc/prop_calc_texts.h"
#include "presentation/widgets/progress_spinner.h"
#include "state/providers/prop_calc_collapse_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

TEST(PropCalcTexts, MoneyRAndPercents) {
  // Without a currency the dollar sign is used, and a currency such as CHF that has no symbol here
  // goes behind the number. Amounts are rounded to whole units, zero gets no plus sign, and a
  // value that is not finite becomes a dash.
  struct Money {
    std::optional<std::string> currency;
    double x;
    std::string plain, signedText;
  } money[] = {
      {"EUR", 1960, "\u20ac1,960", "+\u20ac1,960"},
      {"EUR", -250.4, "-\u20ac250", "-\u20ac250"},
      {"CHF", 3080, "3,080 CHF", "+3,080 CHF"},
      {std::nullopt, 0, "$0", "$0"},
      {"USD", std::numeric_limits<double>::infinity(), "\u2014", "\u2014"},
  };
  for (const auto& m : money) {
    EXPECT_EQ(propMoney(m.currency, m.x), m.plain);
    EXPECT_EQ(propSignedMoney(m.currency, m.x), m.signedText);
  }
  EXPECT_EQ(propSignedR(1.5), "+1.5");
  EXPECT_EQ(propSignedR(-0.257), "-0.26");
  EXPECT_EQ(propSignedR(0), "0");
  // Small chances keep two significant digits: 0.5 to the 8th is 0.39%, 0.25 to the 8th is
  // 0.0015%. 0.2 to the 12th is about 0.0000004%, below the smallest figure shown.
  EXPECT_EQ(propPercentSmart(std::pow(0.5, 8)), "0.39%");
  EXPECT_EQ(propPercentSmart(std::pow(0.25, 8)), "0.0015%");
  EXPECT_EQ(propPercentSmart(std::pow(0.2, 12)), "<0.0001%");
  // Trailing zeros are cut, so two decimals are a maximum and not a fixed width.
  EXPECT_EQ(propFieldText(0.3 * 100, 2), "30");
  EXPECT_EQ(propFieldText(12.5, 2), "12.5");
  // Signs, exponents and a second point are refused, and so is a point without digits.
  for (const char* bad : {"", ".", "..", "1.2.3", "-3", "1e3"}) EXPECT_EQ(parsePropField(bad), std::nullopt) << bad;
  EXPECT_EQ(parsePropField("12.5"), 12.5);
  // Too many digits overflow to infinity and are still accepted, so callers have to be ready for a
  // value that is not finite.
  EXPECT_TRUE(std::isinf(*parsePropField(std::string(400, '9'))));
}

// Puts the screen in a real window on top of the trade rows fixture. Tests prepare their data
// before calling open().
class PropCalcScreenTest : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    window.resize(1180, 1000);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  void TearDown() override {
    // The screen goes first, while the container it was built on still exists. Deleting null is
    // fine for a test that never got as far as creating one.
    delete screen;
    test::settle();
    TradeStatsRowsTest::TearDown();
  }
  // Returns only after settling, so the labels can be read at once. The large-list test builds the
  // screen by hand because it needs the state before that.
  void open() {
    screen = new PropCalcScreen(c(), &window);
    screen->resize(window.size());
    screen->show();
    test::settle();
  }
  // The value beside `labelText` in the Risk or Progress table, and its suffix.
  std::pair<QString, QString> row(const QString& labelText) {
    // Finds the label by its text, looks up its row in the grid, and takes the box in column 1 of
    // that row. The first match wins.
    for (auto* l : screen->findChildren<QLabel*>(QStringLiteral("propKvLabel"))) {
      if (l->text() != labelText) continue;
      QWidget* box = nullptr;
      auto* grid = qobject_cast<QGridLayout*>(l->parentWidget()->layout());
      int idx = grid->indexOf(l), r, col, rs, cs;
      grid->getItemPosition(idx, &r, &col, &rs, &cs);
      box = grid->itemAtPosition(r, 1)->widget();
      auto* value = box->findChild<QLabel*>(QStringLiteral("propKvValue"));
      auto* suffix = box->findChild<QLabel*>(QStringLiteral("propKvSuffix"));
      // Not every value has a suffix; a missing one comes back as an empty string.
      return {value->text(), suffix ? suffix->text() : QString()};
    }
    // Fails the test but lets it go on with two empty strings, so the following comparison fails
    // as well.
    ADD_FAILURE() << "no row " << labelText.toStdString();
    return {};
  }
  // Compares the whole text of a label that is visible now, so a fragment matches only if it has a
  // label of its own.
  bool hasText(const QString& text) {
    for (auto* l : screen->findChildren<QLabel*>())
      if (l->isVisible() && l->text() == text) return true;
    return false;
  }
  void grab(const char* name) {
    test::settle();
    EXPECT_TRUE(screen->grab().save(test::screensDir() + "/" + name + ".png"));
  }
  void type(QLineEdit* field, const QString& text) {
    // Selecting first makes the keys replace the old content. With an empty text nothing would be
    // typed and the old content would stay, so a test that wants a blank field calls clear().
    field->selectAll();
    QTest::keyClicks(field, text);
    test::settle();
  }
  // n trades a day apart, three winners of 1 R to one loser of 1 R, on ES at $100 a contract.
  void addTrades(int n) {
    conn().transaction([&] {
      // Every fourth trade loses, so 20 trades make 15 winners and 5 losers, +10 R in all.
      // Starting the ids at 100 keeps them equally long. The day offset is widened to 64 bits
      // before multiplying, since 25 days in milliseconds no longer fit in 32.
      for (int i = 0; i < n; ++i)
        add({"t" + std::to_string(100 + i), at(2026, 4, 1, 10) + int64_t(i) * 86'400'000, i % 4 == 3 ? "stop" : "take",
             i % 4 == 3 ? -300.0 : 300.0, i % 4 == 3 ? -1.0 : 1.0, std::nullopt, "ES", "live", false,
             at(2026, 4, 1, 11) + int64_t(i) * 86'400'000, 100.0});
    });
  }

  QWidget window;
  PropCalcScreen* screen = nullptr;
};

// Without trades the derived limits show a dash, while the input fields already carry their
// defaults.
TEST_F(PropCalcScreenTest, AnEmptySheetShowsItsPlaceholdersAndTheDefaults) {
  open();
  EXPECT_EQ(screen->countsLabel()->text(), QStringLiteral("0 trades \u00b7 0 days"));
  EXPECT_TRUE(hasText(QStringLiteral("No trades yet \u2014 add trades in the Trades tab to use the Prop Calculator.")));
  EXPECT_EQ(row(QStringLiteral("Effective DLL")).first, QStringLiteral("\u2014"));
  EXPECT_EQ(screen->field(QStringLiteral("Safety"))->text(), QStringLiteral("30"));
  EXPECT_EQ(screen->toleranceField()->text(), QStringLiteral("5"));
  grab("prop_calc_empty");
}

TEST_F(PropCalcScreenTest, TradesWithoutNetRAskForTheColumn) {
  // The trade has a profit of 100 but no R value, so it is counted in the heading while the page
  // asks for the column.
  add({"a", at(2026, 4, 1, 10), "take", 100, std::nullopt, std::nullopt, "ES", "live", false, at(2026, 4, 1, 11)});
  open();
  EXPECT_TRUE(hasText(QStringLiteral("Add a")));
  EXPECT_EQ(screen->countsLabel()->text(), QStringLiteral("1 trades \u00b7 1 days"));
}

TEST_F(PropCalcScreenTest, TwentyRTradesShowTheFiguresAndTheFieldsStoreWhatIsTyped) {
  addTrades(20);
  addColumn("tick", "TICKER", "text", 0);
  addColumn("ticks", "STOP_TICKS", "number", 1);
  addColumn("util", "UTILIZATION", "text", 2);
  addColumn("load", "RISK_LOAD", "text", 3);
  open();
  EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("propVerdictRow")), nullptr);
  EXPECT_EQ(row(QStringLiteral("Effective DLL")).first, QStringLiteral("$1,960"));
  EXPECT_EQ(row(QStringLiteral("Effective MDD")).first, QStringLiteral("$3,080"));
  EXPECT_EQ(row(QStringLiteral("Target")).first, QStringLiteral("30 R"));
  EXPECT_EQ(row(QStringLiteral("Realized")).first, QStringLiteral("+10 R"));
  // +10 R at $300 a trade is $3,000, and with a target of 30 R the run is still in progress.
  EXPECT_EQ(row(QStringLiteral("At your risk ($300)")), (std::pair<QString, QString>{"+$3,000", "In progress"}));
  // A $100 contract at $300: three contracts, all the risk used.
  EXPECT_TRUE(hasText(QStringLiteral("100.0%")));
  grab("prop_calc_with_data");

  type(screen->field(QStringLiteral("Safety")), QStringLiteral("12.5"));
  // The field is in percent, the stored value a fraction.
  EXPECT_DOUBLE_EQ(c().read(propSafetyMarginProvider), 0.125);
  // A blank field is not a value: the stored 0.125 stays, and the field is not filled in again
  // behind the user's back.
  screen->field(QStringLiteral("Safety"))->clear();
  test::settle();
  EXPECT_DOUBLE_EQ(c().read(propSafetyMarginProvider), 0.125);
  EXPECT_EQ(screen->field(QStringLiteral("Safety"))->text(), QString());

  type(screen->toleranceField(), QStringLiteral("150"));
  // 150% is limited to 1.0 when stored.
  EXPECT_DOUBLE_EQ(c().read(propRoundingToleranceProvider), 1.0);
  EXPECT_TRUE(hasText(QStringLiteral("Smart \u00b7 100% tol")));
  EXPECT_EQ(screen->toleranceField()->text(), QStringLiteral("150"));  // never rewritten

  // A drawdown limit the replay breaks: "DD failed" beside a positive result.
  type(screen->field(QStringLiteral("MDD")), QStringLiteral("300"));
  // One loser already costs 1 R, which is $300 at this risk, so the limit is reached on the way
  // although the total stays positive.
  EXPECT_EQ(row(QStringLiteral("At your risk ($300)")).second, QStringLiteral("DD failed"));
}

// A list larger than is worked out in place: the page and its inputs are up at once with a
// spinner where the sections go; the sections come with the list's figures once the worker
// is done, and an input then changes them at once.
TEST_F(PropCalcScreenTest, ALargeListPutsUpThePageAtOnceAndFillsItWhenWorkedOut) {
  // With the limit at 4, the 20 trades are too many to be worked out in place. It is set before
  // the screen asks for the container.
  extraOverrides.push_back(propCalcInlineTradesProvider.overrideWithValue(size_t(4)));
  addTrades(20);
  screen = new PropCalcScreen(c(), &window);
  screen->resize(window.size());
  screen->show();
  // The Risk section stands for the figures as a whole: it is missing until the list has been
  // worked out.
  auto sectionsShown = [&] { return screen->findChild<QWidget*>(QStringLiteral("propSection_Risk")) != nullptr; };
  auto spinnerShown = [&] {
    // Asks whether the spinner would show within the screen, whatever the state of the window
    // around it.
    for (auto* s : screen->findChildren<ProgressSpinner*>())
      if (s->isVisibleTo(screen)) return true;
    return false;
  };
  EXPECT_FALSE(sectionsShown());
  EXPECT_TRUE(spinnerShown());
  EXPECT_EQ(screen->field(QStringLiteral("Safety"))->text(), QStringLiteral("30"));
  // The counts stay blank instead of claiming 0 trades while the real number is not known yet.
  EXPECT_EQ(screen->countsLabel()->text(), QString());
  // Runs the event loop until the section appears, for at most five seconds. Nothing below makes
  // sense without it, hence the ASSERT.
  ASSERT_TRUE(QTest::qWaitFor(sectionsShown, 5000));
  // The sections below the figures come a turn after them; an input changed meanwhile makes
  // every section at once, and the part that was still to come stays out.
  type(screen->field(QStringLiteral("Safety")), QStringLiteral("30"));
  // Exactly one of each: a second copy would mean the delayed part was added on top of the
  // sections the input had just made.
  EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("propSection_Streak probability")).size(), 1);
  EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("propSection_Rounding analysis")).size(), 1);
  test::settle();
  EXPECT_FALSE(spinnerShown());
  EXPECT_EQ(screen->countsLabel()->text(), QStringLiteral("20 trades · 20 days"));
  EXPECT_EQ(row(QStringLiteral("Effective DLL")).first, QStringLiteral("$1,960"));
  EXPECT_EQ(row(QStringLiteral("Target")).first, QStringLiteral("30 R"));
  EXPECT_EQ(row(QStringLiteral("Realized")).first, QStringLiteral("+10 R"));
  EXPECT_EQ(row(QStringLiteral("At your risk ($300)")), (std::pair<QString, QString>{"+$3,000", "In progress"}));
  // From here on the figures are ready, so an input changes the result without another wait for
  // the worker.
  type(screen->field(QStringLiteral("MDD")), QStringLiteral("300"));
  EXPECT_EQ(row(QStringLiteral("At your risk ($300)")).second, QStringLiteral("DD failed"));
}

TEST_F(PropCalcScreenTest, PillsNameWhatIsMissingAndFoldsToggle) {
  addTrades(20);
  // Set before opening, so the first page is already built with a risk of $90.
  c().notifier(propRiskPerTradeProvider).set(90);  // every $100 contract is above the risk
  open();
  auto pills = screen->findChildren<QWidget*>(QStringLiteral("propNeedColumns"));
  QStringList names;
  // Each pill carries the names it asks for in a dynamic property, which spares the test from
  // reading its drawn text.
  for (auto* p : pills) names << p->property("names").toStringList();
  EXPECT_TRUE(names.contains(QStringLiteral("Raise Risk per Trade")));
  EXPECT_TRUE(names.contains(QStringLiteral("Stop Ticks")));  // the template has none of the four columns
  EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("propInstrumentsHelp")), nullptr);
  EXPECT_TRUE(hasText(QStringLiteral("setup")));

  auto* streaks = screen->findChild<QWidget*>(QStringLiteral("propSection_Streak probability"));
  ASSERT_NE(streaks, nullptr);
  // The point lies near the top edge of the section, where a click folds it.
  QTest::mouseClick(streaks, Qt::LeftButton, {}, QPoint(20, 6));
  test::settle();
  // The folded state has to reach the preferences as well as the provider, or it would be lost
  // with the container.
  EXPECT_TRUE(c().read(propCalcStreaksCollapsedProvider));
  EXPECT_EQ(prefs->getBool(kPropCalcStreaksCollapsedKey), true);
  grab("prop_calc_folded");
}

}  // namespace
}  // namespace vp::state_tests
