#pragma once
// What the three dropdown fields share: the open flag, the floating list in the window
// overlay that follows the field, and the list rows.
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

#include "presentation/widgets/dropdown_flip.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

class OverlayLayer;

struct LabeledDropdownItem {
  LabeledDropdownItem(QVariant value, QString label, bool selected = false, std::function<void()> onPrevious = {},
                      std::function<void()> onNext = {})
      : value(std::move(value)), label(std::move(label)), selected(selected), onPrevious(std::move(onPrevious)),
        onNext(std::move(onNext)) {}
  QVariant value;
  QString label;
  bool selected = false;
  std::function<void()> onPrevious;
  std::function<void()> onNext;
};

struct StyledDropdownItem {
  QVariant value;
  QString label;
};

class DropdownFieldBase : public KitControl {
  Q_OBJECT
 public:
  explicit DropdownFieldBase(QWidget* parent = nullptr);
  ~DropdownFieldBase() override;

  bool isOpen() const { return _open; }
  // The floating list panel while open (null when closed).
  QWidget* listPanel() const;
  std::optional<DropdownFlip> lastFlip() const { return _flip; }
  void closeList();
  KitRole accessibleRole() const override { return KitRole::comboBox; }

 protected:
  struct ListRules {
    double minWidth, maxWidth, wantedHeight;
    bool scrolls;
    double gap = 4;
  };
  virtual ListRules listRules() const = 0;
  // Builds the rows of the list (called on every opening).
  virtual QWidget* buildListContent() = 0;
  virtual void listClosed() {}
  void tapped() override;
  // As a combo box: F4 and Alt+Down open the list too.
  void keyPressEvent(QKeyEvent*) override;

 private:
  void openList();
  void place(const QRect* field);
  bool _open = false;
  QPointer<OverlayLayer> _layer;
  QPointer<QWidget> _panel;
  QPointer<QWidget> _content;
  std::optional<DropdownFlip> _flip;
};

// One row of a floating list: optional leading widget, optional colour dot, an elided
// label, optional step buttons. 28 high with a small margin.
class DropdownListRow : public KitControl {
  Q_OBJECT
 public:
  DropdownListRow(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  void setLeading(QWidget* leading);
  void setDot(std::optional<QColor> dot);
  void setCurrent(bool current) { _current = current; update(); }   // fill 0.3
  void setHighlighted(bool bold) { _bold = bold; update(); }        // green bold label
  void setSteps(std::function<void()> onPrevious, std::function<void()> onNext);
  QColor fillColor() const;
  QString label() const { return _label; }
  KitRole accessibleRole() const override { return KitRole::listItem; }
  // Up and Down go to the neighbouring row of the open list.
  void keyPressEvent(QKeyEvent*) override;
  QString accessibleLabel() const override { return _label; }
  std::optional<bool> accessibleChecked() const override { return _current ? std::optional<bool>(true) : std::nullopt; }

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QRectF labelBox() const;
  QString _label;
  std::function<void()> _onTap;
  QWidget* _leading = nullptr;
  std::optional<QColor> _dot;
  bool _current = false, _bold = false;
  QList<QWidget*> _steps;
};

// A 22 x 22 chevron step button of a list row; disabled without its callback.
class DropdownStepButton : public KitControl {
  Q_OBJECT
 public:
  DropdownStepButton(bool next, std::function<void()> onTap, QWidget* parent = nullptr);
  QColor glyphColor() const;
  QString accessibleLabel() const override { return _next ? QStringLiteral("Next") : QStringLiteral("Previous"); }

 protected:
  bool acceptsPointer() const override { return bool(_onTap); }
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;
  // A click on a disabled step does not fall through to the row's choice.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool _next;
  std::function<void()> _onTap;
};

}  // namespace vp
