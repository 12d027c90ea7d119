#pragma once
// The values a trade's share card shows, derived from the trade, its template columns and
// the connection it came from. Pure: every function here is a table of cases in the tests.
#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/utils/date_time_formatter.h"

namespace vp {

// The card formats of both share cards, in chip order.
struct ShareCardFormat {
  const char* key;
  int width;
  int height;
};
const std::vector<ShareCardFormat>& shareCardFormats();
// An unknown key counts as "1:1".
const ShareCardFormat& shareCardFormat(const QString& key);

// "Interactive Brokers" for ib_flex, ...; none for an empty type.
std::optional<std::string> brokerDisplayName(const std::optional<std::string>& brokerType);

// The connection row's part of the source line.
struct ShareConnectionInfo {
  std::string brokerType;
  std::optional<std::string> subBrokerId;
  std::optional<std::string> importSettings;  // JSON text
};

struct ShareAccountLabel {
  std::string text;
  bool isRithmicSystem = false;  // the label names the Rithmic system (it stands for the broker)
};
// None without a connection row.
std::optional<ShareAccountLabel> shareAccountLabel(const std::optional<ShareConnectionInfo>& connection);

// The sub-broker's name for a MetaTrader connection (the dialog reads it from the catalogue).
using SubBrokerNameLookup = std::function<std::optional<std::string>(const std::string& entryId,
                                                                     const std::string& subId)>;
std::optional<std::string> shareSourceLine(const std::string& source,
                                           const std::optional<ShareConnectionInfo>& connection,
                                           const SubBrokerNameLookup& subBrokerName = {});
bool shareShowsRithmic(const std::string& source, const std::optional<ShareConnectionInfo>& connection);

// The trade's value of one column as the card reads it: the stored cell, else the computed
// fallback of a derived column.
struct ShareValueContext {
  std::optional<double> activeRisk;
  std::set<std::string> excludedFeeSems;
};
std::optional<std::string> shareResolvedValue(const db::Trade& trade, const db::TemplateColumn& column,
                                              const std::vector<db::TemplateColumn>& columns,
                                              const ShareValueContext& context);
std::optional<std::string> shareFieldBySemantic(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                                                const std::string& semanticType,
                                                const ShareValueContext& context);

// The columns that may carry the hero P&L and the one chosen.
std::vector<db::TemplateColumn> sharePnlCandidates(const std::vector<db::TemplateColumn>& columns);
std::optional<std::string> shareHeroColumnId(const std::vector<db::TemplateColumn>& columns);
bool shareHasRValue(const std::vector<db::TemplateColumn>& columns);

struct PnlHeroData {
  QString label;
  QString amountText;
  double value = 0;
  std::optional<QString> rText;
};
std::optional<PnlHeroData> sharePnlHero(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                                        const std::optional<std::string>& heroColumnId, bool showR,
                                        const ShareValueContext& context);
// "+2R", "-0.5R".
QString shareRText(double r);

// "Mar 5, 2024 · 09:30:00 — 10:15:00 UTC+2", or "--" without dates.
QString shareDateTimeLine(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                          const DateTimeFormatter& formatter, const ShareValueContext& context);
// An hour:minute[:second] text on 1 January 2000 in `zone` (the display zone, so that a
// typed 09:30 reads back as 09:30), or a date-time; none otherwise.
std::optional<int64_t> shareParseTime(const std::optional<std::string>& text, const date::time_zone* zone = nullptr);

struct ShareMetricEntry {
  QString label;
  QString value;
  QColor color;
  std::optional<int> weight;
};
// A price text: "1,234.5" stays 1,234.5, 0.000123 keeps its digits, 0 is "0".
QString sharePriceText(const std::string& text);
std::vector<ShareMetricEntry> shareMetricEntries(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                                                 const ShareValueContext& context);

// The proposed file name: "vorn-plix-es.png"; characters a file name cannot carry become "_".
QString shareTradeFileName(const std::optional<std::string>& ticker, bool verified);

// The ticker row's direction badge.
struct DirectionBadge {
  QString text;
  QColor color;
  bool hasBackground = false;
};
DirectionBadge shareDirectionBadge(const QString& direction);

}  // namespace vp
