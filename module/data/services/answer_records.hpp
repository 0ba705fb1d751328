#pragma once
// What a 2xx answer holds before it is stored: the record a create made, or the object a form is filled
// from. A create answered with no id of the server's may still have been taken: its outcome is unknown and
// the write goes again under its key. A form filled from an answer that is no object would save its
// defaults over the stored record.

#include <cstdint>
#include <optional>

#include "core/utils/json.hpp"

// The text of a create answered with an object that names no record: its outcome is unknown.
inline constexpr const char* kAnswerNamesNoRecord = "The server's answer did not name the saved record.";

// The server's id of the record the answer holds: its "id" as a positive whole number (or such a text);
// none for an answer that is no object or whose id is missing, 0, negative or not a number.
std::optional<std::int64_t> answeredRecordId(const nlohmann::json& answer);

// The answer's record id; a std::runtime_error (kAnswerNamesNoRecord) when it names none.
std::int64_t requireAnsweredRecordId(const nlohmann::json& answer);

// The answer of a read that fills a form, when it is an object; an ApiException ("The server's answer
// could not be read.") for anything else (a list, text, a page of markup).
nlohmann::json formAnswer(const nlohmann::json& answer);
nlohmann::ordered_json formAnswer(const nlohmann::ordered_json& answer);
