/*
 * Maps a profile row between JSON and the struct. Reading goes through two helpers that treat an
 * absent key and a null alike and throw with the column's name on a bad value; writing puts null
 * where an optional field is unset, so it reads back as unset.
 */
#include "domain/models/profile.h"

#include <stdexcept>

#include "domain/utils/time_utils.h"

namespace vp {

namespace {

using ojson = nlohmann::ordered_json;

// Marked as never returning, because callers use the value right after the failed check.
[[noreturn]] void badColumn(const char* key, const char* what) {
  throw std::runtime_error(std::string("Profile column \"") + key + "\" " + what);
}

std::optional<std::string> optionalText(const ojson& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) badColumn(key, "is not text");
  return it->get<std::string>();
}

std::optional<int64_t> optionalTime(const ojson& json, const char* key) {
  const auto text = optionalText(json, key);
  if (!text) return std::nullopt;
  const auto ms = parseIso8601Ms(*text, utcZone());
  if (!ms) badColumn(key, "is not an ISO-8601 date-time");
  return ms;
}

}  // namespace

Profile Profile::fromJson(const ojson& json) {
  if (!json.is_object()) throw std::runtime_error("Profile row is not an object");
  Profile p;
  auto id = optionalText(json, "id");
  // A null id counts as missing too, but an empty text is accepted.
  if (!id) badColumn("id", "is missing");
  p.id = std::move(*id);
  p.displayName = optionalText(json, "display_name");
  p.username = optionalText(json, "username");
  p.avatarUrl = optionalText(json, "avatar_url");
  // The defaults replace only an absent or null column; an empty text is kept as it is.
  p.timezone = optionalText(json, "timezone").value_or(kDefaultProfileTimezone);
  p.role = optionalText(json, "role").value_or(kDefaultProfileRole);
  // A row without a creation time gets the clock's value at each read, so two reads of the same
  // row can differ.
  p.createdAtMs = optionalTime(json, "created_at").value_or(nowMs());
  p.updatedAtMs = optionalTime(json, "updated_at");
  return p;
}

ojson Profile::toJson() const {
  const auto text = [](const std::optional<std::string>& v) { return v ? ojson(*v) : ojson(nullptr); };
  return ojson{{"id", id},
               {"display_name", text(displayName)},
               {"username", text(username)},
               {"avatar_url", text(avatarUrl)},
               {"timezone", timezone},
               {"role", role},
               {"created_at", isoUtcMs(createdAtMs)},
               {"updated_at", updatedAtMs ? ojson(isoUtcMs(*updatedAtMs)) : ojson(nullptr)}};
}

}  // namespace vp
