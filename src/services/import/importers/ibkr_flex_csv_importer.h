#pragma once
// Interactive Brokers Flex Query exports. For now only the unified column set of the
// stock, options and multi-asset importers, which other importers seed from here.
#include <vector>

#include "services/import/records/import_records.h"

namespace vp {

class IbkrFlexCsvImporter {
 public:
  // A new list of the 25 unified columns, each of width 100, in sheet order.
  static std::vector<ColumnSpec> unifiedSpecs();
};

}  // namespace vp
