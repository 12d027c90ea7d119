#pragma once
// Per-row pieces of a mapped import that need no database: the P&L a file leaves out
// and the required fields no file column feeds yet.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "services/import/mapping/mapping_suggestions.h"
#include "services/import/wizard/column_mapping.h"
#include "services/import/wizard/import_wizard_state.h"

namespace vp {

// Template column id -> stored cell text; becomes the trade's data.
using MappedRowCells = std::map<std::string, std::string>;
// Semantic type -> template column id.
using SemanticColumnIndex = std::map<std::string, std::string>;

// Writes gross P&L (from entry, exit, quantity, direction and the contract multiplier),
// net P&L and total fee into their columns when the row lacks them. Money cells are read
// like any other money cell ("$1,234.50", "(2.00)"), so a fee written with a thousands
// separator or in brackets counts.
void fillComputedPnl(OrderAssetClass assetClass, const SemanticColumnIndex& index, MappedRowCells& cells);

// The row's strict and loose fingerprints, read from the cells of the mappings by their
// semantic types (a later mapping of a type wins); none without ticker, direction and
// a readable entry time.
struct MappedRowFingerprints {
  std::optional<std::string> strict;
  std::optional<std::string> loose;
};
MappedRowFingerprints rowFingerprints(const std::vector<ColumnMapping>& mappings, const MappedRowCells& cells);

// The duplicate candidate's summary: local entry time (MM/dd HH:mm), ticker, direction,
// quantity, entry→exit price and net (else gross) P&L, empty parts left out, joined by
// " · ".
std::string candidateDisplayLine(const std::vector<ColumnMapping>& mappings, const MappedRowCells& cells);
// The entry the display line begins with (the same cell read the same way); nullopt when
// it has none.
std::optional<int64_t> candidateEntryTime(const std::vector<ColumnMapping>& mappings, const MappedRowCells& cells);

// Required semantic types that no mapping covers, in the order the wizard lists them.
std::vector<std::string> findUnmappedRequiredFields(const std::vector<ColumnMapping>& mappings,
                                                    const std::vector<db::TemplateColumn>& templateColumns,
                                                    ImportMode mode);

}  // namespace vp
