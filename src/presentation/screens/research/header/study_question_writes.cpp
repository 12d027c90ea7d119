/*
 * Builds the table of question types, filters a choice question's options and inserts a new
 * question as a template column. addStudyQuestion settles the sort order first, fills the options
 * through keptQuestionOptions for choice types, inserts the column, then collects the ids to
 * report, all within one transaction.
 */
#include "presentation/screens/research/header/study_question_writes.h"

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/research/study_creation.h"

namespace vp::research {

const std::vector<QuestionType>& questionTypes() {
  static const std::vector<QuestionType> types = {{"boolean", "Yes / No"},       {"dropdown", "Dropdown"},
                                                  {"multiselect", "Multi-select"}, {"number", "Number"},
                                                  {"text", "Text"},               {"time", "Date / Time"}};
  return types;
}

bool isChoiceQuestionType(const std::string& dataType) { return dataType == "dropdown" || dataType == "multiselect"; }

KeptOptions keptQuestionOptions(const std::vector<std::string>& options) {
  KeptOptions kept;
  const auto& palette = studyOptionPalette();
  for (const auto& option : options) {
    if (isBlankUtf8(option)) continue;
    // The colour index is the count kept so far, so a blank uses up no colour: for "A", " ", "B",
    // B gets palette[1]. The modulo starts the palette again when it runs out.
    kept.colors[option] = palette[kept.options.size() % palette.size()];
    kept.options.push_back(option);
  }
  return kept;
}

AddedQuestion addStudyQuestion(db::AppDatabase& db, const std::string& templateId, const std::string& label,
                               const std::string& dataType, const std::vector<std::string>& options,
                               std::optional<int64_t> position) {
  return db.transaction([&] {
    auto& templates = db.templateDao();
    int64_t sortOrder = 0;
    if (position) {
      // The shift comes before the insert so that the order is free: orders 0, 1, 2 with position
      // 1 become 0, 2, 3.
      templates.shiftColumnsFrom(templateId, *position);
      sortOrder = *position;
    } else {
      // Orders may have gaps: 0, 1, 5 gives 6.
      for (const auto& c : templates.getColumnsForTemplate(templateId)) sortOrder = std::max(sortOrder, c.sortOrder + 1);
    }
    const int64_t now = nowSeconds();
    db::TemplateColumnsCompanion column;
    column.id = newUlid();
    column.templateId = templateId;
    column.displayName = label;
    column.dataType = dataType;
    column.sortOrder = sortOrder;
    if (isChoiceQuestionType(dataType)) {
      KeptOptions kept = keptQuestionOptions(options);
      // With nothing kept, both fields stay unset instead of holding empty JSON.
      if (!kept.options.empty()) {
        column.dropdownOptions.emplace(std::move(kept.options));
        column.dropdownOptionColors.emplace(std::move(kept.colors));
      }
    }
    column.createdAt = now;
    column.updatedAt = now;
    templates.addColumn(column);

    AddedQuestion added{*column.id, {}};
    if (position) {
      // Read after the insert, so the new column's id is in the list too.
      for (const auto& c : templates.getColumnsForTemplate(templateId)) added.changedColumnIds.push_back(c.id);
    } else {
      added.changedColumnIds.push_back(added.columnId);
    }
    return added;
  });
}

}  // namespace vp::research
