#pragma once
// One shell branch's page stack. Pages below the top stay alive while covered; sub-route
// pages slide in from the right (260 ms) and out again (220 ms), the page under them moving
// a full width to the left and back, both on an ease-out cubic curve.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace vp::app {

using ScreenFactory = std::function<QWidget*(const std::string& location, QWidget* parent)>;

inline constexpr int kSlideInEnterMs = 260;
inline constexpr int kSlideInLeaveMs = 220;

class BranchNavigator : public QWidget {
  Q_OBJECT
 public:
  BranchNavigator(ScreenFactory factory, QWidget* parent = nullptr);
  // Brings the pages in line with `stack` (locations, the branch's own page first).
  void sync(const std::vector<std::string>& stack, bool animate);
  int pageCount() const { return static_cast<int>(_pages.size()); }
  QWidget* topPage() const { return _pages.empty() ? nullptr : _pages.back().widget; }
  std::string topLocation() const { return _pages.empty() ? std::string() : _pages.back().location; }
  bool animating() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Page {
    std::string location;
    QWidget* widget = nullptr;
  };
  void _layoutPages();
  void _slide(QWidget* moving, QWidget* under, bool entering);

  ScreenFactory _factory;
  std::vector<Page> _pages;
  QPointer<QVariantAnimation> _animation;
};

}  // namespace vp::app
