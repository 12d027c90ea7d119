#pragma once
// The signed-in user's row of the cloud table `profiles`.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vp {

inline constexpr const char* kDefaultProfileTimezone = "America/Chicago";
inline constexpr const char* kDefaultProfileRole = "trader";

struct Profile {
  std::string id{};
  std::optional<std::string> displayName;
  std::optional<std::string> username{};
  std::optional<std::string> avatarUrl{};
  std::string timezone = kDefaultProfileTimezone;
  std::string role = kDefaultProfileRole;
  int64_t createdAtMs = 0;
  std::optional<int64_t> updatedAtMs{};

  // Throws std::runtime_error naming the column when "id" is missing, a column has the
  // wrong type or a date-time does not parse. An absent "created_at" reads as now.
  static Profile fromJson(const nlohmann::ordered_json& json);
  // The eight keys in the table's order; times as ISO-8601 in UTC.
  nlohmann::ordered_json toJson() const;
  bool operator==(const Profile&) const = default;
};

}  // namespace vp
