#pragma once
// Lists of ids bound into IN (...) clauses, cut into chunks that stay well under SQLite's
// bound-variable limit (999 on older builds), whatever the list's length.
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "data/database/statement.h"

namespace vp::db {

inline constexpr size_t kIdChunkSize = 500;

// "?, ?, ?" for n placeholders.
inline std::string placeholders(size_t n) {
  std::string s;
  s.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

// The ids once each, first occurrence order: an id repeated across chunks would
// otherwise be counted or returned twice.
inline std::vector<std::string> distinctIds(const std::vector<std::string>& ids) {
  std::set<std::string> seen;
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

// Calls fn(first, last) for consecutive slices of at most kIdChunkSize ids.
template <class F>
void forEachIdChunk(const std::vector<std::string>& ids, F&& fn) {
  for (size_t start = 0; start < ids.size(); start += kIdChunkSize) {
    const size_t end = std::min(ids.size(), start + kIdChunkSize);
    fn(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.begin() + static_cast<std::ptrdiff_t>(end));
  }
}

// Binds ids [first, last) from `index` on; returns the next free index.
template <class It>
int bindIds(Statement& st, int index, It first, It last) {
  for (; first != last; ++first) st.bind(index++, *first);
  return index;
}

}  // namespace vp::db
