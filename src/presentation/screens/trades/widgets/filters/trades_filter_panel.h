#pragma once
// The filter panel at the left of the grid: every shown column with a mark when it is
// filtered, the last-N limit, the saved filters and "Clear all". It keeps nothing of its
// own; it shows the filter state and rebuilds when it changes.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QScrollArea;

namespace vp {

class TextLink;

// A row of the panel: a dot when active and the label, green while active.
class FilterPanelRow : public KitControl {
  Q_OBJECT
 public:
  FilterPanelRow(const QString& label, bool active, std::function<void()> onTap, QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  QString label() const { return _label; }
  bool isActive() const { return _active; }
  // The row's visible box (inside its outer margins) in its own coordinates.
  QRect innerRect() const { return rect().adjusted(4, 1, -4, -1); }
  QSize sizeHint() const override;

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;

 private:
  QFont labelFont() const;
  QString _label;
  bool _active;
  std::function<void()> _onTap;
};

class TradesFilterPanel : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the panel.
  TradesFilterPanel(state::ProviderContainer& container, std::vector<db::TemplateColumn> columns = {},
                    QWidget* parent = nullptr);
  ~TradesFilterPanel() override;

  void setColumns(std::vector<db::TemplateColumn> columns);
  const std::vector<db::TemplateColumn>& columns() const { return _columns; }
  QString summaryText() const;
  bool clearAllShown() const;
  void clearAll();
  // The last-N row first, then one row per column.
  std::vector<FilterPanelRow*> rows() const;
  // The saved filters' chips; none while they load.
  std::vector<QWidget*> savedFilterChips() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild();
  void _openColumnPopup(FilterPanelRow* row, const db::TemplateColumn& column);
  void _openLastNPopup(FilterPanelRow* row);

  state::ProviderContainer& _container;
  std::vector<db::TemplateColumn> _columns;
  QLabel* _summary = nullptr;
  TextLink* _clearAll = nullptr;
  QWidget* _chipsHost = nullptr;
  QWidget* _chips = nullptr;
  QScrollArea* _list = nullptr;
  QWidget* _listHost = nullptr;
  QWidget* _rows = nullptr;
  state::Subscription _filtersSub, _savedSub, _activeSub;
};

// The last-N popup: a number field with "Clear" and "Apply"; Enter applies.
class LastNTradesPopup : public QWidget {
  Q_OBJECT
 public:
  LastNTradesPopup(state::ProviderContainer& container, std::function<void()> close, QWidget* parent = nullptr);
  QLineEdit* field() const { return _field; }
  void apply();
  void clear();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _close();
  state::ProviderContainer& _container;
  std::function<void()> _closeFn;
  QLineEdit* _field = nullptr;
  bool _closed = false;
};

LastNTradesPopup* showLastNTradesPopup(QWidget* context, state::ProviderContainer& container, QPoint topLeft);

}  // namespace vp
