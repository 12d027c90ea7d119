#pragma once
// Every device makes the account's first sheet ("My Trades", on a default template of its
// own) at its first sign-in, before it has heard from the cloud. After its first complete
// pull a device gives up the ones it made when the account already had its own: the list
// then holds one "My Trades" and one default template, whichever device started first.
#include <optional>
#include <string>

namespace vp::db {
class AppDatabase;
}

namespace vp {

class SyncService;

struct FirstSheetAdoption {
  std::optional<std::string> droppedSheetId;     // this device's sheet, now soft-deleted
  std::optional<std::string> keptSheetId;        // the account's sheet this device uses instead
  std::optional<std::string> droppedTemplateId;  // this device's default template, soft-deleted
  bool operator==(const FirstSheetAdoption&) const = default;
};

// `ownSheetId` and `ownTemplateId` are what this device's local initialisation made. The
// sheet goes only while no trade (live or deleted) is on it and another live sheet of the
// user of the same name holds trades or was made earlier (then its id decides a tie); the
// template goes when the user has another live default template made earlier, and while
// a live sheet still uses it, it only stops being the default. What changes is queued
// (with the default flag's move) while `sync` is enabled. One transaction.
FirstSheetAdoption adoptAccountFirstSheet(db::AppDatabase& db, const std::string& userId,
                                          const std::optional<std::string>& ownSheetId,
                                          const std::optional<std::string>& ownTemplateId, SyncService* sync);

}  // namespace vp
