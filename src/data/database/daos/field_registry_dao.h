#pragma once
// One-shot reads of the semantic-type catalogue; the seed fills it, nothing writes it.
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/field_registry.h"

namespace vp::db {

class AppDatabase;

class FieldRegistryDao {
 public:
  explicit FieldRegistryDao(AppDatabase& db) : _db(db) {}
  FieldRegistryDao(const FieldRegistryDao&) = delete;
  FieldRegistryDao& operator=(const FieldRegistryDao&) = delete;

  // Seed order.
  std::vector<FieldRegistryData> getAllFields();
  // Exact, case-sensitive match.
  std::optional<FieldRegistryData> getBySemanticType(const std::string& semanticType);
  // Rows the statistics need, in seed order.
  std::vector<FieldRegistryData> getRequiredFields();

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

// The row's preset options; text that is not a JSON array gives none.
std::vector<std::string> defaultDropdownOptionsOf(const FieldRegistryData& row);

}  // namespace vp::db
