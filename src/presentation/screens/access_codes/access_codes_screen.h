#pragma once
// The page at "/access-codes": the team's access codes in two blocks, mentor codes and
// trader codes, with copying and revoking, and the dialog that generates one code or many.
// Codes are made and held by the team notifier, for the run of its state only.
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "domain/teams/team_models.h"
#include "presentation/screens/team/team_table.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QScrollArea;

namespace vp {

namespace state {
class TeamNotifier;
}

class GroupPickerRow;
class GroupTypeSegment;
class PrimaryButton;
class SecondaryButton;

using AccessCodesTable = TeamTable<teams::TeamAccessCode>;

inline constexpr int kAccessCodeCopySnackMs = 1000;

// "Active", "Expired", "Exhausted", "Revoked" and their colours.
QString accessCodeStatusLabel(teams::TeamCodeStatus status);
QColor accessCodeStatusColor(teams::TeamCodeStatus status);
// "3 / ∞", "10 / 10".
QString accessCodeUses(const teams::TeamAccessCode& code);
// The "Expires" sort key: epoch milliseconds, 2^62 without an expiry.
int64_t accessCodeExpirySortKey(const teams::TeamAccessCode& code);
// A trimmed whole number, or none for any other text (blank included).
std::optional<int> readAccessCodeNumber(const QString& text);

class AccessCodeBlock : public QWidget {
  Q_OBJECT
 public:
  AccessCodeBlock(const QString& title, QWidget* parent = nullptr);
  QString title() const { return _titleText; }
  QString countText() const;
  AccessCodesTable* table() const { return _table; }
  void setCount(int count);

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  QString _titleText;
  QLabel* _count;
  AccessCodesTable* _table;
};

class AccessCodesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AccessCodesScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~AccessCodesScreen() override;

  enum Column { label, code, group, expires, uses, status };

  AccessCodeBlock* mentorBlock() const { return _mentors; }
  AccessCodeBlock* traderBlock() const { return _traders; }
  QWidget* generateButton() const { return _generate; }
  // As the "Generate" menu's entries: "single" or "bulk".
  void generate(const QString& value);
  // As the revoke button of a code: asks first.
  void revoke(const teams::TeamAccessCode& code);
  void copyCode(const std::string& code);
  void rebuild();

 private:
  std::vector<TeamColumn<teams::TeamAccessCode>> _columns();

  state::ProviderContainer& _container;
  QWidget* _generate;
  AccessCodeBlock* _mentors;
  AccessCodeBlock* _traders;
  std::vector<state::Subscription> _subs;
};

// The generate-code dialog: a form, then, once codes are made, the list of them.
class GenerateCodeDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  GenerateCodeDialog(state::TeamNotifier& notifier, std::vector<teams::TeamGroup> groups, bool bulk,
                     std::function<void()> close, std::function<void(const std::string&)> copy,
                     QWidget* parent = nullptr);

  QString title() const;
  bool bulk() const { return _bulk; }
  teams::TeamRole role() const { return _role; }
  void setRole(teams::TeamRole role);
  GroupTypeSegment* roleButton(teams::TeamRole role) const;
  QLineEdit* labelField() const { return _label; }
  QLineEdit* maxUsesField() const { return _maxUses; }
  QLineEdit* countField() const { return _count; }  // null in single mode
  GroupPickerRow* expiresRow() const { return _expiresRow; }
  GroupPickerRow* groupRow() const { return _groupRow; }
  std::optional<teams::TeamTime> expiresAt() const { return _expiresAt; }
  std::optional<std::string> groupId() const { return _groupId; }
  QString errorText() const;
  PrimaryButton* generateButton() const { return _generateButton; }
  SecondaryButton* cancelButton() const { return _cancel; }

  // The success view, once codes were made.
  bool showsSuccess() const { return !_generated.empty(); }
  const std::vector<teams::TeamAccessCode>& generated() const { return _generated; }
  QString successTitle() const;
  QScrollArea* successList() const { return _successList; }
  // The copy icons of the success rows, in order.
  std::vector<QWidget*> copyButtons() const { return _copyButtons; }
  PrimaryButton* doneButton() const { return _done; }

  void pickExpiry();
  void pickGroup();
  void generate();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _refreshRows();
  void _showSuccess();
  void _fit();

  state::TeamNotifier& _notifier;
  std::vector<teams::TeamGroup> _groups;
  bool _bulk;
  std::function<void()> _close;
  std::function<void(const std::string&)> _copy;

  teams::TeamRole _role = teams::TeamRole::trader;
  std::optional<teams::TeamTime> _expiresAt;
  std::optional<std::string> _groupId;
  std::vector<teams::TeamAccessCode> _generated;

  QWidget* _form;
  QWidget* _success = nullptr;
  QLabel* _title;
  GroupTypeSegment* _mentorButton;
  GroupTypeSegment* _traderButton;
  QLineEdit* _label;
  QLineEdit* _maxUses;
  QLineEdit* _count = nullptr;
  GroupPickerRow* _expiresRow;
  GroupPickerRow* _groupRow;
  QLabel* _error;
  PrimaryButton* _generateButton;
  SecondaryButton* _cancel;
  QLabel* _successTitle = nullptr;
  QScrollArea* _successList = nullptr;
  std::vector<QWidget*> _copyButtons;
  PrimaryButton* _done = nullptr;
};

// Opens the dialog over the blurred barrier; `onClosed` runs when it closes. `copy` puts a
// code on the clipboard and says so.
QWidget* showGenerateCodeDialog(QWidget* context, bool bulk, std::vector<teams::TeamGroup> groups,
                                state::TeamNotifier& notifier, std::function<void(const std::string&)> copy = {},
                                std::function<void()> onClosed = {});

}  // namespace vp
