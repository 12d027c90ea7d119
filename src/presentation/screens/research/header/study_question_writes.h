#pragma once
// The template-column writes behind the study header's dialogs: a new question at the end
// or at a position, and a question shown or hidden. No widgets; the callers queue the
// outbox entries these return and invalidate the study's reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::research {

// The six question types in chip order: stored data type and chip label.
struct QuestionType {
  const char* dataType;
  const char* label;
};
const std::vector<QuestionType>& questionTypes();
bool isChoiceQuestionType(const std::string& dataType);

// The options a choice question keeps (non-blank after trimming, as typed, in order) and
// their colours by position in the twelve-colour palette; a later option of the same text
// takes over the colour of an earlier one. Both empty when nothing is kept.
struct KeptOptions {
  Json options = Json::array();
  Json colors = Json::object();
};
KeptOptions keptQuestionOptions(const std::vector<std::string>& options);

struct AddedQuestion {
  std::string columnId;
  // The rows whose outbox entry is due: the new column alone, or, after a shift, every
  // live column of the template.
  std::vector<std::string> changedColumnIds;
};

// Inserts the question into the template. Without `position` it goes one above the highest
// live sort order (0 in an empty template); with one, every live column at that order or
// above moves up one first and the question takes the order. The shift and the insert are
// one transaction, so a failed insert leaves the orders as they were. Options are stored
// only for choice types. Throws what the writes throw.
AddedQuestion addStudyQuestion(db::AppDatabase& db, const std::string& templateId, const std::string& label,
                               const std::string& dataType, const std::vector<std::string>& options,
                               std::optional<int64_t> position);

}  // namespace vp::research
