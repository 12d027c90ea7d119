/*
 * Builds read-only metric tables out of plain labels and box layouts. Each table is filled in its
 * constructor and has no update path, so new data needs a new widget. The metric_format functions
 * turn numbers into text and colour, and the helpers below them make the styled labels, the
 * dividing line and the outer column that the widgets share. Both MetricGroupTable constructors
 * end in the same _fill template, whichever container holds the chips.
 */
#include "presentation/widgets/metrics/metric_tables.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "domain/utils/number_formatters.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"

namespace vp {

namespace metric_format {

QString fmtPct(double value) {
  if (value == 0) return QStringLiteral("\u2014");
  return QString::fromStdString(stripTrailingZeros(0, value)) + QLatin1Char('%');
}

// Only the plus is added here, because the digits of a negative value already carry their minus:
// 1.5 gives "+" and "1.5", -2.25 gives "-2.25" alone.
QString fmtR(double value) {
  if (value == 0) return QStringLiteral("\u2014");
  const QString digits = QString::fromStdString(stripTrailingZeros(2, value));
  return (value > 0 ? QStringLiteral("+") : QString()) + digits + QLatin1Char('R');
}

QColor signColor(double value) {
  if (value > 0) return colors::accent;
  if (value < 0) return colors::error;
  return colors::secondaryText;
}

// The anchor and the required space limit this to one whole leading word: "WR Long" becomes
// "Long", "WR R x" becomes "R x", and "Risk" stays as it is.
QString stripMetricPrefix(const QString& label) {
  static const QRegularExpression prefix(QStringLiteral("^(WR|R|DD)\\s+"));
  QString out = label;
  out.remove(prefix);
  return out;
}

}  // namespace metric_format

namespace {

// Bold also switches to the tabular font family, so it marks figures and not just weight. The
// colour is written with its alpha, which the faded dash of the placeholder depends on.
QLabel* label(const QString& text, const QColor& color, QWidget* parent, bool bold = false, int px = 11) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  if (bold) f.setFamily(tabularFontFamily());
  f.setPixelSize(px);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
  return l;
}

QWidget* rule(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: #262A32;"));
  return line;
}

QVBoxLayout* column(QWidget* w) {
  auto* c = new QVBoxLayout(w);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(4);
  return c;
}

// Rows are separate layouts without a shared grid, so columns line up only because header and body
// cells use the same fixed widths.
QLabel* cell(const QString& text, const QColor& color, int width, QWidget* parent) {
  QLabel* l = label(text, color, parent, true);
  l->setFixedWidth(width);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setWordWrap(false);
  return l;
}

}  // namespace

MetricGroupTable::MetricGroupTable(const QString& title, const std::vector<MetricChipData>& chips, QWidget* parent)
    : QWidget(parent) {
  _fill(title, chips);
}

// A plain function that the header's constructor template can call, which lets the body of _fill
// stay in this file.
void MetricGroupTable::_fillRows(const QString& title, const ChipRows& chips) { _fill(title, chips); }

template <class Chips>
void MetricGroupTable::_fill(const QString& title, const Chips& chips) {
  setMinimumWidth(105);
  setMaximumWidth(168);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* c = column(this);
  c->addWidget(label(title, colors::secondaryText, this));
  c->addWidget(rule(this));
  for (const MetricChipData& chip : chips) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* name = label(metric_format::stripMetricPrefix(QString::fromStdString(chip.label)), colors::secondaryText, this);
    name->setMinimumWidth(1);  // takes the free width, clipped when short of it
    row->addWidget(name, 1);
    const QColor color = QColor::fromRgba(chip.color);
    row->addWidget(label(QString::fromStdString(chip.value), color, this, true));
    c->addLayout(row);
  }
}

// The figures take 40 + 3 * 60 = 220 pixels, which leaves the name 20 at the minimum width and 116
// at the maximum. Changing a column width means changing these limits too.
MetricEmotionRTable::MetricEmotionRTable(const QString& title, const std::vector<GroupMetrics>& rows, QWidget* parent)
    : QWidget(parent) {
  setMinimumWidth(240);
  setMaximumWidth(336);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* c = column(this);
  c->addWidget(label(title, colors::secondaryText, this));
  auto* head = new QHBoxLayout;
  head->setSpacing(0);
  head->addStretch(1);
  // Order and widths must match the cells added per row below: win rate, gross win, gross loss,
  // total.
  const struct { const char* text; int width; } heads[] = {
      {"WR", 40}, {"+R", 60}, {"\u2212R", 60}, {"\u0394R", 60}};
  for (const auto& h : heads) {
    QLabel* l = cell(QString::fromUtf8(h.text), colors::disabledText, h.width, this);
    QFont f = l->font();
    f.setPixelSize(10);
    l->setFont(f);
    head->addWidget(l);
  }
  c->addLayout(head);
  c->addWidget(rule(this));
  for (const GroupMetrics& g : rows) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* name = label(QString::fromStdString(g.key), colors::secondaryText, this);
    name->setMinimumWidth(1);  // takes the free width, clipped when short of it
    row->addWidget(name, 1);
    // The win rate is coloured by the total R, not by its own size: 40% with a total of +3 gets
    // the accent colour, 60% with -1 the error colour. A rate of 0 shows a dash and stays grey.
    const QColor wrColor = g.winRate == 0 ? colors::secondaryText : metric_format::signColor(g.totalR);
    row->addWidget(cell(metric_format::fmtPct(g.winRate), wrColor, 40, this));
    row->addWidget(cell(metric_format::fmtR(g.grossWinR), metric_format::signColor(g.grossWinR), 60, this));
    row->addWidget(cell(metric_format::fmtR(g.grossLossR), metric_format::signColor(g.grossLossR), 60, this));
    row->addWidget(cell(metric_format::fmtR(g.totalR), metric_format::signColor(g.totalR), 60, this));
    c->addLayout(row);
  }
}

MetricGroupPlaceholder::MetricGroupPlaceholder(const QString& title, std::optional<QString> columnName,
                                               QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  setMinimumWidth(105);
  setMaximumWidth(168);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* c = column(this);
  auto* top = new QHBoxLayout;
  auto* name = label(title, colors::secondaryText, this);
  // Ignored lets the layout shrink the title below its text width, so a long one can't widen the
  // box.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Measured after label() has set the font, since the cut at 150 pixels depends on it; the
  // tooltip keeps the full title.
  name->setText(name->fontMetrics().elidedText(title, Qt::ElideRight, 150));
  name->setToolTip(title);
  top->addWidget(name, 1);
  if (trailing) top->addWidget(trailing);
  // Adding the row to the column also makes this widget the parent of `trailing`, and so its
  // owner.
  c->addLayout(top);
  c->addWidget(rule(this));
  if (!trailing && columnName) {
    auto* dash = label(QStringLiteral("\u2014"), colors::withOpacity(colors::disabledText, 0.6), this);
    dash->setObjectName(QStringLiteral("vpPlaceholderDash"));
    dash->setToolTip(QStringLiteral("Mentee hasn't enabled the ") + *columnName + QStringLiteral(" column"));
    c->addWidget(dash);
  }
}

}  // namespace vp
