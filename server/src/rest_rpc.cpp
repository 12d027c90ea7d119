/*
 * Calls a function of schema public with named arguments, from a JSON body (POST) or the query
 * string (GET), and turns its result into the HTTP answer. handleRpc settles method, body and
 * Accept header first, then works inside one caller transaction: overloads reads the candidates,
 * accepts finds the first whose inputs fit the given keys, and one statement passes the arguments
 * as a single bound JSON object. A set goes to readRows with the remaining query items as filters,
 * order and range; a single value is answered here as JSON, or as 204 for void.
 */
#include "rest_rpc.h"

#include "json_limits.h"
#include "rest_api.h"
#include "rest_query.h"
#include "rest_sql.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vp::cloud {

namespace {

using namespace rest;

// One input of a function. The name is empty when the function declares none, and no key can match
// such an input.
struct Argument {
  std::string name;
  std::string type;  // format_type's text: a type name as SQL reads it
};

struct FunctionInfo {
  std::string name;
  bool returnsSet = false;
  std::string returnType;
  char returnKind = 'b';  // pg_type.typtype: b base, c composite, p pseudo (void, record), ...
  std::vector<Argument> inputs;
  size_t required = 0;  // the first inputs, those without a default
};

// Every overload of the name in public, with its input arguments.
constexpr const char* kFunctionsSql = R"(
SELECT p.proname, p.proretset, format_type(p.prorettype, NULL), t.typtype::text, p.pronargdefaults,
  array_to_json(coalesce(p.proargnames, '{}'))::text,
  array_to_json(coalesce(p.proargmodes::text[], '{}'))::text,
  array_to_json(ARRAY(SELECT format_type(a.type, NULL)
                        FROM unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]))
                             WITH ORDINALITY AS a(type, n)
                       ORDER BY a.n))::text
FROM pg_proc p
JOIN pg_namespace n ON n.oid = p.pronamespace
JOIN pg_type t ON t.oid = p.prorettype
WHERE n.nspname = 'public' AND p.proname = $1 AND p.prokind = 'f'
ORDER BY p.oid)";

// Candidates keep the query's oid order, which decides between overloads that fit the same keys.
std::vector<FunctionInfo> overloads(PgConnection& db, const std::string& name) {
  std::vector<FunctionInfo> found;
  const PgResult result = db.exec(kFunctionsSql, {name});
  for (int row = 0; row < result.rows(); ++row) {
    FunctionInfo info;
    info.name = std::string(result.text(row, 0));
    info.returnsSet = result.text(row, 1) == "t";
    info.returnType = std::string(result.text(row, 2));
    info.returnKind = result.text(row, 3).empty() ? 'b' : result.text(row, 3)[0];
    const size_t defaults = std::stoul(std::string(result.text(row, 4)));
    const auto names = nlohmann::json::parse(result.text(row, 5)).get<std::vector<std::string>>();
    const auto modes = nlohmann::json::parse(result.text(row, 6)).get<std::vector<std::string>>();
    const auto types = nlohmann::json::parse(result.text(row, 7)).get<std::vector<std::string>>();
    for (size_t i = 0; i < types.size(); ++i) {
      // Without recorded modes the list is empty and each argument counts as "i". The modes i, b
      // (inout) and v (variadic) take a value from the caller; the others describe result columns
      // and are skipped.
      const std::string mode = i < modes.size() ? modes[i] : "i";
      if (mode != "i" && mode != "b" && mode != "v") continue;
      info.inputs.push_back({i < names.size() ? names[i] : std::string(), types[i]});
    }
    // PostgreSQL allows defaults only on the trailing inputs, so the required ones come first.
    // Types integer, text, text with modes i, i, o and one default give two inputs, one of them
    // required. The min keeps the unsigned subtraction from wrapping.
    info.required = info.inputs.size() - std::min(defaults, info.inputs.size());
    found.push_back(std::move(info));
  }
  return found;
}

// Every key names an input, and every input without a default is given.
bool accepts(const FunctionInfo& function, const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    const bool known = std::any_of(function.inputs.begin(), function.inputs.end(),
                                   [&](const Argument& a) { return !a.name.empty() && a.name == key; });
    if (!known) return false;
  }
  // A required input without a name is never found among the keys, so a function that has one is
  // not callable here.
  for (size_t i = 0; i < function.required; ++i) {
    if (std::find(keys.begin(), keys.end(), function.inputs[i].name) == keys.end()) return false;
  }
  return true;
}

// Query keys that shape the answer rather than filter it.
bool isReservedKey(const std::string& key) {
  // A GET never passes these to the function, even if an input has the same name; a POST body can
  // still fill such an input.
  return key == "select" || key == "order" || key == "limit" || key == "offset" || key == "or" || key == "and";
}

bool namesInput(const FunctionInfo& function, const std::string& key) {
  return std::any_of(function.inputs.begin(), function.inputs.end(),
                     [&](const Argument& a) { return !a.name.empty() && a.name == key; });
}

}  // namespace

ApiResponse handleRpc(RequestContext& ctx, const std::string& name) {
  const ApiRequest& request = ctx.request;
  const bool get = request.method == "GET";
  nlohmann::json args = nlohmann::json::object();
  // A POST's query is all filters; a GET's keys are arguments where the function has them.
  std::vector<std::pair<std::string, std::string>> queryItems;
  for (const auto& [key, value] : request.query) queryItems.emplace_back(key.toStdString(), value.toStdString());
  if (request.method == "POST") {
    // An empty or blank body leaves args as {}, which is how a function without required inputs is
    // called.
    if (!request.body.trimmed().isEmpty()) {
      try {
        args = parseOuterJsonOrThrow(viewOf(request.body));
      } catch (const nlohmann::json::exception&) {
        return postgrestError(400, "PGRST102", "Empty or invalid json");
      }
      // Arguments are matched by name, so an array or a bare value has nothing to match with.
      if (!args.is_object()) {
        return postgrestError(400, "PGRST102", "The arguments must be a JSON object");
      }
    }
  } else if (!get) {
    return postgrestError(405, "PGRST117", "Unsupported HTTP method: " + request.method.toStdString());
  }
  ApiResponse refusal;
  // Decided before the transaction starts, so a refused Accept header never runs the function and
  // its side effects.
  const auto media = acceptedMedia(request, &refusal);
  if (!media) return refusal;
  const Preferences prefer = parsePrefer(request.header("prefer").value_or(QByteArray()).toStdString());

  ApiResponse response;
  // The lambda fills response by reference, and its early returns leave only the lambda, not
  // handleRpc.
  inCallerTransaction(ctx, [&] {
    const std::vector<FunctionInfo> candidates = overloads(ctx.db, name);
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::string>> shaping;  // the query a set's rows go through
    // Points into candidates, so it is valid only while that vector lives unchanged.
    const FunctionInfo* match = nullptr;
    if (get) {
      std::vector<std::string> given;
      for (const auto& [key, value] : queryItems) {
        if (!isReservedKey(key)) given.push_back(key);
      }
      for (const FunctionInfo& candidate : candidates) {
        std::vector<std::string> named;
        bool leftover = false;
        for (const auto& key : given) {
          if (namesInput(candidate, key)) {
            named.push_back(key);
          } else {
            leftover = true;
          }
        }
        // Keys that are no argument filter the rows, which only a set has.
        if ((leftover && !candidate.returnsSet) || !accepts(candidate, named)) continue;
        // The first fit wins. For ?a=1&b=2, a non-set f(a) is passed over because b is left over,
        // while a set-returning f(a) matches and b becomes a filter on its rows.
        match = &candidate;
        keys = named;
        break;
      }
      // With no match, keys serve only the error message, which then lists what the caller sent.
      if (!match) keys = given;
      for (const auto& [key, value] : queryItems) {
        if (match && namesInput(*match, key) && !isReservedKey(key)) {
          // The value stays a JSON string and PostgreSQL converts it: ?a=5 gives {"a":"5"}, read
          // as 5 by an integer input. A repeated key keeps its last value.
          args[key] = value;
        } else {
          shaping.emplace_back(key, value);
        }
      }
    } else {
      for (const auto& item : args.items()) keys.push_back(item.key());
      // Each body key must name an input here; unlike in a GET, an extra one rules the overload
      // out instead of becoming a filter.
      const auto found = std::find_if(candidates.begin(), candidates.end(),
                                      [&](const FunctionInfo& f) { return accepts(f, keys); });
      if (found != candidates.end()) match = &*found;
      shaping = queryItems;
    }
    if (!match) {
      throw RestFailure{postgrestError(
          404, "PGRST202", "Could not find the function public." + name + "(" + joined(keys) + ") in the schema cache",
          "Searched for the function public." + name + " with parameters " + joined(keys) +
              ", but no matches were found in the schema cache.")};
    }
    // A POST body goes in as it came; a GET's arguments are gathered into one object.
    const std::string argsText =
        !get && !request.body.trimmed().isEmpty() ? request.body.toStdString() : args.dump();
    // The arguments are one bound JSON object, typed by a record of the inputs given, and
    // passed by name: PostgreSQL converts each value to its argument's type.
    SqlParams params;
    std::vector<std::string> columns;
    std::vector<std::string> named;
    for (const Argument& input : match->inputs) {
      // An input that was not given is left out of the call altogether, so its declared default
      // applies; passing null would override it.
      if (std::find(keys.begin(), keys.end(), input.name) == keys.end()) continue;
      columns.push_back(quoteIdent(input.name) + " " + input.type);
      named.push_back(quoteIdent(input.name) + " => _a." + quoteIdent(input.name));
    }
    const std::string call = "public." + quoteIdent(match->name) + "(" + joined(named) + ")";
    // For f(a integer) this gives FROM json_to_record($1::json) AS _a("a" integer). Without
    // arguments nothing is bound, as json_to_record needs at least one column and the statement
    // would have no $1.
    const std::string from =
        columns.empty() ? std::string()
                        : " FROM json_to_record(" + params.bind(argsText) + "::json) AS _a(" + joined(columns) + ")";
    // A function in FROM may use the columns of _a only through LATERAL; with no arguments it
    // stands in FROM alone.
    const std::string lateral = from.empty() ? " FROM " : from + " CROSS JOIN LATERAL ";
    if (match->returnsSet) {
      // The set's rows go through the filters, order and range a table's do.
      const TableQuery query = parseTableQuery(shaping);
      // A negative setting becomes 0 here; cast directly to size_t it would turn into a huge
      // limit.
      checkFilterSize(query.filters, static_cast<size_t>(std::max(0, ctx.config.maxFilterConditions)),
                      static_cast<size_t>(std::max(0, ctx.config.maxInListValues)));
      // Rows of plain values have a single column, named after the function by the alias
      // _f("name") so that filters and order can refer to it. Composite and record rows bring
      // their own column names.
      const bool scalar = match->returnKind != 'c' && match->returnType != "record";
      RowSource source;
      source.from = "(SELECT _f.*" + lateral + call + " AS _f" + (scalar ? "(" + quoteIdent(match->name) + ")" : "") +
                    ") _t";
      // The call's text already contains $1, so its bound value has to travel with it.
      source.params = params;
      source.once = true;
      if (scalar) source.scalarColumn = match->name;
      response = readRows(ctx, source, query, prefer, *media);
      return;
    }
    const bool json = match->returnType == "json" || match->returnType == "jsonb";
    std::string sql;
    // Selected from FROM, the row becomes one JSON object keyed by its column names.
    if (match->returnKind == 'c' || match->returnType == "record") {
      sql = "SELECT to_json(_r)::text" + lateral + call + " AS _r";
    } else if (json || match->returnType == "void") {
      // A JSON result is answered in the very text PostgreSQL gives.
      sql = "SELECT " + call + (json ? "" : "::text") + from;
    } else {
      sql = "SELECT to_json(" + call + ")::text" + from;
    }
    const PgResult result = ctx.db.exec(sql, params.values());
    // The statement still had to run for its effects; only its result is dropped.
    if (match->returnType == "void") {
      response = ApiResponse{204, {}, {}};
      return;
    }
    // to_json of an SQL NULL is NULL too, so a function that returns NULL answers 200 with the
    // JSON text null.
    const bool none = result.rows() == 0 || result.isNull(0, 0);
    response = ApiResponse::json(200, none ? QByteArray("null")
                                           : bytesOf(result.text(0, 0)));
  });
  return response;
}

}  // namespace vp::cloud
