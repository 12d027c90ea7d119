#pragma once
// Which of a mentee's template columns the mentor's views show, and in which order.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp {

// `columns` are the snapshot's column objects (`id`, `is_visible`, `semantic_type`). A
// column is left out when `is_visible` is exactly false (missing or null shows it), when
// its type does not apply to the broker, or when the mentor hid it. With an order, the
// columns it names come first in its order, then the rest in their given order; no id
// occurs twice (a missing id counts as the empty text).
std::vector<Json> resolveMentorVisibleColumns(const std::vector<Json>& columns,
                                              const std::optional<std::string>& brokerType,
                                              const std::set<std::string>& hiddenColumnIds = {},
                                              const std::optional<std::vector<std::string>>& orderOverride = {});

}  // namespace vp
