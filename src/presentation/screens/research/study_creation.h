#pragma once
// What "Create Study" writes: the study's template ("Research: " and the name) with one
// column per written question, the study with its trade filter, the rows of a trade study,
// and, while sync is on, the outbox entries of the study and its rows. All of it in one
// transaction: a failure anywhere leaves no row behind, so trying again writes one study.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "domain/models/study_trade_filter.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class SyncService;

// One question of the wizard.
struct StudyQuestion {
  std::string label;
  std::string type = "boolean";  // one of the six, or the data type of a picked column
  std::vector<std::string> options{};
  std::optional<std::string> semanticType{};
  std::optional<std::map<std::string, std::string>> dropdownOptionColors{};
  bool operator==(const StudyQuestion&) const = default;
};

struct StudyCreationRequest {
  std::string userId;
  std::string name;
  std::string description;
  std::optional<std::string> groupId;
  std::string source = "charts";  // "trades", "charts" or "prerequisites"
  std::vector<std::string> prerequisites;
  StudyFilterSettings filter;
  std::vector<StudyQuestion> questions;
};

struct CreatedStudy {
  std::string studyId;
  std::string templateId;
  size_t entryCount = 0;
  size_t queuedCount = 0;  // outbox entries written
};

// The colours a new question's options get by position, repeating after the twelfth.
const std::vector<std::string>& studyOptionPalette();

// The columns of the study template: "Present" first for a checklist study, then one per
// question whose trimmed label is not empty, with consecutive sort orders.
std::vector<db::TemplateColumnsCompanion> studyTemplateColumns(const std::string& templateId,
                                                               const std::string& source,
                                                               const std::vector<StudyQuestion>& questions,
                                                               int64_t now);

// Writes the study; throws on failure with nothing written. `sync` may be null (off).
CreatedStudy createResearchStudy(db::AppDatabase& db, const StudyCreationRequest& request, const SyncService* sync);

}  // namespace vp
