/*
 * Switches a mounted subtree on and off by a flag that painting, hit testing and the reported size
 * each consult, while code further down learns of it by walking up its parents.
 */
#include "ui/offstage.hpp"

#include "ui/backend.hpp"

namespace ui {
namespace {

class OffstageElement final : public ElementOf<Offstage> {
 public:
  bool hiding() const { return props().offstage; }

  void paint(Painter& painter, Offset origin) override {
    if (!hiding()) paintChildren(painter, origin);
  }
  // A hidden child takes no point, and its native controls are placed out of sight.
  bool clipsHits() const override { return hiding(); }
  bool hitTestSelf(Offset local) const override { return !hiding() && Element::hitTestSelf(local); }
  std::string describe() const override { return hiding() ? "offstage" : "onstage"; }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override {
    setSingleChild(props().child);
    // The flag alone changes this element's size, even when the child node is the same.
    markNeedsLayout();
  }
  Size performLayout(const Constraints& c) override {
    // The child is laid out even while hidden; only the reported size shrinks, to the least
    // allowed: under tight 100 by 50 constraints it stays 100 by 50.
    const Size size = layoutSingleChild(c);
    return hiding() ? c.constrain({}) : size;
  }
};

}  // namespace

std::unique_ptr<Element> createElement(const Offstage&) { return makeElement<OffstageElement>(); }

bool hiddenByOffstage(const Element& element) {
  // Starts at the parent, so an element's own flag does not count; a holder that is showing does
  // not end the search.
  for (const Element* e = element.parent(); e; e = e->parent()) {
    if (const auto* holder = dynamic_cast<const OffstageElement*>(e); holder && holder->hiding()) return true;
  }
  return false;
}

Node TickerMode::build(BuildContext&) const {
  // Passes on only its own flag: enabled inside a disabled mode gives true below.
  return Inherited<TickerModeValue>{.value = {enabled}, .child = child};
}

std::optional<bool> tickerModeOf(BuildContext& context) {
  const auto* mode = context.inherit<TickerModeValue>();
  return mode ? std::optional<bool>(mode->enabled) : std::nullopt;
}

}  // namespace ui
