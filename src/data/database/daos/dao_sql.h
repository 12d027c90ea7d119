#pragma once
// SQL pieces that several DAOs share.
#include <initializer_list>
#include <string>
#include <string_view>

namespace vp::db {

// Live rows of one user.
inline constexpr const char* kLiveOfUser = "user_id = ? AND deleted_at IS NULL";
// Pending upload: live, not uploaded yet.
inline constexpr const char* kPendingOfUser = "user_id = ? AND deleted_at IS NULL AND uploaded_at IS NULL";

// Appends in place (GCC 12 misreports chains of operator+ on literals as out of bounds).
inline std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

}  // namespace vp::db
