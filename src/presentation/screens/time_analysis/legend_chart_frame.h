#pragma once
// The frame the time-analysis charts share: a placeholder while there is nothing to draw,
// else an optional currency line, the plot and a centred legend under it.
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QStackedLayout;

namespace vp {

struct LegendEntry {
  QColor color;
  QString label;
};

class LegendChartFrame : public QWidget {
  Q_OBJECT
 public:
  bool showsPlaceholder() const;
  // Null for a chart without a currency line.
  QLabel* currencyLabel() const { return _currencyLabel; }

 protected:
  // Takes `plot` over; `icon` and `emptyText` make the placeholder.
  LegendChartFrame(const QString& icon, const QString& emptyText, QWidget* plot,
                   const std::vector<LegendEntry>& legend, bool currencyLine, QWidget* parent);
  void showPlaceholder();
  void showChart();
  // The currency's sign (or its code) over the plot in money mode, nothing otherwise.
  void showCurrency(bool money, const std::optional<std::string>& currency);

 private:
  QStackedLayout* _stack;
  QWidget* _placeholder;
  QWidget* _chart;
  QLabel* _currencyLabel = nullptr;
};

}  // namespace vp
