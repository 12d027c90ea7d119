#pragma once
// The three-step wizard that creates a research study: its name, what it reviews (trades of
// the journal by a filter, charts added by hand, or a checklist of prerequisites) and its
// questions. "Create Study" writes everything on a worker in one transaction, closes the
// wizard and opens the study; a failure keeps everything entered.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/setups.h"
#include "presentation/screens/research/study_creation.h"
#include "presentation/screens/research/wizard_column_picker_model.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vp {

class PrimaryButton;
class SecondaryButton;
class KitControl;

// The user's setups for the setup filter, read once per user and kept for the run.
extern const state::Family<state::AsyncValue<std::vector<db::Setup>>, std::string> setupsForFilterProvider;

class CreateStudyDialog : public dialog_parts::FittedDialogSurface {
  Q_OBJECT
 public:
  static constexpr int kBodyWidth = 452;  // the dialog is at most 500 wide
  static constexpr int kMaxHeight = 620;
  using Navigate = std::function<void(const std::string& location)>;

  // `container` is the opener's and must outlive the dialog and a creation it started.
  CreateStudyDialog(state::ProviderContainer& container, std::optional<std::string> groupId, Navigate navigate,
                    DialogClose close, QWidget* parent = nullptr);
  ~CreateStudyDialog() override;

  // State, for the tests.
  int step() const { return _step; }
  const std::string& source() const { return _source; }
  const std::vector<std::string>& prerequisites() const { return _prerequisites; }
  const StudyFilterSettings& filterSettings() const { return _filter; }
  std::vector<StudyQuestion> questions() const;
  bool submitting() const { return _submitting; }

  QLineEdit* nameField() const { return _name; }
  QPlainTextEdit* descriptionField() const { return _description; }
  QLabel* nameError() const { return _nameError; }
  PrimaryButton* nextButton() const { return _next; }
  SecondaryButton* backButton() const { return _back; }
  QLabel* stepLabel() const { return _stepLabel; }

  // Actions, as the controls run them.
  void onNext();
  void onBack();
  void chooseSource(const std::string& source);
  void addPrerequisite(const QString& text);
  void removePrerequisite(size_t index);
  void addFilter(const std::string& key);
  void removeFilter(const std::string& key);
  void setFilterValue(const std::string& key, const std::string& value);
  void addQuestion();
  void removeQuestion(size_t index);
  void setQuestionType(size_t index, const std::string& type);
  void addOption(size_t index);
  void addPickedColumn(const WizardPick& pick);
  void openColumnPicker();
  QWidget* addFilterButton() const { return _addFilterButton; }
  // The filters the "Add filter" menu offers now, in menu order; empty hides the button.
  std::vector<std::string> addableFilters() const;

 private:
  struct Question;
  void _submit();
  void _finishSubmit(std::optional<CreatedStudy> created, const QString& error);
  void _showStep();
  void _rebuildSource();
  void _rebuildQuestions();
  void _scrollQuestionsToEnd();
  QWidget* _buildSourceCards(QWidget* parent);
  QWidget* _buildPrerequisites(QWidget* parent);
  QWidget* _buildTradeSettings(QWidget* parent);
  QWidget* _buildFilterRow(const std::string& key, QWidget* parent);
  void _openAddFilterMenu();
  QWidget* _buildQuestionRow(size_t index, QWidget* parent);
  void _refit() override;

  state::ProviderContainer& _container;  // not owned
  std::optional<std::string> _groupId;
  Navigate _navigate;
  DialogClose _close;

  int _step = 0;
  std::string _source = "charts";
  std::vector<std::string> _prerequisites;
  QString _prerequisiteDraft;
  StudyFilterSettings _filter;
  // Shared, so a row keeps its question while others come and go.
  std::vector<std::shared_ptr<Question>> _questions;
  bool _submitting = false;

  QLabel* _title = nullptr;
  QLabel* _stepLabel = nullptr;
  QLabel* _subtitle = nullptr;
  QStackedWidget* _pages = nullptr;
  QLineEdit* _name = nullptr;
  QPlainTextEdit* _description = nullptr;
  QLabel* _nameError = nullptr;
  QScrollArea* _sourceScroll = nullptr;
  QWidget* _questionsPage = nullptr;
  QVBoxLayout* _questionsHead = nullptr;
  QScrollArea* _questionScroll = nullptr;
  QPointer<QWidget> _addFilterButton;
  SecondaryButton* _back = nullptr;
  PrimaryButton* _next = nullptr;
};

// Opens the wizard over a blurred barrier. A new study's page is opened with `navigate`.
QWidget* showCreateStudyDialog(QWidget* context, state::ProviderContainer& container,
                               std::optional<std::string> groupId, CreateStudyDialog::Navigate navigate);

}  // namespace vp
