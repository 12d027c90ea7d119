// Qt's raster engine spreads a large fill over the global pool and waits for it on the
// painting thread, so the app's long tasks must not hold that pool's threads.
#include "services/platform/worker_pool.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThread>
#include <atomic>

namespace vp {
namespace {

TEST(WorkerPoolTest, PaintingGoesOnWhileEveryWorkerIsBusy) {
  QThreadPool& pool = workerPool();
  ASSERT_GE(pool.maxThreadCount(), 2);
  std::atomic<bool> open{false};
  std::atomic<int> running{0};
  for (int i = 0; i < pool.maxThreadCount(); ++i)
    pool.start([&] {
      ++running;
      while (!open.load()) QThread::msleep(1);
    });
  while (running.load() < pool.maxThreadCount()) QThread::msleep(1);
  QThreadPool& global = *QThreadPool::globalInstance();
  EXPECT_NE(&global, &pool);

  QImage image(2400, 2400, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0, 0));
  p.drawRoundedRect(QRectF(10.5, 10.5, 2300, 2300), 40, 40);
  p.end();
  open = true;
  pool.waitForDone();
  EXPECT_EQ(qRed(image.pixel(1200, 1200)), 255);
  EXPECT_EQ(qAlpha(image.pixel(2390, 2390)), 0);
}

}  // namespace
}  // namespace vp
