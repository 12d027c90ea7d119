/*
 * Keeps a list of live page widgets in step with a branch's locations. sync keeps the pages that
 * both lists share from the start, drops the rest, builds the missing ones through the factory
 * and, when asked, slides the page that came or went. The running slide is shared state: sync and
 * a resize both stop it first, and its stop handler puts the pages in their end places.
 */
#include "app/router/branch_navigator.h"

#include <QEasingCurve>

namespace vp::app {

BranchNavigator::BranchNavigator(ScreenFactory factory, QWidget* parent)
    : QWidget(parent), _factory(std::move(factory)) {}

bool BranchNavigator::animating() const {
  return _animation && _animation->state() == QAbstractAnimation::Running;
}

void BranchNavigator::sync(const std::vector<std::string>& stack, bool animate) {
  if (_animation) _animation->stop();  // finishes the previous slide at once (see _slide)
  // Locations are compared whole, query included. Going from "/setups", "/setups/a" to "/setups",
  // "/setups/b" keeps one page, drops a at once and slides b in. A changed first location rebuilds
  // everything without a slide.
  size_t keep = 0;
  while (keep < _pages.size() && keep < stack.size() && _pages[keep].location == stack[keep]) ++keep;
  const bool popping = keep < _pages.size();
  const bool pushing = keep < stack.size();

  QWidget* leaving = nullptr;
  while (_pages.size() > keep) {
    QWidget* w = _pages.back().widget;
    _pages.pop_back();
    // Only the top page slides out, and only when nothing replaces it and a page remains below. It
    // has already left _pages, so the slide's stop handler has to delete it.
    if (!leaving && animate && !pushing && keep > 0) {
      leaving = w;  // slides out, then goes
    } else {
      w->deleteLater();
      w->hide();
    }
  }
  for (size_t i = keep; i < stack.size(); ++i) {
    QWidget* w = _factory ? _factory(stack[i], this) : new QWidget(this);
    w->setParent(this);
    _pages.push_back({stack[i], w});
  }
  _layoutPages();
  for (size_t i = 0; i < _pages.size(); ++i) _pages[i].widget->setVisible(i + 1 == _pages.size());
  if (!animate) {
    if (leaving) leaving->deleteLater();
    return;
  }
  if (pushing && _pages.size() > 1 && keep > 0) {
    _slide(_pages.back().widget, _pages[_pages.size() - 2].widget, true);
  } else if (popping && leaving && !_pages.empty()) {
    _slide(leaving, _pages.back().widget, false);
  } else if (leaving) {
    leaving->deleteLater();
  }
}

void BranchNavigator::_slide(QWidget* moving, QWidget* under, bool entering) {
  const int w = width();
  moving->show();
  under->show();
  moving->raise();
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(entering ? kSlideInEnterMs : kSlideInLeaveMs);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  QPointer<QWidget> movingPtr(moving), underPtr(under);
  auto place = [=](double t) {
    // With a width of 800 and a quarter shown, the moving page is at x 600 and the one under it at
    // -200.
    const double shown = entering ? t : 1.0 - t;  // 1 = the moving page fully in place
    if (movingPtr) movingPtr->move(static_cast<int>((1.0 - shown) * w), 0);
    if (underPtr) underPtr->move(static_cast<int>(-shown * w), 0);
  };
  place(0.0);
  connect(animation, &QVariantAnimation::valueChanged, this,
          [place](const QVariant& v) { place(v.toDouble()); });
  // Stopped early or finished: everything takes its end place.
  connect(animation, &QAbstractAnimation::stateChanged, this,
          [=](QAbstractAnimation::State now, QAbstractAnimation::State) {
            // stop() runs this handler directly, so the widgets are settled before sync goes on to
            // change pages and visibility.
            if (now != QAbstractAnimation::Stopped) return;
            if (underPtr) underPtr->move(0, 0);
            if (movingPtr) movingPtr->move(0, 0);
            if (entering) {
              if (underPtr) underPtr->hide();
            } else if (movingPtr) {
              movingPtr->hide();
              movingPtr->deleteLater();
            }
            animation->deleteLater();
          });
  _animation = animation;
  animation->start();
}

void BranchNavigator::_layoutPages() {
  for (const auto& p : _pages) p.widget->setGeometry(0, 0, width(), height());
}

void BranchNavigator::resizeEvent(QResizeEvent*) {
  // The slide works with the width it started with, so it ends before the pages get the new size.
  if (_animation) _animation->stop();
  _layoutPages();
}

}  // namespace vp::app
