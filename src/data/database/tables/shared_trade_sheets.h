/*
 * Declares the row and companion types that tie a sheet to a mentoring connection, and the
 * accessor for their column mapping.
 */
#pragma once
// Sheets a mentee shares on a mentoring connection.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct SharedTradeSheet {
  std::string id;
  std::string connectionId;
  std::string sheetId;
  // A fresh struct holds false while the column's SQL default is 1, so a row built in code has to
  // set this itself.
  bool isShared = false;
  int64_t createdAt = 0;
  bool operator==(const SharedTradeSheet&) const = default;
};

struct SharedTradeSheetsCompanion {
  Value<std::string> id;
  Value<std::string> connectionId;
  Value<std::string> sheetId;
  Value<bool> isShared;
  Value<int64_t> createdAt;
};

const Table<SharedTradeSheet, SharedTradeSheetsCompanion>& sharedTradeSheetsTable();

}  // namespace vp::db
