#pragma once
#include <functional>

#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/kit_control.h"

class QLineEdit;

namespace vp {

// A filter chip, 26 high; selected wins over hover.
class FilterPill : public KitControl {
  Q_OBJECT
 public:
  FilterPill(const QString& label, bool selected, std::function<void()> onTap, Glyph icon = Glyph::none,
             int fontSize = 11, QWidget* parent = nullptr);
  void setSelected(bool selected) { _selected = selected; updateGeometry(); update(); }
  QColor fillColor() const;
  QColor foregroundColor() const;
  QSize sizeHint() const override;
  QString accessibleLabel() const override { return _label; }
  std::optional<bool> accessibleChecked() const override { return _selected; }

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;
  double focusRingRadius() const override { return height() / 2.0; }

 private:
  QFont labelFont() const;
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
  Glyph _icon;
  int _fontSize;
};

// A text button of the filter popups ("Clear"): colour switches at once on hover.
class FilterTextLinkButton : public KitControl {
  Q_OBJECT
 public:
  FilterTextLinkButton(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QColor labelColor() const;
  QSize sizeHint() const override;
  QString accessibleLabel() const override { return _label; }

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  std::function<void()> _onTap;
};

// A value row of the filter popups: a leading widget kept whole and an elided label.
class FilterRow : public KitControl {
  Q_OBJECT
 public:
  FilterRow(QWidget* leading, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QString shownLabel() const;
  QWidget* leading() const { return _leading; }
  KitRole accessibleRole() const override { return KitRole::listItem; }
  QString accessibleLabel() const override { return _label; }

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* _leading;
  QString _label;
  std::function<void()> _onTap;
  class QLabel* _text;
};

// Gives a line edit the dense search look: a search glyph, a grey hint, a thin outline,
// green at half strength while focused.
void filterSearchDecoration(QLineEdit* field, const QString& hint, int fontSize = 12);

}  // namespace vp
