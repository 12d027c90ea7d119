#pragma once
// The whole schema of a new file: the 30 tables in declaration order and the named
// indexes that creation makes.
#include <string>
#include <string_view>
#include <vector>

namespace vp::db {

class Connection;
class TableCore;

struct IndexDefinition {
  std::string_view name;
  std::string_view sql;
};

// The 30 table declarations in declaration order (creation follows it).
const std::vector<const TableCore*>& allTables();
// SQL names of the 30 tables, in declaration order.
const std::vector<std::string>& allTableNames();
// CREATE TABLE IF NOT EXISTS statements of the 30 tables, in declaration order.
const std::vector<std::string>& allTableCreateStatements();
// The 36 indexes of a new file, in creation order; each statement carries IF NOT EXISTS.
const std::vector<IndexDefinition>& allIndexes();

// Creates every table, then every index; both steps may run again on a file that
// already has some of them.
void createAllTables(Connection& db);
void createIndexes(Connection& db);

}  // namespace vp::db
