/*
 * Turns a trade, its template columns and its broker connection into the texts, numbers and
 * colours drawn on the share card. Cell reads go through shareResolvedValue, which prefers the
 * stored text and otherwise asks for a computed fallback; the hero P&L, the date line and the
 * price metrics build on it. The source line is put together separately, from the trade's source,
 * the connection's broker type and its import settings. Nothing here keeps state between calls
 * beyond constant lookup tables. Missing or unreadable input mostly yields an empty optional or a
 * neutral text, so a caller can leave that part of the card out.
 */
#include "presentation/screens/trades/widgets/share_trade_card_rules.h"

#include <algorithm>
#include <cmath>

#include "domain/compute/cell_readers.h"
#include "domain/compute/cell_value_fallback.h"
#include "domain/compute/duration_format.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

// Green and red mark long and short on the direction badge; grey is for a direction text that is
// neither.
const QColor kShareTradeCardRulesGreen(0x4D, 0x9C, 0x76);
const QColor kShareTradeCardRulesRed(0xF0, 0x66, 0x66);
const QColor kShareTradeCardRulesGrey(0x9E, 0x9E, 0xA3);

// A column without a semantic type reads as "", which equals none of the named types compared
// below.
std::string semOf(const db::TemplateColumn& c) { return c.semanticType.value_or(""); }

// Reduces the columns to the id and semantic type pairs the fallback resolver takes, in the same
// order.
ColumnRefs refsOf(const std::vector<db::TemplateColumn>& columns) {
  ColumnRefs out;
  out.reserve(columns.size());
  for (const auto& c : columns) out.push_back({c.id, semOf(c)});
  return out;
}

// A plain decimal number: no thousands separators, nothing around it.
std::optional<double> plainNumber(const std::string& text) {
  bool ok = false;
  // Blanks at the ends are trimmed first, so " 12.5 " passes, while "12.5 USD", "1,200" or an
  // empty text gives none.
  const double v = qs(text).trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// The match is exact and case-sensitive. Each of these types also has an entry in the
// brokerDisplayName table, which supplies the "MT4" or "MT5" in the source line.
bool isMetaTrader(const std::string& type) {
  static const char* const kTypes[] = {"mt5", "mt4", "mt5_ea", "mt4_ea", "metatrader_5", "metatrader_4"};
  return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return type == t; });
}

// The connection's import settings as an object; throws when they are not one.
nlohmann::json settingsObject(const std::optional<std::string>& text) {
  // Absent settings count as an empty object, so lookups simply find nothing and the caller's
  // defaults apply. Malformed JSON throws from the parse below, and shareAccountLabel catches that
  // together with the not-an-object case.
  if (!text || text->empty()) return nlohmann::json::object();
  auto j = nlohmann::json::parse(*text);
  if (!j.is_object()) throw std::runtime_error("import settings are not an object");
  return j;
}

// Only the exact string "demo" gives "Demo"; a missing key, another type or another spelling gives
// "Live".
std::string demoOrLive(const nlohmann::json& settings) {
  auto it = settings.find("accountType");
  return it != settings.end() && it->is_string() && it->get<std::string>() == "demo" ? "Demo" : "Live";
}

}  // namespace

// The list is static, so references into it stay valid for the whole run. "1:1" must stay first
// because shareCardFormat falls back to the front entry. Heights follow from the width of 480: 480
// * 5 / 4 = 600, and 480 * 16 / 9 = 853.3, cut to 853.
const std::vector<ShareCardFormat>& shareCardFormats() {
  static const std::vector<ShareCardFormat> kFormats = {{"1:1", 480, 480}, {"4:5", 480, 600}, {"9:16", 480, 853}};
  return kFormats;
}

const ShareCardFormat& shareCardFormat(const QString& key) {
  for (const auto& f : shareCardFormats())
    if (key == QLatin1String(f.key)) return f;
  return shareCardFormats().front();
}

std::optional<std::string> brokerDisplayName(const std::optional<std::string>& brokerType) {
  if (!brokerType || brokerType->empty()) return std::nullopt;
  static const std::vector<std::pair<std::string, std::string>> kNames = {
      {"binance", "Binance"},   {"coinbase", "Coinbase"},         {"ib_flex", "Interactive Brokers"},
      {"alpaca", "Alpaca"},     {"oanda", "OANDA"},               {"tradezero", "TradeZero"},
      {"ctrader", "cTrader"},   {"rithmic", "Rithmic"},           {"mt5", "MT5"},
      {"mt5_ea", "MT5"},        {"metatrader_5", "MT5"},          {"mt4", "MT4"},
      {"mt4_ea", "MT4"},        {"metatrader_4", "MT4"},          {"topstep", "TopStep"},
      {"tradovate", "Tradovate"}, {"ninjatrader", "NinjaTrader"}, {"tradingview", "TradingView"}};
  // Known types match exactly; anything else falls through to a name made from the type itself.
  for (const auto& [type, name] : kNames)
    if (*brokerType == type) return name;
  std::string name = *brokerType;
  // The prefix is dropped only when something follows it: "ccxt_abc" becomes "Abc", while a bare
  // "ccxt_" keeps its text and becomes "Ccxt_".
  if (name.rfind("ccxt_", 0) == 0 && name.size() > 5) name = name.substr(5);
  // The cast to unsigned char is needed because toupper is undefined for negative char values,
  // which non-ASCII bytes can be.
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

// Only ib_flex and rithmic connections have their settings read; every other type is "Live"
// outright. For rithmic a non-blank "system" text wins and sets the flag that lets it replace the
// broker name; without one it falls back to demo or live like ib_flex.
std::optional<ShareAccountLabel> shareAccountLabel(const std::optional<ShareConnectionInfo>& connection) {
  if (!connection) return std::nullopt;
  const std::string& type = connection->brokerType;
  if (type != "ib_flex" && type != "rithmic") return ShareAccountLabel{"Live", false};
  try {
    const auto settings = settingsObject(connection->importSettings);
    if (type == "rithmic") {
      auto it = settings.find("system");
      if (it != settings.end() && it->is_string()) {
        std::string system = trimUtf8(it->get<std::string>());
        if (!system.empty()) return ShareAccountLabel{system, true};
      }
    }
    return ShareAccountLabel{demoOrLive(settings), false};
  } catch (const std::exception&) {
    // Unreadable settings must not stop the card from being built, so they count as a live
    // account.
    return ShareAccountLabel{"Live", false};
  }
}

// Picks the base text from the source first and the connection second, then appends the account
// label. The order of the branches matters: a manual or CSV trade keeps that wording even when it
// belongs to a MetaTrader connection.
std::optional<std::string> shareSourceLine(const std::string& source, const std::optional<ShareConnectionInfo>& connection,
                                           const SubBrokerNameLookup& subBrokerName) {
  static const std::string kUnverifiable = " · unverifiable";
  const std::optional<std::string> type = connection ? std::optional(connection->brokerType) : std::nullopt;
  std::optional<std::string> line;
  bool lastKind = false;
  if (source.empty() || source == "manual") {
    line = "Manual entry" + kUnverifiable;
  } else if (source == "csv_import") {
    auto name = brokerDisplayName(type);
    line = name ? "CSV import (" + *name + ")" + kUnverifiable : "CSV import" + kUnverifiable;
  } else if (type && isMetaTrader(*type)) {
    const std::string name = brokerDisplayName(type).value_or("");
    std::optional<std::string> entry;
    if (connection->subBrokerId && !connection->subBrokerId->empty() && subBrokerName) {
      // The lookup is keyed by platform version, so "mt5_ea" and "metatrader_5" both ask under
      // "metatrader_5", and types without a 5 under "metatrader_4".
      const std::string entryId = type->find('5') != std::string::npos ? "metatrader_5" : "metatrader_4";
      entry = subBrokerName(entryId, *connection->subBrokerId);
    }
    // Without a sub-broker name the line reads "MT5 platform · unverifiable"; the account label
    // still follows it.
    line = entry ? name + " · " + *entry + kUnverifiable : name + " platform" + kUnverifiable;
  } else {
    line = brokerDisplayName(type);
    // Marks the line as a bare broker name, the one case where a Rithmic system name may take its
    // place.
    lastKind = true;
  }
  const auto label = shareAccountLabel(connection);
  if (line && label) {
    // A directly sourced rithmic trade shows just its system name instead of "Rithmic · " and the
    // system. A CSV import on the same connection keeps its own text and gets the system appended.
    if (label->isRithmicSystem && lastKind) return label->text;
    return *line + " · " + label->text;
  }
  // Reached without a connection, or when no base text could be made; the latter returns none even
  // if a label exists.
  return line;
}

// Needs both a rithmic connection and a source other than empty or "manual"; a CSV import on such
// a connection still counts.
bool shareShowsRithmic(const std::string& source, const std::optional<ShareConnectionInfo>& connection) {
  return connection && connection->brokerType == "rithmic" && !source.empty() && source != "manual";
}

std::optional<std::string> shareResolvedValue(const db::Trade& trade, const db::TemplateColumn& column,
                                              const std::vector<db::TemplateColumn>& columns,
                                              const ShareValueContext& context) {
  // An empty stored cell counts as missing, so the computed fallback gets its chance.
  if (auto text = cellTextAt(trade.data, column.id); text && !text->empty()) return text;
  auto fallback = resolveCellValueFallback({column.id, semOf(column)}, trade.data, refsOf(columns), context.activeRisk,
                                           context.excludedFeeSems);
  if (!fallback) return std::nullopt;
  // The fallback can be a number, a duration or a text; each is turned into text here so that
  // callers handle one type. Numbers are written without thousands separators, because
  // sharePnlHero reads them back with plainNumber.
  if (const double* number = std::get_if<double>(&*fallback)) return stripTrailingZeros(10, *number);
  if (const auto* duration = std::get_if<std::chrono::microseconds>(&*fallback)) return formatDurationCompact(*duration);
  return std::get<std::string>(*fallback);
}

std::optional<std::string> shareFieldBySemantic(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                                                const std::string& semanticType, const ShareValueContext& context) {
  // The first column with the semantic type decides, hidden or not. If it has no value the result
  // is none; later columns of the same type are not tried.
  for (const auto& c : columns)
    if (semOf(c) == semanticType) return shareResolvedValue(trade, c, columns, context);
  return std::nullopt;
}

std::vector<db::TemplateColumn> sharePnlCandidates(const std::vector<db::TemplateColumn>& columns) {
  std::vector<db::TemplateColumn> out;
  for (const auto& c : columns) {
    if (!c.isVisible) continue;
    const std::string sem = semOf(c);
    // Upper-casing makes the name test case-insensitive, so a custom column called "Net pnl"
    // qualifies without a semantic type.
    const QString upper = qs(c.displayName).toUpper();
    if (sem == "PNL_GROSS" || sem == "PNL_NET" || upper.contains(QLatin1String("PNL")) ||
        upper.contains(QLatin1String("P&L")))
      out.push_back(c);
  }
  return out;
}

std::optional<std::string> shareHeroColumnId(const std::vector<db::TemplateColumn>& columns) {
  const auto candidates = sharePnlCandidates(columns);
  // Net beats gross whatever the column order: with gross first and net second, net is chosen.
  // Candidates that qualify by name alone are used only when neither type is present, and then the
  // first one wins.
  for (const char* sem : {"PNL_NET", "PNL_GROSS"})
    for (const auto& c : candidates)
      if (semOf(c) == sem) return c.id;
  if (!candidates.empty()) return candidates.front().id;
  return std::nullopt;
}

// Hidden columns count too; this asks whether the template has an R column, not whether this trade
// has a value in it.
bool shareHasRValue(const std::vector<db::TemplateColumn>& columns) {
  return std::any_of(columns.begin(), columns.end(), [](const auto& c) { return semOf(c) == "RISK_RESULT"; });
}

// Negative numbers bring their own sign, so only zero and above get the "+".
QString shareRText(double r) { return qs((r >= 0 ? "+" : "") + stripTrailingZeros(2, r) + "R"); }

std::optional<PnlHeroData> sharePnlHero(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                                        const std::optional<std::string>& heroColumnId, bool showR,
                                        const ShareValueContext& context) {
  if (!heroColumnId) return std::nullopt;
  // The id is looked up among all columns, and an id that is no longer in the template gives no
  // hero.
  auto column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.id == *heroColumnId; });
  if (column == columns.end()) return std::nullopt;
  auto text = shareResolvedValue(trade, *column, columns, context);
  if (!text) return std::nullopt;
  // A text that is not a plain number gives no hero at all.
  auto value = plainNumber(*text);
  if (!value) return std::nullopt;
  PnlHeroData hero{qs(column->displayName), qs(formatMoneyFull({}, *value)), *value, std::nullopt};
  // The R figure is optional: if it is switched off, has no column or does not parse, rText stays
  // empty and the hero is still returned.
  if (showR && shareHasRValue(columns))
    if (auto rText = shareFieldBySemantic(trade, columns, "RISK_RESULT", context))
      if (auto r = plainNumber(*rText)) hero.rText = shareRText(*r);
  return hero;
}

std::optional<int64_t> shareParseTime(const std::optional<std::string>& text, const date::time_zone* zone) {
  if (!text || text->empty()) return std::nullopt;
  // A full date-time wins; only a text that fails this parse is tried as hour:minute[:second].
  if (auto instant = parseIso8601Ms(*text, zone)) return instant;
  const QStringList parts = qs(*text).split(QLatin1Char(':'));
  if (parts.size() < 2) return std::nullopt;
  bool okH = false, okM = false, okS = false;
  const int h = parts[0].trimmed().toInt(&okH);
  const int m = parts[1].trimmed().toInt(&okM);
  if (!okH || !okM) return std::nullopt;
  int s = parts.size() > 2 ? parts[2].trimmed().toInt(&okS) : 0;
  // Missing or unreadable seconds count as 0, whereas a bad hour or minute has already ended in
  // none.
  if (!okS) s = 0;
  char iso[32];
  // Clamping to 0-99 keeps each field at two digits, so the text has a fixed length and fits the
  // buffer. "9:5" becomes "2000-01-01T09:05:00". It does not make the time valid: an hour of 25 is
  // passed on as 25, and the parser decides.
  std::snprintf(iso, sizeof iso, "2000-01-01T%02d:%02d:%02d", std::clamp(h, 0, 99), std::clamp(m, 0, 99),
                std::clamp(s, 0, 99));
  return parseIso8601Ms(iso, zone);
}

QString shareDateTimeLine(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                          const DateTimeFormatter& formatter, const ShareValueContext& context) {
  const auto field = [&](const char* sem) { return shareFieldBySemantic(trade, columns, sem, context); };
  const auto instantOf = [&](const char* sem) -> std::optional<int64_t> {
    auto text = field(sem);
    return text ? parseIso8601Ms(*text, formatter.location()) : std::nullopt;
  };
  const auto entryInstant = instantOf("ENTRY_DATETIME");
  const auto exitInstant = instantOf("EXIT_DATETIME");
  // A combined date-time column takes precedence for the day, and the separate date column fills
  // in when it is absent or unreadable. The times below follow the same rule, independently for
  // entry and exit.
  const auto entryDay = entryInstant ? entryInstant : instantOf("ENTRY_DATE");
  const auto exitDay = exitInstant ? exitInstant : instantOf("EXIT_DATE");
  const auto timeOf = [&](const std::optional<int64_t>& instant, const char* sem) -> std::optional<std::string> {
    if (instant) return formatter.time(*instant);
    if (auto t = shareParseTime(field(sem), formatter.location())) return formatter.time(*t);
    return std::nullopt;
  };
  const auto entryTime = timeOf(entryInstant, "ENTRY_TIME");
  const auto exitTime = timeOf(exitInstant, "EXIT_TIME");
  // Times alone are not enough for a line; at least one day is needed.
  if (!entryDay && !exitDay) return QStringLiteral("--");

  // The offset is taken at the trade's own moment, not now, so a zone with daylight saving shows
  // the one in force then. Entry is preferred, and one suffix serves the whole line.
  const int64_t zoneAt = entryInstant ? *entryInstant : entryDay ? *entryDay : *exitDay;
  const std::string suffix = " " + formatter.formatUtcOffsetForInstant(zoneAt);
  // Days are compared as formatted dates, not as instants, so 09:30 and 10:15 on one date fall
  // together. An exit day without an entry day is not one day, so the branch below always has an
  // exit day to read.
  const bool oneDay = !exitDay || (entryDay && formatter.date(*entryDay) == formatter.date(*exitDay));
  std::string line;
  if (oneDay) {
    line = formatter.dateNamed(entryDay ? *entryDay : *exitDay);
    if (entryTime && exitTime)
      line += " · " + *entryTime + " — " + *exitTime;
    else if (entryTime || exitTime)
      line += " · " + (entryTime ? *entryTime : *exitTime);
    line += suffix;
  } else {
    // The entry part may be a time without a date, or nothing; in the latter case the dash is
    // dropped and only the exit shows. A trade held overnight gives both dates, each followed by
    // its time.
    std::string entryPart = entryDay ? formatter.dateNamed(*entryDay) : "";
    if (entryTime) entryPart += (entryPart.empty() ? "" : " ") + *entryTime;
    std::string exitPart = formatter.dateNamed(*exitDay);
    if (exitTime) exitPart += " " + *exitTime;
    line = entryPart.empty() ? exitPart + suffix : entryPart + " — " + exitPart + suffix;
  }
  return qs(line);
}

QString sharePriceText(const std::string& text) {
  QString cleaned = qs(text);
  cleaned.remove(QLatin1Char(','));
  bool ok = false;
  const double v = cleaned.trimmed().toDouble(&ok);
  // A text that is no number even without commas is returned as it came, commas included.
  if (!ok) return qs(text);
  return qs(formatPriceSmart(v));
}

std::vector<ShareMetricEntry> shareMetricEntries(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                                                 const ShareValueContext& context) {
  static const std::set<std::string> kExcluded = {"ENTRY_DATE",     "TICKER",         "DIRECTION",  "ENTRY_TIME",
                                                  "EXIT_TIME",      "EXIT_DATE",      "ENTRY_DATETIME",
                                                  "EXIT_DATETIME"};
  const auto hero = shareHeroColumnId(columns);
  std::vector<db::TemplateColumn> selectable;
  for (const auto& c : columns)
    if (c.isVisible && !kExcluded.count(semOf(c)) && (!hero || c.id != *hero)) selectable.push_back(c);
  // The sort is stable, so columns with equal sortOrder keep their template order.
  std::stable_sort(selectable.begin(), selectable.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  std::vector<ShareMetricEntry> out;
  for (const auto& c : selectable) {
    const std::string sem = semOf(c);
    // Of the remaining columns only the two prices become metrics, under fixed labels rather than
    // the column's own name. One without a value is left out, so the result may be empty.
    if (sem != "ENTRY_PRICE" && sem != "EXIT_PRICE") continue;
    auto text = shareResolvedValue(trade, c, columns, context);
    if (!text || text->empty()) continue;
    out.push_back({sem == "ENTRY_PRICE" ? QStringLiteral("Avg Entry Price") : QStringLiteral("Avg Exit Price"),
                   sharePriceText(*text), QColor(0xF5, 0xF5, 0xF7), 400});
  }
  return out;
}

QString shareTradeFileName(const std::optional<std::string>& ticker, bool verified) {
  QString name = ticker && !ticker->empty() ? qs(*ticker) : QStringLiteral("trade");
  // A ticker such as EUR/USD or BTC:USDT must not turn the proposal into a path or a name
  // the save refuses.
  for (QChar& ch : name) {
    // Control characters are replaced as well as the reserved ones. "BTC:USDT" becomes "BTC_USDT"
    // here and is lower-cased below.
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(ch))
      ch = QLatin1Char('_');
  }
  return QStringLiteral("vorn-plix-") + name.toLower() + (verified ? QStringLiteral("-verified.png") : QStringLiteral(".png"));
}

// The comparison ignores case, and buy and sell are shown as "Long" and "Short". Any other text,
// including an empty one, is passed through unchanged in grey without a background.
DirectionBadge shareDirectionBadge(const QString& direction) {
  const QString lower = direction.toLower();
  if (lower == QLatin1String("long") || lower == QLatin1String("buy")) return {QStringLiteral("Long"), kShareTradeCardRulesGreen, true};
  if (lower == QLatin1String("short") || lower == QLatin1String("sell")) return {QStringLiteral("Short"), kShareTradeCardRulesRed, true};
  return {direction, kShareTradeCardRulesGrey, false};
}

}  // namespace vp
