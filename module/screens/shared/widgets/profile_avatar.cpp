#include "screens/shared/widgets/profile_avatar.hpp"

#include <algorithm>
#include <vector>

#include <glib.h>

#include "core/utils/text.hpp"
#include "screens/shared/widgets/app_network_image.hpp"

namespace {

// The words of a text split at runs of white space; a text that is not UTF-8 is split at ASCII blanks.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  const bool utf8 = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const char* at = text.data() + i;
    const bool blank = utf8 ? g_unichar_isspace(g_utf8_get_char(at)) : g_ascii_isspace(*at);
    const std::size_t length = utf8 ? static_cast<std::size_t>(g_utf8_next_char(at) - at) : 1;
    if (blank && start != std::string_view::npos) {
      words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = i;
    }
    i += length;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

// The first character of a word (of valid UTF-8), whole when it takes several bytes.
std::string firstCharacter(std::string_view word) {
  const char* at = word.data();
  return std::string(word.substr(0, std::min<std::size_t>(word.size(), g_utf8_next_char(at) - at)));
}

std::string upperCased(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    std::string ascii = text;
    for (char& c : ascii) c = g_ascii_toupper(c);
    return ascii;
  }
  gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
  std::string result(upper);
  g_free(upper);
  return result;
}

}  // namespace

std::string ProfileAvatar::initialsOf(std::optional<std::string_view> name) {
  const auto words = wordsOf(name.value_or(std::string_view()));
  if (words.empty()) return "U";
  std::string letters = firstCharacter(words[0]);
  if (words.size() > 1) letters += firstCharacter(words[1]);
  return upperCased(letters);
}

ui::Node ProfileAvatar::build(ui::BuildContext&) const {
  ui::Node tile = ui::Box{
      .width = size,
      .height = size,
      .alignment = ui::alignment::center,
      .gradient = ui::Gradient{.colors = {ui::Color::rgb(0x4F46E5), ui::Color::rgb(0x3B82F6)}, .end = {1, 1}},
      .child = ui::Text{.text = initialsOf(name ? std::optional<std::string_view>(*name) : std::nullopt),
                        .style = {.size = fontSize, .weight = fontWeight, .color = ui::Color::rgb(0xFFFFFF)},
                        .maxLines = 1}};
  const std::string photo = imageUrl ? trimText(*imageUrl) : std::string();
  ui::Node face = photo.empty() ? tile
                                : ui::Node(AppNetworkImage{.path = photo,
                                                           .fit = ui::ImageFit::cover,
                                                           .width = size,
                                                           .height = size,
                                                           .placeholder = tile,
                                                           .fallback = tile});
  return ui::Box{.key = key,
                 .width = size,
                 .height = size,
                 .radius = ui::BorderRadius::all(radius),
                 .clip = true,
                 .child = std::move(face)};
}
