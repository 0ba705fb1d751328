/*
 * Draws one badge as a single line of bold text, with the fill derived from the text's own colour.
 */
#include "screens/verticals/restaurant/front_pages.hpp"

ui::Node FrontBadgePill::build(ui::BuildContext&) const {
  return ui::Box{.key = key,
                 .padding = ui::EdgeInsets::symmetric(8, 3),
                 .color = badge.color.withOpacity(0.15),
                 .radius = ui::BorderRadius::all(999),
                 .child = ui::Text{.text = badge.text, .style = {.size = 11, .weight = 700, .color = badge.color}, .maxLines = 1}};
}
