#pragma once
// What the sheet selector writes: switching, renaming, saving a sheet's columns as a
// template, deleting a sheet, and sharing a sheet with a mentor or taking it back. Each
// reads the database, the user and the sync service through the given container (the
// selector's). Errors reach the caller.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/sheets.h"
#include "state/container/provider_container.h"

namespace vp {
class MentorService;
class SyncService;
}  // namespace vp

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

// Makes the sheet the shown and the default one, even when it already is both (its
// updated_at is stamped again). While sync is on, the previous default is queued silently
// when it is another sheet, then the sheet itself, waking the pusher.
void switchSheet(ProviderContainer& container, const std::string& sheetId);

void renameSheet(ProviderContainer& container, const std::string& sheetId, const std::string& name);

// A new template named `name` with copies of the live columns of the sheet's template;
// the sheet stays on its own. Returns the new template's id.
std::string saveSheetAsTemplate(ProviderContainer& container, const db::Sheet& sheet, const std::string& name);

// The database part of deleting a sheet, safe on a worker. `remaining` is the user's
// sheets without the deleted one, newest created first; its first becomes the default.
struct SheetDeletion {
  bool sheetDeleted = false;
  std::vector<std::string> tradeIds;  // the trades removed with it
  std::optional<db::Sheet> target;    // set once it became the default
  std::optional<std::string> error;   // the first failure; later steps did not run
};
SheetDeletion deleteSheetRows(db::AppDatabase& db, SyncService* sync, const std::string& userId,
                              const std::string& sheetId, const std::vector<db::Sheet>& remaining);
// Back on the container's thread: shows the new default sheet and refreshes the lists.
void applySheetDeletion(ProviderContainer& container, const SheetDeletion& deletion);

// Pushes the sheet's rows while sync is on (at most 20 batches), lets the relationship
// share trades when it does not yet, then shares the sheet with a new share row id. A
// failure before the share starts throws; `done` gets the share's own outcome, once its
// rows and its share row are in the cloud or it failed.
void shareSheetWithMentor(ProviderContainer& container, MentorService& mentor,
                          const db::MentorRelationship& relationship, const std::string& sheetId,
                          std::function<void(std::exception_ptr error)> done);

// The ids of the shared rows of the sheet over every active relationship, in order.
std::vector<std::string> sheetShareRowIds(ProviderContainer& container, const std::string& sheetId);
// Removes those rows one after the other; returns how many it removed.
int disconnectSheetFromMentor(ProviderContainer& container, MentorService& mentor, const std::string& sheetId);

}  // namespace vp::state
