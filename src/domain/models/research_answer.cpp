/*
 * Renders an answer as plain text by its JSON type, calling itself for the items of lists and
 * maps. Nested texts get no quotes, so a list of "a" and 1 gives "[a, 1]", and an empty list gives
 * "[]".
 */
#include "domain/models/research_answer.h"

#include "domain/utils/number_text.h"

namespace vp {

std::string researchAnswerText(const Json& answer) {
  switch (answer.type()) {
    case Json::value_t::string:
      return answer.get<std::string>();
    case Json::value_t::boolean:
      return answer.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return intText(answer.get<long long>());
    // Kept apart from the signed case because large unsigned values do not fit a long long.
    case Json::value_t::number_unsigned:
      return std::to_string(answer.get<unsigned long long>());
    case Json::value_t::number_float:
      return doubleText(answer.get<double>());
    case Json::value_t::array: {
      std::string out = "[";
      for (size_t i = 0; i < answer.size(); ++i) out.append(i ? ", " : "").append(researchAnswerText(answer[i]));
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, value] : answer.items()) {
        out.append(first ? "" : ", ").append(key).append(": ").append(researchAnswerText(value));
        first = false;
      }
      return out + "}";
    }
    default:
      return "null";
  }
}

}  // namespace vp
