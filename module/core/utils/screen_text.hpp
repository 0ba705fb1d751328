#pragma once
// Small texts the screens show or keep: a failure's message as the user reads it, and the id a picker
// holds as its value.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

// A failure's message as it is shown to the user: its what() without the first "Exception: ".
std::string exceptionMessage(const std::exception& error);

// The id as a picker's value: its decimal text; none for none.
std::optional<std::string> idText(const std::optional<std::int64_t>& id);
// The id a picker's value names: a whole decimal number (a leading "-" allowed) with nothing around it; none
// for none and for any other text.
std::optional<std::int64_t> idFromText(const std::optional<std::string>& text);
