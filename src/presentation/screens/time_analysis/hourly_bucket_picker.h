#pragma once
// The bucket-size drop-down of the hourly views (and, bound to another holder, of the
// heatmap): a small button with the current size; its menu lives in the window's overlay,
// placed below the button or above it near the window's bottom, and closes on an outside
// click, on every choice and when the picker goes. "Custom…" asks for 5 to 480 minutes.
#include <QLineEdit>
#include <QPointer>

#include <optional>
#include <vector>

#include "presentation/widgets/dropdown_flip.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

namespace vp {

class OverlayLayer;

using BucketHolder = state::NotifierProvider<state::ValueNotifier<int>>;

inline constexpr int kBucketChoices[] = {5, 10, 15, 30, 60, 120, 240};

// A whole number from 5 to 480, or none.
std::optional<int> parseCustomBucket(const QString& text);

// One row of the menu: 28 px, label elided, green fill at 30 % when selected, 10 % on hover.
class BucketRow : public KitControl {
  Q_OBJECT
 public:
  BucketRow(QString label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return _label; }
  bool selected() const { return _selected; }
  QSize sizeHint() const override { return {120, 28}; }

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

class HourlyBucketPicker : public KitControl {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the picker; without `holder` the picker drives
  // hourlyBucketMinutesProvider.
  explicit HourlyBucketPicker(state::ProviderContainer& container, const BucketHolder* holder = nullptr,
                              QWidget* parent = nullptr);
  ~HourlyBucketPicker() override;

  bool isOpen() const { return _open; }
  QWidget* menuPanel() const;
  std::vector<BucketRow*> menuRows() const;
  std::optional<DropdownFlip> lastFlip() const { return _flip; }
  // The custom dialog's field while it is open.
  QLineEdit* customField() const { return _field; }
  QWidget* customDialog() const { return _dialog; }
  QString label() const;
  QSize sizeHint() const override;

 protected:
  void tapped() override { _show(); }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  const BucketHolder& _provider() const;
  void _show();
  void _dismiss();
  void _showCustomDialog();
  void _choose(int minutes);

  state::ProviderContainer& _container;
  const BucketHolder* _holder;
  state::Subscription _subscription;
  bool _open = false;
  QPointer<OverlayLayer> _layer;
  QPointer<QWidget> _panel;
  QPointer<QWidget> _dialog;
  QPointer<QLineEdit> _field;
  std::optional<DropdownFlip> _flip;
};

}  // namespace vp
