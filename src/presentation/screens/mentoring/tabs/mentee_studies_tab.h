#pragma once
// The "studies" tab of a mentee, read-only: the chosen shared study's summary band, an
// optional screenshot area for the selected entry, and its table; a prerequisites study
// shows its checklist instead. Everything comes from the mentee's snapshot.
#include <QWidget>

#include <optional>
#include <string>

#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"
#include "presentation/screens/mentoring/widgets/mentor_prerequisites_view.h"
#include "state/providers/mentee_snapshot_provider.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class MentorResearchSummaryPanel;
class MentorResearchTableView;

class MenteeStudiesTab : public QWidget {
  Q_OBJECT
 public:
  enum class ScreenshotMode { hidden, normal, expanded };

  // `container` is not owned and outlives the tab; `menteeId` is the mentee's user id.
  MenteeStudiesTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent = nullptr);
  ~MenteeStudiesTab() override;

  const std::string& menteeId() const { return _menteeId; }
  ScreenshotMode screenshotMode() const { return _mode; }
  const std::optional<std::string>& selectedEntryId() const { return _selectedEntryId; }

  // ---- read-outs (null while not shown) ----
  // The centred text ("No shared research studies", "No entries").
  QLabel* messageLabel() const;
  MentorPrerequisitesView* prerequisitesView() const { return _prerequisites; }
  MentorResearchSummaryPanel* summaryPanel() const;
  MentorResearchTableView* tableView() const;
  QWidget* screenshotArea() const;
  QWidget* dividerButton(const QString& name) const;  // "collapse", "expand"

  // The table's callbacks, as the table calls them.
  void selectEntry(const std::optional<std::string>& entryId);
  void openScreenshot(const std::string& entryId);
  void collapse();
  void expand();

 private:
  void _scheduleBuild();
  void _build();
  void _buildScreenshotArea(const Json* entry);
  void _studyChanged();

  state::ProviderContainer& _container;  // not owned
  std::string _menteeId;
  std::optional<std::string> _selectedEntryId;
  ScreenshotMode _mode = ScreenshotMode::hidden;
  bool _buildPending = false;

  QVBoxLayout* _layout = nullptr;
  QLabel* _message = nullptr;
  MentorPrerequisitesView* _prerequisites = nullptr;
  QWidget* _main = nullptr;
  MentorResearchSummaryPanel* _summary = nullptr;
  QWidget* _area = nullptr;
  QWidget* _areaContent = nullptr;
  std::string _areaKey;  // what the area shows, so it is made again only when that changes
  QWidget* _divider = nullptr;
  QWidget* _collapse = nullptr;
  QWidget* _expand = nullptr;
  MentorResearchTableView* _table = nullptr;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
