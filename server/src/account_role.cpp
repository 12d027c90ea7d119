/*
 * Checks the role, then writes it with one upsert that finds the user by address.
 */
#include "account_role.h"

#include "pg_connection.h"

#include <stdexcept>

namespace vp::cloud {

bool setAccountRole(const std::string& ownerConninfo, const std::string& email, const std::string& role) {
  if (role != "mentor" && role != "trader") {
    throw std::invalid_argument("the role must be mentor or trader");
  }
  PgConnection db(ownerConninfo);
  const PgResult result = db.exec(
      "INSERT INTO public.profiles (id, role) SELECT u.id, $2 FROM auth.users u"
      " WHERE lower(u.email) = lower($1)"
      " ON CONFLICT (id) DO UPDATE SET role = excluded.role",
      {email, role});
  // With no matching user the SELECT yields nothing, so zero affected rows means no such account.
  return result.affectedRows() > 0;
}

}  // namespace vp::cloud
