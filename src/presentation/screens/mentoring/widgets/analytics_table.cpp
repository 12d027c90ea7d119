/*
 * Draws a sortable table of a mentor's mentees, one painted row for each relationship. A change in
 * a mentee's data or a tap on a header title leads to _rebuild, which reads the records again,
 * sorts them and replaces the row widgets. Header and rows take their column positions from the
 * same function, so they line up at any width. The order of the six columns is shared by the width
 * shares, the titles, the row texts and the sort enum, and has to change in all of them together.
 */
#include "presentation/widgets/clickable.h"
#include "presentation/screens/mentoring/widgets/analytics_table.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

#include "domain/utils/number_formatters.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_dashboard_provider.h"

namespace vp {
namespace {

using mentoring::AnalyticsSortColumn;

// The shares add up to 8, the divisor in analyticsColumns; a changed share needs a changed
// divisor.
constexpr int kAnalyticsShares[6] = {3, 1, 1, 1, 1, 1};
constexpr int kAnalyticsSide = 16;

// The x ranges of the six columns inside `width`.
std::vector<std::pair<int, int>> analyticsColumns(int width) {
  // At a width of 833 the inner width is 801: the name gets 300 px from x 16, and the others get
  // 100 px each from 316, 416, 516, 616 and 716. Whole-number division leaves the last pixel
  // unused at the right. Under 32 px the columns are all empty.
  const int inner = std::max(0, width - 2 * kAnalyticsSide);
  std::vector<std::pair<int, int>> out;
  int x = kAnalyticsSide;
  for (int i = 0; i < 6; ++i) {
    const int w = inner * kAnalyticsShares[i] / 8;
    out.push_back({x, w});
    x += w;
  }
  return out;
}

QString analyticsFixed(double v, int decimals) {
  char buf[64];
  // snprintf cuts a longer number to the 63 characters that fit. With one decimal 62.5 gives
  // "62.5", with two 1.5 gives "1.50".
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return QString::fromLatin1(buf);
}

// One title of the header; the sort column's is green with its arrow.
class AnalyticsHeaderCell : public HoverTapSurface {
 public:
  AnalyticsHeaderCell(QString title, bool rightAligned, std::function<void()> onTap, QWidget* parent)
      : HoverTapSurface(std::move(onTap), parent), _title(std::move(title)), _right(rightAligned) {
    setObjectName(QStringLiteral("analyticsHeaderCell"));
    setCursor(Qt::PointingHandCursor);
  }
  void setSorted(bool sorted, bool ascending) {
    _sorted = sorted;
    _ascending = ascending;
    update();
  }
  bool sorted() const { return _sorted; }
  QString title() const { return _title; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::white, 0.04));
      p.drawRoundedRect(rect(), 4, 4);
    }
    const QFont f = mentoringFont(11, _sorted ? QFont::DemiBold : QFont::Medium);
    const QColor c = _sorted ? colors::accent : colors::secondaryText;
    const int arrow = _sorted ? 14 : 0;
    const int textW = QFontMetrics(f).horizontalAdvance(_title);
    // A right-aligned title moves left to make room for its arrow, 2 px of gap and 12 px of icon.
    // In a 100-px cell a 40-px title starts at 60 unsorted; sorted it starts at 46, with the arrow
    // from 88 to 100.
    const int x = _right ? width() - textW - arrow : 0;
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRect(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _title);
    if (_sorted)
      paintMaterialIcon(p, _ascending ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"),
                        QRectF(x + textW + 2, (height() - 12) / 2.0, 12, 12), c);
  }

 private:
  QString _title;
  bool _right;
  bool _sorted = false, _ascending = true;
};

// The header's titles follow the columns' shares.
class AnalyticsHeaderBar : public QWidget {
 public:
  using QWidget::QWidget;
  // In column order and at most six, since resizeEvent uses a cell's place here as its column
  // number.
  std::vector<QWidget*> cells;

 protected:
  void resizeEvent(QResizeEvent*) override {
    const auto cols = analyticsColumns(width());
    for (size_t i = 0; i < cells.size(); ++i) cells[i]->setGeometry(cols[i].first, 0, cols[i].second, height());
  }
};

// One mentee's row, painted; a tap opens the mentee.
class AnalyticsRowWidget : public HoverTapSurface {
 public:
  AnalyticsRowWidget(AnalyticsTable::RowTexts texts, std::function<void()> onTap, QWidget* parent)
      : HoverTapSurface(std::move(onTap), parent), _texts(std::move(texts)) {
    setObjectName(QStringLiteral("analyticsRow"));
    setCursor(Qt::PointingHandCursor);
    // The text's line height with 20 px shared above and below; the header bar is sized the same
    // way from its own font.
    setFixedHeight(20 + QFontMetrics(mentoringFont(12)).height());
  }

 protected:
  // An accepted press does not go on to the parent, and Qt then sends the matching release to this
  // row.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (_hovered) p.fillRect(rect(), colors::withOpacity(colors::white, 0.03));
    const auto cols = analyticsColumns(width());
    // Stops early if there are fewer texts than columns, leaving the rest blank.
    for (int i = 0; i < 6 && i < _texts.cells.size(); ++i) {
      QFont f = i == 0 ? mentoringFont(12, QFont::Medium) : mentoringFont(i == 5 ? 11 : 12, i == 4 ? QFont::DemiBold : QFont::Normal, true);
      QColor c = i == 0 ? colors::text : i == 4 ? _texts.totalRColor : i == 5 ? colors::secondaryText : colors::text;
      p.setFont(f);
      p.setPen(c);
      const QRect box(cols[i].first, 0, cols[i].second, height());
      // Cut to the column's width, so a long name cannot run into the trade count.
      const QString text = QFontMetrics(f).elidedText(_texts.cells[i], Qt::ElideRight, box.width());
      p.drawText(box, Qt::AlignVCenter | (i == 0 ? Qt::AlignLeft : Qt::AlignRight), text);
    }
  }

 private:
  AnalyticsTable::RowTexts _texts;
};

}  // namespace

// Makes the texts in column order; the row's painter picks fonts and colours by the same
// positions, with 4 for the total and 5 for the date.
AnalyticsTable::RowTexts AnalyticsTable::rowTexts(state::ProviderContainer& container,
                                                  const mentoring::MenteeAnalyticsRow& row) {
  RowTexts t;
  t.cells << QString::fromStdString(row.displayName) << QString::number(qlonglong(row.tradeCount))
          << analyticsFixed(row.winRate, 1) + QStringLiteral("%")
          << (row.profitFactor > 0 ? analyticsFixed(row.profitFactor, 2) : QStringLiteral("--"))
          << QString::fromStdString((row.totalR >= 0 ? "+" : "") + formatNumber(row.totalR) + "R")
          << QString::fromStdString(container.read(state::dateTimeFormatterProvider).dateCompact(row.updatedAt * 1000));
  // Zero counts as a gain: it gets the plus sign above and the accent colour here.
  t.totalRColor = row.totalR >= 0 ? colors::accent : colors::error;
  return t;
}

AnalyticsTable::AnalyticsTable(state::ProviderContainer& container, std::vector<db::MentorRelationship> relationships,
                               MentoringNavigate navigate, QWidget* parent)
    : QWidget(parent), _container(container), _relationships(std::move(relationships)), _navigate(std::move(navigate)) {
  setObjectName(QStringLiteral("analyticsTable"));
  auto* column = new QVBoxLayout(this);
  // The 1-px margin keeps the header and rows off the border that paintEvent draws.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  auto* header = new AnalyticsHeaderBar(this);
  _header = header;
  _header->setFixedHeight(20 + QFontMetrics(mentoringFont(11)).height());
  const char* titles[6] = {"Name", "Trades", "Win %", "PF", "Total R", "Updated"};
  for (int i = 0; i < 6; ++i) {
    // The loop index becomes the sort column, so the titles must stand in the order of the enum's
    // values.
    const auto col = AnalyticsSortColumn(i);
    _headerCells.push_back(new AnalyticsHeaderCell(QString::fromUtf8(titles[i]), i > 0, [this, col] { tapColumn(col); }, _header));
  }
  // Handed over before the layout gives the header its width, so that its resizeEvent has the
  // cells to place.
  header->cells = _headerCells;
  column->addWidget(_header);
  column->addWidget(new MentoringRule(0, this));
  auto* body = new QWidget(this);
  _body = new QVBoxLayout(body);
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(0);
  column->addWidget(body);
  for (const auto& rel : _relationships)
    _subs.push_back(container.listen(state::menteeDataProvider(rel.id), [this](const auto&) { _rebuild(); }));
  _rebuild();
}

QWidget* AnalyticsTable::headerCell(AnalyticsSortColumn column) const { return _headerCells[size_t(column)]; }

void AnalyticsTable::tapColumn(AnalyticsSortColumn column) {
  // The new column and direction are worked out from the present sort and the tapped column, then
  // used by the rebuild.
  _sort = mentoring::tapAnalyticsSort(_sort, column);
  _rebuild();
}

// Starts from empty each time: records first, then the sort, then the header marks and rows, which
// rely on the sorted order.
void AnalyticsTable::_rebuild() {
  _rowRecords.clear();
  // Each snapshot's rows are read once per pointer, not once per rebuild.
  for (const auto& rel : _relationships) {
    const mentoring::MenteeSnapshotPtr snapshot = _container.read(state::menteeDataProvider(rel.id));
    _rowRecords.push_back(mentoring::menteeAnalyticsRowOf(rel.menteeId, mentoring::menteeSnapshotName(snapshot, rel.menteeId),
                                                          rel.updatedAt, _container.read(state::menteeStatsDigestProvider(rel.id))));
  }
  mentoring::sortMenteeAnalyticsRows(_rowRecords, _sort.column, _sort.ascending);
  for (size_t i = 0; i < _headerCells.size(); ++i)
    static_cast<AnalyticsHeaderCell*>(_headerCells[i])->setSorted(AnalyticsSortColumn(i) == _sort.column, _sort.ascending);
  // takeAt hands over the layout item but does not delete its widget, so both are dealt with here.
  // deleteLater leaves the widget alive until control is back in the event loop, in case the
  // rebuild was started from that widget's own handler.
  while (QLayoutItem* item = _body->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  for (size_t i = 0; i < _rowRecords.size(); ++i) {
    // A rule goes between rows only: three rows make five items, with none before the first or
    // after the last.
    if (i > 0) _body->addWidget(new MentoringRule(kAnalyticsSide, this));
    // The tap handler takes its own copy of the id, since the next rebuild clears the records. An
    // id of "m1" opens "/mentoring/mentee/m1".
    const std::string id = _rowRecords[i].menteeId;
    _body->addWidget(new AnalyticsRowWidget(rowTexts(_container, _rowRecords[i]), [this, id] {
      if (_navigate) _navigate("/mentoring/mentee/" + id);
    }, this));
  }
}

void AnalyticsTable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::tallField);
  // The half-pixel inset keeps the 1-px border inside the widget; the header and rows are child
  // widgets and paint over this background.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace vp
