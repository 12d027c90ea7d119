#pragma once
// The template in use and its column lists, and the copy-on-write step that every
// column-changing action of the trades screen runs first.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

using ColumnList = std::vector<db::TemplateColumn>;

// The first column of the semantic type, or null.
const db::TemplateColumn* firstOfType(const ColumnList& columns, const char* semanticType);

// A run-time override of the template: while set, it is the template whatever sheet shows.
inline const NotifierProvider<ValueNotifier<std::optional<std::string>>> selectedTemplateIdProvider(
    "selectedTemplateIdProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });

extern const Provider<AsyncValue<std::optional<db::TableTemplate>>> currentTemplateProvider;
// Every live column of the current template, sort order ascending (hidden ones included).
extern const NotifierProvider<StreamNotifier<ColumnList>> allColumnsProvider;
// The columns the grid shows: visible ones, minus those the sheet's broker rules reject.
extern const NotifierProvider<StreamNotifier<ColumnList>> templateColumnsProvider;

extern const Provider<std::optional<std::string>> assetClassColumnIdProvider;
extern const Provider<std::optional<std::string>> tickerColumnIdProvider;
extern const Provider<std::optional<std::string>> stopTicksColumnIdProvider;
extern const Provider<std::optional<std::string>> riskLoadColumnIdProvider;
extern const Provider<std::optional<std::string>> utilizationColumnIdProvider;
extern const Provider<std::set<std::string>> availableSemanticTypesProvider;
extern const NotifierProvider<StreamNotifier<std::vector<db::TableTemplate>>> userTemplatesProvider;

struct EnsureMutableTemplateResult {
  bool changed = false;
  std::string templateId;  // the template the caller must now edit; empty without one
  // False when there is nothing the caller may edit: no template, or a system template
  // with no sheet to move onto a copy. Every caller stops then.
  bool mayWrite = true;
  bool operator==(const EnsureMutableTemplateResult&) const = default;
};

// Moves the current sheet off a system template onto the user's own copy. `showSnackBar`
// stands for the caller's screen; without it nothing is announced.
EnsureMutableTemplateResult ensureMutableTemplate(ProviderContainer& container,
                                                  std::function<void(const std::string&)> showSnackBar = {});

// The state's half of a move onto a template copy that is already stored (a run that made
// the copy in its own transaction and committed): the sheet's grid state follows the
// copy's column ids and the column providers turn to the copy.
void adoptTemplateCopy(ProviderContainer& container, const std::string& sheetId, const std::string& fromTemplateId,
                       const std::string& toTemplateId);

}  // namespace vp::state
