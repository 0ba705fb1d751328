/*
 * Works out what a product tile shows and draws it with a short press animation.
 * TerminalProductFace::of turns the card's inputs into flags and ready texts, which the view's
 * build lays out as a picture with badges above a name and price. TerminalProductCard itself holds
 * only inputs; the state of the animation lives in the view, where a press starts the ticker, the
 * ticker moves scale_, and each change rebuilds the tile. The grid helper separately picks columns
 * and tile height from the available width.
 */
#include "screens/shared/widgets/terminal_product_card.hpp"

#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "ui/animation.hpp"
#include "ui/overlay.hpp"

using namespace std::chrono_literals;

namespace {

using tones::kRed;
using tones::kAmber;
using tones::kGreen;
using tones::kPrimaryBlue;
constexpr ui::Color kTerminalProductCardSlate = ui::Color::argb(0xFF1E293B);
constexpr double kPressedScale = 0.94;

// Works byte by byte, so in the default C locale only ASCII letters change and multi-byte
// characters pass through whole. The cast to unsigned char is needed because toupper is undefined
// for negative values.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Whole amounts lose their decimals and others are rounded to one: 12.0 gives 12, while 2.46 is
// formatted as 2.5 before inTypedForm puts it in its final form.
std::string stockText(double value) {
  if (value == std::floor(value)) return fmt::format("{:.0f}", value);
  return inTypedForm(fmt::format("{:.1f}", value));
}

// Holds the pressed scale across rebuilds; everything else on the tile is derived afresh from the
// props in each build.
class TerminalProductCardView final : public ui::StatefulViewOf<TerminalProductCard> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const Theme& theme = context.theme();
    const TerminalProductFace face = TerminalProductFace::of(p);
    const Color primary = theme.colors.primary;
    const Color ground = p.dark ? kTerminalProductCardSlate : Color::rgb(0xFFFFFF);
    const Color muted = p.dark ? Color::rgb(0x94A3B8) : Color::rgb(0x64748B);
    Color background = ground;
    Border border{.color = p.dark ? Color::rgb(0x334155) : Color::rgb(0xE2E8F0), .width = 0.5};
    // The order sets which mark wins the frame: in the cart first, then unavailable, then low
    // stock. A product in the cart that has become unavailable keeps the primary border but still
    // gets the dark cover below.
    if (face.inCart) {
      background = lerpColor(ground, primary, p.dark ? 0.16 : 0.07);
      border = {.color = primary, .width = 2};
    } else if (face.unavailable) {
      border.color = kRed.withOpacity(0.2);
    } else if (face.low) {
      border.color = kAmber.withOpacity(0.25);
    }
    // Decides the plus mark, the tap and the keyboard focus together, so a tile without a handler
    // or one that cannot be sold offers none of them.
    const bool adds = !face.unavailable && bool(p.onAdd);
    const ProductSelling selling = ProductSelling::fromJson(p.product);

    // The layers are listed from back to front. The picture comes first and fills the area; the
    // same placeholder stands in while it loads and when it fails.
    Nodes upperLayers{Positioned{.left = 0, .top = 0, .right = 0, .bottom = 0,
                                 .child = AppNetworkImage{.path = selling.image.empty() ? std::nullopt
                                                                                        : std::optional<std::string>(selling.image),
                                                          .placeholder = placeholder(face, p.dark, primary),
                                                          .fallback = placeholder(face, p.dark, primary)}}};
    if (!face.stockBadge.empty()) {
      upperLayers.push_back(Positioned{.top = 6, .right = 6,
                                       .child = pill((face.low ? kAmber : kGreen).withOpacity(0.9),
                                                     Text{.text = face.stockBadge,
                                                          .style = {.size = 11, .weight = 700, .color = Color::rgb(0xFFFFFF)}})});
    }
    if (face.inCart) {
      upperLayers.push_back(Positioned{
          .left = 6, .top = 6,
          .child = Tooltip{.message = face.cartSemantics,
                           .child = pill(primary, Row{.gap = 3, .mainAxisSize = MainAxisSize::min,
                                                      .children = {Icon{.name = "check", .size = 12, .color = theme.colors.onPrimary},
                                                                   Text{.text = face.cartBadge,
                                                                        .style = {.size = 11, .weight = 700, .color = theme.colors.onPrimary}}}})}});
    }
    if (!face.unavailable && p.onOptions) {
      upperLayers.push_back(Positioned{.right = 6, .bottom = 6,
                                       .child = IconButton{.icon = "tune", .onPressed = p.onOptions,
                                                           .tooltip = "Quantity and options for " + selling.name,
                                                           .size = 30, .iconSize = 16,
                                                           .background = theme.colors.surface.withOpacity(0.9)}});
    }
    // Pushed last so that it dims the picture and the badges under it. The options button was
    // already left out for such a product.
    if (face.unavailable) {
      upperLayers.push_back(Positioned{
          .left = 0, .top = 0, .right = 0, .bottom = 0,
          .child = Box{.color = Color::argb(0x73000000),
                       .child = Center{.child = pill(kRed, Text{.text = face.unavailableBadge,
                                                                .style = {.size = 11, .weight = 700, .color = Color::rgb(0xFFFFFF)}})}}});
    }

    Nodes priceRow{Expanded{.child = Text{.text = face.price,
                                          .style = {.size = 13, .weight = 700, .color = face.unavailable ? muted : kPrimaryBlue},
                                          .maxLines = 1}}};
    if (adds) {
      // Only a mark with a tooltip: it has no handler, as the tap belongs to the detector around
      // the whole tile.
      priceRow.push_back(Tooltip{.message = "Add " + selling.name,
                                 .child = Box{.width = 26, .height = 26, .color = kPrimaryBlue, .radius = BorderRadius::all(8),
                                              .child = Center{.child = Icon{.name = "add", .size = 18, .color = Color::rgb(0xFFFFFF)}}}});
    }
    Nodes lower{Text{.text = selling.name,
                     .style = {.size = 13, .weight = 700, .color = face.unavailable ? muted : theme.colors.onSurface},
                     .maxLines = 2}};
    if (p.subtitle) lower.push_back(Text{.text = *p.subtitle, .style = {.size = 11, .color = muted}, .maxLines = 1});
    // Takes up the free height, which keeps the price row at the bottom whether the name runs to
    // one line or two.
    lower.push_back(Spacer{});
    lower.push_back(Row{.gap = 6, .children = std::move(priceRow)});

    std::vector<Shadow> shadows;
    if (!p.dark) shadows.push_back(Shadow{.color = Color::argb(0x14000000), .offset = {0, 2}, .blur = 8});
    // The picture and the text split the height 5 to 4: a tile 210 high gives about 117 to the
    // picture and 93 to the text.
    Node tile = Box{.color = background,
                    .border = border,
                    .radius = BorderRadius::all(16),
                    .shadows = std::move(shadows),
                    .clip = true,
                    .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .children = {Expanded{.flex = 5, .child = Stack{.fit = StackFit::expand, .children = std::move(upperLayers)}},
                                                 Expanded{.flex = 4,
                                                          .child = Box{.padding = EdgeInsets::all(10),
                                                                       .child = Column{.gap = 3,
                                                                                       .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                       .children = std::move(lower)}}}}}};

    const auto onAdd = p.onAdd;
    // A tile that cannot add gets an empty handler, so a tap on it does nothing, while the press
    // callback below stays in place.
    std::function<void()> tap = adds ? std::function<void()>([onAdd] { onAdd(); }) : std::function<void()>([] {});
    // The builder runs after this build has returned, so the tile, the handler and the name are
    // captured by value. It reads scale_ through this.
    return LayoutBuilder{.builder = [this, tile, tap, adds, name = selling.name](BuildContext&, const Constraints& c) -> Node {
      // The pressed tile keeps its place and shrinks towards its centre.
      const double inset = (1 - scale_) / 2;
      // At the full press of 0.94 the inset is 0.03, so a cell 200 wide gets 6 on each side and
      // the tile is 188. An unbounded width must give 0: infinity times an inset of 0 is not a
      // number, and times any other inset it is infinite.
      const double dx = std::isfinite(c.maxWidth) ? c.maxWidth * inset : 0;
      const double dy = std::isfinite(c.maxHeight) ? c.maxHeight * inset : 0;
      return Focus{.canRequestFocus = adds,
                   .skipTraversal = !adds,
                   .onKey = adds ? activateOn(tap) : KeyHandler{},
                   .debugLabel = name,
                   .ring = BorderRadius::all(16),
                   // tap-only: the Focus around it takes Tab and Enter; this keeps the pressed look of a tap.
                   .child = GestureDetector{.onTap = tap,
                                            .onPressedChanged = [this](bool pressed) { press(pressed); },
                                            .child = Box{.padding = EdgeInsets::symmetric(dx, dy), .child = tile}}};
    }};
  }

 protected:
  // The ticker's callback uses this and calls setState, so it must not run on once the view is
  // being taken down.
  void dispose() override { ticker_.stop(); }

 private:
  // The radius is far above half the height of a badge, which gives fully round ends at any text
  // size.
  static ui::Node pill(ui::Color color, ui::Node child) {
    return ui::Box{.padding = ui::EdgeInsets::symmetric(7, 3), .color = color, .radius = ui::BorderRadius::all(999),
                   .child = std::move(child)};
  }

  static ui::Node placeholder(const TerminalProductFace& face, bool dark, ui::Color primary) {
    using namespace ui;
    const Gradient gradient{.colors = dark ? std::vector<Color>{Color::rgb(0x1E293B), Color::rgb(0x334155)}
                                           : std::vector<Color>{Color::rgb(0xEFF6FF), Color::rgb(0xDBEAFE)},
                            .begin = {0, 0}, .end = {1, 1}};
    return Box{.gradient = gradient,
               .child = Center{.child = Box{.width = 54, .height = 54,
                                            .color = dark ? Color::rgb(0x0F172A).withOpacity(0.5) : Color::rgb(0xFFFFFF).withOpacity(0.7),
                                            .radius = BorderRadius::all(14),
                                            .child = Center{.child = Text{.text = face.placeholder,
                                                                          .style = {.size = 24, .weight = 800, .color = primary}}}}}};
  }

  // 100 ms with an ease-out curve towards the pressed or the resting size, from where it is.
  void press(bool pressed) {
    // Starting from the current scale avoids a jump when the direction turns midway: a release at
    // 0.97 grows from 0.97 to 1, not from 0.94.
    from_ = scale_;
    to_ = pressed ? kPressedScale : 1.0;
    ticker_.start(100ms);
  }

  void step(double progress) {
    // Interpolates between the two ends: from 1 to 0.94, a curve value of 0.5 gives 0.97.
    const double next = from_ + (to_ - from_) * ui::applyCurve(ui::Curve::easeOut, progress);
    // An unchanged scale triggers no rebuild.
    if (next != scale_) setState([&] { scale_ = next; });
  }

  double scale_ = 1.0;
  double from_ = 1.0;
  double to_ = 1.0;
  // Declared last, so it is destroyed before the scale fields its callback works on.
  ui::Ticker ticker_{[this](double progress) { step(progress); }};
};

}  // namespace

TerminalProductFace TerminalProductFace::of(const TerminalProductCard& card) {
  const ProductSelling selling = ProductSelling::fromJson(card.product);
  TerminalProductFace face;
  // Being sold out counts only when the caller asks for the stock check; a label from the caller
  // makes the tile unavailable in any case.
  face.unavailable = (card.checkStock && selling.isSellOut()) || card.unavailableLabel.has_value();
  // Excludes unavailable products, so the two flags are never both set.
  face.low = !face.unavailable && selling.isLowStockValue();
  face.inCart = card.cartQuantity > 0;
  const std::string quantity = formatQuantity(card.cartQuantity);
  face.cartBadge = card.cartLabel.value_or(quantity);
  face.cartSemantics = card.cartLabel.value_or(quantity + " in cart");
  face.unavailableBadge = card.unavailableLabel ? upper(*card.unavailableLabel) : std::string("OUT OF STOCK");
  // With a price of 0 or less the text stays empty. A product sold by the pack adds the unit, as
  // in the price followed by " / box".
  if (selling.sellPrice() > 0) {
    face.price = PriceFormatter::format(selling.sellPrice());
    if (const PackSize* pack = selling.sellingPack()) face.price += " / " + lowerText(pack->unitName);
  }
  // Packs are counted whole: 2.98 shows as 2. The tiny addition absorbs floating-point error, so
  // 2.9999999999 counts as 3. Without a pack the plain quantity is kept, fractions included.
  const double stock = selling.sellingPack() ? std::floor(selling.sellStock() + 0.000000001) : selling.stockQuantity;
  if (stock > 0) face.stockBadge = stockText(stock);
  const std::string name = trimText(selling.name);
  // Trimmed first, so that leading spaces do not become the initial; a blank name gives a question
  // mark.
  face.placeholder = name.empty() ? std::string("?") : upper(firstCharacters(name, 1));
  return face;
}

// Each limit belongs to the next step: 399 gives 2 columns, 400 gives 3. Spacing keeps its default
// of 10, so a width of 700 means 4 columns with 30 of gaps, or 167.5 a tile.
TerminalProductGrid terminalProductGridDelegate(double width) {
  if (width < 300) return {1, 210};
  if (width < 400) return {2, 210};
  if (width < 650) return {3, 218};
  if (width < 900) return {4, 224};
  return {5, 224};
}

// The card becomes the props of the stateful view and passes on its key.
ui::Node TerminalProductCard::build(ui::BuildContext&) const { return ui::view<TerminalProductCardView>(*this, key); }
