/*
 * Provides the painted pieces of the report and the layouts that arrange them. ReportText and
 * MissingColumnsPills ignore their width hints, take the width a layout gives them and fit their
 * content to it, the first by cutting the text and the second by scaling the strip. The tables,
 * sections and two-column rows are box layouts around such pieces. Because the pieces ask for no
 * width, stretch factors alone decide the columns, and separate rows line up.
 */
#include "presentation/screens/analytics_hub/widgets/full_report/full_report_widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/screens/time_analysis/widgets/hoverable_table_row.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"

namespace vp {

namespace report_style {

// The colour is an optional packed RGB number. The QRgb overload of fromRgb ignores alpha, so the
// result is opaque: 0x004CAF50 gives red 76, green 175, blue 80.
QColor colorOf(const ReportColor& color, const QColor& fallback) {
  if (!color) return fallback;
  return QColor::fromRgb(static_cast<QRgb>(*color));
}

QFont font(int pixelSize, QFont::Weight weight, bool tabular) {
  QFont f = QApplication::font();
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  return tabular ? tabularFont(f) : f;
}

}  // namespace report_style

namespace {

constexpr int kPillPadX = 6;
constexpr int kPillPadY = 2;
constexpr int kFullReportWidgetsGap = 4;

}  // namespace

QStringList toQStringList(const std::vector<std::string>& items) {
  QStringList out;
  for (const auto& s : items) out << QString::fromStdString(s);
  return out;
}

// ---- ReportText ----

ReportText::ReportText(const QString& text, const QFont& font, const QColor& color, Qt::Alignment align,
                       QWidget* parent)
    : QWidget(parent), _text(text), _color(color), _align(align) {
  // The font is kept in the widget itself, so the size hints and paintEvent, which all read
  // font(), measure and draw with the same one.
  setFont(font);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ReportText::sizeHint() const {
  // Rounded up: the eliding measures the fractional width and would cut a text given its
  // rounded-down width.
  const QFontMetricsF fm(font());
  // An advance of 83.2 px gives 84 + 1 = 85.
  return {static_cast<int>(std::ceil(fm.horizontalAdvance(_text))) + 1, QFontMetrics(font()).height()};
}

QSize ReportText::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void ReportText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(_color);
  const QFontMetrics fm(font());
  p.drawText(rect(), static_cast<int>(_align | Qt::AlignVCenter), fm.elidedText(_text, Qt::ElideRight, width()));
}

// ---- MissingColumnsPills ----

MissingColumnsPills::MissingColumnsPills(const QStringList& names, bool alignRight, QWidget* parent)
    : QWidget(parent), _names(names), _alignRight(alignRight), _font(report_style::font(10)) {
  const QFontMetrics fm(_font);
  const QFontMetrics tab(tabularFont(_font));
  // This sum must follow the same steps as paintEvent, or the strip is scaled and anchored
  // wrongly. With a prefix of 80 px, a "+" of 6 and names of 40 and 30, it is 80 + 4 + 52 + 4 + 6
  // + 4 + 42 = 192.
  int w = fm.horizontalAdvance(QStringLiteral("No data, needs:"));
  for (int i = 0; i < names.size(); ++i) {
    w += kFullReportWidgetsGap;
    if (i > 0) w += fm.horizontalAdvance(QStringLiteral("+")) + kFullReportWidgetsGap;
    w += tab.horizontalAdvance(names[i]) + 2 * kPillPadX;
  }
  _naturalWidth = w;
  _naturalHeight = std::max(fm.height(), tab.height() + 2 * kPillPadY);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // The height stays at the unscaled value, so a strip shrunk to fit does not change the height of
  // its row.
  setFixedHeight(_naturalHeight);
}

QSize MissingColumnsPills::sizeHint() const { return {_naturalWidth, _naturalHeight}; }
QSize MissingColumnsPills::minimumSizeHint() const { return {0, _naturalHeight}; }

// A strip of 200 px in a width of 150 is drawn at 0.75. The first test also keeps a zero natural
// width out of the division, and the floor of 0.01 keeps the painter's transform invertible when
// the widget has no width.
double MissingColumnsPills::scale() const {
  if (_naturalWidth <= 0 || width() >= _naturalWidth) return 1.0;
  return std::max(0.01, double(width()) / _naturalWidth);
}

void MissingColumnsPills::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double s = scale();
  const double drawnW = _naturalWidth * s, drawnH = _naturalHeight * s;
  // With right alignment, a 200 px strip in 300 px starts at 100. Once scaled down it fills the
  // width and starts at about 0 on either side.
  const double x0 = _alignRight ? width() - drawnW : 0;
  p.translate(x0, (height() - drawnH) / 2);
  // Scaling comes after the translation, so the offset is in widget pixels while everything drawn
  // below uses unscaled sizes.
  p.scale(s, s);

  const QFontMetrics fm(_font);
  const QFont tabFont = tabularFont(_font);
  const QFontMetrics tab(tabFont);
  const QColor secondary = colors::secondaryText;
  double x = 0;
  // Draws at the running x and moves it on by the text's width. The font is set on each call
  // because the pill loop switches the painter to the tabular one.
  auto text = [&](const QString& t, const QColor& c) {
    p.setFont(_font);
    p.setPen(c);
    const int w = fm.horizontalAdvance(t);
    p.drawText(QRectF(x, 0, w, _naturalHeight), Qt::AlignLeft | Qt::AlignVCenter, t);
    x += w;
  };
  text(QStringLiteral("No data, needs:"), colors::withOpacity(secondary, 0.7));
  for (int i = 0; i < _names.size(); ++i) {
    x += kFullReportWidgetsGap;
    if (i > 0) {
      text(QStringLiteral("+"), colors::withOpacity(secondary, 0.5));
      x += kFullReportWidgetsGap;
    }
    const int w = tab.horizontalAdvance(_names[i]) + 2 * kPillPadX;
    const double h = tab.height() + 2 * kPillPadY;
    const QRectF pill(x, (_naturalHeight - h) / 2, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(report_style::kPillFill);
    p.drawRoundedRect(pill, 4, 4);
    p.setFont(tabFont);
    p.setPen(report_style::kPillText);
    p.drawText(pill, Qt::AlignCenter, _names[i]);
    x += w;
  }
}

// ---- cells, tables, sections ----

QWidget* metricCellView(const MetricCell& cell) {
  // Missing columns win over the text: a cell that names any shows the pills, whatever its text
  // holds.
  if (!cell.missing.empty()) return new MissingColumnsPills(toQStringList(cell.missing), true);
  return new ReportText(QString::fromStdString(cell.text), report_style::font(13, QFont::Normal, true),
                        report_style::colorOf(cell.color), Qt::AlignRight);
}

// Every row is a layout of its own. Labels and values form columns because all rows share the same
// margins, spacing and 6 to 5 stretch.
ReportTable::ReportTable(const std::vector<ReportRow>& rows, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const auto& row : rows) {
    auto* band = new QWidget;
    auto* line = new QHBoxLayout(band);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(8);
    line->addWidget(new ReportText(QString::fromStdString(row.label), report_style::font(13), colors::secondaryText),
                    6, Qt::AlignTop);
    line->addWidget(metricCellView(row.cell), 5, Qt::AlignTop);
    column->addWidget(new HoverableTableRow(band));
  }
}

ReportSection::ReportSection(const QString& title, QWidget* child, QWidget* parent)
    : QWidget(parent), _title(title) {
  // The title is part of the object name, so a lookup or style rule that uses the name has to
  // change with the title.
  setObjectName(QStringLiteral("reportSection_") + title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 24);
  column->setSpacing(10);
  column->addWidget(new ReportText(title, report_style::font(16, QFont::DemiBold), colors::text));
  column->addWidget(child);
}

TwoColumnRow::TwoColumnRow(QWidget* left, QWidget* right, QWidget* parent) : QWidget(parent) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(32);
  // Both sides must be real widgets, as they are dereferenced here. Each keeps its vertical
  // policy, and the top alignment stops the shorter one from being stretched. A row 800 px wide
  // gives (800 - 32) / 2 = 384 px to each.
  for (QWidget* side : {left, right}) {
    // Ignored: the stretch alone splits the width, so the columns stay equal.
    side->setSizePolicy(QSizePolicy::Ignored, side->sizePolicy().verticalPolicy());
    line->addWidget(side, 1, Qt::AlignTop);
  }
}

}  // namespace vp
