#pragma once
// POST /functions/v1/<name>. `storage-url` is served here in C++; any other name runs the SQL
// function functions.<name with '-' as '_'>(jsonb) returns jsonb in the caller's transaction,
// so its grants decide who may call it and row-level security applies inside it.
#include "http_types.h"
#include "request_context.h"

#include <nlohmann/json.hpp>

namespace vp::cloud {

inline constexpr QLatin1StringView kFunctionsPrefix("/functions/v1/");

ApiResponse handleFunctions(RequestContext& ctx);

// A function's answer: body as JSON with the status.
ApiResponse functionReply(int status, const nlohmann::json& body);
// {"error": text} with the status.
ApiResponse functionError(int status, const std::string& text);

}  // namespace vp::cloud
