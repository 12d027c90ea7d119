#pragma once
// The warning before mentor sync leaves the cloud: it names the active relationships and, on
// confirmation, disconnects them one after the other with a progress bar.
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
  int disconnectedCount = 0;
  int totalCount = 0;
  bool operator==(const MentorToggleOffResult&) const = default;
};

// Disconnects one relationship; `done` gets the error text, none on success. Empty: there
// is no mentor service.
using MentorDisconnect =
    std::function<void(const std::string& relationshipId, std::function<void(std::optional<std::string> error)> done)>;

// The mentor service's disconnect; empty without a service.
extern const state::Provider<MentorDisconnect> mentorDisconnectActionProvider;

class MentorDisconnectWarningDialog {
 public:
  // `relationships` are all on one side (the user's mentees, or else the user's mentors).
  // The barrier does not close it; Cancel or Escape answers (cancel, 0, 0). On confirm each
  // relationship is disconnected in turn (an error containing "already disconnected", in any
  // case, counts as disconnected; other errors are printed) and the answer is (confirm,
  // number disconnected, number passed); without a service it is (confirm, 0, 0). While the
  // run goes on nothing closes the dialog. `container` outlives the dialog.
  static void show(QWidget* context, state::ProviderContainer& container,
                   const std::vector<db::MentorRelationship>& relationships,
                   std::function<void(MentorToggleOffResult)> onResult);
  // The same with the disconnect handed in (empty: no service).
  static void show(QWidget* context, state::ProviderContainer& container,
                   const std::vector<db::MentorRelationship>& relationships, MentorDisconnect disconnect,
                   std::function<void(MentorToggleOffResult)> onResult);
};

}  // namespace vp
