#include "services/import/toolkit/import_duplicate_lookup.h"

#include "data/database/app_database.h"

namespace vp {

namespace {

// The anchor of the first merged-away match, when any; nullopt inside the optional when
// there is no match at all.
std::optional<std::optional<std::string>> lookUp(db::Connection& conn, const char* sql,
                                                 const std::string& userId,
                                                 const std::string& sheetId,
                                                 const std::string& value) {
  std::lock_guard lock(conn.mutex());
  db::Statement st = conn.prepare(sql);
  st.bindAll(userId, sheetId, value);
  bool found = false;
  while (st.step()) {
    found = true;
    std::optional<std::string> anchor = st.columnOptText(0);
    if (anchor && !anchor->empty()) return std::optional<std::string>(std::move(anchor));
  }
  if (!found) return std::nullopt;
  return std::optional<std::string>();
}

// Each look-up is served by an index on (user_id, sheet_id, <key>).
#define VP_DUPLICATE_SQL(key)                                                                  \
  "SELECT CASE WHEN json_extract(trades.data, '$._provenance.kind') = 'merge_child' "         \
  "AND json_type(trades.data, '$._provenance.anchor') = 'text' "                               \
  "THEN json_extract(trades.data, '$._provenance.anchor') END "                                \
  "FROM trades WHERE user_id = ? AND sheet_id = ? AND " key " = ? "                            \
  "AND (deleted_at IS NULL OR json_extract(trades.data, '$._provenance.kind') = 'merge_child')"

constexpr const char* kByExternalId = VP_DUPLICATE_SQL("external_id");
constexpr const char* kByFingerprint = VP_DUPLICATE_SQL("fingerprint");
constexpr const char* kByFingerprintWithoutId =
    VP_DUPLICATE_SQL("fingerprint") " AND (external_id IS NULL OR external_id = '')";

#undef VP_DUPLICATE_SQL

}  // namespace

DuplicateMatch findImportDuplicate(db::AppDatabase& db, const std::string& userId,
                                   const std::string& sheetId,
                                   const std::optional<std::string>& externalId,
                                   bool externalIdIsPositional,
                                   const std::optional<std::string>& fingerprint,
                                   bool externalIdNamesTrade) {
  db::Connection& conn = db.connection();
  const bool hasId = externalId && !externalId->empty() && !externalIdIsPositional;
  if (hasId) {
    if (auto hit = lookUp(conn, kByExternalId, userId, sheetId, *externalId)) {
      return DuplicateMatch{true, *hit};
    }
  }
  if (fingerprint && !fingerprint->empty()) {
    const char* sql = hasId && externalIdNamesTrade ? kByFingerprintWithoutId : kByFingerprint;
    if (auto hit = lookUp(conn, sql, userId, sheetId, *fingerprint)) {
      return DuplicateMatch{true, *hit};
    }
  }
  return {};
}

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
    if (!match.mergedAnchorId && anchor && !anchor->empty() && (apiSync || !anchorOfApiSyncOnly))
      match.mergedAnchorId = std::move(anchor);
  }
  if (!match.isDuplicate) return {};
  return match;
}

}  // namespace vp
