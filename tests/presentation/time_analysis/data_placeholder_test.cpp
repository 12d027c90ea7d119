#include "presentation/screens/time_analysis/widgets/data_placeholder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"

namespace vp {
namespace {

TEST(DataPlaceholder, WithDataTheChildIsUntouched) {
  auto* button = new QPushButton(QStringLiteral("Chart"));
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  DataPlaceholder p(true, QStringLiteral("Equity Curve"), {}, button);
  p.resize(300, 120);
  p.show();
  (void)QTest::qWaitForWindowExposed(&p);
  test::settle();
  EXPECT_EQ(button->graphicsEffect(), nullptr);
  EXPECT_FALSE(p.overlay()->isVisible());
  QTest::mouseClick(p.windowHandle(), Qt::LeftButton, {}, button->mapTo(&p, button->rect().center()));
  EXPECT_EQ(clicks, 1);
}

TEST(DataPlaceholder, WithoutDataTheChildIsBlurredDeafAndTheColumnsAreListed) {
  auto* button = new QPushButton(QStringLiteral("Chart"));
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  DataPlaceholder p(false, QStringLiteral("Hourly Performance"),
                    {{QStringLiteral("Entry Date, Time")}, {QStringLiteral("Net PnL"), QStringLiteral("Net R")}},
                    button);
  p.resize(420, 150);
  p.show();
  (void)QTest::qWaitForWindowExposed(&p);
  test::settle();
  EXPECT_GE(p.height(), 200);
  EXPECT_NE(button->graphicsEffect(), nullptr);
  EXPECT_TRUE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(p.overlay()->isVisible());
  // A click where the child sits lands on the panel above it.
  const QPoint onButton = button->mapTo(&p, button->rect().center());
  QTest::mouseClick(p.windowHandle(), Qt::LeftButton, {}, onButton);
  test::settle();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(p.unlockLabel()->text(), QStringLiteral("To unlock Hourly Performance, add the missing columns:"));
  EXPECT_EQ(p.badgeText(), QStringLiteral("Entry Date, Time + Net PnL or Net R"));
  EXPECT_TRUE(p.grab().save(test::screensDir() + "/data_placeholder_badges.png"));

  // Data arrives: the child is itself again.
  p.setState(true, QStringLiteral("Hourly Performance"), {});
  test::settle();
  EXPECT_EQ(button->graphicsEffect(), nullptr);
  EXPECT_FALSE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
  QTest::mouseClick(p.windowHandle(), Qt::LeftButton, {}, onButton);
  test::settle();
  EXPECT_EQ(clicks, 1);
}

TEST(DataPlaceholder, ASlashStandsBetweenNamesWithoutAnOr) {
  DataPlaceholder p(false, QStringLiteral("X"), {{QStringLiteral("A"), QStringLiteral("/"), QStringLiteral("B")}},
                    new QWidget);
  EXPECT_EQ(p.badgeText(), QStringLiteral("A / B"));
}

TEST(DataPlaceholder, BlursAgainOnlyWhenTheChildChanges) {
  auto* text = new QLabel(QStringLiteral("Chart"));
  DataPlaceholder p(false, QStringLiteral("X"), {}, text);
  p.resize(320, 220);
  p.show();
  (void)QTest::qWaitForWindowExposed(&p);
  test::settle();
  (void)p.grab();
  const int first = p.blurCount();
  EXPECT_GE(first, 1);
  text->update();
  (void)p.grab();
  test::settle();
  EXPECT_EQ(p.blurCount(), first);  // same picture: the cached blur is drawn
  text->setText(QStringLiteral("Another chart"));
  test::settle();
  (void)p.grab();
  EXPECT_GT(p.blurCount(), first);
  const int afterText = p.blurCount();
  p.resize(400, 220);
  test::settle();
  (void)p.grab();
  EXPECT_GT(p.blurCount(), afterText);

  // A child of 0 px width draws nothing and fails nothing.
  auto* thin = new QWidget;
  thin->setFixedWidth(0);
  DataPlaceholder q(false, QStringLiteral("Y"), {}, thin);
  q.resize(300, 200);
  q.show();
  test::settle();
  EXPECT_FALSE(q.grab().isNull());
}

}  // namespace
}  // namespace vp
