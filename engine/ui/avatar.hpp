#pragma once
// A person's initials, and the avatar that shows them.
//
//   ui::Avatar{.name = "Åsa Öberg", .size = 40}                       // "ÅÖ" on a circle tinted with the primary
//   ui::initialsOf("alpha beta gamma", {.fromLastWord = true})         // "AG"
//   ui::initialsOf(email, {.maxLetters = 1, .fallback = "U"})
//
// Initials are whole user-perceived characters (grapheme clusters) as pango finds them: a letter written
// with a combining accent, an emoji with its skin tone or a family of emoji joined into one, a flag, and a
// conjunct of an Indic script (a consonant, its virama and the next consonant) each count as one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/element.hpp"

namespace ui {

// Which characters a name's initials take. The name is split at runs of white space; the characters are
// upper-cased.
struct InitialsRule {
  // A name of several words: the first character of each of its first `maxLetters` words.
  int maxLetters = 2;
  // The last of those comes from the last word instead ("Ana Maria Silva" gives AS, not AM).
  bool fromLastWord = false;
  // A name of one word: this many of its first characters.
  int oneWordLetters = 1;
  // A name without any word (empty, or only white space).
  std::string fallback = "?";
};

std::string initialsOf(std::string_view name, const InitialsRule& rule = {});

// The text's grapheme clusters in order. Bytes that are not UTF-8 count as U+FFFD each.
std::vector<std::string> graphemeClusters(std::string_view text);

// The initials of `name` centred in a circle (or a rounded square), or a picture in their place.
struct Avatar {
  Key key = {};
  std::string name = {};
  InitialsRule rule = {};
  double size = 40;
  std::optional<double> radius = {};      // the corners of a rounded square; none: a circle
  std::optional<Color> background = {};   // none: the theme's primary colour at 12 %
  Gradient gradient = {};                 // painted in place of the background when it has colours
  std::optional<Color> foreground = {};   // the initials' colour; none: the theme's primary colour
  std::optional<double> fontSize = {};    // none: 40 % of the size
  int fontWeight = 700;
  // A picture (a photo) over the whole avatar, given the initials tile to show while it loads and when it
  // cannot be shown.
  std::function<Node(Node initials)> picture = {};
  Node build(BuildContext& context) const;
};

}  // namespace ui
