#pragma once
// Parts of the tree that stay alive but are not live on screen: `Offstage` keeps its child built and laid
// out (so it keeps its state) while taking no room, painting nothing and taking no input; `TickerMode`
// tells the part below it whether its animations run.
//
//   ui::Offstage{.offstage = tab != 1, .child = ordersTab}
//   ui::TickerMode{.enabled = visible, .child = page}

#include <optional>

#include "ui/element.hpp"

namespace ui {

struct Offstage {
  Key key = {};
  bool offstage = true;
  Node child = {};
};

std::unique_ptr<Element> createElement(const Offstage&);

// Whether an `Offstage` above the element hides it (the nearest hiding one decides).
bool hiddenByOffstage(const Element& element);

struct TickerModeValue {
  bool enabled = true;
  bool operator==(const TickerModeValue&) const = default;
};

struct TickerMode {
  Key key = {};
  bool enabled = true;
  Node child = {};
  Node build(BuildContext& context) const;
};

// The nearest `TickerMode` above the context (the context depends on it); none when there is none.
std::optional<bool> tickerModeOf(BuildContext& context);

}  // namespace ui
