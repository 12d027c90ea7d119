#pragma once
// The compare tab's first card: four mode tabs and the mode's filter controls over the
// metrics table. Every change is written into compareConfigProvider; the table and the
// equity overlay follow from there.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "domain/statistics/period.h"
#include "presentation/screens/compare/compare_table_model.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"
#include "state/providers/compare_provider.h"

class QLabel;
class QLineEdit;
class QHBoxLayout;

namespace vp {

class LabeledDropdown;

// "05 Mar 2025" for the local date of `epochMs`.
QString _fmt(int64_t epochMs);
// The text of a count field read as a whole number from 1 to `maximum`; none for anything
// else (empty, letters, 0, too large, more digits than a number holds).
std::optional<int64_t> parseCount(const QString& text, int64_t maximum);

enum class CompareMode { period, tradingDays, trades, custom };
CompareMode compareModeOf(const state::CompareConfig& config);

class CompareModeTab : public KitControl {
  Q_OBJECT
 public:
  CompareModeTab(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return _selected; }
  QString label() const { return _label; }
  KitRole accessibleRole() const override { return KitRole::pageTab; }
  QString accessibleLabel() const override { return _label; }
  std::optional<bool> accessibleChecked() const override { return _selected; }
  QSize sizeHint() const override;
  void tap() { tapped(); }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  bool _selected = false;
  std::function<void()> _onTap;
};

// "Last [n] unit vs Prev n". The field commits on Enter and when it loses focus; an
// invalid entry puts the current value back, and a value changed from elsewhere never
// overwrites what is being typed.
class CompareCountFilter : public QWidget {
  Q_OBJECT
 public:
  CompareCountFilter(int64_t value, QString unit, int64_t maximum, std::function<void(int64_t)> onChanged,
                     QWidget* parent = nullptr);
  void setValue(int64_t value);
  int64_t value() const { return _value; }
  int64_t maximum() const { return _maximum; }
  QLineEdit* field() const { return _field; }
  void commit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int64_t _value;
  int64_t _maximum;
  std::function<void(int64_t)> _onChanged;
  QLineEdit* _field;
  QLabel* _prev;
};

class CompareRangePill : public KitControl {
  Q_OBJECT
 public:
  CompareRangePill(std::optional<DateRange> range, std::function<void(DateRange)> onChanged,
                   QWidget* parent = nullptr);
  void setRange(std::optional<DateRange> range);
  QString text() const;
  QSize sizeHint() const override;
  void tap() { tapped(); }

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<DateRange> _range;
  std::function<void(DateRange)> _onChanged;
};

// The table: twelve metric columns, rows for slice 1, slice 2 and "Delta", painted.
class CompareTransposedTable : public QWidget {
  Q_OBJECT
 public:
  explicit CompareTransposedTable(state::ProviderContainer& container, QWidget* parent = nullptr);
  const std::vector<compare::MetricCol>& columns() const { return _columns; }
  QString rowLabel(int row) const { return row == 0 ? _label1 : row == 1 ? _label2 : QStringLiteral("Delta"); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {600, sizeHint().height()}; }
  void refresh();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  std::vector<compare::MetricCol> _columns;
  QString _label1, _label2;
};

class CompareUnifiedPanel : public QWidget {
  Q_OBJECT
 public:
  explicit CompareUnifiedPanel(state::ProviderContainer& container, QWidget* parent = nullptr);

  CompareModeTab* tab(CompareMode mode) const { return _tabs[static_cast<size_t>(mode)]; }
  CompareCountFilter* countFilter() const { return _count; }
  CompareRangePill* rangePill(int which) const { return which == 1 ? _pill1 : _pill2; }
  LabeledDropdown* periodDropdown() const { return _periodDropdown; }
  QWidget* filterControls() const { return _filters; }
  CompareTransposedTable* table() const { return _table; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  void _onConfig(const state::CompareConfig& config);
  void _buildFilters(const state::CompareConfig& config);
  void _write(state::CompareConfig config);

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  std::vector<CompareModeTab*> _tabs;
  QHBoxLayout* _filterSlot = nullptr;
  QWidget* _filters = nullptr;
  std::optional<CompareMode> _filterMode;
  CompareCountFilter* _count = nullptr;
  CompareRangePill* _pill1 = nullptr;
  CompareRangePill* _pill2 = nullptr;
  LabeledDropdown* _periodDropdown = nullptr;
  QLabel* _previousLabel = nullptr;
  CompareTransposedTable* _table;
};

}  // namespace vp
