/*
 * Lays out one record as a card row whose middle column is expanded, so the text lines take
 * whatever width the fixed-size icon and the end column leave over.
 */
#include "screens/verticals/pharmacy/screens/record_row.hpp"

#include <utility>

#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

namespace pharmacy {

// The glyph is half the circle's width: at the default size of 40 it is drawn at 20, which leaves
// a rim of 10 around it.
ui::Node roundIcon(ui::Color tone, const std::string& icon, double size) {
  using namespace ui;
  return Box{.width = size, .height = size, .alignment = alignment::center, .color = tone.withOpacity(0.12), .circle = true,
             .child = Icon{.name = icon, .size = size / 2, .color = tone}};
}

// Takes `lines` and `end` by value and moves them into the two columns, so a caller can pass its
// lists with std::move.
ui::Node recordRow(ui::Key key, bool dark, ui::Color tone, const std::string& icon, ui::Nodes lines, ui::Nodes end) {
  using namespace ui;
  // The key sits on the outer box, so the row's identity in a list covers the margin as well as
  // the card.
  return Box{.key = std::move(key),
             .margin = EdgeInsets::only(0, 0, 0, 10),
             .child = pharmacyCard(dark, Row{.gap = 12,
                                             .crossAxisAlignment = CrossAxisAlignment::start,
                                             .children = {roundIcon(tone, icon),
                                                          Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                                   .mainAxisSize = MainAxisSize::min,
                                                                                   .children = std::move(lines)}},
                                                          Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::end,
                                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(end)}}})};
}

}  // namespace pharmacy
