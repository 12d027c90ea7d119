#pragma once
// The mentoring backend's operations that local screens call. There is no implementation
// until the backend client lands; the state container then holds none.
#include <string>

#include "data/database/tables/trade_comments.h"

namespace vp {

class MentorService {
 public:
  virtual ~MentorService() = default;
  // Removes the signed-in user's backend notifications of comments on the trade.
  virtual void deleteCommentNotificationsForTrade(const std::string& tradeId) = 0;
  // Sends a comment already written locally to the backend; a failure there is only
  // logged.
  virtual void pushComment(const db::TradeComment& comment) { (void)comment; }
  // The comment thread: each writes the local row first (a new ULID and the current user
  // for a post; only the author's own comment otherwise), then the backend row, whose
  // failure is only logged. A failure of the local write reaches the caller.
  virtual std::string postComment(const std::string& tradeId, const std::string& text) = 0;
  virtual void editComment(const std::string& commentId, const std::string& text) = 0;
  virtual void deleteComment(const std::string& commentId) = 0;
};

}  // namespace vp
