#pragma once
// list_trades, get_trade and list_sheets; get_template and get_dropdown_options.
#include "mcp/tools/mcp_tool.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::mcp {

// `db` is not owned and must outlive the tools.
void registerTradesTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser);
void registerTemplateTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser);

}  // namespace vp::mcp
