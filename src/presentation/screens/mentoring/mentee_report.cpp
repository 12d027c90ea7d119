/*
 * Turns a mentee's trades and statistics rows into a paged A4 PDF and saves it where the user
 * chooses. The JSON rows are first reduced to display strings, the summary figures and one table
 * row per trade, with statistics matched by trade id. A layout object then measures fonts once,
 * fixes column widths and page breaks, and afterwards only paints, so the page count is known
 * before the first footer is drawn. The PDF is built whole in memory before the save dialog opens,
 * and the file is replaced only on a successful commit.
 */
#include "presentation/screens/mentoring/mentee_report.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/iso_instant.h"
#include "domain/utils/number_formatters.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/qt_save_file_dialog.h"
#include "services/export/save_file_dialog.h"

namespace vp {

namespace {

// Stands in for a value that is absent, so a table cell or figure is not left blank.
constexpr const char* kMenteeReportMissing = "--";

// Missing keys, non-numbers, NaN and infinities all come back as nullopt, so the sums built on
// this stay finite in their inputs.
std::optional<double> menteeReportNumberAt(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> menteeReportR(const Json& row) { return menteeReportNumberAt(row, "r_value"); }

// An empty string counts as absent here, the same as a missing key or a value of another type.
std::optional<std::string> menteeReportText(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// The entry instant of a statistics row: "entry_at", else its UTC date and time parts.
std::optional<int64_t> menteeReportEntryMs(const Json& row) {
  // An "entry_at" that is present but cannot be parsed does not end the search; the date and time
  // parts are tried next.
  if (const auto at = menteeReportText(row, "entry_at"))
    if (const auto ms = readIsoInstantMs(*at)) return ms;
  const auto date = menteeReportText(row, "entry_date");
  const auto time = menteeReportText(row, "entry_time");
  // Only the first ten characters of the date are used, in case it carries a time of its own, and
  // "Z" is added unless already there: "2024-03-05T00:00:00" with "14:30:00" becomes
  // "2024-03-05T14:30:00Z".
  if (date && time) return readIsoInstantMs(date->substr(0, 10) + "T" + *time + (time->ends_with("Z") ? "" : "Z"));
  return std::nullopt;
}

std::string menteeReportCellText(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return kMenteeReportMissing;
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    return s.empty() ? kMenteeReportMissing : s;
  }
  // Numbers, booleans and nested values are shown as their JSON text, so 12 reads "12".
  return it->dump();
}

// formatNumber without a "-0" for values that round to zero.
std::string menteeReportNumber(double v) {
  std::string text = formatNumber(v);
  if (text == "-0") text = "0";
  return text;
}

// Expects digits already formatted: "1.5" gives "+1.5R", "-2" gives "-2R", and "0" gives "+0R".
std::string menteeReportSigned(const std::string& digits) {
  return (digits.empty() || digits[0] != '-' ? "+" : "") + digits + "R";
}

}  // namespace

// The trade count comes from the trade list while the win rate divides by the number of statistics
// rows, so the two can rest on different totals.
MenteeReportFigures menteeReportFigures(const std::vector<Json>& statsRows, size_t tradeCount) {
  // A journal without R has only money results: the figures are those rather than zeros.
  bool anyR = false, anyPnl = false;
  for (const auto& row : statsRows) {
    if (!row.is_object()) continue;
    anyR = anyR || menteeReportR(row).has_value();
    anyPnl = anyPnl || menteeReportNumberAt(row, "pnl_net").has_value();
  }
  // One numeric "r_value" anywhere, even 0, keeps the whole report in R; units are never mixed
  // within one sum. In that case rows without R count as 0.
  const bool money = !anyR && anyPnl;
  double total = 0, gains = 0, losses = 0;
  size_t wins = 0;
  for (const auto& row : statsRows) {
    // A row without the chosen value, or one that is not an object, adds 0: neither a win nor a
    // loss, yet still part of the win rate's divisor. Results of 100, -50 and 0 give one win in
    // three rows, "33.3%", and a profit factor of 100 / 50, "2.00".
    const double r = row.is_object() ? menteeReportNumberAt(row, money ? "pnl_net" : "r_value").value_or(0) : 0;
    total += r;
    if (r > 0) {
      ++wins;
      gains += r;
    } else if (r < 0) {
      losses += -r;
    }
  }
  const double rate = statsRows.empty() ? 0 : double(wins) / double(statsRows.size()) * 100;
  char buf[64];
  MenteeReportFigures f;
  f.totalTrades = std::to_string(tradeCount);
  std::snprintf(buf, sizeof buf, "%.1f%%", rate);
  f.winRate = buf;
  // Losses are summed as positive amounts, so zero means no losing row; the placeholder avoids a
  // division by zero.
  if (losses == 0) {
    f.profitFactor = kMenteeReportMissing;
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", gains / losses);
    f.profitFactor = buf;
  }
  if (money) {
    f.totalR = formatMoneyFull("", total);
    f.totalLabel = "Net PnL";
  } else {
    f.totalR = menteeReportSigned(menteeReportNumber(total));
  }
  return f;
}

// Yields exactly one row per trade, in the order of the trades. A trade that is not an object or
// has no matching statistics keeps its placeholders, so the table's row count agrees with the
// trade count.
std::vector<MenteeReportRow> menteeReportRows(const std::vector<Json>& trades, const std::vector<Json>& statsRows,
                                              const DateTimeFormatter& formatter) {
  // The first statistics row of each trade id.
  std::unordered_map<std::string, const Json*> statsOf;
  statsOf.reserve(statsRows.size());
  for (const auto& row : statsRows) {
    if (!row.is_object()) continue;
    const auto it = row.find("trade_id");
    // emplace leaves an existing entry alone, which is what makes the first row win for a repeated
    // id. The map holds pointers into statsRows, so that vector must not change while the map is
    // in use.
    if (it != row.end() && it->is_string()) statsOf.emplace(it->get<std::string>(), &row);
  }
  std::vector<MenteeReportRow> rows;
  rows.reserve(trades.size());
  for (const auto& trade : trades) {
    MenteeReportRow r{kMenteeReportMissing, kMenteeReportMissing, kMenteeReportMissing, kMenteeReportMissing,
                      kMenteeReportMissing};
    if (!trade.is_object()) {
      rows.push_back(std::move(r));
      continue;
    }
    const auto id = trade.find("id");
    // A missing or non-string id maps to end(), the same result as an id with no statistics.
    const auto match = id != trade.end() && id->is_string() ? statsOf.find(id->get<std::string>()) : statsOf.end();
    if (match != statsOf.end()) {
      const Json& s = *match->second;
      // The trade's entry, not the creation of its row (an import's rows share one).
      if (const auto ms = menteeReportEntryMs(s)) r.entryDate = formatter.date(*ms);
      r.ticker = menteeReportCellText(s, "ticker");
      r.direction = menteeReportCellText(s, "direction");
      r.result = menteeReportCellText(s, "trade_result");
      if (const auto value = menteeReportR(s)) {
        std::string digits = stripTrailingZeros(2, *value);
        // Without this a tiny loss that rounds away would read "-0R" rather than "+0R".
        if (digits == "-0") digits = "0";
        r.r = menteeReportSigned(digits);
      }
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// Names and dates are treated differently: each character of the name outside ASCII letters,
// digits and underscore becomes one underscore, while the date only has its slashes turned into
// dashes. "José" with "05/03/2024" gives "report_Jos__05-03-2024.pdf".
std::string menteeReportFileName(const std::string& displayName, const std::string& dateText) {
  std::string name = "report_";
  for (size_t i = 0; i < displayName.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(displayName[i]);
    // UTF-8 continuation bytes have the top bits 10. The lead byte has already produced the
    // underscore, so a character of several bytes yields one underscore and not several.
    if ((ch & 0xC0) == 0x80) continue;  // the rest of a character already replaced
    const bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    name += keep ? static_cast<char>(ch) : '_';
  }
  name += "_" + dateText + ".pdf";
  std::replace(name.begin(), name.end(), '/', '-');
  return name;
}

// ---------------------------------------------------------------- layout

namespace {

// A Helvetica-metric face, loaded once from the system's font files.
QString menteeReportFamily() {
  // A function-local static runs its initializer once, so the font files are registered a single
  // time however many fonts are built.
  static const QString family = [] {
    const char* candidates[][2] = {
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
         "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf"},
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"},
    };
    for (const auto& pair : candidates) {
      const int regular = QFontDatabase::addApplicationFont(QString::fromUtf8(pair[0]));
      // addApplicationFont returns -1 for a file it cannot load; the next pair is then tried.
      if (regular < 0) continue;
      // Registers the bold face as well, so that setBold has a real bold to select. Its result is
      // not needed, as the family name is read from the regular face.
      QFontDatabase::addApplicationFont(QString::fromUtf8(pair[1]));
      const QStringList families = QFontDatabase::applicationFontFamilies(regular);
      if (!families.isEmpty()) return families.front();
    }
    // With none of the files loaded, Qt's own font matching resolves this name to whatever the
    // system offers.
    return QStringLiteral("Helvetica");
  }();
  return family;
}

QFont menteeReportFont(int size, bool bold = false) {
  QFont f(menteeReportFamily());
  f.setPixelSize(size);  // the page is laid out in points at 72 dpi: one pixel is one point
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  // No ligatures where a script does not need them: "Profit" drawn with an "fi" glyph is
  // found by no search and copies out as another word.
  f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

const QColor kMenteeReportGreyDark(0x75, 0x75, 0x75);
const QColor kMenteeReportGreyLight(0x9E, 0x9E, 0x9E);
const QColor kMenteeReportBorder(0xE0, 0xE0, 0xE0);
const QColor kMenteeReportHeaderFill(0xEE, 0xEE, 0xEE);

}  // namespace

// Holds the content, the fonts and all measurements. layout() must run once after content is set
// and before any painting; the paint methods are const and only read what it stored. Distances are
// in points from the page's top left corner.
struct MenteeReportLayout::Impl {
  MenteeReportContent content;
  QFont title = menteeReportFont(20, true), brand = menteeReportFont(12), name = menteeReportFont(14, true),
        generated = menteeReportFont(10), value = menteeReportFont(16, true), label = menteeReportFont(9),
        heading = menteeReportFont(13, true), headerCell = menteeReportFont(10, true), cell = menteeReportFont(9),
        footer = menteeReportFont(8);
  double textWidth = kPageWidth - 2 * kMargin;
  double line1 = 0, line2 = 0, bodyTop = 0, bodyBottom = 0, footerHeight = 0;
  double boxHeight = 0, headingHeight = 0, headerRowHeight = 0, rowHeight = 0;
  double headingTop = 0;       // on the first page
  double firstTableTop = 0;    // on the page the table starts
  int tableFirstPage = 0;
  // Stays empty when there are no rows, as does pageStarts; the table is then not painted at all.
  std::vector<double> columnWidths;
  // Start row of each page from tableFirstPage on; the last entry is the row count.
  std::vector<size_t> pageStarts;
  int pages = 1;

  // Space inside a cell on each of its four sides: it is added twice to row heights and twice to
  // column widths.
  static constexpr double kPad = 5;
  static constexpr const char* kHeaders[5] = {"Entry Date", "Ticker", "Direction", "R", "Result"};

  static std::array<const std::string*, 5> cellsOf(const MenteeReportRow& r) {
    return {&r.entryDate, &r.ticker, &r.direction, &r.r, &r.result};
  }

  // Works from top to bottom: the fixed bands first, then the column widths, then the page breaks,
  // each step using the results before it.
  void layout() {
    const QFontMetricsF ft(title), fb(brand), fn(name), fg(generated), fv(value), fl(label), fh(heading),
        fhc(headerCell), fc(cell), ff(footer);
    line1 = std::max(ft.height(), fb.height());
    line2 = std::max(fn.height(), fg.height());
    // Mirrors the steps of paintHeader: two text lines with 4 between them, 6 down to the rule,
    // then 14 clear below it. A change to the spacing there has to be repeated here, or the body
    // will drift against the rule.
    bodyTop = kMargin + line1 + 4 + line2 + 6 + 14;
    footerHeight = ff.height();
    bodyBottom = kPageHeight - kMargin - footerHeight - 10;
    // The 12 above and below and the 2 between value and label are the same numbers paintFigures
    // uses to place the text in the box.
    boxHeight = 12 + fv.height() + 2 + fl.height() + 12;
    headingHeight = fh.height();
    headerRowHeight = fhc.height() + 2 * kPad;
    rowHeight = fc.height() + 2 * kPad;
    headingTop = bodyTop + boxHeight + 24;
    const double afterHeading = headingTop + headingHeight + 8;

    // The figures and the "Trade History (0 trades)" heading still take up one page.
    if (content.rows.empty()) {
      pages = 1;
      return;
    }
    // Columns take the width of their content, then share out what is left of the line.
    columnWidths.assign(5, 0);
    for (int c = 0; c < 5; ++c) columnWidths[c] = fhc.horizontalAdvance(QString::fromUtf8(kHeaders[c]));
    for (const auto& r : content.rows) {
      const auto cells = cellsOf(r);
      for (int c = 0; c < 5; ++c)
        columnWidths[c] = std::max(columnWidths[c], fc.horizontalAdvance(QString::fromStdString(*cells[c])));
    }
    double natural = 0;
    // Widens each column by its padding and sums in the same pass. The padding also keeps the sum
    // above zero for the division that follows.
    for (auto& w : columnWidths) natural += (w += 2 * kPad);
    // Scales all columns by one factor so that they fill the line exactly. With 500 pt of line and
    // 400 pt of content the factor is 1.25 and an 80 pt column becomes 100; content wider than the
    // line shrinks instead, and the cells are then elided when painted.
    for (auto& w : columnWidths) w *= textWidth / natural;

    // The table starts under the heading only if its header row and at least one data row fit
    // there. Otherwise it begins on the second page, leaving the figures and heading alone on the
    // first.
    tableFirstPage = afterHeading + headerRowHeight + rowHeight <= bodyBottom ? 0 : 1;
    firstTableTop = tableFirstPage == 0 ? afterHeading : bodyTop;
    pageStarts.clear();
    size_t at = 0;
    double top = firstTableTop;
    // The cast drops the fraction, so a partly fitting row moves to the next page: 655 pt of room
    // with 20 pt rows holds 32. The minimum of 1 guarantees that the loop below advances.
    const size_t perFullPage = std::max<size_t>(1, size_t((bodyBottom - bodyTop - headerRowHeight) / rowHeight));
    while (at < content.rows.size()) {
      pageStarts.push_back(at);
      const size_t fits = std::max<size_t>(1, size_t((bodyBottom - top - headerRowHeight) / rowHeight));
      // The exact comparison of doubles works because top is copied from bodyTop, not computed
      // anew. With 50 rows, 20 fitting on the first table page and 32 on a full one, the starts
      // are 0 and 20.
      at = std::min(content.rows.size(), at + (top == bodyTop ? perFullPage : fits));
      top = bodyTop;
    }
    // The closing row count lets each page's range be read as two neighbouring entries. Starts 0,
    // 20 and 50 mean two table pages, plus one page in front if the table did not fit on the
    // first.
    pageStarts.push_back(content.rows.size());
    pages = tableFirstPage + int(pageStarts.size()) - 1;
  }

  void paintHeader(QPainter& p) const {
    const double x = kMargin;
    double y = kMargin;
    p.setPen(Qt::black);
    p.setFont(title);
    const QString titleText = QStringLiteral("Mentee Progress Report");
    p.drawText(QRectF(x, y, textWidth, line1), Qt::AlignLeft | Qt::AlignVCenter, titleText);
    p.setPen(kMenteeReportGreyDark);
    p.setFont(brand);
    p.drawText(QRectF(x, y, textWidth, line1), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Vorn Plix"));
    y += line1 + 4;
    const QString gen = QStringLiteral("Generated ") + QString::fromStdString(content.generatedDate) +
                        QStringLiteral(" by Mentor");
    // The right-hand text is measured first and the name gets what remains less a gap of 12, so a
    // long name is elided rather than running into it. The room is held at zero or more.
    const double genWidth = QFontMetricsF(generated).horizontalAdvance(gen);
    p.setFont(generated);
    p.setPen(kMenteeReportGreyLight);
    p.drawText(QRectF(x, y, textWidth, line2), Qt::AlignRight | Qt::AlignVCenter, gen);
    p.setFont(name);
    p.setPen(Qt::black);
    const double nameRoom = std::max(0.0, textWidth - genWidth - 12);
    p.drawText(QRectF(x, y, nameRoom, line2), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(name).elidedText(QString::fromStdString(content.displayName), Qt::ElideRight, nameRoom));
    y += line2 + 6;
    p.setPen(QPen(kMenteeReportGreyLight, 0.75));
    p.drawLine(QPointF(x, y), QPointF(x + textWidth, y));
  }

  // Takes a page index counted from zero and prints it counted from one, so index 0 of 3 reads
  // "Page 1 of 3".
  void paintFooter(QPainter& p, int page) const {
    p.setFont(footer);
    p.setPen(kMenteeReportGreyLight);
    const QString text = QStringLiteral("Page %1 of %2 \u2022 Vorn Plix").arg(page + 1).arg(pages);
    p.drawText(QRectF(kMargin, kPageHeight - kMargin - footerHeight, textWidth, footerHeight),
               Qt::AlignRight | Qt::AlignVCenter, text);
  }

  void paintFigures(QPainter& p) const {
    const double gap = 12;
    // Four boxes have three gaps between them: a 500 pt line gives (500 - 36) / 4 = 116 pt per
    // box.
    const double boxWidth = (textWidth - 3 * gap) / 4;
    // Borrows pointers into content, which lives as long as this object, so nothing is copied for
    // the drawing.
    const std::pair<const std::string*, const char*> boxes[4] = {{&content.figures.totalTrades, "Total Trades"},
                                                                 {&content.figures.winRate, "Win Rate"},
                                                                 {&content.figures.profitFactor, "Profit Factor"},
                                                                 {&content.figures.totalR,
                                                                  content.figures.totalLabel.c_str()}};
    const QFontMetricsF fv(value), fl(label);
    for (int i = 0; i < 4; ++i) {
      const QRectF box(kMargin + i * (boxWidth + gap), bodyTop, boxWidth, boxHeight);
      p.setPen(QPen(kMenteeReportBorder, 1));
      p.setBrush(Qt::NoBrush);
      // A stroke is centred on its path; moving the path in by half a point keeps the 1 pt border
      // inside the box.
      p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      const QRectF inner = box.adjusted(16, 12, -16, -12);
      p.setPen(Qt::black);
      p.setFont(value);
      p.drawText(QRectF(inner.left(), inner.top(), inner.width(), fv.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                 fv.elidedText(QString::fromStdString(*boxes[i].first), Qt::ElideRight, inner.width()));
      p.setPen(kMenteeReportGreyDark);
      p.setFont(label);
      p.drawText(QRectF(inner.left(), inner.top() + fv.height() + 2, inner.width(), fl.height()),
                 Qt::AlignHCenter | Qt::AlignVCenter, QString::fromUtf8(boxes[i].second));
    }
    p.setPen(Qt::black);
    p.setFont(heading);
    p.drawText(QRectF(kMargin, headingTop, textWidth, headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Trade History (%1 trades)").arg(qulonglong(content.rows.size())));
  }

  // Paints the rows from first up to but not including last, with the header row repeated on each
  // page. The order matters: the fill goes down first, then the text, and the grid last so that
  // the fill does not cover its lines.
  void paintTable(QPainter& p, double top, size_t first, size_t last) const {
    const size_t count = last - first;
    const double height = headerRowHeight + double(count) * rowHeight;
    p.fillRect(QRectF(kMargin, top, textWidth, headerRowHeight), kMenteeReportHeaderFill);
    const QFontMetricsF fc(cell);
    auto drawRow = [&](double y, double h, const std::array<QString, 5>& texts, const QFont& font) {
      p.setFont(font);
      const QFontMetricsF fm(font);
      double x = kMargin;
      for (int c = 0; c < 5; ++c) {
        const QRectF r(x + kPad, y, columnWidths[c] - 2 * kPad, h);
        // Column 3 is R, aligned right so that the figures end on one edge; the index has to
        // follow the order in kHeaders and cellsOf.
        const Qt::Alignment align = (c == 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        p.drawText(r, align, fm.elidedText(texts[c], Qt::ElideRight, r.width()));
        x += columnWidths[c];
      }
    };
    p.setPen(Qt::black);
    drawRow(top, headerRowHeight,
            {QString::fromUtf8(kHeaders[0]), QString::fromUtf8(kHeaders[1]), QString::fromUtf8(kHeaders[2]),
             QString::fromUtf8(kHeaders[3]), QString::fromUtf8(kHeaders[4])},
            headerCell);
    double y = top + headerRowHeight;
    for (size_t i = first; i < last; ++i, y += rowHeight) {
      const auto cells = cellsOf(content.rows[i]);
      drawRow(y, rowHeight,
              {QString::fromStdString(*cells[0]), QString::fromStdString(*cells[1]), QString::fromStdString(*cells[2]),
               QString::fromStdString(*cells[3]), QString::fromStdString(*cells[4])},
              cell);
    }
    // The grid: the outer border and every inner line, 1 pt black.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(kMargin, top, textWidth, height));
    double x = kMargin;
    // Only the four inner dividers are drawn here, as the rectangle above already supplies the
    // left and right edges.
    for (int c = 0; c < 4; ++c) {
      x += columnWidths[c];
      p.drawLine(QPointF(x, top), QPointF(x, top + height));
    }
    // Each line lies on top of its data row, so the first one separates the header and the
    // rectangle closes the last row.
    for (size_t i = 0; i < count; ++i) {
      const double ly = top + headerRowHeight + double(i) * rowHeight;
      p.drawLine(QPointF(kMargin, ly), QPointF(kMargin + textWidth, ly));
    }
  }
};

// Content has to be in place before layout() measures it; the pages are final from here on.
MenteeReportLayout::MenteeReportLayout(MenteeReportContent content) : _impl(std::make_unique<Impl>()) {
  _impl->content = std::move(content);
  _impl->layout();
}

// Defined here because destroying the implementation needs Impl to be a complete type.
MenteeReportLayout::~MenteeReportLayout() = default;

int MenteeReportLayout::pageCount() const { return _impl->pages; }

// Gives a half-open range of row indices, or {0, 0} for a page without table rows. With starts 0,
// 20 and 50 and the table beginning on page 1, page 2 has index 1 and gets {20, 50}.
std::pair<size_t, size_t> MenteeReportLayout::rowsOnPage(int page) const {
  const int index = page - _impl->tableFirstPage;
  if (index < 0 || index + 1 >= int(_impl->pageStarts.size())) return {0, 0};
  return {_impl->pageStarts[index], _impl->pageStarts[index + 1]};
}

// Draws in page points, so the painter must be scaled to one unit per point, as the PDF builder
// does. Save and restore leave the caller's painter state as it was.
void MenteeReportLayout::paintPage(QPainter& painter, int page) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
  _impl->paintHeader(painter);
  if (page == 0) _impl->paintFigures(painter);
  const auto [first, last] = rowsOnPage(page);
  if (last > first) _impl->paintTable(painter, page == _impl->tableFirstPage ? _impl->firstTableTop : _impl->bodyTop,
                                      first, last);
  _impl->paintFooter(painter, page);
  painter.restore();
}

// Reports every failure as an exception, so a returned array is never empty. The inner scope ends
// the painter and the writer before the buffer they write to is closed.
QByteArray buildMenteeReportPdf(const MenteeReportLayout& layout) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot open the document buffer");
  {
    QPdfWriter writer(&buffer);
    // Makes one device unit equal one point, the unit of the whole layout. It has to be set before
    // the painter begins.
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("Mentee Progress Report"));
    writer.setCreator(QStringLiteral("Vorn Plix"));
    // Zero page margins, because the layout already keeps its own; margins here would shift
    // everything a second time.
    if (!writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                          QPageLayout::Point)))
      throw std::runtime_error("the page layout was refused");
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("cannot start the document");
    for (int page = 0; page < layout.pageCount(); ++page) {
      // The writer opens with its first page in place, so a new one is requested only from the
      // second on.
      if (page > 0 && !writer.newPage()) throw std::runtime_error("cannot add a page");
      layout.paintPage(painter, page);
    }
    if (!painter.end()) throw std::runtime_error("cannot finish the document");
  }
  buffer.close();
  if (bytes.isEmpty()) throw std::runtime_error("the document is empty");
  return bytes;
}

// Returns an empty string on success and otherwise a non-empty reason where the write or the
// commit fails. QSaveFile writes to a temporary file that takes the target's name only at commit.
std::string writeMenteeReportFile(const std::string& path, const QByteArray& bytes) {
  QSaveFile file(QString::fromStdString(path));
  // Never write into the old file itself: a failure must leave it whole.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
  if (file.write(bytes) != bytes.size()) {
    // The error text is read before the write is cancelled, so that the cancelling cannot replace
    // it.
    const std::string error = file.errorString().toStdString();
    file.cancelWriting();
    return error.empty() ? std::string("the file was not written whole") : error;
  }
  if (!file.commit()) {
    const std::string error = file.errorString().toStdString();
    return error.empty() ? std::string("the file could not be saved") : error;
  }
  return {};
}

// Runs in three steps: build the document, ask for a path, write the file. A report that cannot be
// built therefore fails before the user is asked anything, and a failure in any step ends in one
// message.
void exportMenteeReport(QWidget* context, const DateTimeFormatter& formatter, const std::string& displayName,
                        const std::vector<Json>& statsRows, const std::vector<Json>& trades,
                        MenteeReportExportOptions options) {
  // Becomes null if the widget is destroyed while the dialog is open, which the message code
  // checks before using it.
  QPointer<QWidget> screen(context);
  auto stillShown = [&screen] { return screen && screen->isVisible(); };
  // A failure is shown as long as the widget exists, even hidden, whereas the success message also
  // requires it to be visible.
  auto fail = [&](const std::string& error) {
    if (screen) showSnackBar(screen, QString::fromStdString("Export failed: " + error), SnackKind::failure);
  };
  // Read once and used for both the printed date and the file name, so the two agree even if
  // midnight passes during the build.
  const int64_t now = options.nowMs.value_or(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
  QByteArray bytes;
  std::string fileName;
  try {
    MenteeReportContent content;
    content.displayName = displayName;
    content.generatedDate = formatter.date(now);
    content.figures = menteeReportFigures(statsRows, trades.size());
    content.rows = menteeReportRows(trades, statsRows, formatter);
    const MenteeReportLayout layout(std::move(content));
    bytes = buildMenteeReportPdf(layout);
    fileName = menteeReportFileName(displayName, formatter.date(now));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::optional<std::string> path;
  try {
    std::shared_ptr<SaveFileDialog> dialog = options.dialog;
    // A dialog passed in the options takes precedence; the Qt one is created only without it.
    if (!dialog) dialog = std::make_shared<QtSaveFileDialog>(context);
    path = dialog->chooseSavePath({"Save Mentee Report", fileName, {"pdf"}});
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (!path) return;  // cancelled
  if (const std::string error = writeMenteeReportFile(*path, bytes); !error.empty()) return fail(error);
  if (stillShown()) showSnackBar(screen, QStringLiteral("Report saved"), SnackKind::success);
}

}  // namespace vp
