/*
 * Feeds a study summary strip from a mentee's entries and columns. The inputs are kept, so a click
 * on the details button can build the summary again without the caller, and the choice of details
 * outlasts new inputs.
 */
#include "presentation/screens/mentoring/widgets/mentor_research_summary_panel.h"

#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "domain/mentoring/mentee_snapshot.h"
#include "presentation/screens/research/detail/study_summary_panel.h"

namespace vp {

MentorResearchSummaryPanel::MentorResearchSummaryPanel(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("mentorResearchSummaryPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _strip = new research::StudySummaryPanel(container, this);
  layout->addWidget(_strip);
}

void MentorResearchSummaryPanel::setInputs(const state::JsonMapList& entries, const state::JsonMapList& columns) {
  _entries = entries;
  _columns = columns;
  _show();
}

void MentorResearchSummaryPanel::_show() {
  research::StudySummaryPanel::Summary summary;
  summary.entryCount = _entries.size();
  std::vector<const Json*> maps;
  maps.reserve(_entries.size());
  // Through const: a mutable walk would copy the rows shared with the snapshot.
  for (const Json& entry : std::as_const(_entries)) {
    // An entry without "data" still gets a slot, a null pointer, so the list stays as long as the
    // entry count. The pointers lead into _entries, which must not change before the counting is
    // done.
    const auto it = entry.is_object() ? entry.find("data") : entry.end();
    maps.push_back(it != entry.end() ? &*it : nullptr);
  }
  summary.counts = research::countStudyAnswerMaps(maps);
  for (const Json& column : std::as_const(_columns)) {
    const std::string id = mentoring::rowText(column, "id");
    // Answers are matched to a column by its id, so one without an id is left out; a missing name
    // falls back to the id and a missing type to "text".
    if (id.empty()) continue;
    const Json& type = jsonMember(column, "data_type");
    std::string name = mentoring::rowText(column, "display_name");
    summary.columns.push_back({id, name.empty() ? id : std::move(name),
                               type.is_string() ? type.get<std::string>() : std::string("text")});
  }
  summary.busiestHourOnLine = false;
  // The strip is rebuilt after the click, not inside the button's own handler.
  _strip->setSummary(std::move(summary), _detailsShown, [this] {
    // With `this` as context, the delayed call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] {
      _detailsShown = !_detailsShown;
      _show();
    });
  });
  // Asked only after setSummary, since the answer depends on the summary just given.
  setVisible(!_strip->isEmptyPanel());
}

}  // namespace vp
