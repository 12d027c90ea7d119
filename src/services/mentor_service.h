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
};

}  // namespace vp
