#pragma once
// "Column Visibility": every column of the current template with a round check box; a
// click hides or shows one column at a time. Required columns cannot be toggled.
#include <QWidget>

#include <functional>

#include "data/database/tables/template_columns.h"
#include "state/container/provider_container.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class RoundCheckbox;

// One row: the check box, 10 px and the column's name.
class ColumnVisibilityRow : public QWidget {
  Q_OBJECT
 public:
  ColumnVisibilityRow(db::TemplateColumn column, std::function<void()> onToggle, QWidget* parent = nullptr);
  const db::TemplateColumn& column() const { return _column; }
  bool hovered() const { return _hovered; }
  RoundCheckbox* checkbox() const { return _check; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  db::TemplateColumn _column;
  std::function<void()> _onToggle;
  RoundCheckbox* _check = nullptr;
  QLabel* _name = nullptr;
  bool _hovered = false;
};

// The panel's list; follows the template's columns while it is open.
class ColumnVisibilityList : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the list. The list is as tall as its rows, up
  // to `maxHeight`, and scrolls beyond it.
  ColumnVisibilityList(state::ProviderContainer& container, QWidget* parent = nullptr, int maxHeight = 480);
  QList<ColumnVisibilityRow*> rows() const;

 private:
  void _rebuild();
  void _toggle(const db::TemplateColumn& column);
  state::ProviderContainer& _container;
  QVBoxLayout* _rows = nullptr;
  QWidget* _status = nullptr;
  int _maxHeight = 480;
  state::Subscription _sub;
};

// Opens the panel and returns at once.
void showColumnVisibilityPanel(QWidget* context, state::ProviderContainer& container);

}  // namespace vp
