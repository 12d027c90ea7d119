#include "presentation/screens/import/date_time_split_mapper.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/import/mapping_popup.h"
#include "presentation/screens/import/mapping_row_rules.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/round_checkbox.h"

namespace vp {

DateTimeSplitMapper::DateTimeSplitMapper(std::vector<std::string> samples, std::string pairedTimeType,
                                         std::optional<std::string> splitTarget, bool timeMappedElsewhere,
                                         std::function<void(std::optional<std::string>)> onChanged, int indent,
                                         QWidget* parent)
    : QWidget(parent), _onChanged(std::move(onChanged)) {
  namespace rules = mapping_rules;
  const bool on = splitTarget.has_value();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(indent, 2, 0, 2);
  column->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  line->addWidget(new GlyphView(MappingGlyph::split, colors::secondaryText, 14));
  auto* date = new ElidedText(QString::fromStdString(rules::dateLabel(pairedTimeType)), rules::tones::green);
  date->setPixelSize(12);
  line->addWidget(date);
  line->addWidget(new GlyphView(MappingGlyph::checkCircle, rules::tones::green, 14));
  _timeLabel = new ElidedText(QString::fromStdString(rules::timeLabel(pairedTimeType)),
                              on && !timeMappedElsewhere ? rules::tones::green : rules::tones::grey);
  _timeLabel->setPixelSize(12);
  line->addWidget(_timeLabel);
  if (timeMappedElsewhere) {
    _info = new GlyphView(MappingGlyph::info, colors::secondaryText, 14);
    _info->setToolTip(QStringLiteral("Time column is already mapped to another CSV column"));
    line->addWidget(_info);
  } else {
    QPointer<DateTimeSplitMapper> self(this);
    _checkbox = new RoundCheckbox(
        on,
        [self, pairedTimeType](bool ticked) {
          if (!self || !self->_onChanged) return;
          auto onChanged = self->_onChanged;
          onChanged(ticked ? std::optional<std::string>(pairedTimeType) : std::nullopt);
        },
        16);
    line->addWidget(_checkbox);
  }
  line->addStretch();
  column->addLayout(line);
  if (on) {
    if (auto parts = rules::sampleSplit(samples)) {
      _preview = new ElidedText(QString::fromStdString(parts->first + "  |  " + parts->second), colors::secondaryText);
      _preview->setPixelSize(11);
      _preview->setItalic(true);
      _preview->setTabular(true);
      column->addWidget(_preview);
    }
  }
  if (rules::autoDetectSplit(samples, on, timeMappedElsewhere)) {
    QTimer::singleShot(0, this, [this, pairedTimeType] { if (_onChanged) _onChanged(pairedTimeType); });
  }
}

}  // namespace vp
