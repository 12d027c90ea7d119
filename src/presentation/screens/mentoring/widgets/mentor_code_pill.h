#pragma once
// The mentor's own invite code in the mentoring headers: masked or shown, copied with a tap.
// While mentor cloud is off the code is locked behind dots and a tap asks to enable it.
// Watching the invite code is what makes a code for a mentor who has none yet.
#include <QString>

#include <vector>

#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;

namespace vp {

class ProgressSpinner;

class MentorCodePill : public KitControl {
  Q_OBJECT
 public:
  // `container` is the screen's and outlives the pill.
  explicit MentorCodePill(state::ProviderContainer& container, QWidget* parent = nullptr);

  bool revealed() const { return _revealed; }
  bool locked() const { return _locked; }
  // The text on screen: the code, or one "•" per character; empty while nothing is shown.
  QString shownCode() const;
  // The copy area (label, code, lock) and the eye (none while locked or without a code).
  QWidget* copyArea() const;
  QWidget* eyeButton() const;
  bool loading() const;

  QSize sizeHint() const override;
  // Never narrower than the whole code.
  QSize minimumSizeHint() const override;

 protected:
  int hoverAnimationMs() const override { return 150; }
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _refresh();
  void _fitWhenFree();
  void _copy();
  void _promptEnableMentorCloud();

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  bool _revealed = true;
  bool _locked = false;
  QString _code;
  QWidget* _content;
  ProgressSpinner* _spinner;
  KitControl* _copyArea;
  QLabel* _codeLabel;
  QWidget* _lock;
  KitControl* _eye;
  QLabel* _eyeIcon;
};

}  // namespace vp
