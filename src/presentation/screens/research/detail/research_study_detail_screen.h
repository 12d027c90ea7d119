#pragma once
// The page of one research study ("/research/" and its id): the study header above a
// workspace that holds, for trade and chart studies, the summary panel, the research table
// and a preview of the selected entry, and for prerequisites studies the checklist. The
// page keeps only view state (preview mode, details flag, an unsaved checklist entry);
// everything else comes from the study's providers and follows every write.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/research_entries.h"
#include "data/database/tables/research_studies.h"
#include "data/database/tables/template_columns.h"
#include "presentation/screens/research/utils/study_summary_counts.h"
#include "state/container/provider_container.h"

class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace vp {
class PrimaryButton;
class SecondaryButton;
class WorkspaceCanvas;
}  // namespace vp

namespace vp::research {

class ChartPreviewPanel;
class PrerequisitesTable;
class ResearchTable;
class StudyHeader;
class StudySummaryPanel;
class TradePreviewPanel;

// How much of the workspace the preview of the selected entry takes.
enum class ScreenshotMode { hidden, normal, expanded };
// The table's eye on a row: shows the preview, keeping an expanded one.
ScreenshotMode modeAfterShowEntry(ScreenshotMode mode);
// The eye of the screenshot column: shows a hidden preview, else hides it.
ScreenshotMode modeAfterTogglePreview(ScreenshotMode mode);
// "Collapse": expanded to normal, normal to hidden.
ScreenshotMode modeAfterCollapse(ScreenshotMode mode);

class ResearchStudyDetailScreen : public QWidget {
  Q_OBJECT
 public:
  using Navigate = std::function<void(const std::string& location)>;

  // `container` must outlive the screen.
  ResearchStudyDetailScreen(state::ProviderContainer& container, std::string studyId, Navigate navigate,
                            QWidget* parent = nullptr);
  ~ResearchStudyDetailScreen() override;

  enum class View { loading, error, notFound, study };
  enum class Workspace { loading, error, prerequisites, empty, main };
  View view() const { return _view; }
  Workspace workspace() const { return _workspaceKind; }
  const std::string& studyId() const { return _studyId; }

  // ---- view state ----
  ScreenshotMode screenshotMode() const { return _mode; }
  bool detailsOpen() const { return _detailsOpen; }
  bool addingEntry() const { return _adding; }
  const PendingAnswers& pendingAnswers() const { return _pending; }
  // The workspace width before it meets the available width.
  int workspaceWidth() const { return _workspaceWidth; }
  // Whether the preview panel and its bar are shown, and their heights' share (60 or 85).
  bool previewShown() const;
  int previewShare() const;

  // ---- the user's actions ----
  void goBack();
  void showEntry(const std::string& entryId);
  void togglePreview();
  void collapsePreview();
  void expandPreview();
  void toggleDetails();
  void _addChartRow();
  // Hides (or shows) a meta column; waits for the write and says so in red when it fails.
  void _updateHiddenMeta(const std::string& metaKey, bool hide);
  void startEntry();
  void answer(const std::string& key, std::optional<bool> value);
  bool _computeAllPrereqAnswered() const;
  void _savePrerequisiteEntry();
  void cancelEntry();
  void _undoLastEntry();
  void renamePrerequisiteColumn(const db::TemplateColumn& column, const std::string& name);
  void _confirmDelete();
  // The delete itself, after the question.
  void deleteStudy();

  // ---- read-outs for tests ----
  QLabel* errorLabel() const { return _error; }
  QLabel* notFoundLabel() const { return _notFound; }
  SecondaryButton* backToStudiesButton() const { return _backToStudies; }
  StudyHeader* header() const { return _header; }
  StudySummaryPanel* summaryPanel() const { return _summary; }
  ResearchTable* table() const { return _table; }
  PrerequisitesTable* prerequisitesTable() const { return _prereq; }
  QWidget* previewPanel() const { return _preview; }
  QWidget* dividerBar() const { return _divider; }
  QWidget* collapseButton() const { return _collapse; }
  QWidget* expandButton() const { return _expand; }
  QWidget* emptyState() const { return _empty; }
  QStringList emptyStateTexts() const;
  PrimaryButton* emptyAddRowButton() const { return _emptyAddRow; }
  QLabel* workspaceErrorLabel() const { return _workspaceError; }
  QWidget* workspaceCanvas() const;
  QWidget* workspaceBox() const { return _workspaceBox; }

 signals:
  // The trade metadata back-fill and the outbox entries after it are written.
  void backfillFinished();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _build();
  void _scheduleBuild();
  void _buildWorkspace(const db::ResearchStudy& study);
  void _buildMainContent(const db::ResearchStudy& study, const std::vector<db::ResearchEntry>& entries,
                         const std::vector<db::TemplateColumn>& columns, const std::optional<std::string>& selected);
  void _buildPrerequisitesContent(const db::ResearchStudy& study, const std::vector<db::ResearchEntry>& entries,
                                  const std::vector<db::TemplateColumn>& columns);
  void _setPreview(const db::ResearchStudy& study, const db::ResearchEntry* entry);
  void _startBackfill(const db::ResearchStudy& study);
  void _layoutWorkspace();
  void _queue(const std::string& table, const std::string& id, bool silent = false);
  std::optional<db::ResearchStudy> _currentStudy() const;

  state::ProviderContainer& _container;  // not owned
  std::string _studyId;
  Navigate _navigate;
  View _view = View::loading;
  Workspace _workspaceKind = Workspace::loading;

  ScreenshotMode _mode = ScreenshotMode::hidden;
  bool _detailsOpen = false;
  std::set<std::string> _backfilled;
  bool _adding = false;
  PendingAnswers _pending;
  // A rebuild waits for a turn of its own: a list of thousands of entries arriving and the
  // page rebuilt from it would otherwise block the UI thread in one turn.
  QTimer* _buildTimer = nullptr;
  bool _firstSelectionScheduled = false;
  int _workspaceWidth = 1000;
  // What the table was last handed, so an unchanged list is not handed again; the entries
  // are only known to have changed (a list of thousands is neither copied nor compared).
  bool _entriesChanged = false;
  std::vector<db::TemplateColumn> _shownColumns;
  bool _tableFed = false;

  QStackedWidget* _pages = nullptr;
  QLabel* _error = nullptr;
  QLabel* _notFound = nullptr;
  SecondaryButton* _backToStudies = nullptr;
  QVBoxLayout* _studyColumn = nullptr;
  StudyHeader* _header = nullptr;
  QWidget* _workspaceHost = nullptr;
  WorkspaceCanvas* _canvas = nullptr;
  QWidget* _workspaceBox = nullptr;
  QStackedWidget* _workspacePages = nullptr;
  QLabel* _workspaceError = nullptr;
  QWidget* _empty = nullptr;
  QVBoxLayout* _emptyLayout = nullptr;
  PrimaryButton* _emptyAddRow = nullptr;
  QWidget* _main = nullptr;
  QVBoxLayout* _mainLayout = nullptr;
  StudySummaryPanel* _summary = nullptr;
  QWidget* _previewBox = nullptr;
  QVBoxLayout* _previewLayout = nullptr;
  QWidget* _preview = nullptr;
  ChartPreviewPanel* _chartPreview = nullptr;
  TradePreviewPanel* _tradePreview = nullptr;
  QWidget* _divider = nullptr;
  QWidget* _collapse = nullptr;
  QWidget* _expand = nullptr;
  ResearchTable* _table = nullptr;
  QWidget* _prereqBox = nullptr;
  PrerequisitesTable* _prereq = nullptr;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp::research
