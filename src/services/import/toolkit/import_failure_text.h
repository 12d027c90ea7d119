#pragma once
// What the user reads when the journal could not store an import: what happened, in
// words ("The disk is full: nothing was imported."), the database's own text going to
// the log only.
#include <stdexcept>
#include <string>
#include <string_view>

namespace vp {

// A whole import that failed and was rolled back; its text is the worded one.
class ImportFailedError : public std::runtime_error {
 public:
  explicit ImportFailedError(const std::string& message) : std::runtime_error(message) {}
};

// The worded text of a database failure (db::SqlError), ending in `outcome` ("nothing
// was imported", "this row was not imported"), its technical text logged under `tag`:
// what befell the disk or the file in words, else the database's own message (a rule's)
// without its code and statement. Any other failure's own text.
std::string importFailureText(const std::exception& error, std::string_view outcome, std::string_view tag);

}  // namespace vp
