/*
 * Formats date-times for reading and converts an SqlValue to the type a reader asks for. Each
 * conversion tries the wanted alternative first, then the others, and NULL falls through to zero
 * or empty text, so a type mismatch is not an error.
 */
#include "sql/value.hpp"

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

namespace sql {

std::string formatDateTime(DateTime time) {
  using namespace std::chrono;
  const auto millis = duration_cast<milliseconds>(time.time_since_epoch()).count();
  auto seconds = static_cast<std::time_t>(millis / 1000);
  auto fraction = millis % 1000;
  // Division truncates toward zero, so times before 1970 leave a negative remainder: -1 ms gives 0
  // s and -1, corrected here to -1 s and 999 ms.
  if (fraction < 0) {
    fraction += 1000;
    --seconds;
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec, fraction);
}

std::int64_t SqlValue::asInteger() const {
  if (const auto* v = std::get_if<std::int64_t>(&storage_)) return *v;
  if (const auto* v = std::get_if<double>(&storage_)) return static_cast<std::int64_t>(*v);
  // Reads the leading number and ignores the rest: "12abc" gives 12, "abc" gives 0.
  if (const auto* v = std::get_if<std::string>(&storage_)) return std::strtoll(v->c_str(), nullptr, 10);
  return 0;
}

double SqlValue::asReal() const {
  if (const auto* v = std::get_if<double>(&storage_)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*v);
  if (const auto* v = std::get_if<std::string>(&storage_)) return std::strtod(v->c_str(), nullptr);
  return 0.0;
}

std::string SqlValue::asText() const {
  if (const auto* v = std::get_if<std::string>(&storage_)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&storage_)) return std::to_string(*v);
  if (const auto* v = std::get_if<double>(&storage_)) return fmt::format("{}", *v);
  return {};
}

std::string SqlValue::toString() const {
  // Tested first because asText() turns NULL into an empty string.
  if (isNull()) return "NULL";
  if (const auto* v = std::get_if<std::string>(&storage_)) return "'" + *v + "'";
  return asText();
}

}  // namespace sql
