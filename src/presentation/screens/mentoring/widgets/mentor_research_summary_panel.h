#pragma once
// The band over the mentor's table of a mentee's study: the number of entries and each
// answered question's leading answer (or yes and no shares), with a details area. Counted
// from the snapshot's maps on every change, the way the study page counts its own rows.
#include <QWidget>

#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

namespace vp {

namespace research {
class StudySummaryPanel;
}

class MentorResearchSummaryPanel : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the panel.
  explicit MentorResearchSummaryPanel(state::ProviderContainer& container, QWidget* parent = nullptr);

  // The study's entry maps and its template's column maps.
  void setInputs(const state::JsonMapList& entries, const state::JsonMapList& columns);

  bool detailsShown() const { return _detailsShown; }
  // The strip itself, for its read-outs (item texts, the details button and area).
  research::StudySummaryPanel* strip() const { return _strip; }

 private:
  void _show();

  state::JsonMapList _entries;
  state::JsonMapList _columns;
  bool _detailsShown = false;
  research::StudySummaryPanel* _strip = nullptr;
};

}  // namespace vp
