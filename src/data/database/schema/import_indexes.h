#pragma once
// Indexes behind the duplicate look-ups of imports (by fingerprint and by external id,
// within one user's sheet, merged-away trades included). Speed only.
namespace vp::db {

class Connection;

// Creates the indexes that are missing; safe to run at every open.
void createImportLookupIndexes(Connection& db);

}  // namespace vp::db
