#include "presentation/screens/time_analysis/widgets/data_placeholder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "../kit_test_support.h"
#include "presentation/utils/gaussian_blur.h"
#include "../pickers/screens_dir.h"

namespace vp {
namespace {

// A new picture of the covered child is taken once the window is quiet and blurred in the
// background: wait for it and for the paint that draws it (which looks at the child again).
void settleBlur(const DataPlaceholder& p) {
  for (int round = 0; round < 5 && (round == 0 || p.blurPending()); ++round) {
    (void)QTest::qWaitFor([&] { return !p.blurPending(); }, 5000);
    test::settle();
  }
}

// The blur spreads like a Gaussian of sigma 4 logical pixels, whatever the pixel ratio.
TEST(GaussianBlur, SpreadsASigmaOfLogicalPixelsAndKeepsSizeAndRatio) {
  for (double dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    const int scale = static_cast<int>(dpr);
    QImage line(64 * scale, 8 * scale, QImage::Format_ARGB32_Premultiplied);
    line.setDevicePixelRatio(dpr);
    line.fill(Qt::transparent);
    for (int y = 0; y < line.height(); ++y)
      for (int x = 32 * scale; x < 33 * scale; ++x) line.setPixelColor(x, y, Qt::white);
    const QImage out = gaussianBlurred(line, 4);
    EXPECT_EQ(out.size(), line.size());
    EXPECT_DOUBLE_EQ(out.devicePixelRatio(), dpr);
    auto alphaAt = [&](double logicalX) { return out.pixelColor(static_cast<int>(logicalX * scale), 4 * scale).alpha(); };
    // A one-pixel line of 255 spreads to a peak of about 255 / (sqrt(2 pi) × 4) ≈ 25, and
    // one sigma away to about 0.6 of it; the total is kept.
    EXPECT_NEAR(alphaAt(32), 25, 4);
    EXPECT_NEAR(static_cast<double>(alphaAt(36)) / alphaAt(32), 0.6, 0.12);
    EXPECT_LE(alphaAt(46), 1);
    int total = 0;
    for (int x = 0; x < out.width(); ++x) total += out.pixelColor(x, 4 * scale).alpha();
    EXPECT_NEAR(total, 255 * scale, 24 * scale);
  }
  // Edges repeat their pixels: a solid picture stays solid to its border.
  QImage solid(20, 20, QImage::Format_ARGB32_Premultiplied);
  solid.fill(Qt::white);
  EXPECT_EQ(gaussianBlurred(solid, 4).pixelColor(0, 0), QColor(Qt::white));
  EXPECT_TRUE(gaussianBlurred(QImage(), 4).isNull());
}

TEST(DataPlaceholder, WithDataTheChildIsUntouched) {
  auto* button = new QPushButton(QStringLiteral("Chart"));
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  DataPlaceholder p(true, QStringLiteral("Equity Curve"), {}, button);
  p.resize(300, 120);
  p.show();
  (void)QTest::qWaitForWindowExposed(&p);
  test::settle();
  EXPECT_TRUE(p.blurredChild().isNull());
  EXPECT_EQ(p.blurCount(), 0);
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
  settleBlur(p);
  EXPECT_FALSE(p.blurredChild().isNull());
  EXPECT_EQ(p.blurredChild().size(), button->size() * p.devicePixelRatioF());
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
  EXPECT_TRUE(p.blurredChild().isNull());
  EXPECT_FALSE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
  QTest::mouseClick(p.windowHandle(), Qt::LeftButton, {}, onButton);
  test::settle();
  EXPECT_EQ(clicks, 1);
}

// What the placeholder shows where its child sits: the child's own paint is held back and
// only the faded blur is drawn, so a solid child comes out as a soft 30 % tint.
TEST(DataPlaceholder, DrawsTheChildBlurredAndFadedInsteadOfItself) {
  class Solid : public QWidget {
   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(rect(), Qt::white);
      p.fillRect(QRect(0, 0, width() / 2, height()), Qt::black);
    }
  };
  auto* solid = new Solid;
  DataPlaceholder p(false, QStringLiteral("X"), {}, solid);
  p.resize(200, 200);
  p.show();
  (void)QTest::qWaitForWindowExposed(&p);
  settleBlur(p);
  QImage shot(p.size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::black);
  p.render(&shot);
  // Far from the edge between black and white: white at 30 % under the 70 % dark panel
  // (about 36; the child painted itself would give about 90).
  const QColor right = shot.pixelColor(180, 20);
  EXPECT_LT(right.red(), 45);
  EXPECT_GT(right.red(), 28);
  // At the edge the blur mixes both halves: darker than the white side, brighter than black.
  const QColor edge = shot.pixelColor(100, 20);
  EXPECT_LT(edge.red(), right.red());
  EXPECT_GT(edge.red(), shot.pixelColor(20, 20).red());

  // The same picture after the child's own repaint: no new blur.
  const int blurs = p.blurCount();
  solid->update();
  test::settle();
  p.render(&shot);
  settleBlur(p);
  EXPECT_EQ(p.blurCount(), blurs);
}

TEST(DataPlaceholder, BadgesWrapCentredAndTheHeightMakesRoomForThem) {
  std::vector<QStringList> groups;
  for (int i = 0; i < 6; ++i) groups.push_back({QStringLiteral("Column number %1").arg(i)});
  DataPlaceholder p(false, QStringLiteral("Trade Sequence — Tilt Analysis"), groups, new QWidget);
  p.resize(260, 200);
  p.show();
  test::settle();
  const auto badges = p.badges()->findChildren<QLabel*>(QStringLiteral("placeholderBadge"));
  ASSERT_EQ(badges.size(), 6);
  // More than one line, each centred in the badge area.
  EXPECT_GT(badges.back()->y(), badges.front()->y());
  int lineLeft = p.badges()->width(), lineRight = 0;
  for (auto* child : p.badges()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (std::abs(child->geometry().center().y() - badges.front()->geometry().center().y()) > 2) continue;
    lineLeft = std::min(lineLeft, child->x());
    lineRight = std::max(lineRight, child->geometry().right() + 1);
  }
  EXPECT_LE(std::abs(lineLeft - (p.badges()->width() - lineRight)), 1);
  // Nothing of the notice is cut off: the placeholder grew past 200 px for it.
  EXPECT_GE(p.height(), p.overlay()->layout()->totalHeightForWidth(p.width()));
  EXPECT_TRUE(p.grab().save(test::screensDir() + "/data_placeholder_wrap.png"));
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
  settleBlur(p);
  // Drawing the cover asks for no further paint: the window rests once drawn.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  p.installEventFilter(&counter);
  QTest::qWait(120);
  EXPECT_EQ(counter.paints, 0);
  p.removeEventFilter(&counter);
  (void)p.grab();
  const int first = p.blurCount();
  EXPECT_GE(first, 1);
  text->update();
  (void)p.grab();
  settleBlur(p);
  EXPECT_EQ(p.blurCount(), first);  // same picture: the cached blur is drawn
  text->setText(QStringLiteral("Another chart"));
  test::settle();
  (void)p.grab();
  settleBlur(p);
  EXPECT_GT(p.blurCount(), first);
  const int afterText = p.blurCount();
  p.resize(400, 220);
  test::settle();
  (void)p.grab();
  settleBlur(p);
  EXPECT_GT(p.blurCount(), afterText);
  EXPECT_EQ(p.blurredChild().size(), text->size() * p.devicePixelRatioF());

  // A child of 0 px width draws nothing and fails nothing.
  auto* thin = new QWidget;
  thin->setFixedWidth(0);
  DataPlaceholder q(false, QStringLiteral("Y"), {}, thin);
  q.resize(300, 200);
  q.show();
  test::settle();
  EXPECT_FALSE(q.grab().isNull());
}

// Pictures asked for while others are still pending: the last one wins, a picture that
// comes back to the one drawn costs no blur, and a placeholder gone meanwhile is skipped.
TEST(DataPlaceholder, TheLatestPictureWinsOverOnesStillPending) {
  auto makeShown = [](const QString& text) {
    auto p = std::make_unique<DataPlaceholder>(false, QStringLiteral("X"), std::vector<QStringList>{},
                                               new QLabel(text));
    p->resize(360, 220);
    p->show();
    (void)QTest::qWaitForWindowExposed(p.get());
    return p;
  };
  auto direct = makeShown(QStringLiteral("Weekday totals"));
  settleBlur(*direct);

  auto changed = makeShown(QStringLiteral("Hourly totals"));
  auto* label = static_cast<QLabel*>(changed->child());
  for (const char* text : {"Session totals", "Duration totals", "Weekday totals"}) {
    label->setText(QString::fromLatin1(text));
    (void)changed->grab();
  }
  settleBlur(*changed);
  ASSERT_FALSE(changed->blurredChild().isNull());
  EXPECT_TRUE(changed->blurredChild() == direct->blurredChild());
  // Back to the picture already drawn before the other was taken: nothing is blurred.
  const int blurs = changed->blurCount();
  label->setText(QStringLiteral("Session totals"));
  (void)changed->grab();
  label->setText(QStringLiteral("Weekday totals"));
  (void)changed->grab();
  settleBlur(*changed);
  EXPECT_EQ(changed->blurCount(), blurs);
  EXPECT_TRUE(changed->blurredChild() == direct->blurredChild());

  label->setText(QStringLiteral("Gone before its blur"));
  (void)changed->grab();
  EXPECT_TRUE(changed->blurPending());
  changed.reset();
  QTest::qWait(100);
}

}  // namespace
}  // namespace vp
