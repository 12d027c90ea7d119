#pragma once
// The read-only checklist of a mentee's prerequisites study: one row per prerequisite, one
// column per question column of the study's template, each cell the share of the study's
// entries that answered yes. Built from the snapshot maps as they are; holds no state.
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "state/providers/json_map_list.h"

namespace vp {

inline constexpr int kPrerequisitesNumberWidth = 40;
inline constexpr int kPrerequisitesTextWidth = 160;
inline constexpr int kPrerequisitesColumnWidth = 110;
inline constexpr int kPrerequisitesRowHeight = 36;
// Left and right of the grid's cells.
inline constexpr int kPrerequisitesPadding = 8;

// What one percentage cell shows.
struct PrerequisiteCell {
  QString text;      // "67%", or "—" when nobody answered
  QColor color;      // of the text
  QColor background; // of the tag; transparent for "—"
  bool operator==(const PrerequisiteCell&) const = default;
};

class MentorPrerequisitesView : public QWidget {
  Q_OBJECT
 public:
  MentorPrerequisitesView(const Json& study, const state::JsonMapList& entries, const state::JsonMapList& columns,
                          QWidget* parent = nullptr);

  // The percentage of yes among the entries answering true or false under the column and
  // prerequisite, halves away from zero; none when no entry answered so.
  static std::optional<int> calcPercentage(const std::vector<Json>& entries, const std::string& columnId,
                                           size_t prerequisiteIndex);
  static PrerequisiteCell percentageCell(std::optional<int> percentage);

  const std::vector<std::string>& items() const { return _items; }
  // The question columns in `sort_order`.
  const std::vector<Json>& columns() const { return _columns; }
  int gridWidth() const;
  // The cell of a prerequisite row and a question column; none for a column without id.
  std::optional<PrerequisiteCell> cell(size_t row, size_t column) const;
  QWidget* grid() const { return _grid; }

 private:
  std::vector<std::string> _items;
  std::vector<Json> _columns;
  std::vector<std::vector<std::optional<PrerequisiteCell>>> _cells;
  QWidget* _grid = nullptr;
};

}  // namespace vp
