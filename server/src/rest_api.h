#pragma once
// /rest/v1/<table> and /rest/v1/rpc/<name> in PostgREST's query syntax.
#include "request_context.h"
#include "rest_query.h"
#include "rest_sql.h"

namespace vp::cloud {

namespace rest {

// Where rows are read from: a table, or a set-returning function's call (with the values it
// binds). scalarColumn names the one column of a set of plain values, answered as values.
struct RowSource {
  std::string from;
  SqlParams params;
  std::string scalarColumn;
  bool once = false;  // a call: read once for both the count and the page
};

// The rows of source under the query's filters, order and range (Range header, Prefer:
// count=exact) as PostgREST answers them; one object for MediaType::object, else 406.
ApiResponse readRows(RequestContext& ctx, const RowSource& source, const TableQuery& query,
                     const Preferences& prefer, MediaType media);
// The Accept header's type; nullopt with *refusal set to the 406 when none is served.
std::optional<MediaType> acceptedMedia(const ApiRequest& request, ApiResponse* refusal);

}  // namespace rest

// ctx.request.path starts with "/rest/v1/". Runs inside one caller transaction.
ApiResponse handleRest(RequestContext& ctx);

}  // namespace vp::cloud
