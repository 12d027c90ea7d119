#pragma once
// The two small questions of the team screens: a yes-or-no confirmation before an action,
// and the pick of one item out of a short list, or explicitly none. Both open over the
// blurred barrier and answer through a callback; neither keeps state of its own.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vp {

// The red of destructive confirmations; the confirm button turns destructive exactly for it.
inline const QColor kTeamDestructiveColor{0xF0, 0x66, 0x66};
inline const QColor kTeamConfirmDefaultColor{0x4D, 0x9C, 0x76};

// True only for the confirm button; "Cancel" and the barrier answer false.
QWidget* teamConfirm(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel,
                     std::function<void(bool)> onAnswer, const QColor& confirmColor = kTeamConfirmDefaultColor);

template <class T>
struct TeamPickOption {
  T value;
  QString label;
  std::optional<QString> subtitle;
};

// A result whose value is none: the none row was picked. No result at all: cancelled.
template <class T>
struct TeamPickResult {
  std::optional<T> value;
};

// The dialog's rows without their values: the none row is -1, an option its index.
struct TeamPickRow {
  QString label;
  std::optional<QString> subtitle;
  bool marked = false;
};
// `onPicked` gets -1 for the none row, an option's index, or none when cancelled (the
// "Cancel" button or the barrier).
QWidget* showTeamPickDialog(QWidget* context, const QString& title, const QString& noneLabel, bool noneMarked,
                            std::vector<TeamPickRow> rows, std::function<void(std::optional<int>)> onPicked);

template <class T>
QWidget* teamPickOne(QWidget* context, const QString& title, const QString& noneLabel,
                     std::vector<TeamPickOption<T>> options, const std::optional<T>& current,
                     std::function<void(std::optional<TeamPickResult<T>>)> onAnswer) {
  std::vector<TeamPickRow> rows;
  rows.reserve(options.size());
  for (const auto& o : options) rows.push_back({o.label, o.subtitle, current.has_value() && o.value == *current});
  return showTeamPickDialog(context, title, noneLabel, !current.has_value(), std::move(rows),
                            [options = std::move(options), onAnswer = std::move(onAnswer)](std::optional<int> picked) {
                              if (!onAnswer) return;
                              if (!picked) return onAnswer(std::nullopt);
                              if (*picked < 0) return onAnswer(TeamPickResult<T>{std::nullopt});
                              onAnswer(TeamPickResult<T>{options[*picked].value});
                            });
}

class PrimaryButton;
class SecondaryButton;

// The content of an open confirmation.
class TeamConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  TeamConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel,
                    const QColor& confirmColor, std::function<void(bool)> close, QWidget* parent = nullptr);
  QString title() const { return _title; }
  QString message() const { return _message; }
  PrimaryButton* confirmButton() const { return _confirm; }
  SecondaryButton* cancelButton() const { return _cancel; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString _title, _message;
  PrimaryButton* _confirm;
  SecondaryButton* _cancel;
};

// One row of the pick dialog: the whole width is one tap target.
class TeamPickRowWidget : public QWidget {
  Q_OBJECT
 public:
  TeamPickRowWidget(TeamPickRow row, std::function<void()> onTap, QWidget* parent = nullptr);
  const TeamPickRow& row() const { return _row; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  TeamPickRow _row;
  std::function<void()> _onTap;
  bool _hovered = false;
};

// The content of an open pick dialog: the none row first, then the options.
class TeamPickDialog : public QWidget {
  Q_OBJECT
 public:
  TeamPickDialog(const QString& title, const QString& noneLabel, bool noneMarked, std::vector<TeamPickRow> rows,
                 std::function<void(std::optional<int>)> close, QWidget* parent = nullptr);
  QString title() const { return _title; }
  const std::vector<TeamPickRowWidget*>& rowWidgets() const { return _rowWidgets; }
  SecondaryButton* cancelButton() const { return _cancel; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString _title;
  std::vector<TeamPickRowWidget*> _rowWidgets;
  SecondaryButton* _cancel;
};

}  // namespace vp
