#pragma once
// Under a row mapped to an entry or exit date: offers to feed the same column's time of
// day to the paired time target, turns that on by itself when the samples carry a time,
// and shows how the first usable sample would be split.
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp {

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
  QColor timeLabelColor() const { return _timeColor; }
  std::optional<QString> previewText() const { return _preview; }  // the second line

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _indent;
  QString _dateLabel, _timeLabel;
  QColor _timeColor;
  std::optional<QString> _preview;
  std::function<void(std::optional<std::string>)> _onChanged;
  RoundCheckbox* _checkbox = nullptr;
  GlyphView* _info = nullptr;
};

}  // namespace vp
