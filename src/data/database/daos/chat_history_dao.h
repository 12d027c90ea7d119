#pragma once
// Chat history is part of the schema; nothing stores messages yet. Only the hand-over
// of placeholder users' rows at sign-in touches it.
#include <string>

namespace vp::db {

class AppDatabase;

class ChatHistoryDao {
 public:
  explicit ChatHistoryDao(AppDatabase& db) : _db(db) {}
  ChatHistoryDao(const ChatHistoryDao&) = delete;
  ChatHistoryDao& operator=(const ChatHistoryDao&) = delete;

  // Rows of "local" (and of "dev-local-user" unless that is who signed in) become the
  // signed-in user's. Returns the number of rows changed.
  int reassignLocalRows(const std::string& signedInUserId);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
