#pragma once
// The painted pieces of the Time Analysis guide: wrapped texts, equal-share columns that
// stack when narrow, cards, demo rows, mini bar charts, scatter examples, the example
// heatmap and its show-values switch. All draw fixed content from guide_content.h.
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

#include "presentation/screens/time_analysis/guide_content.h"
#include "presentation/widgets/kit_control.h"

namespace vp::guide {

// Word-wrapped text with an optional bold lead ("Rule: "); as tall as its lines. A line
// height factor above 0 sets each line box to factor × the font's pixel size.
class GuideText : public QWidget {
  Q_OBJECT
 public:
  GuideText(QString text, QFont font, QColor color, QWidget* parent = nullptr);
  void setBoldLead(const QString& lead);
  void setLineHeight(double factor);
  void setAlignment(Qt::Alignment alignment);
  // The lead and the text as shown.
  QString text() const { return _lead + _text; }
  QColor color() const { return _color; }
  QFont textFont() const { return _font; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // Lays the text out in `width`; returns the height and fills `layout` when given.
  double _layOut(double width, class QTextLayout* layout) const;
  QString _text;
  QString _lead;
  QFont _font;
  QColor _color;
  double _lineHeight = 0;
  Qt::Alignment _alignment = Qt::AlignLeft;
};

// Children in equal shares of the width, `gap` apart, each as tall as the tallest; when
// `sideBySideAt` says no for the width, one under the other `stackGap` apart. With more
// shares than children the extra ones stay empty.
class GuideColumns : public QWidget {
  Q_OBJECT
 public:
  GuideColumns(const QList<QWidget*>& children, double gap, QWidget* parent = nullptr);
  void setShares(int shares);
  void setResponsive(std::function<bool(double)> sideBySideAt, double stackGap);
  bool sideBySideAt(double width) const { return !_sideBySideAt || _sideBySideAt(width); }
  bool sideBySide() const { return sideBySideAt(width()); }
  const QList<QWidget*>& items() const { return _children; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  double _share(double width) const;
  void _place();
  QList<QWidget*> _children;
  double _gap;
  double _stackGap = 0;
  int _shares = 0;
  std::function<bool(double)> _sideBySideAt;
};

// A rounded card-coloured box around a padded column.
class GuideCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 16;
  explicit GuideCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A 3 px dark rule.
class GuideRule : public QWidget {
  Q_OBJECT
 public:
  explicit GuideRule(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A demo row: the label at the left, the value at the right on its tone's tint.
class GuideDemoRow : public QWidget {
  Q_OBJECT
 public:
  explicit GuideDemoRow(DemoRow row, QWidget* parent = nullptr);
  const DemoRow& row() const { return _row; }
  QColor valueColor() const;
  // Transparent for the neutral tone.
  QColor background() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  DemoRow _row;
};

// Wins against losses as two bottom-aligned bars in a 96 px box.
class GuideMiniBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit GuideMiniBarChart(MiniBars bars, QWidget* parent = nullptr);
  const MiniBars& bars() const { return _bars; }
  // The bars in widget pixels: wins at the left, losses at the right.
  QRectF winsBar() const;
  QRectF lossesBar() const;
  QSize sizeHint() const override { return {160, 96}; }
  QSize minimumSizeHint() const override { return {0, 96}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  MiniBars _bars;
};

// A scatter example in an 80 px dark box.
class GuideScatterPlot : public QWidget {
  Q_OBJECT
 public:
  explicit GuideScatterPlot(ScatterExample example, QWidget* parent = nullptr);
  const ScatterExample& example() const { return _example; }
  // Where a dot of coordinates `at` is centred in this box.
  QPointF dotCentre(QPointF at) const;
  QSize sizeHint() const override { return {200, 80}; }
  QSize minimumSizeHint() const override { return {0, 80}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ScatterExample _example;
};

// The three example grids (Total R, Win %, Volume) with the row labels at their left, or
// stacked without the labels while the card is narrower than 400 px. `cardInset` is the
// card's width less this widget's.
class GuideHeatmap : public QWidget {
  Q_OBJECT
 public:
  explicit GuideHeatmap(int cardInset, QWidget* parent = nullptr);
  void setShowValues(bool on);
  bool showValues() const { return _showValues; }
  bool stackedAt(double width) const;
  bool stacked() const { return stackedAt(width()); }
  // The cell of `metric`, hour row `row` (0 for 10:00) and weekday `day` (0 for Monday).
  QRectF cellRect(_HmMetric metric, int row, int day) const;
  // Empty while stacked: the labels are dropped then.
  QRectF rowLabelRect(int row) const;
  // The text a cell prints now: empty while the values are hidden.
  QString cellTextShown(_HmMetric metric, int row, int day) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPointF _gridOrigin(int grid, double width) const;
  double _gridWidth(double width) const;
  QRectF _cellRect(int grid, int row, int day, double width) const;
  int _cardInset;
  double _labelWidth;
  bool _showValues = false;
};

// "Show values" with an eye, or "Hide values" with a crossed-out eye while they show.
class GuideShowValuesButton : public KitControl {
  Q_OBJECT
 public:
  explicit GuideShowValuesButton(std::function<void()> onTap, QWidget* parent = nullptr);
  void setShown(bool shown);
  bool shown() const { return _shown; }
  QString text() const;
  QString iconName() const;
  QColor ink() const;
  QColor background() const;
  QSize sizeHint() const override;

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  bool _shown = false;
  std::function<void()> _onTap;
};

}  // namespace vp::guide
