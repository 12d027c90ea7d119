#pragma once
// The building blocks of the full report's sections: one line of text, the pill strip that
// names missing columns, the label/value table, the titled section and the two-column row.
// All are rebuilt with the report; none holds state.
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

#include "domain/statistics/report/full_report_model.h"

namespace vp {

// Report colours and type sizes shared by the report's widgets.
namespace report_style {
inline const QColor kValue{0xD4, 0xD4, 0xD4};
inline const QColor kPillFill{0x3C, 0x2B, 0x85};
inline const QColor kPillText{0xD5, 0xD0, 0xF0};
QColor colorOf(const ReportColor& color, const QColor& fallback = kValue);
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal, bool tabular = false);
}  // namespace report_style

// One line, cut with "…" when it does not fit; asks for no minimum width, so the columns
// around it keep their weights at every width.
class ReportText : public QWidget {
  Q_OBJECT
 public:
  ReportText(const QString& text, const QFont& font, const QColor& color, Qt::Alignment align = Qt::AlignLeft,
             QWidget* parent = nullptr);
  QString text() const { return _text; }
  QColor color() const { return _color; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  QColor _color;
  Qt::Alignment _align;
};

// "No data, needs:" and the names as pills joined by "+". Never wraps; scaled down (never
// up) to fit, anchored centre-right or centre-left.
class MissingColumnsPills : public QWidget {
  Q_OBJECT
 public:
  MissingColumnsPills(const QStringList& names, bool alignRight, QWidget* parent = nullptr);
  QStringList names() const { return _names; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The scale the strip is painted at in its current width (at most 1).
  double scale() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList _names;
  bool _alignRight;
  QFont _font;
  int _naturalWidth = 0;
  int _naturalHeight = 0;
};

QStringList toQStringList(const std::vector<std::string>& items);

// The value of a row: its text in its colour, or the pills of its missing columns.
QWidget* metricCellView(const MetricCell& cell);

class ReportTable : public QWidget {
  Q_OBJECT
 public:
  explicit ReportTable(const std::vector<ReportRow>& rows, QWidget* parent = nullptr);
};

// Title, 10 px, the child, 24 px below. Takes ownership of `child`.
class ReportSection : public QWidget {
  Q_OBJECT
 public:
  ReportSection(const QString& title, QWidget* child, QWidget* parent = nullptr);
  QString title() const { return _title; }

 private:
  QString _title;
};

// Two columns of equal width 32 px apart, whatever the window width. Takes ownership.
class TwoColumnRow : public QWidget {
  Q_OBJECT
 public:
  TwoColumnRow(QWidget* left, QWidget* right, QWidget* parent = nullptr);
};

}  // namespace vp
