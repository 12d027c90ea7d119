#pragma once
// The "/research" page: the user's studies as a grid of study cards, flat groups (folders)
// with a breadcrumb into the open one, search across every group, four sorts, and the card
// flows: open, edit, delete, move between groups, export, share with a mentor and stop
// sharing. Nothing of the view's state (open group, search, sort) is stored.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/research_groups.h"
#include "data/database/tables/research_studies.h"
#include "presentation/widgets/card_flow_grid.h"
#include "presentation/screens/research/study_card.h"
#include "services/export/export_outcome.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vp {

class KitControl;
class PrimaryButton;
class SaveFileDialog;

enum class StudySort { updatedDesc, createdDesc, nameAsc, nameDesc };
QString studySortLabel(StudySort sort);
// Stable: studies that compare equal keep the incoming order.
std::vector<db::ResearchStudy> sortStudies(std::vector<db::ResearchStudy> studies, StudySort sort);
// "1 study", "2 studies".
QString researchStudyCountText(size_t count);

// What the body lists. At the root without search: every group and the ungrouped studies.
// With a search text (as typed): no groups, and the studies of any group whose name holds
// the text, case-insensitively, then the ungrouped ones that do. Inside a group: that
// group's studies, filtered the same way. Studies sorted in every case.
struct ResearchListing {
  std::vector<db::ResearchGroup> groups;
  std::vector<db::ResearchStudy> studies;
};
ResearchListing researchListing(const std::vector<db::ResearchStudy>& studies,
                                const std::vector<db::ResearchGroup>& groups,
                                const std::optional<std::string>& openGroup, const std::string& search,
                                StudySort sort);

// Cards in rows: as many columns as fit at most StudyCard::kMaxWidth wide, 16 apart both
// ways, each card StudyCard::kHeight high.
using StudyCardGrid = TypedCardFlowGrid<StudyCard>;

class ResearchScreen : public QWidget {
  Q_OBJECT
 public:
  using Navigate = std::function<void(const std::string& location)>;

  // `container` must outlive the screen.
  ResearchScreen(state::ProviderContainer& container, Navigate navigate, QWidget* parent = nullptr);
  ~ResearchScreen() override;

  enum class View { loading, error, empty, studies };
  View view() const { return _view; }
  QString errorText() const;
  QString messageText() const;  // the body's centred text; empty when the list shows
  const std::optional<std::string>& openGroup() const { return _openGroup; }
  const std::string& searchText() const { return _searchText; }
  bool searchOpen() const { return _searchOpen; }
  StudySort sort() const { return _sort; }
  QColor sortButtonColor() const;
  StudyCardGrid* grid() const { return _grid; }
  StudyCard* cardFor(const std::string& studyId) const;
  // Shown group rows in order: id and the count text.
  std::vector<std::pair<std::string, QString>> groupRows() const;
  QString breadcrumbName() const;
  QWidget* header() const { return _header; }
  PrimaryButton* createStudyButton() const { return _createStudy; }
  void setSaveFileDialog(std::shared_ptr<SaveFileDialog> dialog) { _saveDialog = std::move(dialog); }
  const std::optional<ExportOutcome>& lastExport() const { return _lastExport; }

  // What the header and menus do.
  void setSearchOpen(bool open);
  void setSearchText(const QString& text);
  void setSort(StudySort sort);
  void showSortMenu();
  void openGroupById(const std::optional<std::string>& groupId);
  void openCreateGroupDialog();
  void openCreateStudyDialog();
  void showGroupMenu(const std::string& groupId);
  void renameGroupFlow(const std::string& groupId);
  void deleteGroupFlow(const std::string& groupId);
  // The card flows, as the card's menu runs them.
  void openStudy(const std::string& studyId);
  void editStudyFlow(const std::string& studyId);
  void deleteStudyFlow(const std::string& studyId);
  void moveStudyFlow(const std::string& studyId, const std::string& groupId);
  void removeFromGroupFlow(const std::string& studyId);
  void exportFlow(const std::string& studyId);
  void shareFlow(const std::string& studyId);
  void disconnectFlow(const std::string& studyId);

 private:
  void _rebuild();
  void _rebuildHeader();
  void _rebuildBody();
  QWidget* _makeGroupRow(const db::ResearchGroup& group, size_t count);
  StudyCard* _makeCard(const db::ResearchStudy& study, bool shared, bool hasMentor);
  StudyCard::Callbacks _callbacksFor(const db::ResearchStudy& study);
  std::optional<db::ResearchStudy> _study(const std::string& studyId) const;
  const std::vector<db::ResearchStudy>& _studies() const;
  const std::vector<db::ResearchGroup>& _groups() const;
  void _fail(const QString& prefix, std::exception_ptr error);

  state::ProviderContainer& _container;  // not owned
  Navigate _navigate;
  View _view = View::loading;
  bool _searchOpen = false;
  std::string _searchText;
  std::optional<std::string> _openGroup;
  StudySort _sort = StudySort::updatedDesc;
  std::shared_ptr<SaveFileDialog> _saveDialog;
  std::optional<ExportOutcome> _lastExport;

  QStackedWidget* _pages = nullptr;
  QLabel* _error = nullptr;
  PrimaryButton* _createStudy = nullptr;
  QWidget* _header = nullptr;
  QLabel* _title = nullptr;
  QWidget* _breadcrumb = nullptr;
  QLabel* _crumbName = nullptr;
  QLineEdit* _search = nullptr;
  KitControl* _searchClear = nullptr;
  KitControl* _searchToggle = nullptr;
  KitControl* _sortButton = nullptr;
  KitControl* _createGroup = nullptr;
  QWidget* _groupBox = nullptr;
  QVBoxLayout* _groupLayout = nullptr;
  QWidget* _groupGap = nullptr;
  QLabel* _message = nullptr;
  QScrollArea* _scroll = nullptr;
  StudyCardGrid* _grid = nullptr;
  std::map<std::string, StudyCard*> _cardsById;
  std::vector<std::pair<std::string, QString>> _groupRows;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
