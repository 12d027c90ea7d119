#include "data/database/tables/chat_history.h"

namespace vp::db {

const Table<ChatHistoryData, ChatHistoryCompanion>& chatHistoryTable() {
  using R = ChatHistoryData;
  using C = ChatHistoryCompanion;
  static const Table<R, C> t("chat_history", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("role", &R::role, &C::role),
    col("content", &R::content, &C::content),
    col("session_id", &R::sessionId, &C::sessionId),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
