#pragma once
// Is an incoming trade already in the sheet? Looks at the sheet's live trades and at
// trades merged into another row (which stay soft-deleted).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vp::db {
class AppDatabase;
}

namespace vp {

struct DuplicateMatch {
  bool isDuplicate = false;
  // When a matched trade was merged into another row: that row's id.
  std::optional<std::string> mergedAnchorId;
  bool operator==(const DuplicateMatch&) const = default;
};

// First by external id, then by fingerprint. An external id made from a row position
// or a per-file counter (`externalIdIsPositional`) names another trade in another file,
// so it counts only together with a matching fingerprint, which the fingerprint look-up
// covers. An id that is the broker's own number of this one trade (`externalIdNamesTrade`:
// a position or ticket) is part of the key: a trade of the sheet under another id is
// another trade even when its fingerprint matches, so the fingerprint then finds only
// trades without an id. Empty ids and fingerprints are not looked up.
DuplicateMatch findImportDuplicate(db::AppDatabase& db, const std::string& userId,
                                   const std::string& sheetId,
                                   const std::optional<std::string>& externalId,
                                   bool externalIdIsPositional,
                                   const std::optional<std::string>& fingerprint,
                                   bool externalIdNamesTrade = false);

// findImportDuplicate for the units of one import run into one sheet. The sheet's external
// ids and fingerprints are read once, when there are not many more than the run's units,
// so a key that neither they nor the run's own trades hold is known to miss without a
// query. Lives inside the run's transaction; use it from one thread.
class ImportDuplicateFinder {
 public:
  ImportDuplicateFinder(db::AppDatabase& db, std::string userId, std::string sheetId, size_t units);
  ~ImportDuplicateFinder();
  ImportDuplicateFinder(const ImportDuplicateFinder&) = delete;
  ImportDuplicateFinder& operator=(const ImportDuplicateFinder&) = delete;

  // As findImportDuplicate. `externalIdNumbersTradeInFile`: the id is the file's own
  // number of the trade (positional, since another file numbers anew), so a trade this
  // run wrote under another number is another trade of the same file, however alike.
  DuplicateMatch find(const std::optional<std::string>& externalId, bool externalIdIsPositional,
                      const std::optional<std::string>& fingerprint, bool externalIdNamesTrade = false,
                      bool externalIdNumbersTradeInFile = false);
  // A trade the run wrote with these keys (kept also when its write is rolled back: a key
  // noted in vain only costs a query).
  void written(const std::optional<std::string>& externalId, const std::optional<std::string>& fingerprint);
  // Whether find() for these keys could match a trade noted by written() since the last
  // unwritten(): such a trade may still be held back from the table, and must be written
  // before the look-up.
  bool mayMatchHeld(const std::optional<std::string>& externalId, bool externalIdIsPositional,
                    const std::optional<std::string>& fingerprint) const;
  // The trades noted so far are in the table.
  void heldWritten();

  struct Keys;  // the keys a sheet holds (defined in the source)

 private:
  db::AppDatabase& _db;  // not owned
  std::string _userId;
  std::string _sheetId;
  std::unique_ptr<Keys> _externalIds;   // null: every look-up asks
  std::unique_ptr<Keys> _fingerprints;  // null: every look-up asks
  std::unique_ptr<Keys> _held;          // keys of trades noted since heldWritten()
  std::unique_ptr<Keys> _written;       // external id and fingerprint of every trade the run wrote
};

// The look-up for a broker-synced twin of an imported trade: trades of the sheet whose
// fingerprint is `looseFingerprint`, a duplicate only when one of them has source
// "api_sync". The anchor is the first merge anchor among all trades found, or among the
// "api_sync" ones only when `anchorOfApiSyncOnly`.
DuplicateMatch findApiSyncDuplicate(db::AppDatabase& db, const std::string& userId, const std::string& sheetId,
                                    const std::string& looseFingerprint, bool anchorOfApiSyncOnly = false);

}  // namespace vp
