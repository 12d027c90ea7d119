#include "pg_connection.h"

#include <libpq-fe.h>

#include <QLoggingCategory>

#include <poll.h>

namespace vp::cloud {

namespace {

Q_LOGGING_CATEGORY(lcDb, "vp.cloud.db")

std::string field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  return value ? std::string(value) : std::string();
}

// libpq's own messages end in a newline; the error bodies should not.
std::string pgConnectionTrimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// One line for the log: libpq writes its hints on lines of their own.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

}  // namespace

PgException::PgException(PgError error, bool connectionLost)
    : std::runtime_error(error.message), _error(std::move(error)), _connectionLost(connectionLost) {}

PgResult::PgResult(pg_result* result) : _result(result, PQclear) {}

int PgResult::rows() const { return _result ? PQntuples(_result.get()) : 0; }
int PgResult::columns() const { return _result ? PQnfields(_result.get()) : 0; }
std::string PgResult::columnName(int column) const {
  return PQfname(_result.get(), column);
}
bool PgResult::isNull(int row, int column) const {
  return PQgetisnull(_result.get(), row, column) != 0;
}
std::string_view PgResult::text(int row, int column) const {
  return {PQgetvalue(_result.get(), row, column),
          static_cast<size_t>(PQgetlength(_result.get(), row, column))};
}
std::optional<std::string> PgResult::value(int row, int column) const {
  if (isNull(row, column)) return std::nullopt;
  return std::string(text(row, column));
}
int64_t PgResult::affectedRows() const {
  if (!_result) return 0;
  const char* count = PQcmdTuples(_result.get());
  return count && *count ? std::stoll(count) : 0;
}

namespace {

// A server that restarted has sent its idle connections a farewell and closed them. libpq
// notices only when it reads the end of the stream, so read what is waiting (never blocking)
// until the socket is quiet or the connection shows as broken.
void dropIfClosedByServer(pg_conn* conn) {
  for (int round = 0; round < 4 && PQstatus(conn) == CONNECTION_OK; ++round) {
    pollfd socket{PQsocket(conn), POLLIN, 0};
    if (::poll(&socket, 1, 0) <= 0) return;
    if (PQconsumeInput(conn) == 0) return;
  }
}

}  // namespace

PgConnection::PgConnection(std::string conninfo, int statementTimeoutMs)
    : _conninfo(std::move(conninfo)), _statementTimeoutMs(statementTimeoutMs) {}

PgConnection::~PgConnection() { close(); }

bool PgConnection::isOpen() const { return _conn && PQstatus(_conn) == CONNECTION_OK; }

void PgConnection::close() {
  if (_conn) PQfinish(_conn);
  _conn = nullptr;
}

void PgConnection::ensureOpen() {
  if (isOpen() && PQtransactionStatus(_conn) == PQTRANS_IDLE) dropIfClosedByServer(_conn);
  if (isOpen()) return;
  close();
  _conn = PQconnectdb(_conninfo.c_str());
  if (PQstatus(_conn) != CONNECTION_OK) {
    PgError error;
    error.sqlstate = "08001";
    error.message = pgConnectionTrimmed(_conn ? PQerrorMessage(_conn) : "out of memory");
    qCWarning(lcDb, "cannot connect to the database: %s", oneLine(error.message).c_str());
    close();
    throw PgException(std::move(error), true);
  }
  // Notices (RAISE NOTICE in migrations) would go to stderr with whatever they carry.
  PQsetNoticeProcessor(_conn, [](void*, const char*) {}, nullptr);
}

namespace {

// A result that is not a success becomes a PgException; a broken connection is closed so
// that the next use opens it again.
PgResult checked(pg_conn*& conn, PGresult* raw, PgConnection& owner) {
  PgResult result(raw);
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  if (!raw && PQstatus(conn) == CONNECTION_OK) {
    // libpq refused to send the statement; the connection is as good as before.
    qCWarning(lcDb, "a statement was not sent: %s",
              oneLine(pgConnectionTrimmed(PQerrorMessage(conn))).c_str());
    throw PgException(PgError{"54000", "The statement could not be sent to the database", {}, {}},
                      false);
  }
  if (!raw || PQstatus(conn) != CONNECTION_OK) {
    PgError error;
    error.sqlstate = raw ? field(raw, PG_DIAG_SQLSTATE) : std::string();
    if (error.sqlstate.empty() || error.sqlstate.rfind("08", 0) != 0) error.sqlstate = "08006";
    error.message = pgConnectionTrimmed(raw ? PQresultErrorMessage(raw) : PQerrorMessage(conn));
    if (error.message.empty()) error.message = pgConnectionTrimmed(PQerrorMessage(conn));
    qCWarning(lcDb, "the database connection broke: %s", oneLine(error.message).c_str());
    owner.close();
    throw PgException(std::move(error), true);
  }
  PgError error{field(raw, PG_DIAG_SQLSTATE), field(raw, PG_DIAG_MESSAGE_PRIMARY),
                field(raw, PG_DIAG_MESSAGE_DETAIL), field(raw, PG_DIAG_MESSAGE_HINT)};
  // Shutdown and crash-recovery errors arrive on a connection that still looks open.
  const bool lost = error.sqlstate.rfind("57P", 0) == 0 || error.sqlstate.rfind("08", 0) == 0;
  if (lost) {
    qCWarning(lcDb, "the database ended the connection: %s %s", error.sqlstate.c_str(),
              oneLine(error.message).c_str());
    owner.close();
  }
  if (error.sqlstate == "57014" && error.hint.empty() &&
      error.message.find("statement timeout") != std::string::npos) {
    error.hint = "The statement ran past the server's time limit; ask for fewer rows or "
                 "narrower filters.";
  }
  throw PgException(std::move(error), lost);
}

}  // namespace

PgResult PgConnection::exec(std::string_view sql, const std::vector<PgParam>& params) {
  if (params.size() > kMaxParams) {
    throw PgException(PgError{"54000", "A statement may carry at most " +
                                           std::to_string(kMaxParams) + " values",
                              {}, {}},
                      false);
  }
  ensureOpen();
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(params.size());
  lengths.reserve(params.size());
  for (const auto& param : params) {
    // Text parameters end at a NUL: a value holding one would reach the server cut short.
    if (param && param->find('\0') != std::string::npos) {
      throw PgException(PgError{"22021", "invalid byte sequence for encoding \"UTF8\": 0x00", {}, {}},
                        false);
    }
    values.push_back(param ? param->data() : nullptr);
    lengths.push_back(param ? static_cast<int>(param->size()) : 0);
  }
  const std::string statement(sql);
  if (_statementTimeoutMs > 0 && PQtransactionStatus(_conn) == PQTRANS_IDLE) {
    return execBounded(statement, values, lengths);
  }
  PGresult* raw = PQexecParams(_conn, statement.c_str(), static_cast<int>(params.size()), nullptr,
                               values.data(), lengths.data(), nullptr, 0);
  return checked(_conn, raw, *this);
}

// The time limit goes into the statement's own transaction, never the session: behind a
// pooler in transaction mode the session is another client's between transactions, and a
// server connection opened anew would not have it. One round trip: the setting and the
// statement are sent together and run as one implicit transaction (a BEGIN among them
// makes it an explicit one that keeps the setting).
PgResult PgConnection::execBounded(const std::string& statement, const std::vector<const char*>& values,
                                   const std::vector<int>& lengths) {
  const std::string limit = std::to_string(_statementTimeoutMs);
  const char* limitValue[] = {limit.c_str()};
  const auto lost = [this](const char* what) {
    PgError error{"08006", pgConnectionTrimmed(PQerrorMessage(_conn)), {}, {}};
    if (error.message.empty()) error.message = what;
    qCWarning(lcDb, "the database connection broke: %s", oneLine(error.message).c_str());
    close();
    return PgException(std::move(error), true);
  };
  if (PQenterPipelineMode(_conn) != 1) throw lost("cannot send statements together");
  const bool sent =
      PQsendQueryParams(_conn, "SELECT set_config('statement_timeout', $1, true)", 1, nullptr,
                        limitValue, nullptr, nullptr, 0) == 1 &&
      PQsendQueryParams(_conn, statement.c_str(), static_cast<int>(values.size()), nullptr,
                        values.data(), lengths.data(), nullptr, 0) == 1 &&
      PQpipelineSync(_conn) == 1;
  if (!sent) throw lost("the statement could not be sent");
  // Each statement's result is followed by a null; the sync's marks the end.
  const auto take = [this]() -> PGresult* {
    PGresult* first = PQgetResult(_conn);
    if (!first) return nullptr;
    while (PGresult* extra = PQgetResult(_conn)) PQclear(extra);
    return first;
  };
  PgResult setting(take());
  PGresult* raw = take();
  PGresult* synced = PQgetResult(_conn);
  const bool ended = PQstatus(_conn) == CONNECTION_OK && synced &&
                     PQresultStatus(synced) == PGRES_PIPELINE_SYNC && PQexitPipelineMode(_conn) == 1;
  PQclear(synced);
  if (!ended) {
    PQclear(raw);
    throw lost("the database connection broke");
  }
  if (raw && PQresultStatus(raw) == PGRES_PIPELINE_ABORTED) {
    // The setting failed; its error is the one to tell.
    PQclear(raw);
    throw lost("the statement's time limit could not be set");
  }
  return checked(_conn, raw, *this);
}

PgResult PgConnection::execScript(std::string_view sql) {
  ensureOpen();
  std::string script;
  if (_statementTimeoutMs > 0 && PQtransactionStatus(_conn) == PQTRANS_IDLE) {
    // Into the script's transaction, as exec does; a BEGIN after it keeps it.
    script = "SELECT set_config('statement_timeout', '" + std::to_string(_statementTimeoutMs) +
             "', true);";
  }
  script += sql;
  return checked(_conn, PQexec(_conn, script.c_str()), *this);
}

}  // namespace vp::cloud
