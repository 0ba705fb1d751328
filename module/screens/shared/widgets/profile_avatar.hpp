#pragma once
// A person's square avatar with rounded corners: the photo when there is one, else (and while it loads or
// when it cannot be shown) the initials in white on an indigo-to-blue gradient.

#include <optional>
#include <string>
#include <string_view>

#include "ui/ui.hpp"

struct ProfileAvatar {
  ui::Key key = {};
  std::optional<std::string> name = {};
  std::optional<std::string> imageUrl = {};  // a media path; blank counts as none
  double size = 36;
  double radius = 10;
  double fontSize = 14;
  int fontWeight = 700;

  ui::Node build(ui::BuildContext& context) const;

  // The upper-cased first characters (grapheme clusters) of the first two words of the name; "U" without
  // any word.
  static std::string initialsOf(std::optional<std::string_view> name);
};
