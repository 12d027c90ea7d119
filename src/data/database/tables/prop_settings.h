/*
 * Row and companion types for account limits held as doubles, with the accessor for their table
 * definition.
 */
#pragma once
// A user's prop-firm account rules, mirrored from the cloud.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"
#include "domain/utils/json.h"

namespace vp::db {

struct PropSetting {
  std::string id;
  std::string userId;
  std::string templateId;
  double profitTarget = 0.0;
  double maxDrawdown = 0.0;
  double dailyLossLimit = 0.0;
  // A fresh struct has 0.0 where the column default is 0.3, so building a full row in code does
  // not bring in the column defaults.
  double safetyMargin = 0.0;
  double riskPerTrade = 0.0;
  // Optional, unlike the Json fields of CustomEntry and SavedFilter, so there may be no value at
  // all.
  std::optional<Json> instruments;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt{};
  bool operator==(const PropSetting&) const = default;
};

struct PropSettingsCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> templateId;
  Value<double> profitTarget;
  Value<double> maxDrawdown;
  Value<double> dailyLossLimit;
  Value<double> safetyMargin;
  Value<double> riskPerTrade;
  Value<std::optional<Json>> instruments;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<PropSetting, PropSettingsCompanion>& propSettingsTable();

}  // namespace vp::db
