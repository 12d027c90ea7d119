#include "presentation/screens/oversight/oversight_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "domain/utils/date_time_formatter.h"

namespace vp::oversight {

namespace {

int64_t oversightEpochMs(teams::TeamTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

QString oversightDate(teams::TeamTime t, const DateTimeFormatter& formatter) {
  return QString::fromStdString(formatter.date(oversightEpochMs(t)));
}

bool lowerLess(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).toLower() < QString::fromStdString(b).toLower();
}

// Whole units, exact halves away from zero; the sign comes from the value before rounding.
QString signedWhole(double v, const QString& prefix) {
  const QString sign = v >= 0 ? QStringLiteral("+") : QStringLiteral("-");
  return sign + prefix + QString::number(static_cast<long long>(std::llround(std::fabs(v))));
}

QColor signColor(double v) { return v >= 0 ? kOversightPositive : kOversightNegative; }

const StatLine kNoStat{QStringLiteral("—"), kOversightDim};

}  // namespace

QString _initials(const QString& name) {
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
  const QStringList parts = name.trimmed().split(kSpaces);
  if (parts.size() >= 2 && !parts[0].isEmpty() && !parts[1].isEmpty())
    return (QString(parts[0].at(0)) + QString(parts[1].at(0))).toUpper();
  return name.left(2).toUpper();
}

QString _curSymbol(const QString& code) {
  static const std::map<QString, QString> kSymbols = {
      {"USD", "$"},   {"CAD", "$"},  {"AUD", "$"},  {"NZD", "$"},  {"MXN", "$"},
      {"SGD", "$"},   {"HKD", "$"},  {"EUR", "€"},  {"GBP", "£"},  {"JPY", "¥"},
      {"CNY", "¥"},   {"CNH", "¥"},  {"CHF", "CHF "}, {"INR", "₹"}, {"KRW", "₩"},
      {"RUB", "₽"},   {"BTC", "₿"},  {"ETH", "Ξ"},
  };
  const auto it = kSymbols.find(code.toUpper());
  return it != kSymbols.end() ? it->second : code + QLatin1Char(' ');
}

std::vector<OversightGroup> oversightGroups(const std::vector<teams::TeamMember>& roster,
                                            const std::vector<teams::TeamGroup>& groups,
                                            std::optional<teams::TeamTime> now) {
  const teams::TeamTime at = now.value_or(teams::teamNow());
  const auto readable = [at](const teams::TeamMember& m) {
    return m.status != teams::TeamMemberStatus::expired && m.consent == teams::TeamConsent::accepted &&
           (!m.accessUntil || *m.accessUntil > at);
  };
  std::map<std::string, const teams::TeamMember*> byId;
  for (const auto& m : roster) byId.emplace(m.userId, &m);
  std::vector<OversightGroup> out;
  for (const auto& g : groups) {
    if (g.kind != teams::TeamGroupKind::access || g.disabled) continue;
    OversightGroup og{g, {}};
    const bool open = (!g.accessStart || *g.accessStart <= at) && (!g.accessEnd || *g.accessEnd > at);
    std::set<std::string> seen;
    for (const auto* ids : {&g.traderUserIds, &g.mentorUserIds})
      for (const auto& id : *ids) {
        if (!seen.insert(id).second) continue;
        const auto it = byId.find(id);
        if (it == byId.end() || it->second->status == teams::TeamMemberStatus::suspended) continue;
        if (!open || !readable(*it->second)) continue;
        og.members.push_back(*it->second);
      }
    std::stable_sort(og.members.begin(), og.members.end(),
                     [](const auto& a, const auto& b) { return lowerLess(a.displayName, b.displayName); });
    out.push_back(std::move(og));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return lowerLess(a.group.name, b.group.name); });
  return out;
}

std::vector<StatLine> netPnlLines(const teams::TeamOversightStat* stat) {
  if (!stat) return {kNoStat};
  const auto& byCurrency = stat->netPnlByCurrency;
  std::vector<StatLine> lines;
  if (byCurrency.size() > 1) {
    // std::map orders its UTF-8 keys by byte, which is code-point order like the codes' own.
    for (const auto& [code, amount] : byCurrency)
      lines.push_back({signedWhole(amount, _curSymbol(QString::fromStdString(code))), signColor(amount)});
    return lines;
  }
  const bool one = byCurrency.size() == 1;
  const double amount = one ? byCurrency.begin()->second : stat->netPnl;
  const QString prefix = one ? _curSymbol(QString::fromStdString(byCurrency.begin()->first)) : QStringLiteral("$");
  return {{signedWhole(amount, prefix), signColor(amount)}};
}

StatLine totalRLine(const teams::TeamOversightStat* stat) {
  if (!stat) return kNoStat;
  const double r = stat->totalR;
  const double tenths = std::round(r * 10.0) / 10.0;  // std::round takes halves away from zero
  QString text = QString::number(tenths, 'f', 1);
  // A value just below zero rounds to -0.0: its minus sign still shows, as for any negative.
  if (r < 0 && !text.startsWith(QLatin1Char('-'))) text.prepend(QLatin1Char('-'));
  return {(r >= 0 ? QStringLiteral("+") : QString()) + text + QStringLiteral("R"), signColor(r)};
}

StatLine tradesLine(const teams::TeamOversightStat* stat) {
  if (!stat) return kNoStat;
  return {QString::number(stat->trades), kOversightCount};
}

QString _periodLabel(const teams::TeamGroup& g, const DateTimeFormatter& formatter) {
  if (g.accessStart && g.accessEnd)
    return QString::fromStdString(formatter.dateRange(oversightEpochMs(*g.accessStart), oversightEpochMs(*g.accessEnd)));
  if (g.accessStart) return oversightDate(*g.accessStart, formatter) + QStringLiteral(" – ongoing");
  if (g.accessEnd) return QStringLiteral("until ") + oversightDate(*g.accessEnd, formatter);
  return QStringLiteral("No window");
}

QString sinceLabel(const teams::TeamGroup& g, const DateTimeFormatter& formatter) {
  return g.accessStart ? QStringLiteral("since ") + oversightDate(*g.accessStart, formatter) : QString();
}

}  // namespace vp::oversight
