#pragma once
// A field's wire key as words, as a failure names the field: underscores become blanks, the text is trimmed
// and its first letter upper-cased ("unit_price" reads "Unit price"); an empty key reads "Error".

#include <string>
#include <string_view>

#include "core/utils/text.hpp"

inline std::string fieldNameText(std::string_view key) {
  std::string text(key);
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  text = trimText(text);
  if (text.empty()) return "Error";
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}
