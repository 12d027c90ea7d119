/*
 * Carries backend changes to the user's mentoring relationships and trade comments into the local
 * database. Two providers open the channels, and each event passes a check that the signed-in user
 * has not changed before it reaches a plain handler. A comment is stored first, and only then are
 * the providers that read it invalidated and the author's mentee snapshot patched or pulled. A
 * relationship deleted by an event or found missing by the reconcile pass ends in the same local
 * wipe. Channel callbacks hold the container by plain pointer, so it must outlive the channels.
 */
#include "state/providers/mentoring_realtime_provider.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <memory>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "data/database/tables/mentor_relationships.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "domain/utils/iso_instant.h"
#include "domain/utils/log.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/rest_query.h"
#include "services/mentor_service.h"
#include "services/sync_helpers.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/trade_comments_provider.h"

namespace vp::state {

namespace {

// Rounds down to whole seconds on both sides of 1970: 1999 ms gives 1, and -1 ms gives -((1 + 999)
// / 1000) = -1, where a plain division would give 0. None when the text does not parse.
std::optional<int64_t> mentorRealtimeSeconds(const std::string& iso) {
  const auto ms = readIsoInstantMs(iso);
  if (!ms) return std::nullopt;
  return *ms >= 0 ? *ms / 1000 : -((-*ms + 999) / 1000);
}

// A missing key, a null and a non-text value all read as the empty string, so callers test for
// empty instead of catching.
std::string mentorRealtimeText(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// On the next turn of the event loop (at once without one).
void mentorRealtimeLater(std::function<void()> task) {
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
  else
    task();
}

// Whether the user has a reason to hold a comment on `tradeId` by `authorId`.
bool mentorRealtimeMayStore(db::AppDatabase& db, const std::string& userId, const std::string& tradeId,
                            const std::string& authorId) {
  if (authorId == userId) return true;
  // The trade must be stored here, belong to the user and not be soft-deleted; a query without a
  // value counts as 0 and falls through to the author checks.
  if (db.connection().queryInt("SELECT COUNT(*) FROM trades WHERE id = ? AND user_id = ? AND deleted_at IS NULL",
                               tradeId, userId).value_or(0) > 0)
    return true;
  // The rest depends on the author alone, not on the trade: a mentee's comment is accepted even
  // when its trade is not stored here.
  auto& dao = db.mentoringDao();
  for (const auto& r : dao.getRelationshipsAsMentor(userId))
    if (r.menteeId == authorId) return true;
  for (const auto& r : dao.getRelationshipsAsMentee(userId))
    if (r.mentorId == authorId) return true;
  return false;
}

}  // namespace

std::optional<HeardComment> heardCommentFromRow(const Json& row, const char* idKey) {
  if (!row.is_object()) return std::nullopt;
  HeardComment c;
  const std::pair<const char*, std::string*> fields[] = {{idKey, &c.id},           {"trade_id", &c.tradeId},
                                                         {"author_id", &c.authorId}, {"content", &c.content},
                                                         {"created_at", &c.createdAt}, {"updated_at", &c.updatedAt}};
  for (const auto& [key, out] : fields) {
    const auto it = row.find(key);
    // One bad field drops the whole row, so a returned comment has six texts, though a text may
    // still be empty; handleCommentEvent checks the three ids.
    if (it == row.end() || !it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  return c;
}

void handleCommentEvent(ProviderContainer& container, const std::string& commentId, const std::string& tradeId,
                        const std::string& authorId, const std::string& content, const std::string& createdAt,
                        const std::string& updatedAt) {
  try {
    const std::string userId = container.read(currentUserIdProvider);
    const auto db = container.read(databaseProvider);
    if (!db) return;
    if (commentId.empty() || tradeId.empty() || authorId.empty())
      throw std::runtime_error("a comment without id, trade or author");
    if (!mentorRealtimeMayStore(*db, userId, tradeId, authorId)) {
      debugLogLine("Realtime comment dropped: " + commentId + " on trade " + tradeId +
                   " is neither on the user's trade nor by a mentor or mentee");
      return;
    }
    const auto created = mentorRealtimeSeconds(createdAt);
    const auto updated = mentorRealtimeSeconds(updatedAt);
    // Both times are parsed before anything is written, so a bad one leaves neither a row nor an
    // invalidated provider.
    if (!created || !updated) throw std::runtime_error("a comment time that does not parse: " + commentId);

    db::TradeComment row{commentId, tradeId, authorId, content, *created, *updated, std::nullopt};
    db->withForeignKeysOff([&] { db->mentoringDao().upsertComment(row); });

    // After the write, so a provider that reloads at once finds the new row. The first two are
    // keyed by trade, the unread ones have no key.
    container.invalidate(tradeCommentsProvider(tradeId));
    container.invalidate(tradeCommentCountProvider(tradeId));
    container.invalidate(unreadCommentCountProvider);
    container.invalidate(unreadCommentTradesProvider);

    const auto& scheduler = container.read(menteeSnapshotSchedulerProvider);
    if (const auto connection = _resolveConnectionId(container, authorId)) {
      // Drops any earlier pull result, so that the delayed read below starts a new pull instead of
      // returning the old one.
      container.invalidate(pullMenteeDataProvider(*connection));
      const MenteeSnapshotPtr snapshot = container.read(menteeDataProvider(*connection));
      if (!snapshot) {
        // The task reads the container only if the scheduler, held weakly, still exists when its
        // turn comes.
        std::weak_ptr<MenteeSnapshotScheduler> weak = scheduler;
        ProviderContainer* c = &container;
        mentorRealtimeLater([weak, c, id = *connection] {
          if (weak.lock()) (void)c->read(pullMenteeDataProvider(id));
        });
      } else {
        // Backend column names with the times as the texts that arrived, unlike the database row
        // above, which holds seconds. When the patch hands back the same pointer, nothing was
        // added and nothing is stored.
        const Json map = {{"id", commentId},     {"trade_id", tradeId},     {"author_id", authorId},
                          {"content", content}, {"created_at", createdAt}, {"updated_at", updatedAt}};
        // Appended only when the list has no comment with this id: a comment heard on both
        // channels is added once.
        if (auto patched = mentoring::withSharedRow(snapshot, "trade_comments", map); patched != snapshot)
          storeMenteeSnapshotKeepingViews(container, *connection, snapshot, std::move(patched));
      }
    }
    scheduler->requestRepull(authorId);
  } catch (const std::exception& e) {
    debugLogLine(std::string("Realtime comment event error: ") + e.what());
  } catch (...) {
    debugLogLine("Realtime comment event error: unknown");
  }
}

void _wipeRelationshipCascadeLocal(db::AppDatabase& db, const std::string& relationshipId) {
  MentorService::hardDeleteRelationshipLocal(db, relationshipId);
}

namespace {

// After the mentee side of a relationship went: the cloud keeps only the mode's namespaces
// without "mentor" once no active mentor is left.
void mentorRealtimeCleanupAfterDelete(ProviderContainer& container, db::AppDatabase& db, const std::string& userId) {
  try {
    const StorageMode mode = container.read(effectiveStorageModeProvider);
    if (mode == StorageMode::fullCloud || mode == StorageMode::localOnly) return;
    // Reads the table after the wipe, so the deleted relationship is no longer counted. If the
    // wipe failed and the row is still listed, the cloud is left alone.
    if (!db.mentoringDao().getRelationshipsAsMentee(userId).empty()) return;
    const MentorCleanupRunner runner = container.read(mentorRealtimeCleanupProvider);
    if (!runner) return;
    NamespaceSet keep = StorageModeNamespaces::pushNamespaces(mode);
    // Works on a copy of the mode's set: {x, mentor} becomes {x}, and the cleanup is told to keep
    // just that.
    keep.erase(kNamespaceMentor);
    runner(keep, [](CleanupCloudOutcome outcome) {
      if (!outcome.ok()) debugLogLine("Realtime DELETE cleanup-cloud failed: " + outcome.error);
    });
  } catch (const std::exception& e) {
    debugLogLine(std::string("Realtime DELETE cleanup-cloud failed: ") + e.what());
  }
}

}  // namespace

void handleRelationshipChange(ProviderContainer& container, const std::string& userId,
                              const backend::RealtimeChange& change) {
  std::shared_ptr<db::AppDatabase> db;
  try {
    db = container.read(databaseProvider);
  } catch (const std::exception& e) {
    debugLogLine(std::string("Realtime relationship event error: ") + e.what());
    return;
  }
  // The empty user id is refused here because mentorRealtimeText gives an empty string for a
  // missing side, which would otherwise match it.
  if (!db || userId.empty()) return;
  if (change.eventType == "DELETE") {
    const Json& old = change.oldRecord;
    if (!old.is_object() || old.empty()) return;
    const std::string id = mentorRealtimeText(old, "id");
    if (id.empty()) return;
    // A DELETE may carry only the key columns of the old row, so presence is noted apart from the
    // value.
    const bool hasMentor = old.contains("mentor_id") && !old["mentor_id"].is_null();
    const bool hasMentee = old.contains("student_id") && !old["student_id"].is_null();
    const std::string mentorId = mentorRealtimeText(old, "mentor_id");
    const std::string menteeId = mentorRealtimeText(old, "student_id");
    // With at least one side named, the user must be on one of them: sides a and b are ignored for
    // user c. With neither named, the id alone decides, and an id not stored here wipes nothing.
    if ((hasMentor || hasMentee) && mentorId != userId && menteeId != userId) return;
    try {
      _wipeRelationshipCascadeLocal(*db, id);
    } catch (const std::exception& e) {
      debugLogLine(std::string("Realtime relationship DELETE wipe error: ") + e.what());
    }
    // Only when the event names the user as mentee; a row with just its id leaves menteeId empty,
    // which cannot match the user id checked above.
    if (menteeId == userId) mentorRealtimeCleanupAfterDelete(container, *db, userId);
    return;
  }
  if (change.eventType != "INSERT" && change.eventType != "UPDATE") return;
  const Json& row = change.newRecord;
  if (!row.is_object() || row.empty()) return;
  if (mentorRealtimeText(row, "mentor_id") != userId && mentorRealtimeText(row, "student_id") != userId) return;
  try {
    // INSERT and UPDATE share one upsert, so an update for a relationship not yet stored adds it.
    // A row that fails to deserialize throws inside the transaction, and nothing is written.
    db->transaction([&] { db::mentorRelationshipsTable().upsert(db->connection(), deserializeMentorRelationship(row)); });
  } catch (const std::exception& e) {
    debugLogLine(std::string("Realtime relationship upsert error: ") + e.what());
  }
}

void reconcileMentorRelationships(ProviderContainer& container, const std::string& userId,
                                  std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<db::AppDatabase> db;
  try {
    client = container.read(supabaseClientProvider);
    db = container.read(databaseProvider);
  } catch (const std::exception& e) {
    debugLogLine(std::string("Relationship reconcile error: ") + e.what());
    return finish();
  }
  if (!client || !db || userId.empty()) return finish();
  backend::RestQuery query("mentor_relationships");
  query.select("id").anyOf({{"mentor_id", "eq", userId}, {"student_id", "eq", userId}});
  // The answer may come after the database is let go; a strong pointer here would keep it open
  // until then.
  std::weak_ptr<db::AppDatabase> weakDb = db;
  client->selectAll(query, 1000, [weakDb, userId, finish](std::vector<backend::ojson> rows, std::optional<backend::CloudError> error) {
    const auto db = weakDb.lock();
    if (!db) return finish();
    // Checked before the rows are looked at: an empty list from a failed request would otherwise
    // read as no relationships left.
    if (error) {
      debugLogLine("Relationship reconcile error: " + error->message);
      return finish();
    }
    try {
      std::set<std::string> remote;
      for (const auto& r : rows) {
        const std::string id = mentorRealtimeText(r, "id");
        // A row without its id cannot be matched: wiping against such an answer could
        // remove relationships the backend still has.
        if (id.empty()) throw std::runtime_error("an answer row without id");
        // The set is complete before the first wipe, so the throw above leaves all local rows in
        // place.
        remote.insert(id);
      }
      // Local {A, B} against remote {B, C} wipes A; C is not fetched, as this pass only removes.
      // Status plays no part, and a successful empty answer wipes all of the user's relationships.
      for (const auto& local : db::mentorRelationshipsTable().select(db->connection(), ""))
        if ((local.mentorId == userId || local.menteeId == userId) && !remote.count(local.id))
          _wipeRelationshipCascadeLocal(*db, local.id);
    } catch (const std::exception& e) {
      debugLogLine(std::string("Relationship reconcile error: ") + e.what());
    }
    finish();
  });
}

const Provider<MentorCleanupRunner> mentorRealtimeCleanupProvider("mentorRealtimeCleanupProvider", [](Ref& ref) {
  std::weak_ptr<backend::CloudClient> weak = ref.watch(supabaseClientProvider);
  if (weak.expired()) return MentorCleanupRunner{};
  return MentorCleanupRunner([weak](const std::set<std::string>& keep, std::function<void(CleanupCloudOutcome)> done) {
    const auto client = weak.lock();
    if (!client) return done(CleanupCloudOutcome{std::nullopt, "no backend client"});
    cleanupCloudData(*client, keep, std::move(done));
  });
});

namespace {

// The signed-in user's id when a listener may run, else none.
std::optional<std::string> mentorRealtimeUser(Ref& ref) {
  // Watched, not read: a new client or a sign-in or sign-out runs the calling listener again.
  const auto& client = ref.watch(supabaseClientProvider);
  if (!client || !isAuthenticated(ref.watch(authStateProvider))) return std::nullopt;
  auto id = client->currentUserId();
  if (!id || id->empty()) return std::nullopt;
  return id;
}

// Whether the channel's user is still the signed-in one: an event that arrives after a
// sign-out or a change of user is not for this run.
bool mentorRealtimeStillUser(ProviderContainer& container, const std::string& userId) {
  try {
    const auto& client = container.read(supabaseClientProvider);
    return client && client->currentUserId() == userId;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

const Provider<bool> relationshipRealtimeProvider("relationshipRealtimeProvider", [](Ref& ref) {
  // The watches decide when the listener is rebuilt. The database is watched without using its
  // value, so a new database gets a new run and with it a new reconcile.
  const auto user = mentorRealtimeUser(ref);
  if (!user) return false;
  if (!ref.watch(cloudSyncEnabledProvider)) return false;
  (void)ref.watch(databaseProvider);
  const auto& realtime = ref.watch(realtimeClientProvider);
  if (!realtime) return false;
  ProviderContainer* container = &ref.container();
  const std::string userId = *user;
  auto channel = realtime->channel("mentor_relationships_" + userId);
  // The user's relationships as mentor and as mentee; nobody else's.
  for (const char* side : {"mentor_id", "student_id"}) {
    channel->onPostgresChanges({"*", "public", "mentor_relationships", std::string(side) + "=eq." + userId},
                               [container, userId](const backend::RealtimeChange& change) {
                                 if (mentorRealtimeStillUser(*container, userId))
                                   handleRelationshipChange(*container, userId, change);
                               });
  }
  // Changes made while the socket was down are never announced: each rejoin reconciles.
  channel->subscribe([container, userId](backend::ChannelStatus status, const std::string&) {
    if (status == backend::ChannelStatus::resubscribed && mentorRealtimeStillUser(*container, userId))
      reconcileMentorRelationships(*container, userId);
  });
  reconcileMentorRelationships(ref.container(), userId);
  std::weak_ptr<backend::RealtimeClient> weakRealtime = realtime;
  // Runs before a rebuild or at the end; the channel is captured so that exactly this one is
  // removed, and a realtime client already gone needs nothing.
  ref.onDispose([weakRealtime, channel] {
    if (const auto r = weakRealtime.lock()) r->removeChannel(channel);
  });
  return true;
});

const Provider<bool> commentRealtimeProvider("commentRealtimeProvider", [](Ref& ref) {
  const auto user = mentorRealtimeUser(ref);
  if (!user) return false;
  // Both are watched before the test, so a change of either one rebuilds the listener even while
  // the other is on.
  const bool sync = ref.watch(cloudSyncEnabledProvider);
  const bool mentor = ref.watch(mentorCloudEnabledProvider);
  if (!sync && !mentor) return false;
  (void)ref.watch(databaseProvider);
  const auto& realtime = ref.watch(realtimeClientProvider);
  if (!realtime) return false;
  ProviderContainer* container = &ref.container();
  const std::string userId = *user;
  std::vector<std::shared_ptr<backend::RealtimeChannel>> opened;
  auto deliver = [container, userId](const Json& row, const char* idKey, bool skipOwn) {
    if (!mentorRealtimeStillUser(*container, userId)) return;
    const auto c = heardCommentFromRow(row, idKey);
    if (!c) {
      debugLogLine("Realtime comment event error: a row without its six texts");
      return;
    }
    if (skipOwn && c->authorId == userId) return;
    handleCommentEvent(*container, c->id, c->tradeId, c->authorId, c->content, c->createdAt, c->updatedAt);
  };
  if (sync) {
    // Comments on the user's own trades, and on those of the user's mentees: the server
    // routes each comment by its trade's owner, so nobody else's cost this app anything.
    // The mentees are named in the filters: a changed list joins the channel again.
    std::vector<std::string> mentees;
    const auto& listed = ref.watch(mentorMenteesProvider);
    // Until the list has loaded only the user's own trades are heard; the rebuild on load adds the
    // mentees.
    if (listed.value)
      for (const auto& r : *listed.value) mentees.push_back(r.menteeId);
    std::vector<std::string> filters{"trade_owner_id=eq." + userId};
    for (std::string& filter : backend::namingFilters("trade_owner_id", std::move(mentees)))
      filters.push_back(std::move(filter));
    auto channel = realtime->channel("trade_comments_" + userId);
    for (const std::string& filter : filters) {
      // INSERT only: edits and deletions of comments do not arrive through this channel.
      channel->onPostgresChanges({"INSERT", "public", "trade_comments", filter},
                                 [deliver](const backend::RealtimeChange& change) { deliver(change.newRecord, "id", true); });
    }
    channel->subscribe();
    opened.push_back(channel);
  }
  if (mentor) {
    auto channel = realtime->channel("comment_notifications_" + userId);
    // The row is a notification, so the comment's id stands under comment_id. The user's own
    // comments are not skipped here.
    channel->onPostgresChanges({"INSERT", "public", "comment_notifications", "recipient_id=eq." + userId},
                               [deliver](const backend::RealtimeChange& change) {
                                 deliver(change.newRecord, "comment_id", false);
                               });
    channel->subscribe();
    opened.push_back(channel);
  }
  std::weak_ptr<backend::RealtimeClient> weakRealtime = realtime;
  // Registered last because `opened` is copied into the hook: a channel added afterwards would not
  // be removed.
  ref.onDispose([weakRealtime, opened] {
    if (const auto r = weakRealtime.lock())
      for (const auto& channel : opened) r->removeChannel(channel);
  });
  return true;
});

}  // namespace vp::state
