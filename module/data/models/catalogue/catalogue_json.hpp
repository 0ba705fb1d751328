#pragma once
// Value readers shared by the catalogue records. Each record's rules pick among them per key; none of
// them fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

namespace catalogue_json {

// The text of a text, any other value by its JSON text form (12 gives "12"); the fallback when absent.
std::string textForm(const nlohmann::json* value, const std::string& fallback = {});
// A JSON number, or a text holding a decimal number; none for anything else (booleans included).
std::optional<double> numberOf(const nlohmann::json* value);
// Absent or null gives none; a number as given; any other value by its text form, none when it does not
// parse.
std::optional<double> numberByText(const nlohmann::json* value);
// An integer as given, another number truncated toward zero, any other value read from its text form;
// none when that does not parse.
std::optional<std::int64_t> integerByText(const nlohmann::json* value);
// true and false as given, a number true unless 0, the texts "true", "1", "yes" and "false", "0", "no"
// (trimmed, any letter case); anything else gives the fallback.
bool yesNoFlag(const nlohmann::json* value, bool fallback);
// A time stamp in ISO 8601 (a non-text read from its text form); the current time otherwise.
Timestamp timestampOrNow(const nlohmann::json* value);
// An integer as given, a number truncated toward zero, a text holding a whole number; 0 for anything else.
std::int64_t lenientInteger(const nlohmann::json* value);

// An integer as given; any other value read from its text form (a text with a decimal point, a real or
// an object gives none).
std::optional<std::int64_t> integerFromText(const nlohmann::json* value);
// A number truncated toward zero; absent or null gives none; a value of another type throws
// `JsonReadError` naming the key.
std::optional<std::int64_t> strictTruncated(const nlohmann::json* value, std::string_view key);

}  // namespace catalogue_json
