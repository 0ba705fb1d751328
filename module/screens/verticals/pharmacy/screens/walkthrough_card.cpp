/*
 * Draws one step of the walkthrough as a full-window layer: a scrim, the frame around the target,
 * the pointer bubble and the card with its buttons. `build` measures the target through its key,
 * passes that rectangle and the window size to `coachGeometry`, and stacks the pieces at the
 * places it returns. The layer keeps no progress of its own: the index, the count and the
 * callbacks come from the caller, which moves the tour by showing other values.
 */
#include "screens/verticals/pharmacy/screens/walkthrough_card.hpp"

#include <string>
#include <utility>

#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

namespace {

using namespace ui;
using pharmacy::kGreen;

// Each icon points the way the arrow is named. `right` leaves the switch, so the last return also
// gives any value outside the enum an icon.
const char* arrowIcon(pharmacy::PointerArrow arrow) {
  switch (arrow) {
    case pharmacy::PointerArrow::up:
      return "arrow_upward";
    case pharmacy::PointerArrow::down:
      return "arrow_downward";
    case pharmacy::PointerArrow::left:
      return "arrow_back";
    case pharmacy::PointerArrow::right:
      break;
  }
  return "arrow_forward";
}

// One bar for each step, of equal width, filled up to and including the current one: index 4 of 18
// gives 5 green bars and 13 grey ones. A count of 0 gives an empty row.
Node progressStrip(int index, int count, bool dark) {
  Nodes segments;
  for (int i = 0; i < count; ++i) {
    segments.push_back(Expanded{.child = Box{.height = 4,
                                             .color = i <= index ? kGreen : (dark ? Color::rgb(0x475569) : Color::rgb(0xE2E8F0)),
                                             .radius = BorderRadius::all(2)}});
  }
  return Row{.key = "coach-progress", .gap = 4, .children = std::move(segments)};
}

// Builds the card for one step. It sets the width it is given but no height, so its real height
// follows the text, while `coachGeometry` reckons with the fixed `kCoachCardHeight`.
Node card(const PharmacyCoachOverlay& layer, double width, bool dark, const Theme& theme) {
  // The index counts from 0, so with 18 steps the last is 17. Only the label and icon of the next
  // button change there; it still calls `onNext`, so the caller has to end the tour.
  const bool last = layer.index + 1 == layer.count;
  const Color strong = dark ? Color::rgb(0xF8FAFC) : Color::rgb(0x0F172A);
  Nodes buttons{Button{.key = "coach-skip", .label = "Skip", .variant = ButtonVariant::text, .onPressed = layer.onSkip},
                Spacer{}};
  // An empty `onBack` is the only sign of a first step here; the index is not looked at.
  if (layer.onBack) {
    buttons.push_back(Button{.key = "coach-back", .label = "Back", .variant = ButtonVariant::text, .onPressed = layer.onBack});
  }
  buttons.push_back(Button{.key = "coach-next", .label = last ? "Finish" : "Next", .icon = last ? "check" : "arrow_forward",
                           .onPressed = layer.onNext, .background = kGreen, .foreground = white});
  // Index 4 of 18 reads "Step 5 of 18 • 28%", as 5 x 100 / 18 is 27.8 and rounds up.
  const std::string position = "Step " + std::to_string(layer.index + 1) + " of " + std::to_string(layer.count) + " • " +
                               std::to_string(pharmacy::coachPercent(layer.index, layer.count)) + "%";
  return Box{.key = "coach-card",
             .padding = EdgeInsets::all(18),
             .width = width,
             .color = dark ? Color::rgb(0x1E293B) : theme.colors.surface,
             .border = {.color = kGreen.withOpacity(0.35), .width = 1},
             .radius = BorderRadius::all(20),
             .shadows = {Shadow{.color = Color::argb(0x40000000), .offset = {0, 12}, .blur = 32}},
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {
                                 Row{.gap = 12,
                                     .children = {Box{.width = 42, .height = 42, .alignment = alignment::center,
                                                      .color = kGreen.withOpacity(0.14), .radius = BorderRadius::all(12),
                                                      .child = Icon{.name = layer.step.icon, .size = 22, .color = kGreen}},
                                                  Expanded{.child = Text{.key = "coach-position", .text = position,
                                                                         .style = {.size = 12, .weight = 600,
                                                                                   .color = pharmacy::mutedText(dark)}}}}},
                                 Text{.key = "coach-title", .text = layer.step.title, .style = {.size = 17, .weight = 700, .color = strong}},
                                 Text{.key = "coach-text", .text = layer.step.text,
                                      .style = {.size = 13, .color = pharmacy::mutedText(dark)}},
                                 progressStrip(layer.index, layer.count, dark),
                                 Row{.gap = 4, .children = std::move(buttons)},
                             }}};
}

}  // namespace

// Returns none while the key has no element or the element has no size yet, and the caller then
// centres the card. The rectangle is in window coordinates, so it fits the layer only while the
// layer fills the window from its corner.
std::optional<ui::Rect> coachTargetRect(const ui::GlobalKey& target) {
  const Element* element = target.currentElement();
  if (!element) return std::nullopt;
  const Size size = element->laidOutSize();
  // Both sides must be empty to count as not laid out: a target 200 wide and 0 high still gets a
  // frame.
  if (size.width <= 0 && size.height <= 0) return std::nullopt;
  return element->globalRect();
}

ui::Node PharmacyCoachOverlay::build(ui::BuildContext&) const {
  // The builder below runs again at later layouts, when this object may be gone, so it captures a
  // copy and not `this`.
  PharmacyCoachOverlay layer = *this;
  // The layer takes the focus as a dialog does: Tab stays on its card, and Escape skips the tour as "Skip" does.
  KeyHandler escape = [skip = onSkip](const KeyEvent& event) {
    // Escape with a modifier held is left to other handlers.
    if (event.key != keys::escape || event.modifiers != Modifiers{}) return KeyResult::ignored;
    // Only the press skips. Other kinds of Escape event are still reported as handled, so none of
    // them reaches what lies under the layer, and one press cannot skip twice.
    if (event.kind == KeyEventKind::down && skip) skip();
    return KeyResult::handled;
  };
  // The window size is known only from the constraints, so everything that depends on it is worked
  // out inside this builder and again whenever it runs.
  Node shown = LayoutBuilder{.key = key, .builder = [layer](BuildContext& context, const Constraints& constraints) -> Node {
    const bool dark = context.theme().isDark();
    const Size window{constraints.maxWidth, constraints.maxHeight};
    // The target is measured on each run and not stored, so a target that has moved or gone since
    // is seen the next time the layer builds.
    const std::optional<Rect> target = coachTargetRect(layer.target);
    const pharmacy::CoachGeometry at = pharmacy::coachGeometry(target, layer.step.placement, window);
    // tap-only: the scrim takes every tap and does nothing with it.
    Nodes layers{GestureDetector{.key = "coach-scrim", .onTap = [] {}, .child = Box{.color = black.withOpacity(dark ? 0.72 : 0.62)}}};
    // Frame and pointer are both present or both absent, as `coachGeometry` sets them together
    // when there is a target.
    if (at.frame) {
      layers.push_back(Positioned{.left = at.frame->x, .top = at.frame->y, .width = at.frame->width, .height = at.frame->height,
                                  .child = Box{.key = "coach-frame",
                                               .border = {.color = kGreen, .width = 3},
                                               .radius = BorderRadius::all(18),
                                               .shadows = {Shadow{.color = kGreen.withOpacity(0.34), .blur = 24, .spread = 4}}}});
    }
    if (at.pointer) {
      layers.push_back(Positioned{.left = at.pointer->x, .top = at.pointer->y, .width = pharmacy::kCoachPointerSize,
                                  .height = pharmacy::kCoachPointerSize,
                                  .child = Box{.key = "coach-pointer",
                                               .alignment = alignment::center,
                                               .color = dark ? Color::rgb(0x1E293B) : white,
                                               .border = {.color = kGreen, .width = 2},
                                               .shadows = {Shadow{.color = Color::argb(0x33000000), .offset = {0, 2}, .blur = 6}},
                                               .circle = true,
                                               .child = Icon{.key = std::string("coach-arrow-") + arrowIcon(at.arrow),
                                                             .name = arrowIcon(at.arrow), .size = 22, .color = kGreen}}});
    }
    // Added last so that it paints and takes taps above the scrim, the frame and the pointer,
    // which matters where a small window pushes the card over the target.
    layers.push_back(Positioned{.left = at.card.x, .top = at.card.y, .width = at.cardWidth,
                                .child = card(layer, at.cardWidth, dark, context.theme())});
    return Stack{.fit = StackFit::expand, .children = std::move(layers)};
  }};
  // The key goes to the layout builder inside, while this scope takes the focus at once, so Escape
  // works before anything on the card has been tapped.
  return FocusScope{.autofocus = true, .onKey = std::move(escape), .child = std::move(shown)};
}
