#pragma once
// Picks which of the user's mentors a sheet is shared with.
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "data/database/tables/mentor_relationships.h"

namespace vp {

// None for an empty list and the only one for a list of one (no dialog, at once);
// otherwise a blurred dialog lists them, and `onResult` gets the one picked, or none when
// it is dismissed.
void showMentorSelectDialog(QWidget* context, const std::vector<db::MentorRelationship>& relationships,
                            std::function<void(std::optional<db::MentorRelationship>)> onResult);

}  // namespace vp
