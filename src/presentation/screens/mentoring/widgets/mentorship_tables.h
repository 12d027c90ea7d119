#pragma once
// The hub's relationship tables: the trader's mentors and team groups, the mentor's own
// mentees with the size of what each shares, one collapsible block per team group, and the
// row that tells a mentor a team oversees them. They render the lists the hub hands them
// and run one mentor-service call per action; the lists follow the local tables.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/mentor_relationships.h"
#include "domain/teams/team_models.h"
#include "presentation/screens/mentoring/widgets/mentoring_hub_parts.h"
#include "state/container/provider_container.h"

namespace vp {

class ElidedLabel;

using MentorRelationships = std::vector<db::MentorRelationship>;

// `_safeIdPreview`: the id itself under 8 characters, else its first 8.
QString _safeIdPreview(const std::string& id);

// The three share dialogs behind the trader's pills.
enum class MentorShareKind { trade, setup, research };
// Opens the kind's share dialog for `relationship` and the other connections it also
// shares on; the result is not used.
void openMentorShareDialog(MentorShareKind kind, QWidget* context, state::ProviderContainer& container,
                           const db::MentorRelationship& relationship, const std::vector<std::string>& extraConnectionIds);

class MentorshipTable : public QWidget {
  Q_OBJECT
 public:
  MentorshipTable(state::ProviderContainer& container, MentorRelationships personal,
                  std::optional<teams::TeamMembershipSelf> membership, MentorRelationships teamLinks,
                  QWidget* parent = nullptr);
  // Shows nothing: no personal mentor and no membership.
  bool isEmpty() const { return _empty; }

 private:
  bool _empty = false;
};

class MineMenteesTable : public QWidget {
  Q_OBJECT
 public:
  MineMenteesTable(state::ProviderContainer& container, MentorRelationships relationships,
                   MentoringNavigate navigate, QWidget* parent = nullptr);
};

class TeamGroupSection : public QWidget {
  Q_OBJECT
 public:
  // `relationships` is not empty.
  TeamGroupSection(state::ProviderContainer& container, std::optional<teams::TeamMembershipGroupInfo> group,
                   MentorRelationships relationships, MentoringNavigate navigate, QWidget* parent = nullptr);
  bool expanded() const { return _expanded; }
  void toggle();
  QWidget* header() const { return _header; }
  // "from …", "until …" or empty.
  static QString accessWindowText(state::ProviderContainer& container,
                                  const std::optional<teams::TeamMembershipGroupInfo>& group);

 private:
  void _apply();
  bool _expanded = true;
  QWidget* _header;
  std::vector<QWidget*> _labels;
  QWidget* _rows;
  QWidget* _arrow;
};

// Watches the user's team membership; shows nothing without an enabled access group.
class MentorOversightRow : public QWidget {
  Q_OBJECT
 public:
  explicit MentorOversightRow(state::ProviderContainer& container, QWidget* parent = nullptr);
  bool isShown() const { return _shown; }
  // Both dates: their range; only the start: "<start> – ongoing"; only the end: "until
  // <end>"; neither: "ongoing".
  static QString accessWindowText(state::ProviderContainer& container, const teams::TeamMembershipSelf& membership);

 private:
  void _rebuild();
  state::ProviderContainer& _container;
  state::Subscription _sub;
  bool _shown = false;
};

}  // namespace vp
