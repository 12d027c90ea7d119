#pragma once
// The system template every user starts with: "Vorn Plix Template" and its 33 columns.
#include <cstdint>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"

namespace vp::db {

class AppDatabase;
class Connection;

inline constexpr const char* kDefaultTemplateName = "Vorn Plix Template";

// The 33 insert rows for `templateId`, sort orders 0 to 32, each with a fresh id;
// created_at = updated_at = `time` (Unix seconds).
std::vector<TemplateColumnsCompanion> buildDefaultTemplateColumns(const std::string& templateId,
                                                                  int64_t time);

// Inserts a new default template of `userId` and its columns on `conn`, without looking
// for one the user has; the caller holds the transaction. Returns its id.
std::string insertDefaultTemplate(Connection& conn, const std::string& userId, int64_t now);

// Writes the default template and its columns in one transaction and returns its id.
// When the user already has a live default template, returns that one and writes nothing:
// a second default would make every later default lookup fail.
std::string createDefaultTemplate(AppDatabase& db, const std::string& userId);

}  // namespace vp::db
