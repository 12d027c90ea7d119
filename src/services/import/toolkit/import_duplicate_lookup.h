#pragma once
// Is an incoming trade already in the sheet? Looks at the sheet's live trades and at
// trades merged into another row (which stay soft-deleted).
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

// The look-up for a broker-synced twin of an imported trade: trades of the sheet whose
// fingerprint is `looseFingerprint`, a duplicate only when one of them has source
// "api_sync". The anchor is the first merge anchor among all trades found, or among the
// "api_sync" ones only when `anchorOfApiSyncOnly`.
DuplicateMatch findApiSyncDuplicate(db::AppDatabase& db, const std::string& userId, const std::string& sheetId,
                                    const std::string& looseFingerprint, bool anchorOfApiSyncOnly = false);

}  // namespace vp
