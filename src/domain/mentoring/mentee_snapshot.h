#pragma once
// A mentee's pulled snapshot as the mentor's views read it: one immutable value per pull
// or patch, shared by pointer. Each top-level key is held apart, so a patch of one list
// copies that list and shares the others with the snapshot it replaces.
//
// Stored snapshots are tidy: every list is an array of objects; rows carrying a
// `deleted_at` are gone from every list but `sheets` (a deleted sheet stays listed), and
// so are the statistics rows and screenshots of trades that are not in `trades`; a
// trade's or entry's `data` is an object (a JSON text of one is decoded).
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "domain/utils/json.h"

namespace vp::mentoring {

// An answer that cannot be a snapshot (not JSON, not an object, too large).
class MenteeSnapshotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Twenty thousand trades make about 40 MB; an answer far beyond any real journal is
// refused before it is parsed, so one bad answer cannot take the memory of the run.
inline constexpr size_t kMaxMenteeSnapshotBytes = size_t(160) << 20;

class MenteeSnapshot {
 public:
  using Part = std::shared_ptr<const Json>;
  using Parts = std::map<std::string, Part, std::less<>>;

  MenteeSnapshot() = default;
  explicit MenteeSnapshot(Parts parts);

  // The value under a top-level key; null when missing.
  const Json& at(std::string_view key) const;
  // The list under a key; an empty array when missing.
  const Json& list(std::string_view key) const;
  bool has(std::string_view key) const { return _parts.find(key) != _parts.end(); }
  const Parts& parts() const { return _parts; }
  // Ids of the rows of `sheets`.
  const std::set<std::string>& sheetIds() const { return _sheetIds; }
  // The whole snapshot as one object.
  Json toJson() const;

  // What an upper layer derives from this snapshot (the mentor views' lists), made once
  // and kept with it for every holder of the pointer: on the worker that parsed it when it
  // can, else by its first reader. Null until then.
  std::shared_ptr<const void> derived() const;
  void setDerived(std::shared_ptr<const void> value) const;

 private:
  Parts _parts;
  std::set<std::string> _sheetIds;
  mutable std::mutex _derivedLock;
  mutable std::shared_ptr<const void> _derived;
};

using MenteeSnapshotPtr = std::shared_ptr<const MenteeSnapshot>;

// The top-level keys that hold lists of rows.
bool isMenteeSnapshotListKey(std::string_view key);

// A tidy snapshot of a `mentor_pull` answer; MenteeSnapshotError when it is not an object.
MenteeSnapshotPtr normalizeMenteeSnapshot(Json raw);
// The same from the answer's text (refused past `maxBytes`). Meant for a worker.
MenteeSnapshotPtr parseMenteeSnapshot(std::string_view text, size_t maxBytes = kMaxMenteeSnapshotBytes);

// ---- realtime patches: each returns `snapshot` itself when nothing changes ----

// A new share row of `table` ("shared_trade_sheets", "shared_setups", "shared_studies"),
// appended when the list has no row with its `id`.
MenteeSnapshotPtr withSharedRow(const MenteeSnapshotPtr& snapshot, const std::string& table, const Json& row);
// A deleted share row of `table`, known by its `id` (a deletion may carry nothing else):
// the row leaves its list, and unless another share row of the list still names the same
// item, the item leaves the snapshot with what hangs on it (a setup with its images, a
// study with its entries, a sheet with its trades and their rows). The snapshot itself
// when it holds no share row with that id.
MenteeSnapshotPtr withoutSharedRow(const MenteeSnapshotPtr& snapshot, const std::string& table, const Json& oldRow);
// An inserted or updated trade: replaced or appended, or removed (with its statistics rows
// and screenshots) when it carries a `deleted_at`. Only trades of the snapshot's sheets
// are taken; a trade of another sheet waits for the next pull.
MenteeSnapshotPtr withTradeChange(const MenteeSnapshotPtr& snapshot, const Json& row);

// Whether a row carries the key with a value other than null.
bool rowHasValue(const Json& row, std::string_view key);
// The text under a key, or the empty text.
std::string rowText(const Json& row, std::string_view key);

}  // namespace vp::mentoring
