#pragma once
// Small text helpers shared by the readers and the path builders.

#include <string>
#include <string_view>

// The text without blanks (spaces, tabs, line breaks) at either end.
std::string_view trimView(std::string_view text);
std::string trimText(std::string_view text);
// ASCII letters in lower case; other bytes unchanged.
std::string lowerText(std::string_view text);
// Equal when compared in ASCII lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);

// The text percent-encoded as one URI component: every byte but the letters, the digits and
// "-_.!~*'()" becomes "%" and two upper-case hexadecimal digits, so "/" and blanks are encoded too.
std::string encodeUriComponent(std::string_view text);
