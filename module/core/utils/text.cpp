/*
 * Trims, compares, cuts, encodes and rewrites text held as bytes, with no state kept between
 * calls. Blanks and letter case are ASCII only and ignore the locale, so the bytes of a multi-byte
 * UTF-8 character pass through case changes and trimming untouched. Functions that need trimming
 * go through one view-based helper, and those that count or cut characters share one test for the
 * byte that begins a character.
 */
#include "core/utils/text.hpp"

#include <glib.h>

#include <algorithm>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The result points into the caller's text and lives no longer than it; a text of blanks only
// gives an empty view.
std::string_view trimView(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string trimText(std::string_view text) { return std::string(trimView(text)); }

std::string lowerText(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lower(c);
  return result;
}

std::string upperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// `substr` stops at the end of the text, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test must come first: for a shorter text the subtraction would wrap round and
  // `substr` would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string percentEncode(std::string_view text, const char* keep) {
  std::string encoded;
  encoded.reserve(text.size());
  // GLib reads up to a NUL byte: the pieces between them are escaped one by one.
  std::size_t start = 0;
  while (true) {
    // With no NUL left, `find` gives npos and `min` turns it into the text's size, which ends the
    // loop after this piece.
    const std::size_t end = std::min(text.find('\0', start), text.size());
    const std::string piece(text.substr(start, end - start));
    // FALSE has GLib escape non-ASCII bytes too; the returned string belongs to this function,
    // hence the `g_free`.
    gchar* escaped = g_uri_escape_string(piece.c_str(), keep, FALSE);
    encoded += escaped;
    g_free(escaped);
    if (end == text.size()) break;
    encoded += "%00";
    start = end + 1;
  }
  return encoded;
}

std::string encodeUriComponent(std::string_view text) { return percentEncode(text, "!*'()"); }

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx; any other byte begins a character.
bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }
}  // namespace

std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!startsCharacter(text[i])) continue;
    // The cut falls where the next character begins, so the last one kept has all its bytes: 2
    // characters of "añb" are the 3 bytes of "añ".
    if (characters == count) return std::string(text.substr(0, i));
    ++characters;
  }
  return std::string(text);
}

std::size_t characterCount(std::string_view text) {
  std::size_t characters = 0;
  for (char byte : text) {
    if (startsCharacter(byte)) ++characters;
  }
  return characters;
}

bool containsAny(std::string_view text, std::span<const std::string_view> phrases) {
  for (std::string_view phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` matches at every position, and the loop below would never end.
  if (from.empty()) return text;
  // The search resumes after the inserted text, so replacing "a" with "aa" ends and does not
  // replace its own output.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string withoutExceptionPrefix(std::string text) {
  // A type name at the very start (after any blanks): one identifier that ends in "Exception" or, after more
  // of a name, "Error" ("StateError"), then ": ". A name inside the text, a word like "Exceptional" and a bare
  // "Error: " (the line a field error of an answer makes without a field name) are the message's and stay.
  const auto isNameChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  if (start < text.size() && text[start] >= '0' && text[start] <= '9') return text;
  std::size_t end = start;
  while (end < text.size() && isNameChar(text[end])) ++end;
  const std::string_view name = std::string_view(text).substr(start, end - start);
  if (!name.ends_with("Exception") && !(name.ends_with("Error") && name.size() > 5)) return text;
  if (std::string_view(text).substr(end, 2) != ": ") return text;
  // Erasing from `start` keeps the leading blanks: "  StateError: no data" becomes "  no data".
  text.erase(start, end + 2 - start);
  return text;
}

std::string codeFromLabel(std::string_view text, std::string_view fallback) {
  std::string code;
  bool gap = false;
  for (const char raw : trimView(text)) {
    const char c = raw >= 'a' && raw <= 'z' ? static_cast<char>(raw - 'a' + 'A') : raw;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      // A gap is written only once a kept character follows it and the code has begun, so none
      // ends up at either end: "(Date - paid)" gives "DATE_PAID". Bytes of non-ASCII letters count
      // as a gap too.
      if (gap && !code.empty()) code += '_';
      gap = false;
      code += c;
    } else {
      gap = true;
    }
  }
  return code.empty() ? std::string(fallback) : code;
}
