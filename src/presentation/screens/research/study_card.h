#pragma once
// One study in the research grid: name, description, a glimpse of its answers (or, for a
// prerequisites study, its best and worst prerequisite), the ticker and entry-count chips
// and the relative date of the last change. The menu carries every action on the study;
// a click anywhere but the menu opens it. The glimpse follows the study's own statistics,
// columns and entries only, so a write to another study leaves this card alone.
#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/database/daos/research_dao.h"
#include "data/database/tables/research_groups.h"
#include "data/database/tables/research_studies.h"
#include "data/database/tables/template_columns.h"
#include "domain/utils/date_time_formatter.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

namespace vp {

// One run of text in a glimpse line: labels are 10-px grey, values 11 px with tabular figures.
struct StudyCardSpan {
  QString text;
  QColor color;
  bool label = false;
  bool operator==(const StudyCardSpan&) const = default;
};
using StudyCardLine = QList<StudyCardSpan>;

// "Today" under 24 h (also for a time ahead of now: another device's clock), "Yesterday"
// under 48 h, "Nd ago" under 7 days, else the compact named date.
QString studyCardRelativeDate(int64_t updatedAtSeconds, int64_t nowSeconds, const DateTimeFormatter& formatter);

// The answer summary: one line for each of the first three non-meta keys that has answers.
QList<StudyCardLine> studyCardSummaryLines(const db::StudyStatistics& stats,
                                           const std::vector<db::TemplateColumn>& columns,
                                           const DateTimeFormatter& formatter);

// The prerequisite texts of a study's trade filter; a filter that is not a JSON object, or a
// "prerequisites" value that is not a list of texts, holds none.
std::vector<std::string> studyPrerequisiteTexts(const std::optional<std::string>& tradeFilter);

// "↑ Best: …" and, with two or more scored prerequisites, "↓ Worst: …".
QList<StudyCardLine> studyCardPrerequisiteLines(const std::optional<std::string>& tradeFilter,
                                                const std::vector<db::ResearchEntry>& entries,
                                                const std::vector<db::TemplateColumn>& columns);

QList<AppMenuItem> studyCardMenuItems(const db::ResearchStudy& study, const std::vector<db::ResearchGroup>& groups,
                                      bool hasMentor, bool shared);

class StudyCard : public KitControl {
  Q_OBJECT
 public:
  static constexpr int kHeight = 180;
  static constexpr int kMaxWidth = 320;
  static constexpr int kPadding = 16;

  struct Callbacks {
    std::function<void()> open, edit, remove, share, disconnect, exportCsv;
    std::function<void(const std::string& groupId)> moveToGroup;
    std::function<void()> removeFromGroup;  // absent for a study without group
  };

  // `container` must outlive the card.
  StudyCard(state::ProviderContainer& container, db::ResearchStudy study, std::vector<db::ResearchGroup> groups,
            bool shared, bool hasMentor, Callbacks callbacks, QWidget* parent = nullptr);

  // A changed row, group list or flag of the same study: the card stays and only its menu
  // and texts follow; the glimpse is kept.
  void setState(const db::ResearchStudy& study, const std::vector<db::ResearchGroup>& groups, bool shared,
                bool hasMentor, Callbacks callbacks);
  const db::ResearchStudy& study() const { return _study; }
  bool shared() const { return _shared; }
  bool hasMentor() const { return _hasMentor; }
  AppKebabButton* menuButton() const { return _menu; }
  QList<AppMenuItem> menuItems() const { return studyCardMenuItems(_study, _groups, _hasMentor, _shared); }
  // Runs the menu's choice as a pick of `value` would.
  void choose(const QString& value);

  // What the card shows now (tests and the benchmark).
  enum class Glimpse { loading, none, lines };
  Glimpse glimpse() const { return _glimpse; }
  const QList<StudyCardLine>& lines() const { return _lines; }
  QString dateText() const;
  QString entriesText() const;
  // How many times the glimpse was worked out.
  int glimpseRuns() const { return _glimpseRuns; }
  // Fixes "now" for the relative date; none uses the clock.
  void setNowForTesting(std::optional<int64_t> nowSeconds) { _now = nowSeconds; update(); }

 protected:
  bool acceptsPointer() const override { return true; }
  void tapped() override;
  int hoverAnimationMs() const override { return 100; }
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  bool _isPrerequisites() const { return _study.source == "prerequisites"; }
  void _watch();
  void _recompute();

  state::ProviderContainer& _container;  // not owned
  db::ResearchStudy _study;
  std::vector<db::ResearchGroup> _groups;
  bool _shared;
  bool _hasMentor;
  Callbacks _callbacks;
  AppKebabButton* _menu = nullptr;
  Glimpse _glimpse = Glimpse::loading;
  QList<StudyCardLine> _lines;
  int _glimpseRuns = 0;
  std::optional<int64_t> _now;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
