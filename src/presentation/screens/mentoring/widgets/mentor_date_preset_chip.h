#pragma once
#include <QString>

#include <functional>

#include "presentation/screens/trades/widgets/filters/date_preset_chip.h"

namespace vp {

// A preset or weekday chip of the mentor's date editor: the trades filter's chip (10 px,
// colours easing over 120 ms) with a hand pointer.
class MentorDatePresetChip : public DatePresetChip {
  Q_OBJECT
 public:
  MentorDatePresetChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr)
      : DatePresetChip(label, selected, std::move(onTap), parent, QFont::Medium) {
    setCursor(Qt::PointingHandCursor);
  }
};

}  // namespace vp
