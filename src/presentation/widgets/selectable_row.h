/*
 * Declares a tappable list row that plugs into its control base class through overrides: the
 * enabled flag answers whether it takes the pointer, and a tap runs the stored callback.
 */
#pragma once
#include <functional>

#include "presentation/widgets/kit_control.h"

namespace vp {

// A checkable list row of the share dialogs: leading widget, elided label, trailing widget.
class SelectableRow : public KitControl {
  Q_OBJECT
 public:
  SelectableRow(const QString& label, std::function<void()> onTap, QWidget* leading, QWidget* trailing = nullptr,
                bool enabled = true, QWidget* parent = nullptr);
  // The flag must be set before the refresh, since acceptsPointer() reads it.
  void setRowEnabled(bool enabled) { _enabled = enabled; refreshInteractivity(); }
  QColor labelColor() const;
  QColor fillColor() const;
  QString shownLabel() const;
  KitRole accessibleRole() const override { return KitRole::listItem; }
  QString accessibleLabel() const override { return _label; }

 protected:
  bool acceptsPointer() const override { return _enabled; }
  // An empty callback is allowed and makes a tap do nothing.
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString _label;
  std::function<void()> _onTap;
  QWidget* _leading;
  QWidget* _trailing;
  bool _enabled;
  class QLabel* _text;
};

}  // namespace vp
