#pragma once
// The mentoring backend's operations that local screens call. There is no implementation
// until the backend client lands; the state container then holds none.
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

  // Sheet sharing. The defaults refuse: only a service with a backend shares anything.
  // Writes the local share row (shared, created now), pushes the sheet's data while sync is
  // on, marks the relationship as sharing trades, then writes the backend row; a failure
  // of that last write reaches the caller.
  virtual void setSheetSharing(const std::string& shareId, const std::string& relationshipId,
                               const std::string& sheetId) {
    (void)shareId, (void)relationshipId, (void)sheetId;
    throw std::logic_error("sheet sharing needs the mentoring backend");
  }
  // Sets share_trades locally, then on the backend (whose failure is only logged).
  virtual void updateShareSettings(const std::string& relationshipId) {
    (void)relationshipId;
    throw std::logic_error("sheet sharing needs the mentoring backend");
  }
  // Deletes the local share row, then the backend row (whose failure is only logged).
  virtual void removeSharedSheet(const std::string& shareId) {
    (void)shareId;
    throw std::logic_error("sheet sharing needs the mentoring backend");
  }

  // Setup sharing (mentor_setup_sharing.h does the work). The defaults refuse likewise.
  // For each setup in order: the local share row, the setup and its images pushed, then
  // the backend row. `done` runs on this thread at the end, with the last backend failure
  // (which is also logged), if any; the local rows stay for a later attempt.
  virtual void shareSetups(const std::string& relationshipId, const std::vector<std::string>& setupIds,
                           std::function<void(std::exception_ptr backendError)> done) {
    (void)relationshipId, (void)setupIds, (void)done;
    throw std::logic_error("setup sharing needs the mentoring backend");
  }
  // Deletes the local share row, then the backend row (whose failure is only logged);
  // `done` runs once the backend answered.
  virtual void removeSharedSetup(const std::string& shareId, std::function<void()> done = {}) {
    (void)shareId, (void)done;
    throw std::logic_error("setup sharing needs the mentoring backend");
  }
};

}  // namespace vp
