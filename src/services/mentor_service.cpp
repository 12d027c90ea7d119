#include "services/mentor_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <map>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/setups_dao.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/shared_setups.h"
#include "data/database/tables/shared_studies.h"
#include "data/database/tables/shared_trade_sheets.h"
#include "domain/mentoring/comment_length.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/cloud/cloud_client.h"
#include "services/images/image_sync_service.h"
#include "services/platform/worker_pool.h"
#include "services/sync_service.h"

namespace vp {

namespace {

using Json = MentorService::Json;
using RowList = std::vector<std::pair<std::string, std::string>>;

std::exception_ptr mentorFailure(const std::string& message) {
  return std::make_exception_ptr(std::runtime_error(message));
}

std::string mentorLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string mentorUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

std::string mentorIso(int64_t seconds) { return isoUtcMs(seconds * 1000); }

// A value as text: texts as they are, null as the empty text, anything else as JSON.
std::string mentorText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// The details of a failure body: the "error" of an object, else the text itself.
std::string mentorDetails(const std::string& body) {
  const Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_object()) {
    const auto it = parsed.find("error");
    if (it != parsed.end()) return mentorText(*it);
  }
  return body;
}

std::string requiredText(const Json& answer, const char* key, const std::string& what) {
  const auto it = answer.find(key);
  if (it == answer.end() || !it->is_string())
    throw MentorAnswerError(what + " answer: \"" + key + "\" is missing or not a text");
  return it->get<std::string>();
}

std::optional<std::string> nullableText(const Json& answer, const char* key, const std::string& what) {
  const auto it = answer.find(key);
  if (it == answer.end() || !(it->is_string() || it->is_null()))
    throw MentorAnswerError(what + " answer: \"" + key + "\" is missing or neither a text nor null");
  if (it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> nullableInteger(const Json& answer, const char* key, const std::string& what) {
  const auto it = answer.find(key);
  if (it == answer.end() || !(it->is_number_integer() || it->is_null()))
    throw MentorAnswerError(what + " answer: \"" + key + "\" is missing or neither an integer nor null");
  if (it->is_null()) return std::nullopt;
  return it->get<int64_t>();
}

std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void finish(const MentorService::Done& done, std::exception_ptr error) {
  if (done) done(error);
}

// The relationship row this service writes for a new connection; what it leaves out keeps
// the table's defaults or the stored values.
db::MentorRelationshipsCompanion newRelationshipRow(const std::string& id, const std::string& mentorId,
                                                    const std::string& menteeId, const std::string& inviteCode,
                                                    const std::string& status, bool hideDollars, int64_t now) {
  db::MentorRelationshipsCompanion c;
  c.id = id;
  c.mentorId = mentorId;
  c.menteeId = menteeId;
  c.inviteCode = inviteCode;
  c.status = status;
  c.hideDollars = hideDollars;
  c.createdAt = now;
  c.updatedAt = now;
  c.shareTrades = false;
  c.shareSetup = false;
  c.shareResearch = false;
  c.realTimeSync = true;
  return c;
}

}  // namespace

MentorFunctionError::MentorFunctionError(int status, std::string details)
    : std::runtime_error(details.empty() ? "mentoring request failed (HTTP " + std::to_string(status) + ")"
                                         : details),
      _status(status),
      _details(std::move(details)) {}

MentorService::MentorService() = default;

MentorService::MentorService(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<backend::CloudClient> client,
                             std::shared_ptr<SyncService> sync, std::shared_ptr<ImageSyncService> imageSync)
    : _db(std::move(db)), _client(std::move(client)), _sync(std::move(sync)), _imageSync(std::move(imageSync)) {}

MentorService::~MentorService() = default;

std::optional<std::string> MentorService::userId() const {
  if (!_client) return std::nullopt;
  return _client->currentUserId();
}

bool MentorService::_syncEnabled() const { return _sync && _sync->isEnabled(); }

// ---------------------------------------------------------------- mentor-invite

void MentorService::_invoke(const std::string& action, Json body, ResponseDone done) {
  if (!_client || !_db || !userId()) {
    done(Json(), mentorFailure(kNotAuthenticated));
    return;
  }
  Json request = Json::object();
  request["action"] = action;
  for (auto& [key, value] : body.items()) request[key] = value;
  auto self = shared_from_this();
  _client->invokeFunction(kInviteFunction, request, [self, action, done](const backend::FunctionReply& reply) {
    if (reply.error) {
      const std::string details = reply.error->status == 0 ? reply.error->body : mentorDetails(reply.error->body);
      done(Json(), std::make_exception_ptr(MentorFunctionError(reply.error->status, details)));
      return;
    }
    if (!reply.data.is_object()) {
      done(Json(), std::make_exception_ptr(MentorAnswerError(std::string(kInviteFunction) + " " + action +
                                                             " answered " + reply.data.type_name() +
                                                             ", not an object")));
      return;
    }
    done(reply.data, nullptr);
  });
}

namespace {
// The answer's "error" as the failure it stands for.
std::exception_ptr errorKeyFailure(const Json& response) {
  const auto it = response.find("error");
  if (it == response.end()) return nullptr;
  const std::string text = mentorText(*it);
  return mentorFailure(text.empty() ? "the mentoring request failed" : text);
}
}  // namespace

void MentorService::getMentorInfo(const std::string& code, ResponseDone done) {
  _invoke("get-mentor-info", Json{{"code", code}}, [done](const Json& response, std::exception_ptr error) {
    if (!error) error = errorKeyFailure(response);
    done(response, error);
  });
}

void MentorService::acceptInvite(const std::string& code, const std::optional<std::string>& mentorId,
                                 ResponseDone done) {
  auto self = shared_from_this();
  _invoke("accept-invite", Json{{"code", code}, {"hideDollars", false}},
          [self, code, mentorId, done](const Json& response, std::exception_ptr error) {
            if (!error) error = errorKeyFailure(response);
            if (error || !mentorId) return done(response, error);
            try {
              const std::string relationshipId = requiredText(response, "relationshipId", "accept-invite");
              const auto user = self->userId();
              if (!user) throw std::runtime_error(kNotAuthenticated);
              const int64_t now = nowSeconds();
              for (const auto& old : self->_db->mentoringDao().getRelationshipsAsMentee(*user))
                if (old.mentorId == *mentorId && old.status == "active") hardDeleteRelationshipLocal(*self->_db, old.id);
              db::mentorRelationshipsTable().upsert(
                  self->_db->connection(),
                  newRelationshipRow(relationshipId, *mentorId, *user, mentorUpper(code), "active", false, now));
            } catch (...) {
              return done(response, std::current_exception());
            }
            done(response, nullptr);
          });
}

void MentorService::createInviteCode(ResponseDone done) {
  auto self = shared_from_this();
  _invoke("create-code", Json{{"label", nullptr}, {"maxUses", nullptr}},
          [self, done](const Json& response, std::exception_ptr error) {
            if (!error) error = errorKeyFailure(response);
            if (error) return done(response, error);
            try {
              const auto user = self->userId();
              if (!user) throw std::runtime_error(kNotAuthenticated);
              db::InviteCodesCompanion c;
              c.id = requiredText(response, "id", "create-code");
              c.code = requiredText(response, "code", "create-code");
              c.label = nullableText(response, "label", "create-code");
              c.maxUses = nullableInteger(response, "maxUses", "create-code");
              c.mentorId = *user;
              c.usesCount = int64_t(0);
              c.isActive = true;
              c.createdAt = nowSeconds();
              db::inviteCodesTable().upsert(self->_db->connection(), c);
            } catch (...) {
              return done(response, std::current_exception());
            }
            done(response, nullptr);
          });
}

void MentorService::getOrCreateCode(InviteCodeDone done) {
  const auto user = userId();
  if (!_client || !_db || !user) return done(std::nullopt, mentorFailure(kNotAuthenticated));
  auto self = shared_from_this();
  auto readLocal = [self, done](const std::string& id) {
    try {
      auto row = self->_db->mentoringDao().getInviteCodeRaw(id);
      if (!row) throw std::runtime_error("the invite code " + id + " is not stored");
      done(row, nullptr);
    } catch (...) {
      done(std::nullopt, std::current_exception());
    }
  };
  backend::RestQuery query("invite_codes");
  query.select("*").eq("mentor_id", *user).eq("is_active", "true").filter("order", "created_at", "desc.nullslast");
  query.limit(1);
  _client->select(query, [self, user, done, readLocal](const backend::CloudReply& reply) {
    if (!reply.ok()) return done(std::nullopt, std::make_exception_ptr(MentorFunctionError(
                                                   reply.error->status, reply.error->message)));
    std::string id;
    try {
      if (!reply.body.is_array()) throw MentorAnswerError("invite_codes answered no list");
      if (!reply.body.empty()) {
        const Json& row = reply.body.front();
        if (!row.is_object()) throw MentorAnswerError("invite_codes answered a row that is not an object");
        db::InviteCodesCompanion c;
        c.id = id = requiredText(row, "id", "invite_codes");
        c.mentorId = *user;
        c.code = requiredText(row, "code", "invite_codes");
        c.label = nullableText(row, "label", "invite_codes");
        c.usesCount = nullableInteger(row, "uses_count", "invite_codes").value_or(0);
        c.maxUses = nullableInteger(row, "max_uses", "invite_codes");
        c.isActive = true;
        const auto created = parseIso8601Ms(requiredText(row, "created_at", "invite_codes"));
        if (!created) throw MentorAnswerError("invite_codes answer: \"created_at\" is not a date-time");
        c.createdAt = *created / 1000;
        db::inviteCodesTable().upsert(self->_db->connection(), c);
      }
    } catch (...) {
      return done(std::nullopt, std::current_exception());
    }
    if (!id.empty()) return readLocal(id);
    self->createInviteCode([done, readLocal](const Json& response, std::exception_ptr error) {
      if (error) return done(std::nullopt, error);
      readLocal(response.at("id").get<std::string>());  // read strictly by createInviteCode
    });
  });
}

// ---------------------------------------------------------------- lifecycle

void MentorService::hardDeleteRelationshipLocal(db::AppDatabase& db, const std::string& relationshipId) {
  db.transaction([&] {
    auto& conn = db.connection();
    db::sharedTradeSheetsTable().deleteWhere(conn, "connection_id = ?", relationshipId);
    db::sharedSetupsTable().deleteWhere(conn, "connection_id = ?", relationshipId);
    db::sharedStudiesTable().deleteWhere(conn, "connection_id = ?", relationshipId);
    db::mentorRelationshipsTable().deleteWhere(conn, "id = ?", relationshipId);
  });
}

void MentorService::_lifecycleRemoval(const std::string& action, const std::string& relationshipId, bool wide,
                                      Done done) {
  auto self = shared_from_this();
  auto gone = [wide](const std::string& text) {
    const std::string lower = mentorLower(text);
    return lower.find("already disconnected") != std::string::npos ||
           (wide && lower.find("not found") != std::string::npos);
  };
  _invoke(action, Json{{"relationshipId", relationshipId}},
          [self, action, relationshipId, wide, gone, done](const Json& response, std::exception_ptr error) {
            if (error) {
              bool qualifies = false;
              try {
                std::rethrow_exception(error);
              } catch (const MentorFunctionError& e) {
                qualifies = (e.status() == 409 || (wide && e.status() == 404)) && gone(e.details());
              } catch (...) {
              }
              if (!qualifies) return finish(done, error);
            } else if (const auto it = response.find("error"); it != response.end()) {
              const std::string text = mentorText(*it);
              // An empty error still fails, with a message the screen can show.
              if (!gone(text)) return finish(done, mentorFailure(text.empty() ? action + " failed" : text));
            }
            try {
              hardDeleteRelationshipLocal(*self->_db, relationshipId);
            } catch (...) {
              return finish(done, std::current_exception());
            }
            finish(done, nullptr);
          });
}

void MentorService::disconnect(const std::string& relationshipId, Done done) {
  _lifecycleRemoval("disconnect", relationshipId, false, std::move(done));
}

void MentorService::deleteRelationship(const std::string& relationshipId, Done done) {
  _lifecycleRemoval("delete-relationship", relationshipId, true, std::move(done));
}

void MentorService::reconnect(const std::string& relationshipId, ResponseDone done) {
  auto self = shared_from_this();
  _invoke("reconnect", Json{{"relationshipId", relationshipId}},
          [self, relationshipId, done](const Json& response, std::exception_ptr error) {
            if (!error) error = errorKeyFailure(response);
            if (error) return done(response, error);
            try {
              const std::string newId = requiredText(response, "relationshipId", "reconnect");
              const std::string mentorId = requiredText(response, "mentorId", "reconnect");
              const std::string menteeId = requiredText(response, "menteeId", "reconnect");
              const std::string code = nullableText(response, "inviteCode", "reconnect").value_or("");
              const auto old = self->_db->mentoringDao().getRelationshipRaw(relationshipId);
              const int64_t now = nowSeconds();
              db::mentorRelationshipsTable().upsert(
                  self->_db->connection(), newRelationshipRow(newId, mentorId, menteeId, code, "pending_mentor_reconnect",
                                                              old ? old->hideDollars : false, now));
            } catch (...) {
              return done(response, std::current_exception());
            }
            done(response, nullptr);
          });
}

namespace {
void setRelationshipActive(db::AppDatabase& db, const std::string& id, int64_t now) {
  db::MentorRelationshipsCompanion c;
  c.status = std::string("active");
  c.updatedAt = now;
  db::mentorRelationshipsTable().update(db.connection(), c, "id = ?", id);
}
}  // namespace

namespace {

// The answer handler of a lifecycle call: a failed call or an answer with an "error" key
// fails `done`; otherwise `local` mirrors the outcome into the local tables, and its own
// failure reaches `done`.
MentorService::ResponseDone thenLocal(std::function<void(const MentorService::Json& response)> local,
                                      MentorService::Done done) {
  return [local = std::move(local), done = std::move(done)](const MentorService::Json& response,
                                                            std::exception_ptr error) {
    if (!error) error = errorKeyFailure(response);
    if (error) return finish(done, error);
    try {
      local(response);
    } catch (...) {
      return finish(done, std::current_exception());
    }
    finish(done, nullptr);
  };
}

// The two rejects delete the relationship row alone.
void deleteRelationshipRow(db::AppDatabase& db, const std::string& id) {
  db::mentorRelationshipsTable().deleteWhere(db.connection(), "id = ?", id);
}

}  // namespace

void MentorService::acceptReconnectRequest(const std::string& relationshipId, Done done) {
  auto self = shared_from_this();
  _invoke("accept-reconnect-request", Json{{"relationshipId", relationshipId}},
          thenLocal([self, relationshipId](const Json&) { setRelationshipActive(*self->_db, relationshipId, nowSeconds()); },
                    std::move(done)));
}

void MentorService::rejectReconnectRequest(const std::string& relationshipId, Done done) {
  auto self = shared_from_this();
  _invoke("reject-reconnect-request", Json{{"relationshipId", relationshipId}},
          thenLocal([self, relationshipId](const Json&) { deleteRelationshipRow(*self->_db, relationshipId); },
                    std::move(done)));
}

void MentorService::acceptMentorReconnect(const std::string& relationshipId, Done done) {
  auto self = shared_from_this();
  _invoke("accept-mentor-reconnect", Json{{"relationshipId", relationshipId}},
          thenLocal(
              [self, relationshipId](const Json& response) {
                const std::string mentorId = requiredText(response, "mentorId", "accept-mentor-reconnect");
                const std::string menteeId = requiredText(response, "menteeId", "accept-mentor-reconnect");
                const int64_t now = nowSeconds();
                auto& db = *self->_db;
                const auto others = db::mentorRelationshipsTable().select(
                    db.connection(), "WHERE mentor_id = ? AND student_id = ? AND status = 'active' AND id <> ?",
                    mentorId, menteeId, relationshipId);
                for (const auto& other : others) hardDeleteRelationshipLocal(db, other.id);
                setRelationshipActive(db, relationshipId, now);
                db.mentoringDao().deleteAllHiddenForMentee(mentorId, menteeId);
              },
              std::move(done)));
}

void MentorService::rejectMentorReconnect(const std::string& relationshipId, Done done) {
  auto self = shared_from_this();
  _invoke("reject-mentor-reconnect", Json{{"relationshipId", relationshipId}},
          thenLocal([self, relationshipId](const Json&) { deleteRelationshipRow(*self->_db, relationshipId); },
                    std::move(done)));
}

void MentorService::pullMenteeData(const std::string& connectionId, ResponseDone done) {
  auto fail = [done](std::exception_ptr error) {
    debugLogLine("MentorService.pullMenteeData error: " + errorText(error));
    done(Json(), error);
  };
  if (!_client || !userId()) return fail(mentorFailure(kNotAuthenticated));
  Json args = Json::object();
  args["p_connection_id"] = connectionId;
  args["p_last_pulled_at"] = kPullCursor;
  _client->rpc("mentor_pull", args, [done, fail](const backend::CloudReply& reply) {
    if (!reply.ok()) {
      const std::string text = reply.error->message.empty() ? reply.raw : reply.error->message;
      return fail(std::make_exception_ptr(MentorFunctionError(reply.error->status, text)));
    }
    if (!reply.body.is_object())
      return fail(std::make_exception_ptr(MentorAnswerError(std::string("mentor_pull answered ") +
                                                            reply.body.type_name() + ", not an object")));
    done(reply.body, nullptr);
  });
}

void MentorService::pullMenteeSnapshot(const std::string& connectionId, SnapshotDone done) {
  auto fail = [done](std::exception_ptr error) {
    debugLogLine("MentorService.pullMenteeData error: " + errorText(error));
    done(nullptr, error);
  };
  if (!_client || !userId()) return fail(mentorFailure(kNotAuthenticated));
  Json args = Json::object();
  args["p_connection_id"] = connectionId;
  args["p_last_pulled_at"] = kPullCursor;
  _client->rpcRaw("mentor_pull", args, [done, fail, prepare = _snapshotPrepare](backend::CloudReply reply) {
    if (!reply.ok()) {
      const std::string text = reply.error->message.empty() ? reply.raw : reply.error->message;
      return fail(std::make_exception_ptr(MentorFunctionError(reply.error->status, text)));
    }
    // Tens of megabytes: moved to the worker, never copied on this thread.
    auto raw = std::make_shared<std::string>(std::move(reply.raw));
    workerPool().start([raw, done, prepare]() mutable {
      mentoring::MenteeSnapshotPtr snapshot;
      std::exception_ptr error;
      try {
        snapshot = mentoring::parseMenteeSnapshot(*raw);
      } catch (const std::exception& e) {
        error = std::make_exception_ptr(MentorAnswerError(e.what()));
      }
      raw.reset();
      // What the caller derives from it is made here too; a failure there only means the
      // first reader makes it instead.
      if (snapshot && prepare) {
        try {
          prepare(*snapshot);
        } catch (const std::exception& e) {
          debugLogLine(std::string("MentorService.pullMenteeData prepare failed: ") + e.what());
        }
      }
      // Back on the application's thread, where the caller's state lives.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [snapshot = std::move(snapshot), error, done = std::move(done)] {
            if (error) debugLogLine("MentorService.pullMenteeData error: " + errorText(error));
            done(snapshot, error);
          },
          Qt::QueuedConnection);
    });
  });
}

int MentorService::upsertPulledComments(db::AppDatabase& db, const Json& comments) {
  if (!comments.is_array() || comments.empty()) return 0;
  struct PulledComment {
    std::string id, tradeId, authorId, content;
    int64_t createdAt = 0, updatedAt = 0;
  };
  std::vector<PulledComment> rows;
  rows.reserve(comments.size());
  auto text = [](const Json& row, const char* key) -> std::optional<std::string> {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  for (const Json& row : comments) {
    if (!row.is_object()) continue;
    auto id = text(row, "id"), tradeId = text(row, "trade_id"), authorId = text(row, "author_id"),
         content = text(row, "content"), created = text(row, "created_at"), updated = text(row, "updated_at");
    if (!id || !tradeId || !authorId || !content || !created || !updated) continue;
    const auto createdMs = parseIso8601Ms(*created), updatedMs = parseIso8601Ms(*updated);
    if (!createdMs || !updatedMs) continue;
    rows.push_back({std::move(*id), std::move(*tradeId), std::move(*authorId), std::move(*content),
                    *createdMs / 1000, *updatedMs / 1000});
  }
  if (rows.empty()) return 0;
  db.withForeignKeysOff([&] {
    auto& conn = db.connection();
    for (const auto& r : rows)
      conn.run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(id) DO UPDATE SET content = excluded.content, "
               "updated_at = excluded.updated_at WHERE excluded.updated_at >= trade_comments.updated_at",
               r.id, r.tradeId, r.authorId, r.content, r.createdAt, r.updatedAt);
  });
  return static_cast<int>(rows.size());
}

// ---------------------------------------------------------------- backend writes

void MentorService::_upsertOrQueue(const std::string& table, const Json& row, const std::string& logPrefix,
                                   Done done) {
  const std::string id = row.value("id", std::string());
  auto queue = [sync = _sync, table, id, logPrefix, done](const std::string& error) {
    debugLogLine(logPrefix + error);
    // The outbox's normal push sends the local row again later.
    if (sync) {
      try {
        sync->enqueueRecord(table, id);
      } catch (const std::exception& e) {
        debugLogLine(logPrefix + "queueing failed: " + e.what());
      }
    }
    finish(done, mentorFailure(error));
  };
  if (!_client) return queue(kNotAuthenticated);
  _client->insert(
      backend::RestQuery(table).onConflict("id"), row,
      [queue, done](const backend::CloudReply& reply) {
        if (!reply.ok()) return queue(reply.error->message.empty() ? reply.raw : reply.error->message);
        finish(done, nullptr);
      },
      true);
}

void MentorService::_updateRelationship(const std::string& relationshipId, const Json& patch,
                                        const std::string& logPrefix) {
  auto queue = [sync = _sync, relationshipId, logPrefix](const std::string& error) {
    debugLogLine(logPrefix + error);
    if (sync) {
      try {
        sync->enqueueRecord("mentor_relationships", relationshipId);
      } catch (const std::exception& e) {
        debugLogLine(logPrefix + "queueing failed: " + e.what());
      }
    }
  };
  if (!_client) return queue(kNotAuthenticated);
  _client->update(backend::RestQuery("mentor_relationships").eq("id", relationshipId), patch,
                  [queue](const backend::CloudReply& reply) {
                    if (!reply.ok()) queue(reply.error->message.empty() ? reply.raw : reply.error->message);
                  });
}

// ---------------------------------------------------------------- pushing shared items

namespace {

// Rows per upsert: a sheet of thousands of trades goes in a few requests, each well inside
// the server's body limit and statement time.
constexpr size_t kShareRowsPerRequest = 500;
// A request the server did not answer, or answered busy or broken (a restart), is sent
// again after these waits; then the share fails and its row is never written.
constexpr int kShareRetryDelaysMs[] = {500, 1500, 4000};

bool transientFailure(const backend::CloudError& error) {
  return error.status == 0 || error.status == 429 || error.status >= 500;
}

std::string replyText(const backend::CloudReply& reply) {
  if (!reply.error) return {};
  return reply.error->message.empty() ? reply.raw : reply.error->message;
}

// One collection's running count as steps of rows added.
MentorService::Progress stepsOf(std::function<void(size_t added)> added) {
  if (!added) return {};
  auto before = std::make_shared<size_t>(0);
  return [added = std::move(added), before](size_t sent, size_t) {
    if (sent > *before) added(sent - *before);
    *before = sent;
  };
}

void addTemplateRows(db::AppDatabase& db, const std::string& templateId, RowList& rows) {
  rows.emplace_back("table_templates", templateId);
  for (const auto& column : db.templateDao().getColumnsForTemplate(templateId))
    rows.emplace_back("template_columns", column.id);
}

// What sharing a setup or a study sends, in two steps each: the item's own rows, then, once
// its pictures are uploaded, the rows that name them.
RowList setupRows(const std::string& setupId) { return RowList{{"setups", setupId}}; }

RowList setupImageRows(db::AppDatabase& db, const std::string& setupId) {
  RowList rows;
  for (const auto& image : db.setupsDao().getImagesForSetup(setupId)) rows.emplace_back("setup_images", image.id);
  return rows;
}

RowList studyRows(db::AppDatabase& db, const std::string& studyId) {
  RowList head;
  if (const auto study = db.researchDao().getStudyRaw(studyId)) {
    addTemplateRows(db, study->templateId, head);
    if (study->groupId) head.emplace_back("research_groups", *study->groupId);
  }
  head.emplace_back("research_studies", studyId);
  return head;
}

RowList studyEntryRows(db::AppDatabase& db, const std::string& studyId) {
  RowList rows;
  for (const auto& entry : db.researchDao().getEntriesForStudy(studyId)) rows.emplace_back("research_entries", entry.id);
  return rows;
}

}  // namespace

// The cloud forms of a list of rows, grouped into requests of one table each, and where the
// sending stands.
struct MentorService::RowBatches {
  struct Batch {
    std::string table;
    Json rows = Json::array();
  };
  std::vector<Batch> batches;
  size_t at = 0;
  size_t tries = 0;
  size_t sent = 0;
  size_t total = 0;
  Progress progress;
  Done done;
};

void MentorService::_pushCollected(std::function<RowList()> collect, Progress progress, Done next) {
  if (!_syncEnabled()) return next(nullptr);
  auto self = shared_from_this();
  // The reads grow with the sheet: all of them on a worker, the UI thread only sends.
  workerPool().start([self, collect = std::move(collect), progress = std::move(progress),
                      next = std::move(next)]() mutable {
    auto job = std::make_shared<RowBatches>();
    std::exception_ptr error;
    try {
      std::map<std::string, size_t> open;  // table -> its batch being filled
      for (const auto& [table, id] : collect()) {
        auto row = self->_sync->_readLocalRecord(table, id);
        if (!row) continue;  // gone meanwhile, or not a synced table: nothing to send
        auto it = open.find(table);
        if (it == open.end() || job->batches[it->second].rows.size() >= kShareRowsPerRequest) {
          job->batches.push_back({table, Json::array()});
          it = open.insert_or_assign(table, job->batches.size() - 1).first;
        }
        job->batches[it->second].rows.push_back(std::move(*row));
        ++job->total;
      }
    } catch (...) {
      error = std::current_exception();
    }
    job->progress = std::move(progress);
    job->done = std::move(next);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, job, error] {
          if (error) return finish(job->done, error);
          self->_sendBatch(job);
        },
        Qt::QueuedConnection);
  });
}

void MentorService::_sendBatch(std::shared_ptr<RowBatches> job) {
  if (job->at >= job->batches.size()) return finish(job->done, nullptr);
  if (!_client || !_syncEnabled()) return finish(job->done, mentorFailure(kNotAuthenticated));
  auto self = shared_from_this();
  const auto& batch = job->batches[job->at];
  _client->insert(
      backend::RestQuery(batch.table).onConflict(SyncService::conflictColumn(batch.table)), batch.rows,
      [self, job](const backend::CloudReply& reply) {
        auto& batch = job->batches[job->at];
        if (reply.ok()) {
          job->sent += batch.rows.size();
          batch.rows = Json::array();  // sent: its memory goes
          ++job->at;
          job->tries = 0;
          if (job->progress) job->progress(job->sent, job->total);
          return self->_sendBatch(job);
        }
        if (transientFailure(*reply.error)) {
          if (job->tries >= std::size(kShareRetryDelaysMs)) {
            debugLogLine("MentorService share push failed: " + batch.table + ": " + replyText(reply));
            return finish(job->done, std::make_exception_ptr(MentorFunctionError(reply.error->status, replyText(reply))));
          }
          const int wait = kShareRetryDelaysMs[job->tries++];
          QTimer::singleShot(wait, QCoreApplication::instance(), [self, job] { self->_sendBatch(job); });
          return;
        }
        // The server turned the request away for some of its rows (a later edit in the cloud,
        // a row its rules refuse): each row alone, so the others still go.
        self->_sendRowsOneByOne(job, 0);
      },
      true);
}

void MentorService::_sendRowsOneByOne(std::shared_ptr<RowBatches> job, size_t row) {
  auto& batch = job->batches[job->at];
  if (row >= batch.rows.size()) {
    job->sent += batch.rows.size();
    batch.rows = Json::array();
    ++job->at;
    if (job->progress) job->progress(job->sent, job->total);
    return _sendBatch(job);
  }
  if (!_client) return finish(job->done, mentorFailure(kNotAuthenticated));
  auto self = shared_from_this();
  _client->insert(
      backend::RestQuery(batch.table).onConflict(SyncService::conflictColumn(batch.table)), batch.rows[row],
      [self, job, row](const backend::CloudReply& reply) {
        if (!reply.ok()) {
          const auto& batch = job->batches[job->at];
          if (transientFailure(*reply.error))
            return finish(job->done, std::make_exception_ptr(MentorFunctionError(reply.error->status, replyText(reply))));
          const Json& sent = batch.rows[row];
          const char* key = SyncService::conflictColumn(batch.table);
          debugLogLine("MentorService share push: " + batch.table + "/" + mentorText(sent.value(key, Json())) +
                       " refused: " + replyText(reply));
        }
        self->_sendRowsOneByOne(job, row + 1);
      },
      true);
}

void MentorService::_ensureSheetInCloud(const std::string& sheetId, Progress progress, Done next) {
  if (!_syncEnabled()) return next(nullptr);
  auto self = shared_from_this();
  auto tradeIds = std::make_shared<std::vector<std::string>>();
  _pushCollected(
      [self, sheetId, tradeIds] {
        RowList head;
        if (const auto sheet = self->_db->sheetsDao().getSheet(sheetId)) {
          addTemplateRows(*self->_db, sheet->templateId, head);
          head.emplace_back("sheets", sheetId);
        }
        for (const auto& trade : self->_db->tradesDao().getTradesForSheet(sheetId)) tradeIds->push_back(trade.id);
        return head;
      },
      {},
      [self, tradeIds, progress, next](std::exception_ptr error) {
        if (error) return next(error);
        auto pushTrades = [self, tradeIds, progress, next] {
          self->_pushCollected(
              [self, tradeIds] {
                RowList rows;
                rows.reserve(tradeIds->size() * 3);
                for (const auto& id : *tradeIds) {
                  rows.emplace_back("trades", id);
                  rows.emplace_back("trade_stats_data", id);
                  for (const auto& image : self->_db->tradeImagesDao().getImagesForTrade(id))
                    rows.emplace_back("trade_images", image.id);
                }
                return rows;
              },
              progress, next);
        };
        const auto user = self->userId();
        if (tradeIds->empty() || !self->_imageSync || !user) return pushTrades();
        self->_imageSync->uploadTradeImages(*user, *tradeIds, [pushTrades](int, std::exception_ptr) { pushTrades(); });
      });
}

void MentorService::_ensureSetupInCloud(const std::string& setupId, RowsSent sent, Done next) {
  if (!_syncEnabled()) return next(nullptr);
  auto self = shared_from_this();
  _pushCollected([setupId] { return setupRows(setupId); }, stepsOf(sent),
                 [self, setupId, sent, next](std::exception_ptr error) {
                   if (error) return next(error);
                   auto pushImages = [self, setupId, sent, next] {
                     self->_pushCollected([self, setupId] { return setupImageRows(*self->_db, setupId); },
                                          stepsOf(sent), next);
                   };
                   const auto user = self->userId();
                   if (!self->_imageSync || !user) return pushImages();
                   self->_imageSync->uploadSetupImages(*user, {setupId},
                                                       [pushImages](int, std::exception_ptr) { pushImages(); });
                 });
}

void MentorService::_ensureStudyInCloud(const std::string& studyId, RowsSent sent, Done next) {
  if (!_syncEnabled()) return next(nullptr);
  auto self = shared_from_this();
  _pushCollected(
      [self, studyId] { return studyRows(*self->_db, studyId); }, stepsOf(sent),
      [self, studyId, sent, next](std::exception_ptr error) {
        if (error) return next(error);
        auto pushEntries = [self, studyId, sent, next] {
          self->_pushCollected([self, studyId] { return studyEntryRows(*self->_db, studyId); }, stepsOf(sent), next);
        };
        const auto user = self->userId();
        if (!self->_imageSync || !user) return pushEntries();
        self->_imageSync->uploadStudyScreenshots(*user, {studyId},
                                                 [pushEntries](int, std::exception_ptr) { pushEntries(); });
      });
}

// ---------------------------------------------------------------- sheet shares

void MentorService::_checkSheetShare(const std::string& shareId, const std::string& relationshipId,
                                     const std::string& sheetId) {
  if (!_db) throw std::runtime_error(kNotAuthenticated);
  // A sheet deleted while the dialog was open: nothing is stored or sent for it.
  if (!_db->sheetsDao().getSheet(sheetId)) throw std::runtime_error("The sheet no longer exists");
  // The local row is written only once the cloud holds the share, but whatever would refuse
  // it (the sheet shared on the relationship already, a relationship that is gone) refuses
  // the share now, before anything is sent.
  struct DryRun {};
  try {
    _db->transaction([&] {
      _db->mentoringDao().setSheetSharing(shareId, relationshipId, sheetId);
      throw DryRun{};
    });
  } catch (const DryRun&) {
  }
}

void MentorService::_storeSheetShare(const std::string& shareId, const std::string& relationshipId,
                                     const std::string& sheetId, int64_t createdAt) {
  _db->transaction([&] {
    // The cloud holds this row for the pair: any other local row of it is stale.
    db::sharedTradeSheetsTable().deleteWhere(_db->connection(), "connection_id = ? AND sheet_id = ? AND id <> ?",
                                             relationshipId, sheetId, shareId);
    _db->mentoringDao().setSheetSharing(shareId, relationshipId, sheetId);
    db::SharedTradeSheetsCompanion c;
    c.createdAt = createdAt;
    db::sharedTradeSheetsTable().update(_db->connection(), c, "id = ?", shareId);
  });
}

void MentorService::_sheetShareFailed(const std::string& relationshipId) {
  if (!_db) return;
  // A relationship left without sheet rows but marked as sharing trades would count every
  // sheet as shared; the flag goes as it does when the last share is withdrawn.
  bool cleared = false;
  try {
    _db->transaction([&] {
      const auto rel = _db->mentoringDao().getRelationshipRaw(relationshipId);
      if (!rel || !rel->shareTrades) return;
      if (db::sharedTradeSheetsTable().count(_db->connection(), "connection_id = ?", relationshipId) > 0) return;
      db::MentorRelationshipsCompanion c;
      c.shareTrades = false;
      c.updatedAt = nowSeconds();
      db::mentorRelationshipsTable().update(_db->connection(), c, "id = ?", relationshipId);
      cleared = true;
    });
  } catch (const std::exception& e) {
    debugLogLine(std::string("MentorService.setSheetSharing: ") + e.what());
  }
  if (cleared)
    _updateRelationship(relationshipId, Json{{"updated_at", mentorIso(nowSeconds())}, {"share_trades", false}},
                        "MentorService.setSheetSharing: ");
}

void MentorService::_sendSheetShareRow(Json row, size_t tries, std::function<void(const backend::CloudReply&)> onReply) {
  if (!_client) {
    backend::CloudReply none;
    none.error = backend::CloudError{};
    none.error->message = kNotAuthenticated;
    return onReply(none);
  }
  auto self = shared_from_this();
  _client->insert(
      backend::RestQuery("shared_trade_sheets").onConflict("id"), row,
      [self, row, tries, onReply](const backend::CloudReply& reply) {
        if (!reply.ok() && transientFailure(*reply.error) && tries < std::size(kShareRetryDelaysMs)) {
          QTimer::singleShot(kShareRetryDelaysMs[tries], QCoreApplication::instance(),
                             [self, row, tries, onReply] { self->_sendSheetShareRow(row, tries + 1, onReply); });
          return;
        }
        onReply(reply);
      },
      true);
}

void MentorService::_continueSheetShare(const std::string& shareId, const std::string& relationshipId,
                                        const std::string& sheetId, int64_t createdAt, Done done, Progress progress) {
  auto self = shared_from_this();
  // Nothing of a share that did not complete stays marked here: the next share sends it all again.
  Done failed = [self, relationshipId, done](std::exception_ptr error) {
    self->_sheetShareFailed(relationshipId);
    finish(done, error);
  };
  _ensureSheetInCloud(sheetId, std::move(progress), [self, shareId, relationshipId, sheetId, createdAt, done, failed](std::exception_ptr error) {
    if (error) return failed(error);
    try {
      self->updateShareSettings(relationshipId);
    } catch (...) {
      return failed(std::current_exception());
    }
    Json row = Json::object();
    row["id"] = shareId;
    row["connection_id"] = relationshipId;
    row["sheet_id"] = sheetId;
    row["is_shared"] = true;
    row["created_at"] = mentorIso(createdAt);
    self->_sendSheetShareRow(
        row, 0, [self, shareId, relationshipId, sheetId, createdAt, done, failed](const backend::CloudReply& reply) {
          if (reply.ok()) {
            // The cloud holds the share and all its rows: only now is it shared here.
            try {
              self->_storeSheetShare(shareId, relationshipId, sheetId, createdAt);
            } catch (...) {
              return failed(std::current_exception());
            }
            return finish(done, nullptr);
          }
          // Another device shared the same sheet on the relationship first: the sheet is
          // shared, under that device's row, which this one takes over.
          if (reply.error->code == "23505")
            return self->_adoptCloudSheetShare(relationshipId, sheetId, createdAt, done, failed);
          const std::string text = replyText(reply);
          debugLogLine("MentorService.setSheetSharing push error: " + text);
          failed(mentorFailure(text));
        });
  });
}

void MentorService::_adoptCloudSheetShare(const std::string& relationshipId, const std::string& sheetId,
                                          int64_t createdAt, Done done, Done failed) {
  auto self = shared_from_this();
  _client->select(
      backend::RestQuery("shared_trade_sheets").select("id,created_at").eq("connection_id", relationshipId).eq("sheet_id", sheetId),
      [self, relationshipId, sheetId, createdAt, done, failed](const backend::CloudReply& reply) {
        const std::string cloudId =
            reply.ok() && reply.body.is_array() && !reply.body.empty() ? mentorText(reply.body[0].value("id", Json())) : "";
        if (cloudId.empty()) {
          const std::string error = reply.ok() ? "the sheet's share row is taken but cannot be read" : replyText(reply);
          debugLogLine("MentorService.setSheetSharing push error: " + error);
          return failed(mentorFailure(error));
        }
        try {
          self->_storeSheetShare(cloudId, relationshipId, sheetId, createdAt);
        } catch (...) {
          return failed(std::current_exception());
        }
        finish(done, nullptr);
      });
}

void MentorService::setSheetSharing(const std::string& shareId, const std::string& relationshipId,
                                    const std::string& sheetId, Done done, Progress progress) {
  try {
    _checkSheetShare(shareId, relationshipId, sheetId);
  } catch (...) {
    return finish(done, std::current_exception());
  }
  _continueSheetShare(shareId, relationshipId, sheetId, nowSeconds(), std::move(done), std::move(progress));
}

void MentorService::setSheetSharing(const std::string& shareId, const std::string& relationshipId,
                                    const std::string& sheetId) {
  _checkSheetShare(shareId, relationshipId, sheetId);
  // A failure later on is logged; the sheet then stays unshared here.
  _continueSheetShare(shareId, relationshipId, sheetId, nowSeconds(), {}, {});
}

void MentorService::updateShareSettings(const std::string& relationshipId) {
  if (!_db) throw std::runtime_error(kNotAuthenticated);
  const int64_t now = nowSeconds();
  db::MentorRelationshipsCompanion c;
  c.shareTrades = true;
  c.updatedAt = now;
  db::mentorRelationshipsTable().update(_db->connection(), c, "id = ?", relationshipId);
  _updateRelationship(relationshipId, Json{{"updated_at", mentorIso(now)}, {"share_trades", true}},
                      "MentorService.updateShareSettings push error: ");
}

std::optional<std::string> MentorService::_removeSheetLocal(const std::string& shareId) {
  if (!_db) throw std::runtime_error(kNotAuthenticated);
  std::optional<std::string> lastOf;  // the relationship whose last sheet share this was
  _db->transaction([&] {
    const auto row = _db->mentoringDao().getSharedTradeSheetRaw(shareId);
    db::sharedTradeSheetsTable().deleteWhere(_db->connection(), "id = ?", shareId);
    if (row && db::sharedTradeSheetsTable().count(_db->connection(), "connection_id = ?", row->connectionId) == 0) {
      // Without a row left, the flag would make every sheet count as shared again.
      db::MentorRelationshipsCompanion c;
      c.shareTrades = false;
      c.updatedAt = nowSeconds();
      db::mentorRelationshipsTable().update(_db->connection(), c, "id = ?", row->connectionId);
      lastOf = row->connectionId;
    }
  });
  return lastOf;
}

void MentorService::_removeSheetRemote(const std::string& shareId, const std::optional<std::string>& lastOf,
                                       Done done) {
  if (lastOf)
    _updateRelationship(*lastOf, Json{{"updated_at", mentorIso(nowSeconds())}, {"share_trades", false}},
                        "MentorService.removeSharedSheet: ");
  _removeShare("shared_trade_sheets", "MentorService.removeSharedSheet: ", shareId, std::move(done));
}

void MentorService::removeSharedSheet(const std::string& shareId, Done done) {
  std::optional<std::string> lastOf;
  try {
    lastOf = _removeSheetLocal(shareId);
  } catch (...) {
    return finish(done, std::current_exception());
  }
  _removeSheetRemote(shareId, lastOf, std::move(done));
}

void MentorService::removeSharedSheet(const std::string& shareId) {
  // The backend's failure is logged on its way.
  _removeSheetRemote(shareId, _removeSheetLocal(shareId), {});
}

void MentorService::_removeShare(const char* table, const char* logPrefix, const std::string& shareId, Done done) {
  if (!_client) {
    debugLogLine(std::string(logPrefix) + kNotAuthenticated);
    return finish(done, mentorFailure(kNotAuthenticated));
  }
  const std::string prefix = logPrefix;
  _client->remove(backend::RestQuery(table).eq("id", shareId), [prefix, done](const backend::CloudReply& reply) {
    if (reply.ok()) return finish(done, nullptr);
    const std::string error = reply.error->message.empty() ? reply.raw : reply.error->message;
    debugLogLine(prefix + error);
    finish(done, std::make_exception_ptr(MentorFunctionError(reply.error->status, error)));
  });
}

// ---------------------------------------------------------------- setup and study shares

struct MentorService::ShareJob {
  std::string table, key, log, relationshipId;
  std::vector<std::string> ids;
  int64_t now = 0;
  Done done;
  std::exception_ptr backendError;  // the last failed backend write (queued, and reported)
  Progress progress;
  size_t sent = 0, total = 0;  // the items' rows
};

void MentorService::_shareItems(const char* table, const char* itemKey, const char* logName,
                                std::string relationshipId, std::vector<std::string> itemIds, Done done,
                                Progress progress) {
  if (!_db) return finish(done, mentorFailure(kNotAuthenticated));
  size_t total = 0;
  if (progress && _syncEnabled()) {
    // The rows each item's push will send, counted here so the count has its end from the
    // start.
    try {
      const bool studies = std::string(table) == "shared_studies";
      for (const auto& id : itemIds)
        total += studies ? studyRows(*_db, id).size() + studyEntryRows(*_db, id).size()
                         : setupRows(id).size() + setupImageRows(*_db, id).size();
    } catch (const std::exception& e) {
      debugLogLine(std::string("MentorService.") + logName + ": rows not counted: " + e.what());
      total = 0;
    }
  }
  auto job = std::make_shared<ShareJob>();
  job->table = table;
  job->key = itemKey;
  job->log = std::string("MentorService.") + logName + " push error: ";
  job->relationshipId = std::move(relationshipId);
  job->ids = std::move(itemIds);
  job->now = nowSeconds();  // one instant for the whole call
  job->done = std::move(done);
  job->progress = std::move(progress);
  job->total = total;
  if (job->progress) job->progress(0, total);
  _shareItemAt(job, 0);
}

void MentorService::_shareItemAt(std::shared_ptr<ShareJob> job, size_t at) {
  if (at >= job->ids.size()) return finish(job->done, job->backendError);
  const bool studies = job->table == "shared_studies";
  const std::string itemId = job->ids[at];
  const std::string shareId = newUlid();
  try {
    auto& conn = _db->connection();
    if (studies) {
      db::SharedStudiesCompanion c;
      c.id = shareId, c.connectionId = job->relationshipId, c.studyId = itemId, c.createdAt = job->now;
      db::sharedStudiesTable().upsert(conn, c);
    } else {
      db::SharedSetupsCompanion c;
      c.id = shareId, c.connectionId = job->relationshipId, c.setupId = itemId, c.createdAt = job->now;
      db::sharedSetupsTable().upsert(conn, c);
    }
  } catch (...) {
    return finish(job->done, std::current_exception());
  }
  auto self = shared_from_this();
  auto pushed = [self, job, at, shareId, itemId](std::exception_ptr error) {
    // The item's rows stay in the outbox; the share row goes the same way (logged and queued
    // behind them), so the share still reaches the mentor once the server answers again.
    if (error) job->backendError = error;
    Json row = Json::object();
    row["id"] = shareId;
    row["connection_id"] = job->relationshipId;
    row[job->key] = itemId;
    row["created_at"] = mentorIso(job->now);
    // A failed upsert is logged and queued, and the next item goes on; the caller hears of
    // it at the end, so the screen does not report a share the mentor cannot see yet.
    self->_upsertOrQueue(job->table, row, job->log, [self, job, at](std::exception_ptr error) {
      if (error) job->backendError = error;
      self->_shareItemAt(job, at + 1);
    });
  };
  RowsSent sent;
  if (job->progress)
    sent = [job](size_t added) {
      job->sent += added;
      job->progress(job->sent, std::max(job->total, job->sent));
    };
  if (studies)
    _ensureStudyInCloud(itemId, sent, pushed);
  else
    _ensureSetupInCloud(itemId, sent, pushed);
}

void MentorService::shareSetups(const std::string& relationshipId, const std::vector<std::string>& setupIds,
                                Done done, Progress progress) {
  _shareItems("shared_setups", "setup_id", "shareSetups", relationshipId, setupIds, std::move(done),
              std::move(progress));
}

void MentorService::shareStudies(const std::string& relationshipId, const std::vector<std::string>& studyIds,
                                 Done done, Progress progress) {
  _shareItems("shared_studies", "study_id", "shareStudies", relationshipId, studyIds, std::move(done),
              std::move(progress));
}

void MentorService::removeSharedSetup(const std::string& shareId, Done done) {
  try {
    if (!_db) throw std::runtime_error(kNotAuthenticated);
    _db->mentoringDao().deleteSharedSetup(shareId);
  } catch (...) {
    return finish(done, std::current_exception());
  }
  _removeShare("shared_setups", "MentorService.removeSharedSetup push error: ", shareId, std::move(done));
}

void MentorService::removeSharedStudy(const std::string& shareId, Done done) {
  try {
    if (!_db) throw std::runtime_error(kNotAuthenticated);
    _db->mentoringDao().deleteSharedStudy(shareId);
  } catch (...) {
    return finish(done, std::current_exception());
  }
  _removeShare("shared_studies", "MentorService.removeSharedStudy push error: ", shareId, std::move(done));
}

void MentorService::saveMentorNotes(const std::string& relationshipId, const std::optional<std::string>& notes,
                                    Done done) {
  if (!_db) throw std::runtime_error(kNotAuthenticated);
  _db->mentoringDao().updateMentorNotes(relationshipId, notes);
  Json patch = Json::object();
  patch["mentor_notes"] = notes ? Json(*notes) : Json(nullptr);
  patch["updated_at"] = mentorIso(nowSeconds());
  _updateRelationship(relationshipId, patch, "MentorService.saveMentorNotes push error: ");
  finish(done, nullptr);
}

// ---------------------------------------------------------------- comments

void MentorService::deleteCommentNotificationsForTrade(const std::string& tradeId) {
  const auto user = userId();
  if (!user) return;
  _client->remove(backend::RestQuery("comment_notifications").eq("trade_id", tradeId).eq("recipient_id", *user),
                  [](const backend::CloudReply&) {});
}

void MentorService::pushComment(const db::TradeComment& comment) {
  Json row = Json::object();
  row["id"] = comment.id;
  row["trade_id"] = comment.tradeId;
  row["author_id"] = comment.authorId;
  row["content"] = comment.content;
  row["created_at"] = mentorIso(comment.createdAt);
  row["updated_at"] = mentorIso(comment.updatedAt);
  _upsertOrQueue("trade_comments", row, "MentorService.postComment push error: ", {});
}

std::string MentorService::postComment(const std::string& tradeId, const std::string& text) {
  if (const auto tooLong = mentoring::commentTooLong(text)) throw CommentTooLongError(*tooLong);
  const auto user = userId();
  if (!_db || !user) throw std::runtime_error(kNotAuthenticated);
  const db::TradeComment comment = db::MentoringDao::newComment(tradeId, *user, text);
  _db->withForeignKeysOff([&] { _db->mentoringDao().insertComment(comment); });
  pushComment(comment);
  return comment.id;
}

namespace {
// The user's own live comment, or the error that says why not.
void requireOwnComment(db::AppDatabase& db, const std::string& commentId, const std::string& user) {
  const auto row = db.mentoringDao().getCommentRaw(commentId);
  if (!row || row->deletedAt) throw std::runtime_error("Comment not found");
  if (row->authorId != user) throw CommentAuthorError();
}
}  // namespace

void MentorService::editComment(const std::string& commentId, const std::string& text) {
  if (const auto tooLong = mentoring::commentTooLong(text)) throw CommentTooLongError(*tooLong);
  const auto user = userId();
  if (!_db || !user) throw std::runtime_error(kNotAuthenticated);
  requireOwnComment(*_db, commentId, *user);
  if (!_db->mentoringDao().updateCommentContent(commentId, text, *user)) throw std::runtime_error("Comment not found");
  Json patch = Json::object();
  patch["content"] = text;
  patch["updated_at"] = mentorIso(nowSeconds());
  auto sync = _sync;
  _client->update(backend::RestQuery("trade_comments").eq("id", commentId), patch,
                  [sync, commentId](const backend::CloudReply& reply) {
                    if (reply.ok()) return;
                    debugLogLine("MentorService.editComment push error: " + reply.error->message);
                    if (sync) sync->enqueueRecord("trade_comments", commentId);
                  });
}

void MentorService::deleteComment(const std::string& commentId) {
  const auto user = userId();
  if (!_db || !user) throw std::runtime_error(kNotAuthenticated);
  requireOwnComment(*_db, commentId, *user);
  if (!_db->mentoringDao().softDeleteComment(commentId, *user)) throw std::runtime_error("Comment not found");
  const std::string now = mentorIso(nowSeconds());
  Json patch = Json::object();
  patch["deleted_at"] = now;
  patch["updated_at"] = now;
  auto sync = _sync;
  _client->update(backend::RestQuery("trade_comments").eq("id", commentId), patch,
                  [sync, commentId](const backend::CloudReply& reply) {
                    if (reply.ok()) return;
                    debugLogLine("MentorService.deleteComment push error: " + reply.error->message);
                    if (sync) sync->enqueueRecord("trade_comments", commentId);
                  });
}

}  // namespace vp
