// Small value types: colours, text styles and key names.

#include <fmt/format.h>

#include "ui/geometry.hpp"
#include "ui/keys.hpp"
#include "ui/text_style.hpp"

namespace ui {

// Opaque colours leave the alpha out; otherwise it comes first, so half-transparent red is
// #80FF0000.
std::string Color::hex() const {
  if (a == 255) return fmt::format("#{:02X}{:02X}{:02X}", r, g, b);
  return fmt::format("#{:02X}{:02X}{:02X}{:02X}", a, r, g, b);
}

// Tests whether a field is set, not its value, so an `over` with `underline` set to false does
// switch off an inherited underline. Neither input is changed.
TextStyle TextStyle::merge(const TextStyle& over) const {
  TextStyle out = *this;
  if (over.family) out.family = over.family;
  if (over.size) out.size = over.size;
  if (over.weight) out.weight = over.weight;
  if (over.color) out.color = over.color;
  if (over.italic) out.italic = over.italic;
  if (over.letterSpacing) out.letterSpacing = over.letterSpacing;
  if (over.height) out.height = over.height;
  if (over.tabularFigures) out.tabularFigures = over.tabularFigures;
  if (over.underline) out.underline = over.underline;
  if (over.strikethrough) out.strikethrough = over.strikethrough;
  return out;
}

std::string LogicalKey::name() const {
  if (isCharacter()) {
    // A blank would be invisible as a key name, so it is spelled out.
    if (id == ' ') return "Space";
    std::string out;
    const char32_t c = id;
    // Encodes the code point as UTF-8 in one to four bytes: the lead byte carries the length and
    // top bits, each later byte six more bits. U+00E9 falls in the second case and gives C3 A9.
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
    return out;
  }
  // Offsets 101 to 124 are the function keys: 101 is F1, 124 is F24.
  if (id > special + 100 && id <= special + 124) return fmt::format("F{}", id - special - 100);
  switch (id - special) {
    case 1: return "Enter";
    case 2: return "Numpad Enter";
    case 3: return "Escape";
    case 4: return "Tab";
    case 5: return "Backspace";
    case 6: return "Delete";
    case 7: return "Arrow Up";
    case 8: return "Arrow Down";
    case 9: return "Arrow Left";
    case 10: return "Arrow Right";
    case 11: return "Home";
    case 12: return "End";
    case 13: return "Page Up";
    case 14: return "Page Down";
    case 20: return "Shift";
    case 21: return "Control";
    case 22: return "Alt";
    case 23: return "Meta";
    // An offset with no name still gets a text, made from its number.
    default: return fmt::format("Key {}", id - special);
  }
}

}  // namespace ui
