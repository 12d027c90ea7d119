/*
 * Looks the zone up once, at construction, and converts every set of wall-clock fields with the
 * result.
 */
#include "services/import/statement/statement_zone.h"

#include "domain/utils/log.h"

namespace vp {

StatementZone::StatementZone(const std::string& timezoneId, std::string tag) : _tag(std::move(tag)) {
  const ZoneLookup found = findZone(timezoneId);
  if (found) {
    _zone = found.zone;
    return;
  }
  _zone = localZone();
  // This text is never empty, so instantOf can take a non-empty line as the sign of the fallback.
  _unknownLine = "Unknown timezoneId=\"" + timezoneId + "\" \u2014 falling back to system local. Error: " +
                 (found.error.empty() ? "Unknown time zone: " + timezoneId : found.error);
}

int64_t StatementZone::instantOf(const DateTimeFields& fields) const {
  if (!_unknownLine.empty()) debugLog(_tag, _unknownLine);
  return epochMsFromFields(fields, _zone);
}

}  // namespace vp
