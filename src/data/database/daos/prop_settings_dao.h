#pragma once
// The local mirror of the cloud's prop-firm settings: the pull writes rows, the push
// reads them. No screen reads it and no local change queues it.
#include <optional>
#include <string>

#include "data/database/tables/prop_settings.h"

namespace vp::db {

class AppDatabase;

class PropSettingsDao {
 public:
  explicit PropSettingsDao(AppDatabase& db) : _db(db) {}
  PropSettingsDao(const PropSettingsDao&) = delete;
  PropSettingsDao& operator=(const PropSettingsDao&) = delete;

  // Throws InvalidDataError when the row's instruments are not a JSON array of texts.
  std::optional<PropSetting> getPropSetting(const std::string& id);
  // Inserts, or updates the present fields of the row with the same id.
  void upsertPropSetting(const PropSettingsCompanion& row);
  // At sign-in: rows of "local" (and of "dev-local-user" unless that is who signed in)
  // become the signed-in user's. Returns the number of rows changed.
  int reassignLocalRows(const std::string& signedInUserId);

  // The instruments of a row as texts (nullopt when the row has none).
  static std::optional<std::vector<std::string>> instrumentsOf(const PropSetting& row);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
