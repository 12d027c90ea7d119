#pragma once
// The mentoring backend's operations that local screens call. There is no implementation
// until the backend client lands; the state container then holds none.
#include <string>

namespace vp {

class MentorService {
 public:
  virtual ~MentorService() = default;
  // Removes the signed-in user's backend notifications of comments on the trade.
  virtual void deleteCommentNotificationsForTrade(const std::string& tradeId) = 0;
};

}  // namespace vp
