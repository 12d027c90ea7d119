#pragma once
// The two long-lived mentoring listeners of a signed-in run. The relationship listener
// mirrors the user's relationships from the backend table into the local one, wipes a
// deleted relationship with its share rows, and at each start (and after each rejoin of a
// dropped socket) removes local relationships the backend no longer has. The comment
// listener stores new comments heard on `trade_comments` (those on the user's own trades
// and on its mentees', by the trade's owner) or on the user's `comment_notifications`,
// refreshes the comment state and patches a mentee's loaded
// snapshot. Each handler is a plain function over the container and the event, and none
// ever throws: a failure is a debug line.
//
// A heard comment is written with foreign-key checks off (its trade may live only in the
// mentee's journal), so only comments the user has a reason to hold are kept: on a live
// trade of the user's own, or written by the user, by one of the user's active mentees or by
// one of the user's active mentors. Any other is dropped with a debug line.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "domain/utils/json.h"
#include "services/sync_storage_cleanup.h"
#include "state/container/provider_container.h"

namespace vp::backend {
struct RealtimeChange;
}
namespace vp::db {
class AppDatabase;
}

namespace vp::state {

// The six texts of a heard comment.
struct HeardComment {
  std::string id, tradeId, authorId, content, createdAt, updatedAt;
  bool operator==(const HeardComment&) const = default;
};
// From a `trade_comments` row (`idKey` "id") or a `comment_notifications` row ("comment_id");
// none when one of the six is missing or not text.
std::optional<HeardComment> heardCommentFromRow(const Json& row, const char* idKey);

// The common handler of both comment channels; the times are ISO-8601 texts.
void handleCommentEvent(ProviderContainer& container, const std::string& commentId, const std::string& tradeId,
                        const std::string& authorId, const std::string& content, const std::string& createdAt,
                        const std::string& updatedAt);

// One change heard on the relationship channel, for the signed-in user `userId`.
void handleRelationshipChange(ProviderContainer& container, const std::string& userId,
                              const backend::RealtimeChange& change);

// Removes one relationship and its share rows locally, in one transaction; nothing is queued
// for the outbox, and a relationship not stored here changes nothing.
void _wipeRelationshipCascadeLocal(db::AppDatabase& db, const std::string& relationshipId);

// Asks the backend for the ids of the user's relationships and wipes every local
// relationship of the user that is not among them; other users' rows stay. A failed request
// wipes nothing. `done` runs when it is over (also on failure).
void reconcileMentorRelationships(ProviderContainer& container, const std::string& userId,
                                  std::function<void()> done = {});

// Calls the backend's "cleanup-cloud-data" with a keep set; empty without a backend client.
// A run of the listener after the user's last mentor relationship went.
using MentorCleanupRunner =
    std::function<void(const std::set<std::string>& keep, std::function<void(CleanupCloudOutcome)> done)>;
extern const Provider<MentorCleanupRunner> mentorRealtimeCleanupProvider;

// Providers without a value (true while their channels are open), watched by the root.
extern const Provider<bool> relationshipRealtimeProvider;
extern const Provider<bool> commentRealtimeProvider;

}  // namespace vp::state
