#pragma once
// Picks which of the user's mentors one sheet, setup or study is shared with.
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "data/database/tables/mentor_relationships.h"
#include "state/container/provider_container.h"

namespace vp {

// None for an empty list and the only one for a list of one (no dialog, at once);
// otherwise a blurred dialog lists the mentors by name, and `onResult` gets the one picked,
// or none when it is cancelled or dismissed. `container` outlives the dialog.
void showMentorSelectDialog(QWidget* context, state::ProviderContainer& container,
                            const std::vector<db::MentorRelationship>& relationships,
                            std::function<void(std::optional<db::MentorRelationship>)> onResult);

}  // namespace vp
