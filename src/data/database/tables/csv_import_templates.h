/*
 * Pairs a row struct with a companion of the same fields wrapped in Value, and declares the
 * accessor for the table definition that ties them together.
 */
#pragma once
// Saved mappings and reading options of the generic CSV import.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct CsvImportTemplate {
  std::string id;
  std::string userId;
  std::string name;
  // The mappings are kept as raw JSON text, so equality compares characters: the same mapping with
  // different spacing counts as different.
  std::string mappingsJson;
  std::string delimiter;
  // An empty optional here stays distinct from an empty string.
  std::optional<std::string> fallbackCurrency;
  std::optional<std::string> timezone;
  std::optional<std::string> dateFormat;
  int64_t headerRowIndex = 0;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt;
  bool operator==(const CsvImportTemplate&) const = default;
};

struct CsvImportTemplatesCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> name;
  Value<std::string> mappingsJson;
  Value<std::string> delimiter;
  Value<std::optional<std::string>> fallbackCurrency;
  Value<std::optional<std::string>> timezone;
  Value<std::optional<std::string>> dateFormat;
  Value<int64_t> headerRowIndex;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<CsvImportTemplate, CsvImportTemplatesCompanion>& csvImportTemplatesTable();

}  // namespace vp::db
