#pragma once
// The strip above a study's table: the number of entries and, per answered question, its
// dominant answer (or its yes and no shares), with a details area holding every question's
// full distribution. Counted again from the entries on every change; it stores nothing.
#include <QWidget>

#include <functional>
#include <vector>

#include "data/database/tables/research_entries.h"
#include "data/database/tables/template_columns.h"
#include "domain/utils/date_time_formatter.h"
#include "presentation/screens/research/utils/study_summary_counts.h"
#include "state/container/provider_container.h"

class QLabel;
class QVBoxLayout;

namespace vp {
class AppIconButton;
class FlowLayout;
}  // namespace vp

namespace vp::research {

class StudySummaryPanel : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the panel.
  explicit StudySummaryPanel(state::ProviderContainer& container, QWidget* parent = nullptr);

  // The study's live entries, all its live columns (hidden ones too) and the page's
  // details flag with the action that flips it.
  void setInputs(const std::vector<db::ResearchEntry>& entries, const std::vector<db::TemplateColumn>& columns,
                 bool detailsOpen, std::function<void()> onToggle);

  // What the strip shows, however the entries were read (the mentor's view of a mentee's
  // study counts snapshot maps).
  struct SummaryColumn {
    std::string id;
    std::string displayName;
    std::string dataType;
  };
  struct Summary {
    size_t entryCount = 0;
    std::vector<QuestionAnswerCounts> counts;
    std::vector<SummaryColumn> columns;
    // The study page names a time question's busiest hour on the line; the mentor's view
    // names its most frequent answers, as for any other question.
    bool busiestHourOnLine = true;
  };
  void setSummary(Summary summary, bool detailsOpen, std::function<void()> onToggle);

  // Read-outs: the line's items as plain text ("Total Entries: 3", "Setup: A, B 40%"), the
  // details button (null without answers) and the details area (null while closed).
  QStringList itemTexts() const;
  AppIconButton* detailsButton() const { return _toggle; }
  QWidget* detailsArea() const { return _details; }
  bool isEmptyPanel() const { return _empty; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _rebuild();
  void _fitHeight();

  state::ProviderContainer& _container;  // not owned
  Summary _summary;
  bool _detailsOpen = false;
  std::function<void()> _onToggle;
  DateTimeFormatter _formatter;
  bool _empty = true;
  QVBoxLayout* _outer = nullptr;
  QWidget* _body = nullptr;
  AppIconButton* _toggle = nullptr;
  FlowLayout* _flow = nullptr;
  QWidget* _details = nullptr;
  QList<QLabel*> _items;
  state::Subscription _formatterSub;
};

}  // namespace vp::research
