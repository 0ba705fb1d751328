/*
 * Checks a decoded answer before its caller relies on it, either for a usable record id or for
 * being an object at all. The throwing id check builds on the optional one.
 */
#include "data/services/answer_records.hpp"

#include <stdexcept>

#include "core/utils/json_fields.hpp"
#include "data/services/api_service.hpp"

namespace {

constexpr const char* kUnreadableAnswer = "The server's answer could not be read.";

}  // namespace

std::optional<std::int64_t> answeredRecordId(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto id = answer.find("id");
  // A true or false is refused before the conversion, so it cannot pass as a number.
  if (id == answer.end() || id->is_boolean()) return std::nullopt;
  const auto value = json_value::integer(*id);
  // An "id" of 7 is returned, while 0 or -3 gives none.
  if (!value || *value <= 0) return std::nullopt;
  return value;
}

std::int64_t requireAnsweredRecordId(const nlohmann::json& answer) {
  const auto id = answeredRecordId(answer);
  if (!id) throw std::runtime_error(kAnswerNamesNoRecord);
  return *id;
}

nlohmann::json formAnswer(const nlohmann::json& answer) {
  if (!answer.is_object()) throw ApiException(kUnreadableAnswer);
  return answer;
}

nlohmann::ordered_json formAnswer(const nlohmann::ordered_json& answer) {
  if (!answer.is_object()) throw ApiException(kUnreadableAnswer);
  return answer;
}
