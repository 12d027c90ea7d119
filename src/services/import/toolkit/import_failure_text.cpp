#include "services/import/toolkit/import_failure_text.h"

#include <sqlite3.h>

#include "data/database/connection.h"
#include "domain/utils/log.h"

namespace vp {

namespace {

// What befell the journal, by SQLite's primary result code.
std::string_view databaseFailureWords(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL: return "The disk is full";
    case SQLITE_IOERR: return "The disk could not be read or written";
    case SQLITE_READONLY: return "The journal's file cannot be written to";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "The journal was busy with other work";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "The journal's file is damaged";
    case SQLITE_CANTOPEN: return "The journal's file could not be opened";
    case SQLITE_NOMEM: return "The computer ran out of memory";
    default: return {};
  }
}

// The database's own message without its code and statement ("SQLite error 19: x (while
// running: INSERT ...)" is x): a rule's words, such as a trigger's.
std::string databaseMessage(const std::string& text) {
  std::string out = text;
  if (out.rfind("SQLite error ", 0) == 0) {
    const size_t colon = out.find(": ");
    if (colon != std::string::npos) out = out.substr(colon + 2);
  }
  const size_t running = out.find(" (while running: ");
  if (running != std::string::npos) out.resize(running);
  return out.empty() ? std::string("The journal could not store the trades") : out;
}

}  // namespace

std::string importFailureText(const std::exception& error, std::string_view outcome, std::string_view tag) {
  const auto* sql = dynamic_cast<const db::SqlError*>(&error);
  if (!sql) return error.what();
  debugLog(std::string(tag), std::string("database failure: ") + sql->what());
  const std::string_view words = databaseFailureWords(sql->code());
  return (words.empty() ? databaseMessage(sql->what()) : std::string(words)) + ": " + std::string(outcome) + ".";
}

}  // namespace vp
