/*
 * Reads the entry and exit cells as milliseconds and returns their difference in microseconds.
 */
#include "domain/compute/holding_time_compute.h"

#include <cstdint>

#include "domain/compute/cell_readers.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

// A cell that is not a string, such as a plain number, counts as unreadable.
std::optional<int64_t> parseTradeDateTime(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseIso8601Ms(value.get_ref<const std::string&>());
}

}  // namespace

std::optional<std::chrono::microseconds> computeHoldingDuration(CellsRef cells, const ColumnRefs& columns) {
  auto entryId = findLastColumnId(columns, "ENTRY_DATETIME");
  auto exitId = findLastColumnId(columns, "EXIT_DATETIME");
  if (!entryId || !exitId) return std::nullopt;
  auto entry = parseTradeDateTime(jsonMember(cells, *entryId));
  auto exit = parseTradeDateTime(jsonMember(cells, *exitId));
  if (!entry || !exit || *exit <= *entry) return std::nullopt;
  int64_t diffMs = 0;
  // Covers both the subtraction and the multiplication below: a difference above INT64_MAX / 1000
  // ms would overflow once turned into microseconds.
  if (__builtin_sub_overflow(*exit, *entry, &diffMs) || diffMs > INT64_MAX / 1000) return std::nullopt;
  return std::chrono::microseconds(diffMs * 1000);
}

}  // namespace vp
