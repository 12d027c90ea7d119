/*
 * Draws a split offer of one line, or two when a sample can be previewed, with a check box or an
 * info icon at its end. The constructor fixes the labels, colour, preview and height from its
 * arguments, and ticking only calls back with the paired time type or nothing. Child widgets are
 * placed in the constructor and the rest is painted, so both sides take their positions from
 * lineLayout.
 */
#include "presentation/screens/import/date_time_split_mapper.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "presentation/screens/import/mapping_popup.h"
#include "presentation/screens/import/mapping_row_rules.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/round_checkbox.h"

namespace vp {

namespace {

constexpr int kLine = 26;
constexpr int kGlyph = 14;

QFont dateTimeSplitMapperLabelFont(const QWidget* w) { return mappingFont(w->font(), 12); }

// x of each part of the first line: split glyph, date label, check glyph, time label, box.
struct LineLayout {
  int dateX, checkX, timeX, boxX;
};

// Each x builds on the one before. With indent 0, a date label 60 wide and a time label 70 wide,
// the results are 20, 86, 106 and 184.
LineLayout lineLayout(const QFontMetrics& m, int indent, const QString& date, const QString& time) {
  LineLayout l;
  l.dateX = indent + kGlyph + 6;
  l.checkX = l.dateX + m.horizontalAdvance(date) + 6;
  l.timeX = l.checkX + kGlyph + 6;
  l.boxX = l.timeX + m.horizontalAdvance(time) + 8;
  return l;
}

}  // namespace

DateTimeSplitMapper::DateTimeSplitMapper(std::vector<std::string> samples, std::string pairedTimeType,
                                         std::optional<std::string> splitTarget, bool timeMappedElsewhere,
                                         std::function<void(std::optional<std::string>)> onChanged, int indent,
                                         QWidget* parent)
    : QWidget(parent), _indent(indent), _onChanged(std::move(onChanged)) {
  namespace rules = mapping_rules;
  const bool on = splitTarget.has_value();
  _dateLabel = QString::fromStdString(rules::dateLabel(pairedTimeType));
  _timeLabel = QString::fromStdString(rules::timeLabel(pairedTimeType));
  // Green marks a split that is really in force; a time mapped elsewhere stays grey even if a
  // split target is set.
  _timeColor = on && !timeMappedElsewhere ? rules::tones::green : rules::tones::grey;
  const LineLayout l = lineLayout(QFontMetrics(dateTimeSplitMapperLabelFont(this)), indent, _dateLabel, _timeLabel);
  if (timeMappedElsewhere) {
    _info = new GlyphView(MappingGlyph::info, colors::secondaryText, kGlyph, this);
    _info->setToolTip(QStringLiteral("Time column is already mapped to another CSV column"));
    _info->move(l.boxX, (kLine - kGlyph) / 2);
  } else {
    QPointer<DateTimeSplitMapper> self(this);
    _checkbox = new RoundCheckbox(
        on,
        [self, pairedTimeType](bool ticked) {
          if (!self || !self->_onChanged) return;
          // Calls a copy, because the callback may lead to this mapper being destroyed, and its
          // member function object with it, while the call is still running.
          auto onChanged = self->_onChanged;
          onChanged(ticked ? std::optional<std::string>(pairedTimeType) : std::nullopt);
        },
        16, this);
    _checkbox->move(l.boxX, (kLine - 16) / 2);
  }
  if (on) {
    if (auto parts = rules::sampleSplit(samples))
      _preview = QString::fromStdString(parts->first + "  |  " + parts->second);
  }
  // The preview adds a second line of 16 px, so the height is 42 with it and 26 without. A split
  // that is on but has no usable sample stays at one line.
  setFixedHeight(_preview ? kLine + 16 : kLine);
  setMinimumWidth(l.boxX + 16);
  if (rules::autoDetectSplit(samples, on, timeMappedElsewhere)) {
    // Waits for the event loop so that the callback never runs inside this constructor. Passing
    // this as the context drops the call if the mapper is destroyed first.
    QTimer::singleShot(0, this, [this, pairedTimeType] { if (_onChanged) _onChanged(pairedTimeType); });
  }
}

void DateTimeSplitMapper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont f = dateTimeSplitMapperLabelFont(this);
  // Must use the same font, indent and labels as the constructor, or the painted parts would drift
  // away from the check box or info icon.
  const LineLayout l = lineLayout(QFontMetrics(f), _indent, _dateLabel, _timeLabel);
  const double glyphY = (kLine - kGlyph) / 2.0;
  paintMappingGlyph(p, MappingGlyph::split, QRectF(_indent, glyphY, kGlyph, kGlyph), colors::secondaryText);
  paintOneLine(p, QRect(l.dateX, 0, l.checkX - l.dateX, kLine), _dateLabel, f, mapping_rules::tones::green);
  paintMappingGlyph(p, MappingGlyph::checkCircle, QRectF(l.checkX, glyphY, kGlyph, kGlyph),
                    mapping_rules::tones::green);
  paintOneLine(p, QRect(l.timeX, 0, l.boxX - l.timeX, kLine), _timeLabel, f, _timeColor);
  if (_preview) {
    const QFont small = tabularFont(mappingFont(font(), 11, 400, true));
    paintOneLine(p, QRect(_indent, kLine, width() - _indent, 16), *_preview, small, colors::secondaryText);
  }
}

}  // namespace vp
