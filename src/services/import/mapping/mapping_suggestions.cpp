/*
 * Guesses which field each file header stands for. Trades are scored against the template's
 * columns and the field registry, then a lone fee may be routed to the total fee, and last each
 * column is left to its best header. Orders are scored against a fixed list of field synonyms, and
 * a header that loses a field may take its next best. Both paths reduce names to a bare form
 * before comparing, and return one suggestion per header, in header order. The lookup tables are
 * static, so pointers and references into them stay valid between calls.
 */
#include "services/import/mapping/mapping_suggestions.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "domain/compute/pnl_compute.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

bool contains(std::string_view a, std::string_view b) { return a.find(b) != std::string_view::npos; }

// Both texts need at least three bytes, since shorter ones turn up inside unrelated words: "sl"
// would be found in "slippage". Short synonyms can still match whole.
bool eitherContains(std::string_view a, std::string_view b) {
  return a.size() >= 3 && b.size() >= 3 && (contains(a, b) || contains(b, a));
}

// Makes spellings comparable: "Entry Price", "entry_price" and "ENTRY-PRICE" all become
// "entryprice". Other punctuation stays, so "Price (USD)" becomes "price(usd)" and matches by
// containment at best.
std::string reduceName(std::string_view text) {
  std::string lower = toLowerUtf8(text);
  std::string out;
  out.reserve(lower.size());
  for (char c : lower) {
    if (c == '_' || c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
      continue;
    out.push_back(c);
  }
  return out;
}

// Types are written with underscores, so these are all that must go: "PNL_NET" becomes "pnlnet",
// the form the synonym tables use as keys.
std::string reduceType(std::string_view type) {
  std::string lower = toLowerUtf8(type);
  lower.erase(std::remove(lower.begin(), lower.end(), '_'), lower.end());
  return lower;
}

// Keys are reduced semantic types and words are reduced headers, so a new entry must be in lower
// case without separators or it will not match. These words also match by containment, which makes
// a short general word reach far.
const std::map<std::string, std::vector<std::string>, std::less<>>& tradeSynonyms() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
      {"tradedate", {"date", "tradedate", "entrydate", "opendate"}},
      {"ticker", {"symbol", "ticker", "instrument", "stock"}},
      {"direction", {"side", "direction", "type", "buysell", "longshort"}},
      {"rvalue", {"r", "rvalue", "rmultiple", "rratio"}},
      {"entryprice", {"entry", "entryprice", "openprice", "buyprice"}},
      {"exitprice", {"exit", "exitprice", "closeprice", "sellprice"}},
      {"stoploss", {"sl", "stoploss", "stop", "stopprice"}},
      {"takeprofit", {"tp", "takeprofit", "target", "targetprice"}},
      {"quantity", {"qty", "quantity", "size", "lots", "shares", "volume"}},
      {"pnlnet", {"pnl", "profit", "netpnl", "realizedpnl"}},
      {"tradetime", {"time", "tradetime", "entrytime", "opentime"}},
      {"session", {"session", "marketsession"}},
      {"note", {"notes", "comment", "comments", "description"}},
      {"holdingtime", {"duration", "rateduration", "holdtime", "holdingperiod", "tradeduration"}},
      {"asset", {"currency", "curr", "quotecurrency", "settlecurrency", "asset", "currencyprimary"}},
  };
  return table;
}

// Header forms that name a trade's opening or closing date-time outright. Matched whole
// only: as synonyms, "open" and "close" (prices) would be found inside them.
const std::map<std::string, std::vector<std::string>, std::less<>>& exactTradeSynonyms() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
      {"entrydatetime", {"entrytime", "opentime", "entrydate", "opendate", "opendatetime", "entrytimestamp"}},
      {"exitdatetime", {"exittime", "closetime", "exitdate", "closedate", "closedatetime", "exittimestamp"}},
  };
  return table;
}

// Longer headers are scored by their start: no real header is longer, and a file that
// is one unclosed quoted field hands over a header of the file's whole size.
constexpr size_t kScoredHeaderChars = 256;

// Counts characters, not bytes: after a lead byte the UTF-8 continuation bytes are skipped, so the
// cut cannot fall inside a character. A header of 256 characters or fewer comes back whole.
std::string_view scoredPart(std::string_view header) {
  size_t chars = 0, i = 0;
  while (i < header.size() && chars < kScoredHeaderChars) {
    ++i;
    while (i < header.size() && (static_cast<unsigned char>(header[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  return header.substr(0, i);
}

// A name or a semantic type as the scoring compares it, made once per call.
struct ReducedTarget {
  std::string name;
  std::string type;
  // Both pointers lead into the static tables and are null when the type has no entry there.
  const std::vector<std::string>* synonyms = nullptr;
  const std::vector<std::string>* exactSynonyms = nullptr;
};

// Without a semantic type the reduced type stays empty. No table has an empty key, so such a
// target is compared by name alone.
ReducedTarget reduceTarget(std::string_view name, std::optional<std::string_view> semanticType) {
  ReducedTarget t;
  t.name = reduceName(name);
  if (semanticType) t.type = reduceType(*semanticType);
  const auto& table = tradeSynonyms();
  if (auto it = table.find(t.type); it != table.end()) t.synonyms = &it->second;
  const auto& exact = exactTradeSynonyms();
  if (auto it = exact.find(t.type); it != exact.end()) t.exactSynonyms = &it->second;
  return t;
}

// The first rule that fits decides, not the highest score. "Entry Date" reduces to "entrydate",
// which lies inside "entrydatetime", so for an ENTRY_DATETIME column with an unrelated name it
// scores 0.7 before the exact synonym worth 0.75 is reached. "Open Time" is not contained there
// and gets the 0.75.
double scoreReduced(std::string_view h, const ReducedTarget& t) {
  if (h == t.name) return 1;
  // Without the emptiness check an empty header would score a full match on every column that has
  // no type.
  if (!t.type.empty() && h == t.type) return 1;
  if (eitherContains(h, t.name)) return 0.8;
  if (eitherContains(h, t.type)) return 0.7;
  if (t.synonyms) {
    // Equality is tested on its own because containment refuses words under three bytes; "sl",
    // "tp" and "r" match in this way.
    for (const auto& w : *t.synonyms)
      if (w == h || eitherContains(w, h)) return 0.75;
  }
  if (t.exactSynonyms) {
    for (const auto& w : *t.exactSynonyms)
      if (w == h) return 0.75;
  }
  return 0;
}

// A file's one fee column ("Fees", "Commission") feeds the template's total fee when the
// template has no column of any fee kind: a new fee column would stand beside a total fee
// that the file then never fills. Two or more fee columns keep their own kinds, which the
// total fee sums.
void routeLoneFeeToTotalFee(std::vector<MappingSuggestion>& suggestions, const std::vector<MappingColumn>& columns) {
  // The first total fee column is the target. One column of a single fee kind in the template is
  // enough to call the routing off.
  const MappingColumn* total = nullptr;
  for (const auto& c : columns) {
    if (!c.semanticType) continue;
    if (netPnlFeeTypes().count(*c.semanticType)) return;
    if (*c.semanticType == "TOTAL_FEE" && !total) total = &c;
  }
  if (!total) return;
  MappingSuggestion* fee = nullptr;
  for (auto& s : suggestions) {
    if (!s.semanticType) continue;
    if (s.columnId == total->id) return;  // the file has a total fee of its own
    if (!netPnlFeeTypes().count(*s.semanticType)) continue;
    // This is the second fee header, so the kinds stay apart and nothing is changed.
    if (fee) return;
    fee = &s;
  }
  // Just a plain fee or commission may stand for the total; a lone header of another kind keeps
  // its own type.
  if (!fee || (*fee->semanticType != "FEE" && *fee->semanticType != "COMMISSIONS")) return;
  fee->semanticType = "TOTAL_FEE";
  fee->columnId = total->id;
}

std::vector<MappingSuggestion> suggestTrades(const std::vector<std::string>& headers,
                                             const std::vector<MappingColumn>& columns,
                                             const std::vector<RegistryField>& registry,
                                             const std::set<std::string>& excluded) {
  // Excluded targets drop out here, once, rather than per header.
  struct ColumnTarget {
    // Points into the caller's columns, which outlive this list.
    const MappingColumn* column;
    ReducedTarget reduced;
  };
  std::vector<ColumnTarget> columnTargets;
  columnTargets.reserve(columns.size());
  for (const auto& col : columns) {
    if (col.semanticType && excluded.count(*col.semanticType)) continue;
    std::optional<std::string_view> type;
    if (col.semanticType) type = *col.semanticType;
    columnTargets.push_back({&col, reduceTarget(col.displayName, type)});
  }
  struct FieldTarget {
    const RegistryField* field;
    ReducedTarget reduced;
    std::optional<std::string> columnId;  // the first column of the field's type
  };
  std::vector<FieldTarget> fieldTargets;
  fieldTargets.reserve(registry.size());
  for (const auto& field : registry) {
    if (excluded.count(field.semanticType)) continue;
    // When the template has no column of the field's type, columnId stays empty. The suggestion
    // then names a type without a column, which tells the caller that the field has no place on
    // the template yet.
    FieldTarget f{&field, reduceTarget(field.displayName, std::string_view(field.semanticType)), std::nullopt};
    for (const auto& col : columns) {
      if (col.semanticType == field.semanticType) {
        f.columnId = col.id;
        break;
      }
    }
    fieldTargets.push_back(std::move(f));
  }

  std::vector<MappingSuggestion> out;
  out.reserve(headers.size());
  for (const auto& header : headers) {
    const std::string h = reduceName(trimUtf8(scoredPart(header)));
    MappingSuggestion s;
    s.header = header;
    for (const auto& c : columnTargets) {
      double score = scoreReduced(h, c.reduced);
      // A later target must score strictly higher, so on a tie the earlier one stays. Columns are
      // tried before registry fields, so a template column at 0.8 is not displaced by a field at
      // 0.8.
      if (score > s.score) {
        s.score = score;
        s.columnId = c.column->id;
        s.semanticType = c.column->semanticType;
      }
    }
    for (const auto& f : fieldTargets) {
      double score = scoreReduced(h, f.reduced);
      if (score > s.score) {
        s.score = score;
        s.semanticType = f.field->semanticType;
        s.columnId = f.columnId;
      }
    }
    if (s.score < 0.5) {
      s.semanticType.reset();
      s.columnId.reset();
    }
    out.push_back(std::move(s));
  }
  routeLoneFeeToTotalFee(out, columns);
  // One column feeds from one header: the best-scoring header keeps it.
  std::vector<size_t> order(out.size());
  std::iota(order.begin(), order.end(), 0);
  // The sort works on indexes, so the suggestions keep the file's order. Being stable, it lets the
  // header further left win when scores are equal.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return out[a].score > out[b].score; });
  std::set<std::string> taken;
  for (size_t i : order) {
    auto& s = out[i];
    // Suggestions without a column do not compete, so two headers may both propose the same type
    // that the template lacks.
    if (!s.columnId) continue;
    if (taken.insert(*s.columnId).second) continue;
    // The losing header is left without a suggestion; its second-best column is not tried, unlike
    // in suggestOrders.
    s = MappingSuggestion{s.header, std::nullopt, std::nullopt, 0};
  }
  return out;
}

// Drops more punctuation than reduceName, since order files use headers such as "B/S" or "Exec.
// Price (USD)", which become "bs" and "execpriceusd".
std::string reduceOrderHeader(std::string_view header) {
  std::string lower = toLowerUtf8(header);
  std::string out;
  for (char c : lower) {
    switch (c) {
      case ' ': case '\t': case '\n': case '\r': case '\f': case '\v':
      case '_': case '/': case '-': case '#': case '.': case '(': case ')':
        continue;
      default:
        out.push_back(c);
    }
  }
  // Other Unicode white space (no-break space and the like).
  std::string cleaned;
  // The loop above looks at single bytes and can remove ASCII characters alone. This one steps by
  // whole UTF-8 characters, taking the length from the lead byte.
  for (size_t i = 0; i < out.size();) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    // A character cut off at the end of the text is clamped to the bytes that are left, which
    // keeps the view inside the string.
    len = std::min(len, out.size() - i);
    std::string_view cp(out.data() + i, len);
    if (len == 1 || !isBlankUtf8(cp)) cleaned.append(cp);
    i += len;
  }
  return cleaned;
}

// Works from the headers alone, in three steps: collect the fields each header could mean, order
// the headers by their best score, then hand out each field once.
std::vector<MappingSuggestion> suggestOrders(const std::vector<std::string>& headers) {
  const auto& specs = orderFieldSpecs();
  struct Candidate {
    size_t spec;
    double score;
  };
  std::vector<std::vector<Candidate>> candidates(headers.size());
  for (size_t i = 0; i < headers.size(); ++i) {
    std::string h = reduceOrderHeader(scoredPart(headers[i]));
    // An empty text is found inside every synonym and would make the header a 0.85 candidate for
    // each field.
    if (h.empty()) continue;
    for (size_t k = 0; k < specs.size(); ++k) {
      double best = 0;
      for (const auto& w : specs[k].synonyms) {
        // Containment has no minimum length here. "Avg Fill Price" equals a synonym of AVG_PRICE
        // and scores 1.0 there, and it contains "price", so ORDER_PRICE stays a candidate at 0.85.
        double score = h == w ? 1.0 : (contains(h, w) || contains(w, h)) ? 0.85 : 0.0;
        best = std::max(best, score);
      }
      if (best > 0) candidates[i].push_back({k, best});
    }
    // On equal scores the field listed earlier in orderFieldSpecs comes first, so the order of
    // that list decides ties.
    std::stable_sort(candidates[i].begin(), candidates[i].end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  }
  std::vector<size_t> order(headers.size());
  std::iota(order.begin(), order.end(), 0);
  auto top = [&](size_t i) { return candidates[i].empty() ? 0.0 : candidates[i].front().score; };
  // Headers with the strongest match choose first. With "Limit Price" before "Price" in the file,
  // "Price" takes ORDER_PRICE at 1.0, and "Limit Price", with just that candidate at 0.85, gets no
  // field.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return top(a) > top(b); });
  std::vector<MappingSuggestion> out(headers.size());
  std::set<std::string> taken;
  for (size_t i = 0; i < headers.size(); ++i) out[i].header = headers[i];
  for (size_t i : order) {
    for (const auto& c : candidates[i]) {
      const auto& key = specs[c.spec].semanticKey;
      // A field that is gone sends the header on to its next candidate; if none is left, its
      // suggestion keeps an empty type and score 0.
      if (taken.count(key)) continue;
      taken.insert(key);
      out[i].semanticType = key;
      out[i].score = c.score;
      break;
    }
  }
  return out;
}

}  // namespace

// Scores a single pair by the rules of the trade suggestions. The target is reduced anew on each
// call, so for many headers against the same targets suggestMappings does less work.
double matchScore(std::string_view header, std::string_view name,
                  std::optional<std::string_view> semanticType) {
  return scoreReduced(reduceName(scoredPart(header)), reduceTarget(name, semanticType));
}

std::string orderFieldText(OrderField field) {
  // Indexed by the enum's numeric value, so the names must follow the declaration order of
  // OrderField and grow with it. The field specs below stand in a different order and cannot be
  // indexed this way.
  static constexpr const char* kNames[] = {
      "ticker", "side",       "quantity",   "price",   "avgPrice",    "fillTime",
      "status", "commission", "fee",        "fundingFee", "swap",     "tax",
      "externalId", "putCall", "strikePrice", "expiryDate", "underlyingSymbol"};
  return std::string("OrderField.") + kNames[static_cast<int>(field)];
}

// Synonyms are compared with reduced headers and must therefore be in lower case without spaces or
// separators. Position matters too, since it settles ties between fields. The list is built on the
// first call and shared afterwards.
const std::vector<OrderFieldSpec>& orderFieldSpecs() {
  static const std::vector<OrderFieldSpec> specs = {
      {OrderField::ticker, "TICKER", "Ticker", true,
       "Symbol identifier (AAPL, ES, EURUSD). Look for \"Symbol\", \"Ticker\", \"Instrument\" in your CSV.",
       {"symbol", "ticker", "instrument", "stock", "contract"}},
      {OrderField::side, "ORDER_SIDE", "Side", true,
       "Buy or Sell direction of the fill. Look for \"Side\", \"Direction\", \"B/S\", \"Action\".",
       {"side", "direction", "action", "buysell", "bs"}},
      {OrderField::quantity, "QUANTITY", "Quantity", true,
       "Number of contracts/shares filled. Look for \"Quantity\", \"Filled Qty\", \"Size\".",
       {"quantity", "qty", "size", "filled", "filledqty", "amount", "volume", "shares", "lots"}},
      {OrderField::price, "ORDER_PRICE", "Price", true,
       "Fill price per unit. Look for \"Price\", \"Fill Price\", \"Execution Price\".",
       {"price", "fillprice", "executionprice", "execprice"}},
      {OrderField::fillTime, "FILL_TIME", "Fill Time", true,
       "When the order was FILLED (not placed). Look for \"Fill Time\", \"Execution Time\", \"Time\".",
       {"filltime", "executiontime", "exectime", "time", "datetime", "timestamp", "filldate", "tradedate",
        "tradetime"}},
      {OrderField::status, "ORDER_STATUS", "Status", false,
       "If your CSV has filled vs cancelled rows, map this column \xE2\x80\x94 we'll skip non-filled rows.",
       {"status", "orderstatus", "state"}},
      {OrderField::commission, "COMMISSIONS", "Commission", false,
       "Broker commission per fill. If mapped, subtracted from Gross to compute Net PnL.",
       {"commission", "comm", "commissions"}},
      {OrderField::fee, "FEE", "Fee", false, "Exchange/regulatory fee. Added to commission for Net PnL.",
       {"fee", "fees", "exchangefee", "regfee", "taxes"}},
      {OrderField::fundingFee, "FUNDING_FEE", "Funding Fee", false,
       "Crypto perp funding cost. Added to commission for Net PnL.",
       {"fundingfee", "funding", "fundingcost", "fundingrate"}},
      {OrderField::avgPrice, "AVG_PRICE", "Avg Price", false,
       "Average fill price (alternative to Price). Used if your CSV has both.",
       {"avgprice", "averageprice", "avgfillprice", "averagefillprice"}},
      {OrderField::swap, "SWAP", "Swap", false,
       "Overnight rollover / financing cost (forex / CFD). Added to commission for Net PnL.",
       {"swap", "rollover", "financing", "overnightfee"}},
      {OrderField::tax, "TAX", "Tax", false, "Withholding tax / stamp duty. Added to commission for Net PnL.",
       {"tax", "withholdingtax", "stampduty"}},
      {OrderField::externalId, "EXTERNAL_ID", "Order ID", false,
       "Broker's stable order/fill ID. Improves deduplication on re-import.",
       {"orderid", "fillid", "executionid", "execid", "tradeid", "dealid", "ticket", "id"}},
      {OrderField::putCall, "PUT_CALL", "Put/Call", false, "Option type: Put or Call.",
       {"putcall", "callput", "optiontype", "right"}},
      {OrderField::strikePrice, "STRIKE_PRICE", "Strike", false,
       "Options strike (numeric). Leave blank if your CSV packs strike inside the OCC ticker.",
       {"strike", "strikeprice"}},
      {OrderField::expiryDate, "EXPIRY_DATE", "Expiry", false,
       "Options expiration date (YYYY-MM-DD or your broker's format). Leave blank if encoded in the ticker.",
       {"expiry", "expiration", "expirydate", "expirationdate", "expdate"}},
      {OrderField::underlyingSymbol, "UNDERLYING_SYMBOL", "Underlying", false,
       "Base symbol (e.g. AAPL) without strike/expiry. Lets you group all options on the same stock.",
       {"underlying", "underlyingsymbol", "root", "rootsymbol"}},
  };
  return specs;
}

// Searches the list from the start and compares the key exactly, capitals included; an unknown key
// gives null. The pointer refers to the static list, so the caller must not free it.
const OrderFieldSpec* orderFieldSpecBySemantic(std::string_view semanticKey) {
  for (const auto& s : orderFieldSpecs())
    if (s.semanticKey == semanticKey) return &s;
  return nullptr;
}

std::vector<MappingSuggestion> suggestMappings(const std::vector<std::string>& headers,
                                               const std::vector<MappingColumn>& templateColumns,
                                               const std::vector<RegistryField>& registryFields,
                                               const std::set<std::string>& excludeSemanticTypes,
                                               ImportMode mode) {
  // Order mode ignores the template columns, the registry and the excluded types, so its
  // suggestions carry a semantic type but no column id.
  if (mode == ImportMode::orders) return suggestOrders(headers);
  return suggestTrades(headers, templateColumns, registryFields, excludeSemanticTypes);
}

}  // namespace vp
