#pragma once
// The holding-time dialog: weeks, days, hours, minutes and seconds in five fields,
// returned as the compact duration text, or a request to clear the value.
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;

namespace vp {

struct HoldingTimeResult {
  // The compact duration text, or none: the caller clears the value.
  std::optional<std::string> text;
  bool operator==(const HoldingTimeResult&) const = default;
};

class HoldingTimeDialog : public QWidget {
  Q_OBJECT
 public:
  enum Unit { weeks, days, hours, minutes, seconds };
  HoldingTimeDialog(const std::string& currentText, std::optional<std::chrono::seconds> suggested,
                    std::function<void(std::optional<HoldingTimeResult>)> close, QWidget* parent = nullptr);
  QLineEdit* field(Unit unit) const { return _fields[unit]; }
  void submit();
  void cancel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<QLineEdit*, 5> _fields{};
  std::function<void(std::optional<HoldingTimeResult>)> _close;
};

QWidget* showHoldingTimeDialog(QWidget* context, const std::string& currentText,
                               std::optional<std::chrono::seconds> suggested,
                               std::function<void(std::optional<HoldingTimeResult>)> onResult);

}  // namespace vp
