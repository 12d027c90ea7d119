/*
 * Turns a study, its entries and its question columns into a grid of percentages, all worked out
 * once in the constructor. The columns are sorted first, then each prerequisite gets a line with
 * one cell per column, and the lines move into a painted rows widget below a painted header.
 * Header and rows step through the same width constants, and gridWidth() sums them, so a changed
 * width has to go through those constants to keep the three aligned. Values of an unexpected JSON
 * type are passed over, not treated as errors.
 */
#include "presentation/screens/mentoring/widgets/mentor_prerequisites_view.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/screens/research/utils/study_summary_counts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

const QColor kMentorPrereqGreen(0x3E, 0xCF, 0x8E);
const QColor kMentorPrereqAmber(0xFB, 0xBF, 0x24);
const QColor kMentorPrereqRed(0xF8, 0x71, 0x71);
const QColor kMentorPrereqStripe(0x0E, 0x10, 0x13);

// A column that is no object, a missing key and a value that is no string all give an empty text,
// which callers treat as absent.
std::string mentorPrereqText(const Json& column, const char* key) {
  if (!column.is_object()) return {};
  const auto it = column.find(key);
  return it != column.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Anything but an integer counts as 0, so such a column sorts before those with a positive order.
int64_t mentorPrereqSortOrder(const Json& column) {
  if (!column.is_object()) return 0;
  const auto it = column.find("sort_order");
  return it != column.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// `trade_filter` as the snapshot holds it: an object, or the JSON text of one.
std::optional<std::string> mentorPrereqFilterText(const Json& study) {
  // Text is passed on unparsed and an object is written out as JSON, so prerequisitesOf gets one
  // form for both. Other types give no filter.
  const Json& filter = jsonMember(study, "trade_filter");
  if (filter.is_string()) return filter.get<std::string>();
  if (filter.is_object()) return filter.dump();
  return std::nullopt;
}

QString mentorPrereqElided(const QString& text, const QFont& font, int width) {
  return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

// Columns of one line: the number, the prerequisite, then one per question column.
struct MentorPrereqLine {
  // `cells` follows the order of the sorted columns, as the header's names do; nothing else ties a
  // cell to its column.
  QString number, text;
  std::vector<std::optional<PrerequisiteCell>> cells;
};

void paintMentorPrereqTag(QPainter& p, const QRect& box, const PrerequisiteCell& cell, const QFont& font) {
  p.setFont(font);
  // A fully transparent background marks the cell without a percentage: only its text is drawn,
  // with no tag behind it.
  if (cell.background.alpha() == 0) {
    p.setPen(cell.color);
    p.drawText(box, Qt::AlignCenter, cell.text);
    return;
  }
  const QFontMetrics fm(font);
  const int w = fm.horizontalAdvance(cell.text) + 12;
  // QRect::center() rounds down to whole pixels, hence the + 1. In a row 36 px high starting at 0
  // it gives 17, so the tag's middle is at 18 and the tag spans 8 to 28, with 8 px free above and
  // below.
  const QRectF tag(box.center().x() + 1 - w / 2.0, box.center().y() + 1 - 10, w, 20);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(cell.background);
  p.drawRoundedRect(tag, 4, 4);
  p.setPen(cell.color);
  p.drawText(tag, Qt::AlignCenter, cell.text);
}

// The header line: "#", "Prerequisite" and each column's name.
class MentorPrereqHeader : public QWidget {
 public:
  MentorPrereqHeader(std::vector<QString> names, int width, QWidget* parent)
      : QWidget(parent), _names(std::move(names)) {
    setFixedSize(width, kPrerequisitesRowHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFont f = menteeTabFont(11, QFont::Medium);
    p.setFont(f);
    p.setPen(colors::secondaryText);
    const int left = kPrerequisitesPadding;
    p.drawText(QRect(left, 0, kPrerequisitesNumberWidth, height()), Qt::AlignCenter, QStringLiteral("#"));
    // Starts 8 px into the text column and is 16 px narrower, which leaves 8 px on both sides; the
    // rows use the same box.
    p.drawText(QRect(left + kPrerequisitesNumberWidth + 8, 0, kPrerequisitesTextWidth - 16, height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Prerequisite"));
    int x = left + kPrerequisitesNumberWidth + kPrerequisitesTextWidth;
    for (const QString& name : _names) {
      const QRect box(x + 6, 0, kPrerequisitesColumnWidth - 12, height());
      p.drawText(box, Qt::AlignCenter, mentorPrereqElided(name, f, box.width()));
      x += kPrerequisitesColumnWidth;
    }
    p.fillRect(QRect(0, height() - 1, width(), 1), colors::divider);
  }

 private:
  std::vector<QString> _names;
};

// The rows, painted: only those in view.
class MentorPrereqRows : public QWidget {
 public:
  // The full height is fixed up front, because the scroll area around it takes its range from this
  // size.
  MentorPrereqRows(std::vector<MentorPrereqLine> lines, int width, QWidget* parent)
      : QWidget(parent), _lines(std::move(lines)) {
    setFixedSize(width, int(_lines.size()) * kPrerequisitesRowHeight);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    const QFont number = tabularFont(menteeTabFont(12));
    const QFont text = menteeTabFont(12);
    const QFont tag = tabularFont(menteeTabFont(12, QFont::Medium));
    // Only rows touching the exposed area are drawn. An area from 100 to 199 gives 100 / 36 = 2 up
    // to 199 / 36 = 5, and the clamps keep both ends within the list.
    const int first = std::max(0, e->rect().top() / kPrerequisitesRowHeight);
    const int last = std::min(int(_lines.size()) - 1, e->rect().bottom() / kPrerequisitesRowHeight);
    for (int r = first; r <= last; ++r) {
      const MentorPrereqLine& line = _lines[size_t(r)];
      const int y = r * kPrerequisitesRowHeight;
      // Rows count from 0 here, so the second, fourth and so on get the stripe.
      if (r % 2 == 1) p.fillRect(QRect(0, y, width(), kPrerequisitesRowHeight), colors::withOpacity(kMentorPrereqStripe, 0.3));
      p.setFont(number);
      p.setPen(colors::secondaryText);
      const int left = kPrerequisitesPadding;
      p.drawText(QRect(left, y, kPrerequisitesNumberWidth, kPrerequisitesRowHeight), Qt::AlignCenter, line.number);
      p.setFont(text);
      p.setPen(colors::text);
      const QRect textBox(left + kPrerequisitesNumberWidth + 8, y, kPrerequisitesTextWidth - 16, kPrerequisitesRowHeight);
      p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, mentorPrereqElided(line.text, text, textBox.width()));
      int x = left + kPrerequisitesNumberWidth + kPrerequisitesTextWidth;
      for (const auto& cell : line.cells) {
        if (cell) paintMentorPrereqTag(p, QRect(x, y, kPrerequisitesColumnWidth, kPrerequisitesRowHeight), *cell, tag);
        // Moves on even for an empty cell, or the cells after it would slide under the wrong
        // header.
        x += kPrerequisitesColumnWidth;
      }
    }
  }

 private:
  std::vector<MentorPrereqLine> _lines;
};

}  // namespace

std::optional<int> MentorPrerequisitesView::calcPercentage(const std::vector<Json>& entries,
                                                           const std::string& columnId, size_t prerequisiteIndex) {
  const std::string key = research::prerequisiteAnswerKey(columnId, prerequisiteIndex);
  int64_t yes = 0;
  int64_t no = 0;
  for (const Json& entry : entries) {
    const Json& data = jsonMember(entry, "data");
    // Declared outside the branch because `answers` may point into it until the end of the pass.
    Json decoded;
    const Json* answers = nullptr;
    if (data.is_object()) {
      answers = &data;
    } else if (data.is_string()) {
      // Parsing without exceptions: malformed text gives a discarded value, which is no object, so
      // the entry is skipped like one without data.
      decoded = Json::parse(data.get<std::string>(), nullptr, false);
      if (decoded.is_object()) answers = &decoded;
    }
    if (!answers) continue;
    const auto it = answers->find(key);
    // An entry with no answer or one that is not a boolean adds to neither side and so does not
    // lower the share. Two yes, one no and one missing count as 2 of 3, which gives 67, not 50.
    if (it == answers->end() || !it->is_boolean()) continue;
    (it->get<bool>() ? yes : no) += 1;
  }
  const auto share = research::roundedShare(yes, yes + no);
  return share ? std::optional<int>(int(*share)) : std::nullopt;
}

PrerequisiteCell MentorPrerequisitesView::percentageCell(std::optional<int> percentage) {
  if (!percentage) return {QStringLiteral("\u2014"), colors::secondaryText, QColor(Qt::transparent)};
  // The bounds belong to the better band: 80 is green, 79 and 60 are amber, 59 is red. The tag
  // takes the same colour, faint, behind the text.
  const QColor color = *percentage >= 80 ? kMentorPrereqGreen : *percentage >= 60 ? kMentorPrereqAmber : kMentorPrereqRed;
  return {QString::number(*percentage) + QStringLiteral("%"), color, colors::withOpacity(color, 0.15)};
}

MentorPrerequisitesView::MentorPrerequisitesView(const Json& study, const state::JsonMapList& entries,
                                                 const state::JsonMapList& columns, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("mentorPrerequisitesView"));
  _items = research::prerequisitesOf(mentorPrereqFilterText(study));
  _columns = columns.rows();
  // Stable, so columns with an equal or missing order keep the sequence they came in.
  std::stable_sort(_columns.begin(), _columns.end(), [](const Json& a, const Json& b) {
    return mentorPrereqSortOrder(a) < mentorPrereqSortOrder(b);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Without prerequisites no grid is made: grid() stays null and cell() gives none, while
  // columns() is already filled.
  if (_items.empty()) {
    layout->addWidget(menteeTabMessage(QStringLiteral("No prerequisites defined."), this), 1);
    return;
  }

  std::vector<MentorPrereqLine> lines;
  lines.reserve(_items.size());
  for (size_t i = 0; i < _items.size(); ++i) {
    // The number shown starts at 1, but the answers are looked up with the index from 0: the row
    // shown as 1 reads the answers of index 0.
    MentorPrereqLine line{QString::number(i + 1), qs(_items[i]), {}};
    for (const Json& column : _columns) {
      const std::string id = mentorPrereqText(column, "id");
      line.cells.push_back(id.empty() ? std::nullopt
                                      : std::optional(percentageCell(calcPercentage(entries.rows(), id, i))));
    }
    // Copied before the line is moved into the painted rows; cell() reads this copy.
    _cells.push_back(line.cells);
    lines.push_back(std::move(line));
  }
  std::vector<QString> names;
  for (const Json& column : _columns) names.push_back(qs(mentorPrereqText(column, "display_name")));

  // Wider than the view: the whole grid scrolls sideways, the rows below the header
  // scroll up and down.
  auto* across = new QScrollArea(this);
  across->setFrameShape(QFrame::NoFrame);
  across->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Resizable, so the grid takes the viewport's height, while its fixed width below makes it
  // scroll sideways when the view is narrower.
  across->setWidgetResizable(true);
  across->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  across->viewport()->setAutoFillBackground(false);
  // Made without a parent; the outer scroll area takes ownership in setWidget().
  _grid = new QWidget;
  _grid->setObjectName(QStringLiteral("mentorPrerequisitesGrid"));
  _grid->setAttribute(Qt::WA_TranslucentBackground);
  _grid->setFixedWidth(gridWidth());
  auto* column = new QVBoxLayout(_grid);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new MentorPrereqHeader(std::move(names), gridWidth(), _grid));
  // Holds the rows alone, so the header stays in place while they scroll up and down, yet moves
  // sideways with them as part of the same grid.
  auto* down = new QScrollArea(_grid);
  down->setFrameShape(QFrame::NoFrame);
  down->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  down->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  down->viewport()->setAutoFillBackground(false);
  down->setWidget(new MentorPrereqRows(std::move(lines), gridWidth(), down));
  column->addWidget(down, 1);
  across->setWidget(_grid);
  layout->addWidget(across, 1);
}

int MentorPrerequisitesView::gridWidth() const {
  // With three question columns: 3 * 110 + 40 + 160 + 2 * 8 = 546 px.
  return int(_columns.size()) * kPrerequisitesColumnWidth + kPrerequisitesNumberWidth + kPrerequisitesTextWidth +
         2 * kPrerequisitesPadding;
}

std::optional<PrerequisiteCell> MentorPrerequisitesView::cell(size_t row, size_t column) const {
  // An index out of range gives none, the same answer as for a column without an id.
  if (row >= _cells.size() || column >= _cells[row].size()) return std::nullopt;
  return _cells[row][column];
}

}  // namespace vp
