#pragma once
// Whether a reference is an absolute address (it names its scheme) or a path.

#include <cstddef>
#include <string_view>

// Whether the text begins with a URI scheme and its ":": a letter, then letters, digits, "+", "-" or ".".
inline bool hasUriScheme(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text.front())) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return true;
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}
