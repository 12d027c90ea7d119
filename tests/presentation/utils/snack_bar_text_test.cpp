// A red snack bar speaks to the user: the data layer's code, table names and statement stay
// in the log.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "../kit_test_support.h"
#include "presentation/utils/app_overlay.h"

namespace vp {
namespace {

// Text before the error code stays as the lead-in, and the statement in brackets is cut off. With
// no lead-in, as in the missing column case, the explanation stands alone.
TEST(SnackBarText, TheDataLayersWordingBecomesWords) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // Constraint errors and the missing column get new wording, since their own text would name
  // tables or columns. Plain reasons such as a full disk or a locked database are kept as SQLite
  // words them.
  const Case cases[] = {
      {"Failed to save trade: SQLite error 13: database or disk is full (while running: UPDATE trades SET "
       "pnl_net = ?1 WHERE id = ?2)",
       "Failed to save trade: database or disk is full"},
      {"Failed to add trade: SQLite error 1299: NOT NULL constraint failed: trades.sheet_id (while running: "
       "INSERT INTO trades (id, sheet_id) VALUES (?, ?))",
       "Failed to add trade: a required value is missing"},
      {"Failed to create sheet: SQLite error 2067: UNIQUE constraint failed: sheets.name",
       "Failed to create sheet: it is already stored"},
      {"Delete failed: SQLite error 787: FOREIGN KEY constraint failed (while running: DELETE FROM sheets WHERE id = ?)",
       "Delete failed: it refers to an item that no longer exists"},
      {"Sync error: SQLite error 5: database is locked", "Sync error: database is locked"},
      {"SQLite error 1: no such column: pnl (while running: SELECT pnl FROM trades)",
       "the journal file does not match this version of the app"},
      // Texts that are words already pass unchanged.
      {"Failed to share setup: HTTP 503: unavailable", "Failed to share setup: HTTP 503: unavailable"},
      {"Failed to create setup: database is locked", "Failed to create setup: database is locked"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    EXPECT_EQ(snackBarText(QString::fromUtf8(k.message)), QString::fromUtf8(k.shown));
  }
}

// Goes through showSnackBar itself, which shows that the clean-up happens on the way to the screen
// and callers can pass the raw message.
TEST(SnackBarText, TheBarShowsNoStatement) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  // The cast gives null if the returned widget is not a label, so the pointer is asserted before
  // its text is read.
  auto* bar = qobject_cast<QLabel*>(showSnackBar(
      &window,
      QStringLiteral("Failed to save options: SQLite error 1811: disk is full (while running: UPDATE "
                     "template_columns SET options_json = ? WHERE id = ?)"),
      SnackKind::failure));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text(), QStringLiteral("Failed to save options: disk is full"));
}

}  // namespace
}  // namespace vp
