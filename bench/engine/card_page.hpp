#pragma once
// The page the engine benchmarks measure: N cards (a shadowed box with an icon, a one-line text and a
// button) in a column inside a scroll view.

#include <string>

#include "ui/ui.hpp"

namespace bench {

class Card final : public ui::StatefulViewOf<int> {
 public:
  int presses = 0;
  void press() {
    setState([&] { ++presses; });
  }
  ui::Node build(ui::BuildContext& context) override {
    const ui::Theme& theme = context.theme();
    return ui::Box{.padding = ui::EdgeInsets::all(12),
                   .color = theme.cardColor,
                   .radius = ui::BorderRadius::all(theme.cardRadius),
                   .shadows = {ui::Shadow{.color = theme.cardShadow, .offset = {0, 1}, .blur = 3}},
                   .child = ui::Row{.gap = 12,
                                    .children = {ui::Icon{.name = "inventory_2"},
                                                 ui::Expanded{.child = ui::Text{.text = "Product " + std::to_string(props()) + " (" +
                                                                                        std::to_string(presses) + ")",
                                                                                .maxLines = 1}},
                                                 ui::Button{.label = "Add", .onPressed = [this] { press(); }}}}};
  }
};

inline ui::Node cardPage(int cards, int generation = 0) {
  ui::Nodes children;
  children.reserve(std::size_t(cards));
  for (int i = 0; i < cards; ++i) children.push_back(ui::view<Card>(i, ui::Key(i)));
  return ui::Scroll{.child = ui::Column{.gap = 8.0 + generation % 2, .children = std::move(children)}};
}

// The card view with key `index`, or null.
inline Card* findCard(ui::Element& root, int index) {
  Card* card = nullptr;
  ui::visitTree(root, [&](ui::Element& e) {
    if (card || !(e.node().key() == ui::Key(index))) return;
    if (auto* s = dynamic_cast<ui::StatefulElement*>(&e)) card = dynamic_cast<Card*>(&s->view());
  });
  return card;
}

}  // namespace bench
