#pragma once
// list_trades, get_trade and list_sheets; get_template and get_dropdown_options.
#include "mcp/tools/answer_size.h"
#include "mcp/tools/mcp_tool.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::mcp {

// `db` is not owned and must outlive the tools. Each answer takes at most maxAnswerBytes sent.
void registerTradesTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser,
                         size_t maxAnswerBytes = kMaxAnswerBytes);
void registerTemplateTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser,
                           size_t maxAnswerBytes = kMaxAnswerBytes);

}  // namespace vp::mcp
