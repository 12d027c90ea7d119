#pragma once
// The current user's reusable column definitions, and saving and removing one. The
// outbox learns of a change only while cloud sync is enabled.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/user_custom_columns.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::db {
class UserCustomColumnsDao;
}

namespace vp::state {

using UserCustomColumnList = std::vector<db::UserCustomColumn>;

// The database's DAO; the pointer keeps the database alive.
extern const Provider<std::shared_ptr<db::UserCustomColumnsDao>> userCustomColumnsDaoProvider;
// Live rows of the current user, newest updated first.
extern const NotifierProvider<StreamNotifier<UserCustomColumnList>> userCustomColumnsProvider;

// Returns the new definition's id. `dropdownOptionColors` and `dropdownOptions` are JSON text.
std::string saveUserCustomColumn(ProviderContainer& container, const std::string& dataType,
                                 const std::optional<std::string>& defaultValue,
                                 const std::string& displayName,
                                 const std::optional<std::string>& dropdownOptionColors,
                                 const std::optional<std::string>& dropdownOptions,
                                 const std::optional<std::string>& semanticType);
void deleteUserCustomColumn(ProviderContainer& container, const std::string& columnId);

}  // namespace vp::state
