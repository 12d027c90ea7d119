#pragma once
// The answers of one "time" question by time of day: the share of answers in each 1-hour
// or 30-minute slot, earliest slot first and emphasised. It is handed its label, counts and
// formatter and reads no store, so the mentor's read-only summary uses it as it is.
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "presentation/screens/research/utils/research_value_format.h"
#include "presentation/widgets/kit_control.h"

class QLabel;
class QVBoxLayout;

namespace vp::research {

// "1h" and "30m"; the current step's segment is green and takes no tap.
class StepToggle : public QWidget {
  Q_OBJECT
 public:
  StepToggle(std::chrono::minutes step, std::function<void(std::chrono::minutes)> onChanged, QWidget* parent);
  void setStep(std::chrono::minutes step);
  std::chrono::minutes step() const { return _step; }
  KitControl* segment(std::chrono::minutes step) const;

 private:
  std::chrono::minutes _step;
  KitControl* _hour = nullptr;
  KitControl* _half = nullptr;
};

// One line of the card: the range label and the rounded share.
struct TimeRangeLine {
  std::string label;  // "09:00–10:00"
  int64_t percent = 0;
  bool operator==(const TimeRangeLine&) const = default;
};
// The lines for a step, by ascending slot start; empty when no answer counts. Each share
// is rounded on its own, halves away from zero.
std::vector<TimeRangeLine> timeRangeLines(const AnswerCounts& counts, std::chrono::minutes step,
                                          const DateTimeFormatter& formatter);

class ResearchTimeRangeCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 160;
  ResearchTimeRangeCard(QString label, AnswerCounts counts, DateTimeFormatter formatter, QWidget* parent = nullptr);

  std::chrono::minutes step() const { return _step; }
  void setStep(std::chrono::minutes step);
  const std::vector<TimeRangeLine>& lines() const { return _lines; }
  StepToggle* toggle() const { return _toggle; }
  // "—" when nothing counts; null otherwise.
  QLabel* emptyLabel() const { return _empty; }
  // The label and share widgets of each line, in order.
  std::vector<std::pair<QLabel*, QLabel*>> lineLabels() const { return _lineLabels; }

 private:
  void _rebuild();

  QString _label;
  AnswerCounts _counts;
  DateTimeFormatter _formatter;
  std::chrono::minutes _step{60};
  std::vector<TimeRangeLine> _lines;
  StepToggle* _toggle = nullptr;
  QWidget* _body = nullptr;
  QVBoxLayout* _bodyLayout = nullptr;
  QLabel* _empty = nullptr;
  std::vector<std::pair<QLabel*, QLabel*>> _lineLabels;
};

}  // namespace vp::research
