#pragma once
// What the oversight page shows, as plain functions over the roster, the groups and the
// summary: which groups get a section, who is in each, and the texts of the stat cells.
#include <QColor>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/teams/team_models.h"

namespace vp {
class DateTimeFormatter;
}

namespace vp::oversight {

// The initials of a display name, counted in UTF-16 code units.
QString _initials(const QString& name);
// The prefix of an amount in a currency: "$", "€", "CHF ", or the code and a blank.
QString _curSymbol(const QString& code);

// An enabled access group with the members it shows, in name order.
struct OversightGroup {
  teams::TeamGroup group;
  std::vector<teams::TeamMember> members;
};
// Every enabled access group, sorted by name in lower case; a group's members are its
// traders then its mentors, each once, without ids the roster lacks or suspended members.
// Only members the server lets the owner read are listed: accepted, access not ended, in a
// group whose window is open at `now` (none: the current time).
std::vector<OversightGroup> oversightGroups(const std::vector<teams::TeamMember>& roster,
                                            const std::vector<teams::TeamGroup>& groups,
                                            std::optional<teams::TeamTime> now = std::nullopt);

// One line of a stat cell and the colour of its sign.
struct StatLine {
  QString text;
  QColor color;
  bool operator==(const StatLine&) const = default;
};
inline const QColor kOversightPositive{0x6F, 0xB9, 0x96};
inline const QColor kOversightNegative{0xF0, 0x66, 0x66};
inline const QColor kOversightDim{0x6B, 0x6B, 0x70};
inline const QColor kOversightCount{0xD4, 0xD4, 0xD4};

// Net P&L lines: one per currency when there are several, else one; "—" without a stat.
std::vector<StatLine> netPnlLines(const teams::TeamOversightStat* stat);
// "+1.5R", "-2.3R", or "—" without a stat.
StatLine totalRLine(const teams::TeamOversightStat* stat);
StatLine tradesLine(const teams::TeamOversightStat* stat);

// The group header's access window and a member row's "since" text.
QString _periodLabel(const teams::TeamGroup& group, const DateTimeFormatter& formatter);
QString sinceLabel(const teams::TeamGroup& group, const DateTimeFormatter& formatter);

}  // namespace vp::oversight
