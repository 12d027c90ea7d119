#pragma once
// What the create-sheet dialog and template management change in the state container
// around their database writes. Each reads the database, the user and the sync service
// through the given container (the opener's).
#include <optional>
#include <string>

#include "data/database/tables/sheets.h"
#include "services/sheets/sheet_creation_service.h"
#include "state/container/provider_container.h"

namespace vp::state {

// Makes the written sheet and its template the ones the trades screen shows.
void selectCreatedSheet(ProviderContainer& container, const CreatedSheet& created);

std::string createTemplate(ProviderContainer& container, const std::string& name);
void renameTemplate(ProviderContainer& container, const std::string& templateId, const std::string& name);
std::string duplicateTemplate(ProviderContainer& container, const db::TableTemplate& tpl);
void deleteTemplate(ProviderContainer& container, const std::string& templateId);
// Moves the trades screen to the first sheet of the template; none when no sheet uses it.
std::optional<db::Sheet> switchToTemplateSheet(ProviderContainer& container, const std::string& templateId);

}  // namespace vp::state
