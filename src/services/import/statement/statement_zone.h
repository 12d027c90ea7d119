#pragma once
// The zone whose wall clock a statement's times are written in: the one the user named,
// or the computer's when the name is unknown. An unknown name never fails an import; it
// is reported on the debug log for every time read in the computer's zone.
#include <cstdint>
#include <string>

#include "domain/utils/time_utils.h"

namespace vp {

class StatementZone {
 public:
  // `tag`: the importer's debug tag ("ninjatrader-grid").
  StatementZone(const std::string& timezoneId, std::string tag);

  const date::time_zone* zone() const { return _zone; }
  // The instant of the wall-clock fields (out-of-range fields carry over).
  int64_t instantOf(const DateTimeFields& fields) const;

 private:
  const date::time_zone* _zone = nullptr;
  std::string _tag;
  std::string _unknownLine;  // empty when the named zone was found
};

}  // namespace vp
