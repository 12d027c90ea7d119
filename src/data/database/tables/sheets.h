/*
 * Declares the in-memory form of a sheet row, the companion with the same members wrapped in
 * Value, and the accessor for the mapping that binds both to columns.
 */
#pragma once
// Journals of trades; each names the template whose columns shape its trades.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct Sheet {
  std::string id;
  std::string userId;
  std::string templateId;
  std::string name;
  // The 'journal' default belongs to the column, not to this struct, so a row built in code must
  // set its own type; the same goes for icon and 'book'.
  std::string type;
  std::optional<std::string> description{};
  std::string icon;
  std::optional<std::string> color{};
  int64_t entryCount = 0;
  bool isDefault = false;
  std::optional<std::string> brokerConnectionId{};
  std::optional<std::string> brokerType{};
  std::optional<std::string> importSettings{};
  std::optional<std::string> instrumentType{};
  std::optional<std::string> defaultCurrency{};
  bool usePlannedRisk = false;
  std::optional<std::string> filterTicker{};
  // Either end of the date range can be null without the other, so readers must test both
  // separately.
  std::optional<int64_t> filterDateFrom{};
  std::optional<int64_t> filterDateTo{};
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt{};
  // Compares every member, timestamps included: two sheets that differ only in updatedAt are not
  // equal.
  bool operator==(const Sheet&) const = default;
};

// Columns that may be null nest an optional inside Value, so a null can be given as a value in its
// own right.
struct SheetsCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> templateId;
  Value<std::string> name;
  Value<std::string> type;
  Value<std::optional<std::string>> description;
  Value<std::string> icon;
  Value<std::optional<std::string>> color;
  Value<int64_t> entryCount;
  Value<bool> isDefault;
  Value<std::optional<std::string>> brokerConnectionId;
  Value<std::optional<std::string>> brokerType;
  Value<std::optional<std::string>> importSettings;
  Value<std::optional<std::string>> instrumentType;
  Value<std::optional<std::string>> defaultCurrency;
  Value<bool> usePlannedRisk;
  Value<std::optional<std::string>> filterTicker;
  Value<std::optional<int64_t>> filterDateFrom;
  Value<std::optional<int64_t>> filterDateTo;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<Sheet, SheetsCompanion>& sheetsTable();

}  // namespace vp::db
