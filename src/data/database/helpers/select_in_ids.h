#pragma once
// Rows of a table whose key column is one of a list of ids, read chunk by chunk so that a
// long list stays under SQLite's bound-variable limit.
#include <mutex>
#include <string>
#include <vector>

#include "data/database/connection.h"
#include "data/database/helpers/id_chunks.h"
#include "data/database/table.h"

namespace vp::db {

// `whereSql` takes one bind, `firstBind`; `column` is a name of this program's, never
// outside input. Chunks come in list order, rows within a chunk in stored order; `read`
// makes a row of the statement's current result.
template <class R, class C, class B, class Read>
std::vector<R> selectWhereIdIn(Connection& db, const Table<R, C>& table, const std::string& whereSql,
                               const B& firstBind, const std::string& column, const std::vector<std::string>& ids,
                               Read&& read) {
  std::vector<R> rows;
  if (ids.empty()) return rows;
  std::lock_guard lock(db.mutex());
  forEachIdChunk(distinctIds(ids), [&](auto first, auto last) {
    std::string sql = table.selectSql();
    sql.append(" WHERE ").append(whereSql).append(" AND ").append(column).append(" IN (");
    sql.append(placeholders(static_cast<size_t>(last - first))).append(") ORDER BY rowid");
    Statement st = db.prepare(sql);
    st.bind(1, firstBind);
    bindIds(st, 2, first, last);
    while (st.step()) rows.push_back(read(st));
  });
  return rows;
}

template <class R, class C, class B>
std::vector<R> selectWhereIdIn(Connection& db, const Table<R, C>& table, const std::string& whereSql,
                               const B& firstBind, const std::string& column, const std::vector<std::string>& ids) {
  return selectWhereIdIn(db, table, whereSql, firstBind, column, ids,
                         [&](Statement& st) { return table.readRow(st); });
}

}  // namespace vp::db
