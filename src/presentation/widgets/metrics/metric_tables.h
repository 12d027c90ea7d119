#pragma once
// The small read-only tables of the "BY CATEGORY" section of the metric banners.
#include <QList>
#include <QWidget>

#include <concepts>
#include <optional>

#include "domain/statistics/metrics_banner_model.h"
#include "presentation/widgets/metrics/metric_types.h"

class QLabel;

namespace vp {

namespace metric_format {
// "—" for exactly 0, else the whole percent: 62.5 -> "63%".
QString fmtPct(double value);
// "—" for exactly 0, else signed R with up to 2 decimals: 1.5 -> "+1.5R", -2.25 -> "-2.25R".
QString fmtR(double value);
// Colour of a signed value: green above 0, red below, grey at 0.
QColor signColor(double value);
// The chip label without a leading "WR ", "R " or "DD ".
QString stripMetricPrefix(const QString& label);
}  // namespace metric_format

class MetricGroupTable : public QWidget {
  Q_OBJECT
 public:
  MetricGroupTable(const QString& title, const std::vector<MetricChipData>& chips, QWidget* parent = nullptr);
  // A banner model's rows, read where the model holds them (a template only so that an
  // empty braced list still means the list above).
  template <class Rows>
    requires std::same_as<Rows, ChipRows>
  MetricGroupTable(const QString& title, const Rows& chips, QWidget* parent = nullptr) : QWidget(parent) {
    _fillRows(title, chips);
  }

 private:
  void _fillRows(const QString& title, const ChipRows& chips);
  template <class Chips>
  void _fill(const QString& title, const Chips& chips);
};

class MetricEmotionRTable : public QWidget {
  Q_OBJECT
 public:
  MetricEmotionRTable(const QString& title, const std::vector<GroupMetrics>& rows, QWidget* parent = nullptr);
};

// Stands in for a grouped metric whose column the journal lacks.
class MetricGroupPlaceholder : public QWidget {
  Q_OBJECT
 public:
  MetricGroupPlaceholder(const QString& title, std::optional<QString> columnName = std::nullopt,
                         QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

}  // namespace vp
