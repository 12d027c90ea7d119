#pragma once
// The mentor's filter side panel beside a mentee's table (its rows open the filter popups
// beside themselves) and the "Columns" panel that shows hidden columns again. Both write
// the mentee's in-memory view state only.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

class QLabel;
class QVBoxLayout;

namespace vp {

// One row of the panel: a 6 px dot, green when active, and the label.
class MentorFilterRow : public KitControl {
  Q_OBJECT
 public:
  MentorFilterRow(const QString& label, bool active, std::function<void(MentorFilterRow*)> onTap,
                  QWidget* parent = nullptr);
  QString label() const { return _label; }
  bool isActive() const { return _active; }
  QSize sizeHint() const override { return {200, 28}; }

 protected:
  void tapped() override { if (_onTap) _onTap(this); }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  bool _active;
  std::function<void(MentorFilterRow*)> _onTap;
};

class MentorFilterPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 200;
  // `container` is not owned and outlives the panel.
  MentorFilterPanel(state::ProviderContainer& container, std::string menteeId, QWidget* parent = nullptr);
  ~MentorFilterPanel() override;
  // The columns on view (those whose `is_visible` is false get no row) and the trades of
  // the sheet on view, whose values the popups offer.
  void setColumns(std::vector<Json> columns);
  // The snapshot's list is shared, never copied: a sheet holds tens of thousands of rows.
  void setTrades(state::JsonMapList trades);
  QSize sizeHint() const override { return {kWidth, 400}; }

  std::vector<MentorFilterRow*> rows() const;  // the Last N row first

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild();
  void _openColumn(const Json& column, QWidget* row);

  state::ProviderContainer& _container;
  std::string _menteeId;
  std::vector<Json> _columns;
  state::JsonMapList _trades;
  QLabel* _summary = nullptr;
  QWidget* _clearAll = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _listLayout = nullptr;
  state::Subscription _filtersSub;
};

}  // namespace vp
