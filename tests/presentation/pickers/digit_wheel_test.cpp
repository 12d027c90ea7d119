/*
 * Exercises a two-digit wheel through wheel events, drags and held arrows, and records each value
 * it reports. The wheel does not change its own number: it passes the next value to a callback,
 * and the owner hands it back with setValue(). Most tests use a small owner that does this and
 * logs the values, so the log gives both the number of steps and where they led.
 */
#include "presentation/widgets/pickers/digit_wheel.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "../kit_test_support.h"

namespace vp {
namespace {

// A wheel whose owner passes every new value back, counting the steps.
struct OwnedWheel {
  // The callback captures this object, so it must stay where it was built. With follow off, values
  // are logged but not handed back.
  OwnedWheel(int value, int lo, int hi, bool follow = true) {
    wheel = new DigitWheel(value, lo, hi, [this, follow](int v) {
      values.push_back(v);
      if (follow) wheel->setValue(v);
    });
  }
  // The wheel has no parent, so it is deleted here.
  ~OwnedWheel() { delete wheel.data(); }
  QPointer<DigitWheel> wheel;
  std::vector<int> values;
};

// Delivers the event directly, so the result can be checked on return. Only the vertical angle is
// filled in; 120 is one notch of an ordinary mouse wheel.
void sendWheel(QWidget* w, int angleY) {
  QWheelEvent e(QPointF(10, 40), w->mapToGlobal(QPointF(10, 40)), QPoint(), QPoint(0, angleY), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

TEST(DigitWheel, WrapsAtBothEndsAndShowsTwoDigits) {
  static const struct {
    int value, lo, hi, angle, expected;
  } cases[] = {{59, 0, 59, 120, 0}, {0, 0, 59, -120, 59}, {12, 1, 12, 120, 1}, {1, 1, 12, -120, 12}, {5, 0, 23, 120, 6}};
  for (const auto& c : cases) {
    OwnedWheel w(c.value, c.lo, c.hi);
    sendWheel(w.wheel, c.angle);  // Qt: positive angle = wheel turned up = next value
    ASSERT_EQ(w.values.size(), 1u) << c.value << " angle " << c.angle;
    EXPECT_EQ(w.values[0], c.expected) << c.value << " angle " << c.angle;
  }
  OwnedWheel w(5, 0, 59);
  EXPECT_EQ(w.wheel->valueText(), QStringLiteral("05"));
  sendWheel(w.wheel, 0);
  EXPECT_TRUE(w.values.empty());
  // One step per event, whatever its size.
  sendWheel(w.wheel, 960);
  EXPECT_EQ(w.values, (std::vector<int>{6}));
}

TEST(DigitWheel, DragAccumulatesAndStepsAtMostOncePerUpdate) {
  OwnedWheel big(10, 0, 59);
  // A step needs more than 12 pixels, and upward is negative. The 18 left over from 30 are
  // dropped, not kept for a second step.
  big.wheel->dragUpdate(-30);
  EXPECT_EQ(big.values, (std::vector<int>{11}));
  EXPECT_EQ(big.wheel->accumulatedDrag(), 0.0);

  OwnedWheel slow(10, 0, 59);
  for (int i = 0; i < 30; ++i) slow.wheel->dragUpdate(-1);
  // Single pixels step at the 13th and the 26th update, which leaves 4 of the 30.
  EXPECT_EQ(slow.values, (std::vector<int>{11, 12}));
  EXPECT_EQ(slow.wheel->accumulatedDrag(), -4.0);
  slow.wheel->dragEnd();
  EXPECT_EQ(slow.wheel->accumulatedDrag(), 0.0);

  OwnedWheel down(0, 0, 59);
  down.wheel->dragUpdate(12);  // not beyond 12 yet
  EXPECT_TRUE(down.values.empty());
  down.wheel->dragUpdate(0.5);
  EXPECT_EQ(down.values, (std::vector<int>{59}));
}

TEST(DigitWheel, MouseDragOverTheValueSteps) {
  OwnedWheel w(10, 0, 59);
  w.wheel->show();
  const int midY = DigitWheel::kArrowHeight + DigitWheel::kValueHeight / 2;
  QTest::mousePress(w.wheel, Qt::LeftButton, {}, QPoint(26, midY));
  // Thirty moves of one pixel give the same two steps as above; the release then clears the
  // remainder.
  for (int y = midY - 1; y >= midY - 30; --y) QTest::mouseMove(w.wheel, QPoint(26, y));
  QTest::mouseRelease(w.wheel, Qt::LeftButton, {}, QPoint(26, midY - 30));
  EXPECT_EQ(w.values.size(), 2u);
  EXPECT_EQ(w.wheel->accumulatedDrag(), 0.0);
}

TEST(DigitWheel, HeldArrowRepeatsEvery120MsAndStopsOnRelease) {
  OwnedWheel w(0, 0, 59);
  w.wheel->show();
  // The lower arrow lies below the upper arrow and the value, so this point is 10 pixels above the
  // wheel's bottom edge.
  const QPoint down(26, DigitWheel::kArrowHeight * 2 + DigitWheel::kValueHeight - 10);
  QTest::mousePress(w.wheel, Qt::LeftButton, {}, down);
  EXPECT_EQ(w.values, (std::vector<int>{1}));  // the first step comes at the press
  EXPECT_TRUE(w.wheel->isRepeating());
  QTest::qWait(500);
  QTest::mouseRelease(w.wheel, Qt::LeftButton, {}, down);
  // Five steps by 480 ms; a busy machine may drop a tick, never add one.
  EXPECT_GE(w.values.size(), 4u);
  EXPECT_LE(w.values.size(), 5u);
  const size_t atRelease = w.values.size();
  // Longer than two repeat intervals, so a timer still running would show up.
  QTest::qWait(300);
  EXPECT_EQ(w.values.size(), atRelease);
  EXPECT_FALSE(w.wheel->isRepeating());

  // The up arrow shows the previous value.
  QTest::mousePress(w.wheel, Qt::LeftButton, {}, QPoint(26, 10));
  QTest::mouseRelease(w.wheel, Qt::LeftButton, {}, QPoint(26, 10));
  // Counting up from 0, the number of steps equals the last value: after five steps it is 5, and
  // the up arrow gives 4.
  EXPECT_EQ(w.values.back(), int(atRelease) - 1);
}

TEST(DigitWheel, IgnoredCallbackKeepsTheOldValue) {
  OwnedWheel w(7, 0, 59, /*follow=*/false);
  sendWheel(w.wheel, 120);
  sendWheel(w.wheel, 120);
  // Both events start from 7, because the first 8 was never handed back.
  EXPECT_EQ(w.values, (std::vector<int>{8, 8}));
  EXPECT_EQ(w.wheel->valueText(), QStringLiteral("07"));
}

TEST(DigitWheel, RemovedWhileHeldStopsRepeating) {
  int steps = 0;
  auto* wheel = new DigitWheel(0, 0, 59, [&](int) { ++steps; });
  wheel->show();
  QTest::mousePress(wheel, Qt::LeftButton, {}, QPoint(26, 10));
  EXPECT_EQ(steps, 1);
  delete wheel;
  // A repeat that outlived the wheel would fire within this wait.
  QTest::qWait(300);
  EXPECT_EQ(steps, 1);
}

}  // namespace
}  // namespace vp
