#pragma once
// The warning before mentor sync leaves the cloud: the active relationships, which are
// disconnected when the user confirms. The disconnect itself is the caller's (the mentor
// service's), handed in as a function.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/mentor_relationships.h"
#include "state/container/provider_container.h"

namespace vp {

enum class MentorToggleOffChoice { cancel, confirm };

struct MentorToggleOffResult {
  MentorToggleOffChoice choice = MentorToggleOffChoice::cancel;
  int disconnected = 0;
  int listed = 0;
  bool operator==(const MentorToggleOffResult&) const = default;
};

// Disconnects one relationship; `done` gets the error text, none on success. Empty: there
// is no mentor service.
using MentorDisconnect =
    std::function<void(const std::string& relationshipId, std::function<void(std::optional<std::string> error)> done)>;

// The disconnect the mode change hands to the dialog: the mentor service's, none without one.
extern const state::Provider<MentorDisconnect> mentorDisconnectActionProvider;

class MentorDisconnectWarningDialog {
 public:
  // The barrier does not close it; Cancel or Escape answers (cancel, 0, 0). On confirm each
  // listed relationship is disconnected in turn (an error containing "already disconnected"
  // counts as disconnected; other errors are printed) and the answer is (confirm, number
  // disconnected, number listed); without `disconnect` it is (confirm, 0, 0).
  static void show(QWidget* context, const std::vector<db::MentorRelationship>& relationships,
                   MentorDisconnect disconnect, std::function<void(MentorToggleOffResult)> onResult);
};

}  // namespace vp
