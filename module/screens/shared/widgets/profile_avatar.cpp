/*
 * Draws an avatar from a name and an optional photo, with the initials tile standing in while the
 * photo loads or when it fails.
 */
#include "screens/shared/widgets/profile_avatar.hpp"

#include "core/utils/text.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "ui/avatar.hpp"

// A missing name is treated as an empty one. The fallback letter must match the rule in `build`.
std::string ProfileAvatar::initialsOf(std::optional<std::string_view> name) {
  return ui::initialsOf(name.value_or(std::string_view()), {.fallback = "U"});
}

ui::Node ProfileAvatar::build(ui::BuildContext&) const {
  // An address of nothing but spaces counts as no photo.
  const std::string photo = imageUrl ? trimText(*imageUrl) : std::string();
  // Copied for the lambda, which may run after this description is gone.
  const double side = size;
  return ui::Avatar{
      .name = name.value_or(std::string()),
      .rule = {.fallback = "U"},
      .size = size,
      .radius = radius,
      .gradient = ui::Gradient{.colors = {ui::Color::rgb(0x4F46E5), ui::Color::rgb(0x3B82F6)}, .end = {1, 1}},
      .foreground = ui::Color::rgb(0xFFFFFF),
      .fontSize = fontSize,
      .fontWeight = fontWeight,
      .picture = photo.empty() ? std::function<ui::Node(ui::Node)>{} : [photo, side](ui::Node tile) -> ui::Node {
        return AppNetworkImage{.path = photo, .fit = ui::ImageFit::cover, .width = side, .height = side,
                               .placeholder = tile, .fallback = tile};
      }};
}
