#include "services/import/importers/ibkr_flex_csv_importer.h"

#include "domain/broker/broker_list.h"
#include "services/import/toolkit/broker_importer_helpers.h"

namespace vp {

std::vector<ColumnSpec> IbkrFlexCsvImporter::unifiedSpecs() { return brokerDefColumnSpecs(unifiedBrokerColumnDefs()); }

}  // namespace vp
