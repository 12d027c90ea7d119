/*
 * Decides whether an incoming trade already has a row in a sheet, by SQL on the trades table, and
 * names the row that a matched trade was merged into. Single look-ups and the per-run finder share
 * findDuplicate, which tries the external id first and the fingerprint after it. The finder adds
 * key sets kept in memory: two spare queries that cannot hit, one tells which noted trades may not
 * be in the table yet, and one tells the run's own trades apart. Its callers note a trade with
 * written(), ask mayMatchHeld() before find(), and call heldWritten() once the noted trades are
 * stored. The broker-sync look-up stands apart and judges rows by their source.
 */
#include "services/import/toolkit/import_duplicate_lookup.h"

#include <unordered_set>
#include <utility>

#include "data/database/app_database.h"

namespace vp {

namespace {

// The anchor of the first merged-away match, when any; nullopt inside the optional when
// there is no match at all.
std::optional<std::optional<std::string>> lookUp(db::Connection& conn, const char* sql,
                                                 const std::string& userId,
                                                 const std::string& sheetId,
                                                 const std::string& value) {
  // Held until the scan ends, so the statement is stepped under the connection's mutex throughout.
  std::lock_guard lock(conn.mutex());
  db::Statement st = conn.prepare(sql);
  st.bindAll(userId, sheetId, value);
  bool found = false;
  while (st.step()) {
    found = true;
    std::optional<std::string> anchor = st.columnOptText(0);
    // The first usable anchor ends the scan. A match without one does not, since a later row may
    // still carry an anchor.
    if (anchor && !anchor->empty()) return std::optional<std::string>(std::move(anchor));
  }
  if (!found) return std::nullopt;
  // The outer optional is set and the inner one empty: a match was found, but no merge anchor.
  // Returning std::nullopt here would read as no match.
  return std::optional<std::string>();
}

// Each look-up is served by an index on (user_id, sheet_id, <key>).
#define VP_DUPLICATE_SQL(key)                                                                  \
  "SELECT CASE WHEN json_extract(trades.data, '$._provenance.kind') = 'merge_child' "         \
  "AND json_type(trades.data, '$._provenance.anchor') = 'text' "                               \
  "THEN json_extract(trades.data, '$._provenance.anchor') END "                                \
  "FROM trades WHERE user_id = ? AND sheet_id = ? AND " key " = ? "                            \
  "AND (deleted_at IS NULL OR json_extract(trades.data, '$._provenance.kind') = 'merge_child')"

// The three parameters are bound in the order user, sheet, key, so a new query for lookUp must
// keep that order and give the anchor as column 0.
constexpr const char* kByExternalId = VP_DUPLICATE_SQL("external_id");
constexpr const char* kByFingerprint = VP_DUPLICATE_SQL("fingerprint");
// The added condition binds to the whole WHERE clause because the macro's last condition, the one
// with OR, is in parentheses.
constexpr const char* kByFingerprintWithoutId =
    VP_DUPLICATE_SQL("fingerprint") " AND (external_id IS NULL OR external_id = '')";

// Also gives external_id as column 1, by which findDuplicate tells the run's own rows from the
// others.
constexpr const char* kByFingerprintWithId =
    "SELECT CASE WHEN json_extract(trades.data, '$._provenance.kind') = 'merge_child' "
    "AND json_type(trades.data, '$._provenance.anchor') = 'text' "
    "THEN json_extract(trades.data, '$._provenance.anchor') END, external_id "
    "FROM trades WHERE user_id = ? AND sheet_id = ? AND fingerprint = ? "
    "AND (deleted_at IS NULL OR json_extract(trades.data, '$._provenance.kind') = 'merge_child')";

#undef VP_DUPLICATE_SQL

// The separator keeps different pairs apart: "1" with "23" and "12" with "3" would both be "123"
// without it.
std::string writtenPair(const std::string& externalId, const std::string& fingerprint) {
  return externalId + '\x1f' + fingerprint;
}

}  // namespace

struct ImportDuplicateFinder::Keys {
  std::unordered_set<std::string> keys;
};

namespace {

// The look-ups of findImportDuplicate; a key that `known` (when given) lacks cannot match
// and is not asked.
DuplicateMatch findDuplicate(db::Connection& conn, const std::string& userId, const std::string& sheetId,
                             const std::optional<std::string>& externalId, bool externalIdIsPositional,
                             const std::optional<std::string>& fingerprint, bool externalIdNamesTrade,
                             const ImportDuplicateFinder::Keys* knownExternalIds,
                             const ImportDuplicateFinder::Keys* knownFingerprints,
                             const ImportDuplicateFinder::Keys* writtenInRun = nullptr) {
  // A null set means the sheet's keys were not read, so every key may match and has to be asked.
  auto mayMatch = [](const ImportDuplicateFinder::Keys* known, const std::string& key) {
    return !known || known->keys.count(key) > 0;
  };
  // A positional id is never looked up by itself, as the same number in another file is another
  // trade.
  const bool hasId = externalId && !externalId->empty() && !externalIdIsPositional;
  if (hasId && mayMatch(knownExternalIds, *externalId)) {
    if (auto hit = lookUp(conn, kByExternalId, userId, sheetId, *externalId)) {
      return DuplicateMatch{true, *hit};
    }
  }
  // Tests the id without regard to externalIdIsPositional: an id numbering the trades of a file is
  // positional, yet it still separates alike trades within that file.
  const bool numberedInFile = writtenInRun && externalId && !externalId->empty();
  if (numberedInFile && fingerprint && !fingerprint->empty() && mayMatch(knownFingerprints, *fingerprint)) {
    // Alike trades the run wrote under other numbers of this file do not count.
    std::lock_guard lock(conn.mutex());
    db::Statement st = conn.prepare(kByFingerprintWithId);
    st.bindAll(userId, sheetId, *fingerprint);
    std::optional<DuplicateMatch> match;
    while (st.step()) {
      const std::string other = st.columnOptText(1).value_or("");
      // With trade 1 of the file written under fingerprint F, the look-up for trade 2 with F reads
      // other = "1", finds the pair noted and skips the row. A row with the same id, or one whose
      // pair was not noted, still counts.
      if (other != *externalId && writtenInRun->keys.count(writtenPair(other, *fingerprint))) continue;
      // The first row that counts makes this a duplicate; later rows can only add the anchor.
      if (!match) match = DuplicateMatch{true, std::nullopt};
      std::optional<std::string> anchor = st.columnOptText(0);
      if (anchor && !anchor->empty()) {
        match->mergedAnchorId = std::move(anchor);
        break;
      }
    }
    // Returns even without a match. Going on to the plain fingerprint query would count the very
    // rows just skipped.
    return match.value_or(DuplicateMatch{});
  }
  if (fingerprint && !fingerprint->empty() && mayMatch(knownFingerprints, *fingerprint)) {
    // With an id that names the trade, a row of equal fingerprint counts only when it has no id:
    // ticket 7 matches a row without a ticket, but not the row of ticket 8.
    const char* sql = hasId && externalIdNamesTrade ? kByFingerprintWithoutId : kByFingerprint;
    if (auto hit = lookUp(conn, sql, userId, sheetId, *fingerprint)) {
      return DuplicateMatch{true, *hit};
    }
  }
  return {};
}

// Every key the query gives for the sheet's trades, live or deleted, when there are at most
// `limit`; null when there are more.
std::unique_ptr<ImportDuplicateFinder::Keys> keysOfSheet(db::Connection& conn, const char* sql,
                                                         const std::string& userId, const std::string& sheetId,
                                                         size_t limit) {
  // Deleted rows are read too because trades merged away are soft-deleted and can still match. The
  // set may hold more keys than can match, which costs a query, but must not lack one, which would
  // hide a duplicate.
  auto keys = std::make_unique<ImportDuplicateFinder::Keys>();
  std::lock_guard lock(conn.mutex());
  db::Statement st = conn.prepare(sql);
  // One row more than the limit is requested, so that a full set can be told from a cut-off one:
  // with limit 1200, the 1201st row proves there are more.
  st.bindAll(userId, sheetId, static_cast<int64_t>(limit) + 1);
  size_t read = 0;
  while (st.step()) {
    // Counts rows, not distinct keys. A partial set must not be returned, since a key it lacks
    // would be taken for a sure miss.
    if (++read > limit) return nullptr;
    keys->keys.emplace(st.columnTextView(0));
  }
  return keys;
}

}  // namespace

// Passes no key sets, so each usable key costs a query, and no trades of a run are set apart.
DuplicateMatch findImportDuplicate(db::AppDatabase& db, const std::string& userId,
                                   const std::string& sheetId,
                                   const std::optional<std::string>& externalId,
                                   bool externalIdIsPositional,
                                   const std::optional<std::string>& fingerprint,
                                   bool externalIdNamesTrade) {
  return findDuplicate(db.connection(), userId, sheetId, externalId, externalIdIsPositional, fingerprint,
                       externalIdNamesTrade, nullptr, nullptr);
}

ImportDuplicateFinder::ImportDuplicateFinder(db::AppDatabase& db, std::string userId, std::string sheetId,
                                             size_t units)
    : _db(db),
      _userId(std::move(userId)),
      _sheetId(std::move(sheetId)),
      _held(std::make_unique<Keys>()),
      _written(std::make_unique<Keys>()) {
  // Reading the keys costs less than the look-ups they spare while the sheet holds not
  // many more trades than the file; a far larger sheet is asked a key at a time.
  const size_t limit = 4 * units + 1000;
  // A run of 50 units reads up to 1200 keys of each kind. The two sets are read independently, so
  // one may be null while the other is filled, for instance when few trades have an external id.
  db::Connection& conn = _db.connection();
  _externalIds = keysOfSheet(conn,
                             "SELECT external_id FROM trades WHERE user_id = ? AND sheet_id = ? AND external_id IS NOT "
                             "NULL LIMIT ?",
                             _userId, _sheetId, limit);
  _fingerprints = keysOfSheet(conn,
                              "SELECT fingerprint FROM trades WHERE user_id = ? AND sheet_id = ? AND fingerprint IS NOT "
                              "NULL LIMIT ?",
                              _userId, _sheetId, limit);
}

// Defined here because Keys is incomplete in the header, and unique_ptr needs the complete type to
// delete it.
ImportDuplicateFinder::~ImportDuplicateFinder() = default;

// The run's own pairs are handed on only when the id numbers trades within the file; otherwise an
// alike trade written earlier in the run counts as a duplicate.
DuplicateMatch ImportDuplicateFinder::find(const std::optional<std::string>& externalId, bool externalIdIsPositional,
                                           const std::optional<std::string>& fingerprint, bool externalIdNamesTrade,
                                           bool externalIdNumbersTradeInFile) {
  return findDuplicate(_db.connection(), _userId, _sheetId, externalId, externalIdIsPositional, fingerprint,
                       externalIdNamesTrade, _externalIds.get(), _fingerprints.get(),
                       externalIdNumbersTradeInFile ? _written.get() : nullptr);
}

void ImportDuplicateFinder::written(const std::optional<std::string>& externalId,
                                    const std::optional<std::string>& fingerprint) {
  // Without this, find() would take a key first stored by this run for a sure miss and not query
  // it. A null set needs no entry, as it lets every key through.
  if (_externalIds && externalId) _externalIds->keys.insert(*externalId);
  if (_fingerprints && fingerprint) _fingerprints->keys.insert(*fingerprint);
  // Tagged apart: an external id and a fingerprint of the same text are other keys.
  if (externalId && !externalId->empty()) _held->keys.insert("e" + *externalId);
  if (fingerprint && !fingerprint->empty()) _held->keys.insert("f" + *fingerprint);
  // Unlike the held keys, these pairs stay for the finder's whole life, since the trades of one
  // file remain distinct after they reach the table.
  if (externalId && fingerprint) _written->keys.insert(writtenPair(*externalId, *fingerprint));
}

// Applies the same tests for empty and positional keys as find(), but not its narrowing by
// externalIdNamesTrade. True may therefore still end in no match, while false means no held trade
// shares a usable key.
bool ImportDuplicateFinder::mayMatchHeld(const std::optional<std::string>& externalId, bool externalIdIsPositional,
                                         const std::optional<std::string>& fingerprint) const {
  if (_held->keys.empty()) return false;
  if (externalId && !externalId->empty() && !externalIdIsPositional && _held->keys.count("e" + *externalId))
    return true;
  return fingerprint && !fingerprint->empty() && _held->keys.count("f" + *fingerprint);
}

void ImportDuplicateFinder::heldWritten() { _held->keys.clear(); }

// Reads every matching row without stopping early, because the row that proves the duplicate and
// the row that holds the anchor may be different ones, in either order.
DuplicateMatch findApiSyncDuplicate(db::AppDatabase& db, const std::string& userId, const std::string& sheetId,
                                    const std::string& looseFingerprint, bool anchorOfApiSyncOnly) {
  if (looseFingerprint.empty()) return {};
  db::Connection& conn = db.connection();
  std::lock_guard lock(conn.mutex());
  db::Statement st = conn.prepare(
      "SELECT source, CASE WHEN json_extract(trades.data, '$._provenance.kind') = 'merge_child' "
      "AND json_type(trades.data, '$._provenance.anchor') = 'text' "
      "THEN json_extract(trades.data, '$._provenance.anchor') END "
      "FROM trades WHERE user_id = ? AND sheet_id = ? AND fingerprint = ? "
      "AND (deleted_at IS NULL OR json_extract(trades.data, '$._provenance.kind') = 'merge_child')");
  st.bindAll(userId, sheetId, looseFingerprint);
  DuplicateMatch match;
  while (st.step()) {
    const bool apiSync = st.columnOptText(0).value_or("") == "api_sync";
    match.isDuplicate = match.isDuplicate || apiSync;
    std::optional<std::string> anchor = st.columnOptText(1);
    // Say a row of another source has anchor A and an "api_sync" row has none: the result is a
    // duplicate with anchor A, or without an anchor when anchorOfApiSyncOnly is set.
    if (!match.mergedAnchorId && anchor && !anchor->empty() && (apiSync || !anchorOfApiSyncOnly))
      match.mergedAnchorId = std::move(anchor);
  }
  // Drops an anchor picked up from other sources when no "api_sync" row was found.
  if (!match.isDuplicate) return {};
  return match;
}

}  // namespace vp
