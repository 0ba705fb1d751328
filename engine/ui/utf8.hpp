#pragma once
// Character counting on UTF-8 text (cursor positions and length limits are in characters).

#include <cstddef>
#include <string>

namespace ui::utf8 {

inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

inline std::size_t length(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += isContinuation(c) ? 0 : 1;
  return n;
}

// Byte offset of the character at `index` (the end when past it).
inline std::size_t byteOffset(const std::string& text, std::size_t index) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[i]))) {
      if (seen == index) return i;
      ++seen;
    }
  }
  return text.size();
}

inline std::string prefix(const std::string& text, std::size_t characters) {
  return text.substr(0, byteOffset(text, characters));
}

}  // namespace ui::utf8
