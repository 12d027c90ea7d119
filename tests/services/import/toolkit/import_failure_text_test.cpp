#include "services/import/toolkit/import_failure_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "data/database/connection.h"
#include "domain/models/bad_state_error.h"

namespace vp {
namespace {

// The database's own text stays in the log; the user reads what happened.
TEST(ImportFailureText, DatabaseFailuresInWords) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {SQLITE_FULL, "The disk is full: nothing was imported."},
      {SQLITE_IOERR_WRITE, "The disk could not be read or written: nothing was imported."},
      {SQLITE_READONLY, "The journal's file cannot be written to: nothing was imported."},
      {SQLITE_BUSY, "The journal was busy with other work: nothing was imported."},
      {SQLITE_CORRUPT, "The journal's file is damaged: nothing was imported."},
      // Other failures keep the database's message, without its code and statement.
      {SQLITE_CONSTRAINT_TRIGGER, "database or disk is full: nothing was imported."},
  };
  for (const auto& c : cases) {
    const db::SqlError error(c.code, "SQLite error " + std::to_string(c.code) + ": database or disk is full "
                                     "(while running: COMMIT)");
    EXPECT_EQ(importFailureText(error, "nothing was imported", "test"), c.text) << c.code;
  }
  EXPECT_EQ(importFailureText(db::SqlError(SQLITE_FULL, "x"), "this row was not imported", "test"),
            "The disk is full: this row was not imported.");
  EXPECT_EQ(importFailureText(db::SqlError(SQLITE_ERROR, "SQLite error 1: no such table: x (while running: SELECT)"),
                              "nothing was imported", "test"),
            "no such table: x: nothing was imported.");
  // Any other failure keeps its own text.
  EXPECT_EQ(importFailureText(BadStateError("Sheet not found: s1"), "nothing was imported", "test"),
            "Bad state: Sheet not found: s1");
}

}  // namespace
}  // namespace vp
