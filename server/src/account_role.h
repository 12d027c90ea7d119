#pragma once
// The operator's setting of an account's role ("mentor" or "trader"); clients cannot set it.
#include <string>

namespace vp::cloud {

// Sets the role of the account with that address (any letter case) over the owner's
// connection. False when there is no such account; throws std::invalid_argument for another
// role and PgException when the database fails.
bool setAccountRole(const std::string& ownerConninfo, const std::string& email, const std::string& role);

}  // namespace vp::cloud
