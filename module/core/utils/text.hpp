#pragma once
// Small text helpers shared by the readers and the path builders.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The text without blanks (spaces, tabs, line breaks) at either end.
std::string_view trimView(std::string_view text);
std::string trimText(std::string_view text);
// ASCII letters in lower case; other bytes unchanged.
std::string lowerText(std::string_view text);
// ASCII letters in upper case; other bytes unchanged.
std::string upperAscii(std::string_view text);
// Equal when compared in ASCII lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
// Whether the text holds any of the phrases, compared byte for byte (lower-case the text first to ignore
// case against lower-case phrases).
bool containsAny(std::string_view text, std::span<const std::string_view> phrases);
inline bool containsAny(std::string_view text, std::initializer_list<std::string_view> phrases) {
  return containsAny(text, std::span<const std::string_view>(phrases.begin(), phrases.size()));
}
// The text with every occurrence of `from` (not empty) replaced by `to`, left to right.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);
// The first `count` characters of a UTF-8 text (a character's continuation bytes stay with it); the
// whole text when it is not longer.
std::string firstCharacters(std::string_view text, std::size_t count);
// The number of UTF-8 characters of a text.
std::size_t characterCount(std::string_view text);

// The text percent-encoded by GLib's URI escaping: every byte but the letters, the digits, "-._~" and the
// characters of `keep` becomes "%" and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view text, const char* keep = "");
// The text percent-encoded as one URI component: every byte but the letters, the digits and
// "-_.!~*'()" becomes "%" and two upper-case hexadecimal digits, so "/" and blanks are encoded too.
std::string encodeUriComponent(std::string_view text);

// The text without a leading type name ending in "Exception" or "Error" and its ": ", as failures are shown.
std::string withoutExceptionPrefix(std::string text);
// A code made from a free text: trimmed and upper-cased, every run of characters other than A-Z and 0-9
// one "_", no "_" at either end; `fallback` when nothing is left. Not cut to any length.
std::string codeFromLabel(std::string_view text, std::string_view fallback);
