#pragma once
// The checklist of a prerequisites study: one row per prerequisite, one column per visible
// question. Outside answering each cell shows the share of saved entries that ticked it;
// while a new entry is answered each cell is a tick-and-cross pair bound to the page's
// pending answers. The table keeps nothing but the hovered row.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/research_entries.h"
#include "data/database/tables/template_columns.h"
#include "presentation/screens/research/utils/study_summary_counts.h"
#include "presentation/widgets/kit_control.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vp::research {

struct PrerequisitesTableInputs {
  std::vector<db::ResearchEntry> entries;
  std::vector<db::TemplateColumn> columns;  // all of the study's; the visible ones are shown
  std::vector<std::string> prerequisites;
  std::function<void(const db::TemplateColumn& column, const std::string& name)> onRename;
  bool adding = false;
  PendingAnswers pending;
  std::function<void(const std::string& key, std::optional<bool> value)> onAnswer;
};

// The tick-and-cross pair of one cell; a tap on the lit half clears the answer.
class SplitButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHalfWidth = 40;
  static constexpr int kHeight = 28;
  SplitButton(std::string key, std::optional<bool> value,
              std::function<void(const std::string&, std::optional<bool>)> onAnswer, QWidget* parent);
  const std::string& key() const { return _key; }
  std::optional<bool> value() const { return _value; }
  QRect tickRect() const { return QRect(0, 0, kHalfWidth, kHeight); }
  QRect crossRect() const { return QRect(kHalfWidth + 1, 0, kHalfWidth, kHeight); }
  void tap(bool tick);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::string _key;
  std::optional<bool> _value;
  std::function<void(const std::string&, std::optional<bool>)> _onAnswer;
};

class PrerequisitesTable : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 28;
  static constexpr int kNumberWidth = 40;
  static constexpr int kPrerequisiteWidth = 160;
  static constexpr int kQuestionWidth = 110;
  static int rowHeight(bool adding) { return adding ? 34 : 28; }
  static int leastWidth(int visibleColumns) { return 200 + kQuestionWidth * visibleColumns; }

  explicit PrerequisitesTable(PrerequisitesTableInputs inputs, QWidget* parent = nullptr);
  void setInputs(PrerequisitesTableInputs inputs);
  const PrerequisitesTableInputs& inputs() const { return _in; }

  // Read-outs for the page's tests.
  QLabel* emptyLabel() const { return _empty; }
  const std::vector<db::TemplateColumn>& visibleColumns() const { return _visible; }
  QStringList headerTexts() const;
  QWidget* headerCell(int column) const;
  // The widget of a cell: a SplitButton while adding, else the percentage label.
  QWidget* cell(int row, int column) const;
  QString cellText(int row, int column) const;
  QWidget* rowWidget(int row) const;
  QWidget* content() const { return _content; }
  std::optional<int> hoveredRow() const { return _hovered; }
  void setHoveredRow(std::optional<int> row);

  // The header's rename; a blank or unchanged dismissal renames nothing.
  void showRenameMenu(const db::TemplateColumn& column);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _rebuild();

  PrerequisitesTableInputs _in;
  std::vector<db::TemplateColumn> _visible;
  std::optional<int> _hovered;
  QVBoxLayout* _outer = nullptr;
  QWidget* _body = nullptr;
  QLabel* _empty = nullptr;
  QScrollArea* _hscroll = nullptr;
  QWidget* _content = nullptr;
  std::vector<QWidget*> _headerCells;
  std::vector<QWidget*> _rows;
  std::vector<std::vector<QWidget*>> _cells;
};

}  // namespace vp::research
