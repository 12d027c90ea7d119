#pragma once
// The rules behind the fills dialog, its table, split preview and provenance banner, kept
// apart from the widgets: sides and balance, the header's meta line, the value formats,
// the preview's weighted prices and P&L, the one-line trade summary and the snack texts.
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trades.h"

namespace vp {

class DateTimeFormatter;

namespace fills {

// Sides by their upper-cased text; anything but BUY and SELL counts on neither side.
bool isBuy(const db::TradeFill& f);
bool isSell(const db::TradeFill& f);

// Summed quantity of the fills on `side` ("BUY" or "SELL").
double sideQty(const std::vector<db::TradeFill>& fills, const char* side);
// Not empty, and buys and sells differ by strictly less than 0.0001.
bool isBalanced(const std::vector<db::TradeFill>& fills);
// At least three fills with a buy and a sell among them.
bool canSplit(const std::vector<db::TradeFill>& fills);

// The two groups of a split: fills named in `selection` and the others, in list order.
struct SplitGroups {
  std::vector<db::TradeFill> extracted;
  std::vector<db::TradeFill> kept;
};
SplitGroups splitGroups(const std::vector<db::TradeFill>& fills, const std::vector<std::string>& selection);
bool canConfirm(bool busy, const std::vector<db::TradeFill>& fills, const std::vector<std::string>& selection);

// The footer's status and the split button's label.
QString splitStatusText(const std::vector<db::TradeFill>& fills, const std::vector<std::string>& selection);
QString splitButtonLabel(std::size_t selected);

// "3", "2.5", "0.125": whole numbers bare, else the shortest text that reads back.
std::string fmtQty(double value);
std::string formatQty(double value);
std::string formatPrice(double value);       // 101.25
std::string formatCommission(double value);  // "—" for 0, else "$1.50" / "$-1.50"
std::string formatPnl(double value);         // -$150, $99.50, $100

// The trade's ticker cell (first TICKER column), trimmed; none when blank.
std::optional<std::string> tickerOf(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns);
QString dialogTitle(bool splitMode, const db::Trade& trade, const std::vector<db::TemplateColumn>& columns);

// Inputs of the header's P&L beyond the fills.
struct PnlContext {
  std::set<std::string> excludedFeeSems;
  std::optional<double> activeRisk;
};
// The PNL_NET cell, then its computed fallback, then sells minus buys.
double headerPnl(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                 const std::vector<db::TradeFill>& fills, const PnlContext& context);
// "Trade · csv import" without fills, else "<dates> · <n> fills · PnL <amount>".
QString metaLine(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                 const std::vector<db::TradeFill>& fills, const DateTimeFormatter& formatter,
                 const PnlContext& context);

// Direction from the earliest of all fills: long when it buys (and with no fills).
bool isLong(const std::vector<db::TradeFill>& kept, const std::vector<db::TradeFill>& extracted);
double weightedEntry(const std::vector<db::TradeFill>& group, bool isLong);
double weightedExit(const std::vector<db::TradeFill>& group, bool isLong);
// The first cell of that semantic type as a number ("0,5" reads 0.5); 1 otherwise.
double readSemanticDouble(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                          const char* semanticType);
double groupPnl(const std::vector<db::TradeFill>& group, bool isLong, double multiplier);

// "Jan 5, 2025 14:30 · ES · 5000.25" with the missing parts left out; "—" for none.
QString summarizeTrade(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                       const DateTimeFormatter& formatter);

QString splitSuccessText(double remainingQuantity, double extractedQuantity);
QString unmergeSuccessText(std::size_t restored);
inline QString failureText(const char* action, const std::string& error) {
  return QString::fromUtf8(action) + QStringLiteral(" failed: ") + QString::fromStdString(error);
}

}  // namespace fills
}  // namespace vp
