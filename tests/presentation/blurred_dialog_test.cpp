#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "kit_test_support.h"
#include "support/screens_dir.h"
#include <QPainter>

#include "presentation/utils/app_overlay.h"
#include "presentation/utils/gaussian_blur.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"

namespace vp {
namespace {

class BlurredDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(640, 480);
    window.show();
    test::settle();
  }
  QWidget* open(const BlurredDialogOptions& options) {
    return showBlurredDialog(
        &window,
        [this](const DialogClose& close) {
          auto* ok = new PrimaryButton("OK", [close] { close(QVariant(42)); });
          okButton = ok;
          return ok;
        },
        [this](std::optional<QVariant> v) { results << v; }, options);
  }
  QWidget window;
  QPointer<QWidget> okButton;
  QList<std::optional<QVariant>> results;
};

TEST_F(BlurredDialogTest, ContentClosesWithItsValue) {
  QPointer<QWidget> layer = open({});
  EXPECT_EQ(layer->accessibleName(), "Dismiss");
  EXPECT_EQ(layer->geometry(), window.rect());
  QTest::mouseClick(okButton, Qt::LeftButton);
  test::settle();
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0]->toInt(), 42);
  EXPECT_TRUE(layer.isNull());
}

TEST_F(BlurredDialogTest, BarrierTapDismissesWithNoneOnlyWhenDismissible) {
  QPointer<QWidget> fixed = open({true, QColor(0, 0, 0, 60), false, std::nullopt});
  QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(5, 5));
  test::settle();
  EXPECT_TRUE(results.isEmpty());
  EXPECT_FALSE(fixed.isNull());
  EXPECT_TRUE(fixed->accessibleName().isEmpty());
  delete fixed.data();

  QPointer<QWidget> layer = open({false, QColor(0, 0, 0, 60), true, std::nullopt});
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(6, 6));  // a second tap reports nothing more
  test::settle();
  ASSERT_EQ(results.size(), 1);
  EXPECT_FALSE(results[0].has_value());
}

TEST_F(BlurredDialogTest, APositionPlacesTheContentEvenPastTheWindowEdge) {
  BlurredDialogOptions centred;
  open(centred);
  const QSize size = okButton->size();
  EXPECT_EQ(okButton->pos(), QPoint((640 - size.width()) / 2, (480 - size.height()) / 2));
  okButton->window()->findChild<OverlayLayer*>()->deleteLater();
  test::settle();

  BlurredDialogOptions placed;
  placed.applyBlur = false;
  placed.barrierColor = QColor(0, 0, 0, 31);
  placed.position = QPoint(620, 12);
  open(placed);
  EXPECT_EQ(okButton->pos(), QPoint(620, 12));
}

// Maximising the window under an open dialog used to leave the dialog where it was over a
// stretched picture of the old window.
TEST_F(BlurredDialogTest, AResizedWindowRecentresTheDialogAndRetakesItsBackdrop) {
  auto* text = new QLabel(QStringLiteral("Trades under the dialog"), &window);
  text->setGeometry(20, 20, 400, 40);
  text->show();
  QPointer<QWidget> layer = open({});
  // Blurred off the UI thread: in a turn or two.
  EXPECT_TRUE(QTest::qWaitFor([&] { return layer->property("vpBackdropSize").toSize() == QSize(640, 480); }, 3000));
  const QSize size = okButton->size();
  const QSize sizes[] = {{1280, 800}, {900, 600}};
  for (const QSize& to : sizes) {
    window.resize(to);
    test::settle();
    EXPECT_EQ(layer->geometry(), window.rect());
    EXPECT_EQ(okButton->pos(), QPoint((to.width() - size.width()) / 2, (to.height() - size.height()) / 2)) << to.width();
    EXPECT_TRUE(QTest::qWaitFor([&] { return layer->property("vpBackdropSize").toSize() == to; }, 3000)) << to.width();
  }
  window.resize(1280, 800);
  EXPECT_TRUE(QTest::qWaitFor([&] { return layer->property("vpBackdropSize").toSize() == QSize(1280, 800); }, 3000));
  QTest::qWait(200);  // the fade-in
  window.grab().save(test::screensDir() + "/blurred_dialog_after_maximise.png");
  // Still closes with its value.
  QTest::mouseClick(okButton, Qt::LeftButton);
  test::settle();
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(layer.isNull());
}

// The blur, made off the UI thread, comes in a turn or two after the dialog opens.
QPixmap backdropOf(QWidget* layer) {
  auto* overlay = static_cast<OverlayLayer*>(layer);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->backdrop().isNull(); }, 3000));
  return overlay->backdrop();
}

// The steps of a wizard open their dialogs one after another over the same window: the
// backdrop made for the first is the next one's too, until the window changes size or
// looks different. Each is the window blurred as it was (sigma 6), as before.
TEST_F(BlurredDialogTest, AnUnchangedWindowsBackdropIsMadeOnceAndRemadeForANewSizeOrLook) {
  auto* text = new QLabel(QStringLiteral("Trades under the dialog"), &window);
  text->setGeometry(20, 20, 400, 40);
  text->show();
  test::settle();
  const QImage sharp = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPointer<QWidget> first = open({});
  const QPixmap made = backdropOf(first);
  EXPECT_EQ(made.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), gaussianBlurred(sharp, 6));
  delete first.data();
  test::settle();

  QPointer<QWidget> second = open({});
  // The same picture: nothing is blurred again.
  EXPECT_EQ(backdropOf(second).cacheKey(), made.cacheKey());
  delete second.data();
  test::settle();

  window.resize(800, 600);
  test::settle();
  QPointer<QWidget> resized = open({});
  const QPixmap larger = backdropOf(resized);
  EXPECT_NE(larger.cacheKey(), made.cacheKey());
  EXPECT_EQ(larger.deviceIndependentSize().toSize(), QSize(800, 600));
  delete resized.data();
  test::settle();

  text->setText(QStringLiteral("Other trades under the dialog"));
  test::settle();
  QPointer<QWidget> changed = open({});
  EXPECT_NE(backdropOf(changed).cacheKey(), larger.cacheKey());
}

// Counts its paints; fills itself, as a grid does.
class PaintCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), QColor(40, 90, 160));
  }
};

// The backdrop is the window as it looked when the dialog opened, whatever is in it: a child
// with a palette of its own and no filled background, an earlier dialog still open (its
// barrier over the window), a snack bar.
TEST_F(BlurredDialogTest, TheBackdropIsTheWindowAsItLookedWhenTheDialogOpened) {
  auto* text = new QLabel(QStringLiteral("Trades under the dialog"), &window);
  QPalette red = text->palette();
  red.setColor(QPalette::Window, QColor(200, 30, 30));
  text->setPalette(red);
  text->setGeometry(20, 20, 400, 40);
  text->show();
  auto* filled = new PaintCounter(&window);
  filled->setGeometry(40, 300, 200, 100);
  filled->show();
  BlurredDialogOptions plain;
  plain.applyBlur = false;
  plain.barrierColor = QColor(0, 0, 0, 31);
  plain.barrierDismissible = false;
  plain.position = QPoint(400, 100);
  // Nothing in it takes the focus, which the new dialog would take from it (its ring gone).
  showBlurredDialog(
      &window, [](const DialogClose&) { return new QLabel(QStringLiteral("Importing")); }, {}, plain);
  showSnackBar(&window, QStringLiteral("Sheet saved"), SnackKind::success);
  QTest::qWait(250);  // the earlier dialog's fade-in
  test::settle();
  const QImage sharp = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPointer<QWidget> layer = open({});
  EXPECT_EQ(backdropOf(layer).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            gaussianBlurred(sharp, 6));
}

// Opening a dialog renders nothing of the window in the opening call: its picture, a frame's
// worth of painting over a window of trades, comes in a turn of its own.
TEST_F(BlurredDialogTest, TheWindowsPictureIsNotTakenInTheCallThatOpens) {
  auto* under = new PaintCounter(&window);
  under->setGeometry(0, 0, 640, 480);
  under->show();
  test::settle();
  under->paints = 0;
  QPointer<QWidget> layer = open({});
  EXPECT_EQ(under->paints, 0);
  backdropOf(layer);
  EXPECT_GT(under->paints, 0);
}

// Under a dialog whose blurred backdrop is fully in, a widget that changes (the grid taking
// an import's trades) is not painted while nobody can see it, and is once uncovered.
TEST_F(BlurredDialogTest, NothingUnderAFullyBlurredBackdropIsPainted) {
  auto* under = new PaintCounter(&window);
  under->setGeometry(0, 0, 640, 480);
  under->show();
  test::settle();
  QPointer<QWidget> layer = open({});
  backdropOf(layer);
  QTest::qWait(250);  // the fade-in
  test::settle();
  under->paints = 0;
  for (int i = 0; i < 3; ++i) {
    under->update();
    QTest::qWait(20);
  }
  EXPECT_EQ(under->paints, 0);
  delete layer.data();
  EXPECT_TRUE(QTest::qWaitFor([&] { return under->paints > 0; }, 2000));
}

TEST(BlurredDialog, SigmaFollowsTheAnimationClamped) {
  const std::pair<double, double> cases[] = {{-1, 0}, {0, 0}, {0.5, 3}, {1, 6}, {2, 6}};
  for (auto [t, sigma] : cases) EXPECT_DOUBLE_EQ(blurSigmaFor(t), sigma) << t;
  EXPECT_DOUBLE_EQ(blurSigmaFor(0.5, 12), 6) << "the full-screen viewers' stronger blur";
}

TEST(SnackBar, FailureRedSuccessGreen) {
  QWidget window;
  window.resize(640, 480);
  window.show();
  QPointer<QWidget> fail = showSnackBar(&window, "Sync failed", SnackKind::failure);
  QPointer<QWidget> ok = showSnackBar(&window, "Saved", SnackKind::success);
  EXPECT_TRUE(fail->styleSheet().contains("#f06666"));
  EXPECT_TRUE(ok->styleSheet().contains("#4d9c76"));
  EXPECT_TRUE(fail->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(static_cast<QLabel*>(ok.data())->text(), "Saved");
}

}  // namespace
}  // namespace vp

namespace vp {
namespace {

// Each layer re-raising itself when the window gains a child used to let the first
// dialog climb back over one opened from it.
TEST(OverlayStackingTest, DialogOpenedFromADialogStaysOnTopAndTakesTheClicks) {
  QWidget window;
  window.resize(640, 480);
  window.show();
  test::settle();
  QList<int> closed;
  auto openButton = [&](int id, QPointer<QWidget>& button) {
    return showBlurredDialog(
        &window,
        [&, id](const DialogClose& close) {
          auto* b = new PrimaryButton(QStringLiteral("OK %1").arg(id), [close, id] { close(QVariant(id)); });
          b->setFixedSize(120, 40);
          button = b;
          return b;
        },
        [&closed](std::optional<QVariant> v) { closed << (v ? v->toInt() : -1); }, {false});
  };
  QPointer<QWidget> first, second;
  QPointer<QWidget> lower = openButton(1, first);
  test::settle();
  QPointer<QWidget> upper = openButton(2, second);
  test::settle();
  // A later child of the window (a tooltip, a list, a plain widget) sets off the re-raise.
  auto* stray = new QLabel(QStringLiteral("stray"), &window);
  stray->show();
  test::settle();
  const QPoint centre = window.rect().center();
  QWidget* hit = window.childAt(centre);
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(hit == second || second->isAncestorOf(hit));
  QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window, centre));
  test::settle();
  EXPECT_EQ(closed, QList<int>{2});
  EXPECT_TRUE(upper.isNull());
  EXPECT_FALSE(lower.isNull());
  delete lower.data();
}

}  // namespace
}  // namespace vp
