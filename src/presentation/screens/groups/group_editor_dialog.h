#pragma once
// The dialog in which the team owner creates or edits a group: its name, description, kind,
// optional access window, mentors and traders. It checks what was entered, asks before
// moving traders out of other groups of the same kind, and hands the group to the team
// notifier, which changes the state at once and sends the change in the background.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/teams/team_models.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/kit_control.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace vp {

namespace state {
class TeamNotifier;
}

class PrimaryButton;
class RosterCollapsibleSelect;
class SecondaryButton;

// ---- the checks of a save (pure) ----------------------------------------------------------

struct GroupEditorInput {
  QString name;         // as typed
  QString description;  // as typed
  teams::TeamGroupKind kind = teams::TeamGroupKind::mentorship;
  std::vector<std::string> traders;  // in the order they were ticked
  std::vector<std::string> mentors;
  std::optional<teams::TeamTime> accessStart;
  std::optional<teams::TeamTime> accessEnd;
  std::optional<std::string> existingId;  // none for a new group
};

struct GroupSavePlan {
  QString error;  // set: nothing is saved
  std::string name;
  std::optional<std::string> description;
  // Names of the traders already in another group of the same kind, once each, in order.
  std::vector<QString> movedNames;
};

// The two checks in their order (only the first failure shows), then the traders that the
// save moves. Only traders are looked at; the edited group never counts as another group.
GroupSavePlan planGroupSave(const GroupEditorInput& input, const std::vector<teams::TeamGroup>& groups,
                            const std::vector<teams::TeamMember>& roster);

// "mentorship" or "access-only".
QString groupKindWord(teams::TeamGroupKind kind);
QString groupMoveTitle(teams::TeamGroupKind kind);
QString groupMoveMessage(const std::vector<QString>& names, teams::TeamGroupKind kind, const QString& groupName);
// The picker rows' date: the local calendar date as yyyy-MM-dd.
QString groupEditorDate(teams::TeamTime t);

// ---- the dialog -----------------------------------------------------------------------------

class GroupTypeSegment;
class GroupPickerRow;

class GroupEditorDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  // `notifier` is not owned and must outlive the dialog; `close` ends it (saved or not).
  GroupEditorDialog(state::TeamNotifier& notifier, std::vector<teams::TeamMember> roster,
                    std::optional<teams::TeamGroup> existing, std::function<void()> close, QWidget* parent = nullptr);
  ~GroupEditorDialog() override;

  QString title() const;
  QLineEdit* nameField() const { return _name; }
  QPlainTextEdit* descriptionField() const { return _desc; }
  GroupTypeSegment* typeSegment(teams::TeamGroupKind kind) const;
  GroupPickerRow* startRow() const { return _startRow; }
  GroupPickerRow* endRow() const { return _endRow; }
  QString kindHint() const;
  // Mentorship: "Mentors" and "Traders"; access: "Members" only (the others are null).
  RosterCollapsibleSelect* mentorsSelect() const { return _mentorsSelect; }
  RosterCollapsibleSelect* tradersSelect() const { return _tradersSelect; }
  RosterCollapsibleSelect* membersSelect() const { return _membersSelect; }
  QString errorText() const;
  PrimaryButton* saveButton() const { return _save; }
  SecondaryButton* cancelButton() const { return _cancel; }

  teams::TeamGroupKind kind() const { return _kind; }
  void setKind(teams::TeamGroupKind kind);
  const std::vector<std::string>& traders() const { return _traders; }
  const std::vector<std::string>& mentors() const { return _mentors; }
  std::optional<teams::TeamTime> accessStart() const { return _accessStart; }
  std::optional<teams::TeamTime> accessEnd() const { return _accessEnd; }

  // What the buttons and rows do.
  void pickStart();
  void pickEnd();
  void toggleMember(const teams::TeamMember& member);
  void save();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent*) override;
  bool eventFilter(QObject*, QEvent*) override;

 private:
  bool _isSelected(const teams::TeamMember& m) const;
  void _rebuildSelection();
  void _refreshRows();
  void _setError(const QString& text);
  void _commit(const GroupSavePlan& plan);
  void _refit();

  state::TeamNotifier& _notifier;
  std::vector<teams::TeamMember> _roster;
  std::optional<teams::TeamGroup> _existing;
  std::function<void()> _close;
  QString _initialDescription;

  teams::TeamGroupKind _kind = teams::TeamGroupKind::mentorship;
  std::vector<std::string> _traders, _mentors;
  std::optional<teams::TeamTime> _accessStart, _accessEnd;

  QLabel* _title;
  QLineEdit* _name;
  QPlainTextEdit* _desc;
  GroupTypeSegment* _mentorshipSeg;
  GroupTypeSegment* _accessSeg;
  QLabel* _hint;
  GroupPickerRow* _startRow;
  GroupPickerRow* _endRow;
  QScrollArea* _selectScroll;
  QWidget* _selectBox;
  RosterCollapsibleSelect* _mentorsSelect = nullptr;
  RosterCollapsibleSelect* _tradersSelect = nullptr;
  RosterCollapsibleSelect* _membersSelect = nullptr;
  QWidget* _errorGap;
  QLabel* _error;
  PrimaryButton* _save;
  SecondaryButton* _cancel;
  bool _closed = false;
};

// Opens the editor over the blurred barrier (a click on it closes without saving);
// `onClosed` runs when it closes.
QWidget* showGroupEditorDialog(QWidget* context, std::vector<teams::TeamMember> roster, state::TeamNotifier& notifier,
                               std::optional<teams::TeamGroup> existing = std::nullopt,
                               std::function<void()> onClosed = {});

// A segment of the type choice.
class GroupTypeSegment : public KitControl {
  Q_OBJECT
 public:
  GroupTypeSegment(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return _label; }
  bool selected() const { return _selected; }
  void setSelected(bool selected);
  QSize sizeHint() const override;
  KitRole accessibleRole() const override { return KitRole::radioButton; }
  QString accessibleLabel() const override { return _label; }
  std::optional<bool> accessibleChecked() const override { return _selected; }

 protected:
  bool arrowKeysSelect() const override { return true; }
  double focusRingRadius() const override { return 8; }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  std::function<void()> _onTap;
  bool _selected = false;
};

// A picker row: "Label: value", with a clear button while there is something to clear.
class GroupPickerRow : public KitControl {
  Q_OBJECT
 public:
  GroupPickerRow(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  // An empty `onClear` shows no clear button.
  void setValue(const QString& valueText, std::function<void()> onClear);
  QString label() const { return _label; }
  QString valueText() const { return _value; }
  QWidget* clearButton() const { return _clearButton; }
  QSize sizeHint() const override;
  // Heard as it reads: "Label: value".
  QString accessibleLabel() const override { return _label + QStringLiteral(": ") + _value; }

 protected:
  double focusRingRadius() const override { return 8; }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString _label, _value;
  std::function<void()> _onTap;
  std::function<void()> _onClear;
  QWidget* _clearButton;
};

}  // namespace vp
