#pragma once
// One libpq connection, owned by one worker thread at a time. Every value is bound as a text
// parameter; results come back as text, exactly as PostgreSQL wrote them.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vp::cloud {

struct PgError {
  std::string sqlstate;  // e.g. "42501"; "08006" and the like when the connection failed
  std::string message;
  std::string detail;
  std::string hint;
};

class PgException : public std::runtime_error {
 public:
  PgException(PgError error, bool connectionLost);
  const PgError& error() const { return _error; }
  // True when the server could not be reached or the connection broke: the request gets a
  // 503 and the connection is opened again on next use.
  bool connectionLost() const { return _connectionLost; }

 private:
  PgError _error;
  bool _connectionLost;
};

using PgParam = std::optional<std::string>;  // nullopt binds SQL NULL

class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(pg_result* result);
  int rows() const;
  int columns() const;
  std::string columnName(int column) const;
  bool isNull(int row, int column) const;
  std::string_view text(int row, int column) const;  // empty for NULL
  std::optional<std::string> value(int row, int column) const;
  int64_t affectedRows() const;  // INSERT/UPDATE/DELETE count; 0 otherwise

 private:
  std::shared_ptr<pg_result> _result;
};

class PgConnection {
 public:
  static constexpr size_t kMaxParams = 65535;  // what the protocol can carry
  // A statementTimeoutMs above 0 bounds every statement (57014 past it). It is set inside each
  // transaction, so it holds behind a pooler in transaction mode.
  explicit PgConnection(std::string conninfo, int statementTimeoutMs = 0);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Opens (or re-opens a broken) connection; throws PgException(connectionLost) on failure.
  void ensureOpen();
  // Runs one statement with bound text parameters ($1, $2, ...); throws PgException with the
  // server's SQLSTATE, message, detail and hint. More than kMaxParams values are refused
  // (54000) before anything is sent.
  PgResult exec(std::string_view sql, const std::vector<PgParam>& params = {});
  // Runs several statements without parameters (migrations, BEGIN/COMMIT pairs); gives the
  // last statement's result.
  PgResult execScript(std::string_view sql);
  bool isOpen() const;
  void close();
  pg_conn* raw() { return _conn; }

 private:
  PgResult execBounded(const std::string& statement, const std::vector<const char*>& values,
                       const std::vector<int>& lengths);

  std::string _conninfo;
  int _statementTimeoutMs = 0;
  pg_conn* _conn = nullptr;
};

}  // namespace vp::cloud
