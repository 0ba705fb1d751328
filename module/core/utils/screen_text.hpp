#pragma once
// Small texts the screens show or keep: a failure's message as the user reads it, and the id a picker
// holds as its value.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

// A failure's message as it is shown to the user: its what() without the first "Exception: ".
std::string exceptionMessage(const std::exception& error);

// The id as a picker's value: its decimal text; none for none.
std::optional<std::string> idText(const std::optional<std::int64_t>& id);
// The id a picker's value names: a whole decimal number (a leading "-" allowed) with nothing around it; none
// for none and for any other text.
std::optional<std::int64_t> idFromText(const std::optional<std::string>& text);

// A word the server sends (a status such as "on_hold") as a label: blanks at the ends dropped, "_" and "-"
// read as blanks and the first letter in upper case ("On hold"). A status the client does not know is shown
// so, never as one of the statuses it knows.
std::string wordLabel(std::string_view word);

// A count with its noun, singular for exactly one: countText(1, "product") is "1 product", countText(3,
// "product") "3 products", countText(2, "category", "categories") "2 categories". The number is written
// with the business's separators ("1,200 items", "1.200 items" where decimals are written with a comma); a
// fraction keeps up to three decimals and takes the plural ("1.5 units", "1,5 units").
std::string countText(double count, std::string_view singular, std::string_view plural = {});
// The number alone, as countText writes it ("1,200"; "1 200" where the business groups with a blank).
std::string countNumber(double count);
// The noun alone, for a number written by another formatter: countNoun(1, "unit") is "unit".
std::string countNoun(double count, std::string_view singular, std::string_view plural = {});
