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

}  // namespace
}  // namespace vp
