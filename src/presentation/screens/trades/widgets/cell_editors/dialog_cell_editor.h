#pragma once
// The base of the editors that open a picker dialog right after their first frame and
// report its outcome: a result commits, a dialog closed without one cancels. An editor
// removed while its dialog is open takes the dialog with it and reports nothing.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "presentation/widgets/pickers/time_entry.h"

namespace vp {

namespace state {
class ProviderContainer;
}

class DialogCellEditor : public QWidget {
  Q_OBJECT
 public:
  explicit DialogCellEditor(std::function<void()> onCancel, QWidget* parent = nullptr);
  ~DialogCellEditor() override;
  // The open dialog's barrier layer, or null.
  QWidget* dialogLayer() const { return _dialogLayer; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Opens the dialog; returns its layer.
  virtual QWidget* openDialog() = 0;
  // For the dialog's result callback: false once the editor is gone or has reported.
  static bool mayReport(const QPointer<DialogCellEditor>& editor);
  void reportCancel();
  void markReported() { _reported = true; }

 private:
  std::function<void()> _onCancel;
  QPointer<QWidget> _dialogLayer;
  bool _started = false;
  bool _reported = false;
};

// A dialog editor of a stored text value: what it opens with and whom it tells the text
// of a picked value.
class StoredValueDialogEditor : public DialogCellEditor {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the editor.
  StoredValueDialogEditor(state::ProviderContainer& container, std::optional<std::string> initialValue,
                          std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                          QWidget* parent);

 protected:
  // The dialog's result callback: a picked value commits as `toText` writes it, none cancels.
  template <class T, class ToText>
  std::function<void(std::optional<T>)> pickedValueReporter(ToText toText) {
    QPointer<DialogCellEditor> self(this);
    auto onCommit = _onCommit;
    return [self, onCommit, toText](std::optional<T> picked) {
      if (!mayReport(self)) return;
      if (!picked) {
        static_cast<StoredValueDialogEditor*>(self.data())->reportCancel();
        return;
      }
      if (onCommit) onCommit(toText(*picked));
    };
  }

  state::ProviderContainer& _container;
  std::optional<std::string> _initialValue;

 private:
  std::function<void(std::string)> _onCommit;
};

// A stored date or date-time (basic or extended ISO 8601, optional Z or offset) as a
// calendar date: as written for Z or no zone, the UTC date for an offset; none when
// unreadable.
std::optional<CalendarDate> readStoredDate(std::string_view text);
// Midnight UTC of the date: "2024-05-03T00:00:00.000Z".
std::string storedDateText(const CalendarDate& date);
// The clock fields as UTC fields on the UTC date of `nowMs`: "...T09:05:07.000Z".
std::string storedTimeText(const TimeOfDayWithSeconds& time, int64_t nowMs);
// The instant of a stored date-time (no zone: the machine's local time); none when
// unreadable.
std::optional<int64_t> readStoredInstant(std::string_view text);

}  // namespace vp
