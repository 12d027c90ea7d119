#pragma once
// Under a row mapped to an entry or exit date: offers to feed the same column's time of
// day to the paired time target, turns that on by itself when the samples carry a time,
// and shows how the first usable sample would be split.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp {

class ElidedText;
class GlyphView;
class RoundCheckbox;

class DateTimeSplitMapper : public QWidget {
  Q_OBJECT
 public:
  DateTimeSplitMapper(std::vector<std::string> samples, std::string pairedTimeType,
                      std::optional<std::string> splitTarget, bool timeMappedElsewhere,
                      std::function<void(std::optional<std::string>)> onChanged, int indent,
                      QWidget* parent = nullptr);
  RoundCheckbox* checkbox() const { return _checkbox; }  // null when the time is mapped elsewhere
  GlyphView* infoIcon() const { return _info; }          // null otherwise
  ElidedText* timeLabel() const { return _timeLabel; }
  ElidedText* preview() const { return _preview; }       // null without a preview line

 private:
  std::function<void(std::optional<std::string>)> _onChanged;
  RoundCheckbox* _checkbox = nullptr;
  GlyphView* _info = nullptr;
  ElidedText* _timeLabel = nullptr;
  ElidedText* _preview = nullptr;
};

}  // namespace vp
