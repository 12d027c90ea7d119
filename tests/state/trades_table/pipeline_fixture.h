/*
 * Builds columns and trades straight from literals and flattens a trade list to its ids, so that a
 * test can state an expected order as plain strings.
 */
#pragma once
// In-memory columns and trades for the display pipeline's tests.
#include <memory>
#include <string>
#include <vector>

#include "state/providers/trades_display_pipeline.h"

namespace vp::state::pipeline_tests {

inline db::TemplateColumn column(std::string id, std::string dataType, std::string semantic = "") {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.dataType = std::move(dataType);
  // An empty semantic leaves semanticType at its default instead of storing an empty text.
  if (!semantic.empty()) c.semanticType = std::move(semantic);
  c.isVisible = true;
  return c;
}

inline TradePtr trade(std::string id, Json cells) {
  auto t = std::make_shared<db::Trade>();
  t->id = std::move(id);
  t->data = std::move(cells);
  return t;
}

inline std::vector<std::string> ids(const TradeList& trades) {
  std::vector<std::string> out;
  for (const auto& t : trades) out.push_back(t->id);
  return out;
}

}  // namespace vp::state::pipeline_tests
