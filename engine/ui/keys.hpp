/*
 * Defines the value types that carry a key press through the toolkit. A key is one number:
 * characters use their code point and named keys use numbers above the Unicode range, so equality
 * is a plain comparison and the constants are built at compile time. An event pairs that key with
 * the text it types and the modifiers held with it.
 */
#pragma once
// Keyboard events as the toolkit sees them, independent of the display.

#include <cstdint>
#include <string>

#include "async/loop.hpp"

namespace ui {

// A logical key: printable keys are their lower-case character's code point; the others have names.
struct LogicalKey {
  std::uint32_t id = 0;

  // Unicode ends at 0x10FFFF, so an id from here up can never be a character.
  static constexpr std::uint32_t special = 0x110000;
  static constexpr LogicalKey character(char32_t c) {
    // Only ASCII letters are folded: 'A' (65) becomes 97, the id of 'a', while a capital such as
    // 'É' keeps its own code point.
    return {std::uint32_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)};
  }
  // f1 is special + 101, clear of the named keys below, which end at special + 23.
  static constexpr LogicalKey function(int n) { return {special + 100 + std::uint32_t(n)}; }

  bool isCharacter() const { return id < special; }
  std::string name() const;
  bool operator==(const LogicalKey&) const = default;
};

namespace keys {
inline constexpr LogicalKey enter{LogicalKey::special + 1};
// A different id from enter, so a handler that wants both has to test for both.
inline constexpr LogicalKey numpadEnter{LogicalKey::special + 2};
inline constexpr LogicalKey escape{LogicalKey::special + 3};
inline constexpr LogicalKey tab{LogicalKey::special + 4};
inline constexpr LogicalKey backspace{LogicalKey::special + 5};
inline constexpr LogicalKey deleteKey{LogicalKey::special + 6};
inline constexpr LogicalKey arrowUp{LogicalKey::special + 7};
inline constexpr LogicalKey arrowDown{LogicalKey::special + 8};
inline constexpr LogicalKey arrowLeft{LogicalKey::special + 9};
inline constexpr LogicalKey arrowRight{LogicalKey::special + 10};
inline constexpr LogicalKey home{LogicalKey::special + 11};
inline constexpr LogicalKey end{LogicalKey::special + 12};
inline constexpr LogicalKey pageUp{LogicalKey::special + 13};
inline constexpr LogicalKey pageDown{LogicalKey::special + 14};
inline constexpr LogicalKey shift{LogicalKey::special + 20};
inline constexpr LogicalKey control{LogicalKey::special + 21};
inline constexpr LogicalKey alt{LogicalKey::special + 22};
inline constexpr LogicalKey meta{LogicalKey::special + 23};
inline constexpr LogicalKey space = LogicalKey::character(' ');
inline constexpr LogicalKey f1 = LogicalKey::function(1);
inline constexpr LogicalKey f2 = LogicalKey::function(2);
inline constexpr LogicalKey f8 = LogicalKey::function(8);
inline constexpr LogicalKey f9 = LogicalKey::function(9);
}  // namespace keys

enum class KeyEventKind { down, repeat, up };

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;
  bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::down;
  LogicalKey key = {};
  std::string character = {};  // the text the key types, empty when none
  Modifiers modifiers = {};
  async::TimePoint timestamp = {};  // monotonic
};

enum class KeyResult { handled, ignored };

}  // namespace ui
