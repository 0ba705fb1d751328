/*
 * Draws the cart side of the till: the lines with their quantity controls, the customer row, the
 * totals with the coupon entry, and the charge button. CartPanel holds the inputs and callbacks,
 * and its build hands them to CartPanelView, which watches the cart and its summary and redraws
 * when they change. Edits go to the cart notifier or out through a callback, and come back as a
 * new build. The view itself keeps just the coupon entry's state and a note of the lines last
 * drawn. The clear and coupon actions run as coroutines that check that the view still exists
 * before they touch it again.
 */
#include "screens/pos/terminal/cart_panel.hpp"

#include <cctype>
#include <map>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/discounts/promotion_lines.hpp"
#include "data/services/failure_text.hpp"
#include "screens/pos/terminal/terminal_sheets.hpp"
#include "ui/consumer_view.hpp"
#include "ui/drag.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"

using namespace std::chrono_literals;

// Gathers what the panel shows from the cart, the selected line and the typed digits, with no
// access to the view.
CartPanelFacts CartPanelFacts::of(const CartState& cart, const std::optional<std::string>& activeLineId,
                                  const std::string& pendingQuantity) {
  CartPanelFacts facts;
  // A blank id counts as no selection, which is how the view clears it with selectLine(""). An id
  // that matches no line also leaves activeItem empty.
  if (!cart.items.empty() && activeLineId && !trimText(*activeLineId).empty()) {
    for (const CartItem& line : cart.items) {
      if (line.id == *activeLineId) {
        facts.activeItem = line;
        break;
      }
    }
  }
  // Typed digits win over the line's own quantity: with "12" typed on a line of 3 the value is 12,
  // and with only blanks typed it is 3.
  const std::string typed = trimText(pendingQuantity);
  if (!typed.empty()) facts.quantityValue = typed;
  else if (facts.activeItem) facts.quantityValue = std::to_string(facts.activeItem->quantity);
  facts.appliedDiscount = cart.appliedDiscount.value_or(0);
  bool lineDiscounts = false;
  for (const CartItem& line : cart.items) lineDiscounts = lineDiscounts || line.discount.value_or(0) > 0;
  // The line label is used only when no cart-level discount is applied; otherwise the discount
  // type picks the text. With one line discounted and an applied discount of 0 the label is "Line
  // discounts", whatever the type says.
  if (lineDiscounts && !(facts.appliedDiscount > 0)) facts.discountLabel = "Line discounts";
  else if (cart.discountType == "automatic_promotion") facts.discountLabel = "Automatic discount";
  else if (cart.discountType == "coupon") facts.discountLabel = "Coupon discount";
  else facts.discountLabel = "Discount";
  // The promotion's code goes before its name. With neither, the label stays empty and the chip
  // falls back to the amount with a minus in front.
  if (cart.appliedPromotionCode) facts.promotionLabel = cart.appliedPromotionCode;
  else if (cart.appliedPromotionName) facts.promotionLabel = cart.appliedPromotionName;
  facts.couponChip = facts.promotionLabel.value_or("-" + PriceFormatter::format(facts.appliedDiscount));
  return facts;
}

// With 3 units on the line, 2 free units give "2 free with the order" and 3 give the text for the
// whole line. None free gives no text, so the tile adds no row.
std::optional<std::string> cartLineFreeText(const CartItem& line) {
  if (line.freeUnits <= 0) return std::nullopt;
  if (line.freeUnits >= line.quantity) return "Free with the order";
  return std::to_string(line.freeUnits) + " free with the order";
}

// The minus is put in front of the formatted positive amount, so it stands before whatever the
// formatter writes first. totals passes the discount negated and relies on this.
std::string cartTotalAmountText(double amount) {
  if (amount >= 0) return PriceFormatter::format(amount);
  return "-" + PriceFormatter::format(-amount);
}

namespace {

using tones::kDeepRed;
using tones::kDeepGreen;
using tones::kWhite;

// The values in of() are matched to the fields by position, so the two orders must stay the same:
// text, muted, line, tint, accent. The tint is the theme's primary colour, at 18% opacity in the
// dark and 8% in the light.
struct Palette {
  ui::Color text, muted, line, tint, accent;
  static Palette of(const ui::Theme& theme, bool dark) {
    return {dark ? ui::Color::rgb(0xE2E8F0) : ui::Color::rgb(0x0F172A),
            dark ? ui::Color::rgb(0x94A3B8) : ui::Color::rgb(0x64748B),
            dark ? ui::Color::rgb(0x334155) : ui::Color::rgb(0xE2E8F0),
            theme.colors.primary.withOpacity(dark ? 0.18 : 0.08), theme.colors.primary};
  }
};

ui::Node pill(const std::string& text, ui::Color color) {
  using namespace ui;
  return Box{.padding = EdgeInsets::symmetric(6, 2), .color = color.withOpacity(0.12), .radius = BorderRadius::all(999),
             .child = Text{.text = text, .style = {.size = 10, .weight = 700, .color = color}, .maxLines = 1}};
}

// The tooltip doubles as the button's label, as the button shows nothing but an icon. Without an
// icon colour the icon takes the palette's muted one.
ui::Node qtyButton(const ui::Key& key, const std::string& icon, std::optional<ui::Color> iconColor, ui::Color border,
                   const Palette& palette, const std::string& tooltip, std::function<void()> onTap) {
  using namespace ui;
  return Tappable{.key = key, .onTap = std::move(onTap), .label = tooltip, .tooltip = tooltip, .radius = BorderRadius::all(6),
                  .child = Box{.width = 26, .height = 26, .border = Border{.color = border, .width = 1}, .radius = BorderRadius::all(6),
                               .child = Center{.child = Icon{.name = icon, .size = 15, .color = iconColor.value_or(palette.muted)}}}};
}

// The amount carries its own sign: a deduction is passed in as a negative number, not marked by
// the label or the colour.
ui::Node totalRow(const std::string& label, double amount, const Palette& palette, std::optional<ui::Color> amountColor,
                  const ui::Key& key = {}) {
  using namespace ui;
  return Row{.key = key,
             .children = {Text{.text = label, .style = {.size = 13, .color = palette.muted}}, Spacer{},
                          Text{.text = cartTotalAmountText(amount),
                               .style = {.size = 13, .weight = 600, .color = amountColor.value_or(palette.text)}}}};
}

ui::Node shortcutHint(const std::string& keyText, const std::string& action, ui::Color color) {
  using namespace ui;
  return Text{.text = keyText + ": " + action, .style = {.size = 11, .color = color}};
}

// Holds the state that has to outlive a rebuild. Its props are the CartPanel itself, so the
// selected line, the typed digits and the callbacks are read from there, and the selection is not
// stored here.
class CartPanelView final : public ui::ConsumerStatefulViewOf<CartPanel> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const CartPanel& p = props();
    const CartState& cart = watch(cartProvider);
    const CartSummary& summary = watch(cartSummaryProvider);
    const Palette palette = Palette::of(context.theme(), p.isDark);
    const CartPanelFacts facts = CartPanelFacts::of(cart, p.activeLineId, p.pendingQuantity);

    Nodes children{headerRow(cart, palette)};
    // quantityStrip reads activeItem without a test, so this condition is what keeps it from an
    // empty value.
    if (p.keyboardHints && facts.activeItem) children.push_back(quantityStrip(facts, palette, typingTarget()));
    // An empty cart ends at the hint: no customer row, totals, coupon entry or charge button is
    // built.
    if (cart.items.empty()) {
      children.push_back(Expanded{.child = emptyCart(palette)});
    } else {
      Nodes tiles;
      for (const CartItem& line : cart.items) {
        const bool selected = (facts.activeItem && facts.activeItem->id == line.id) || (p.activeLineId && *p.activeLineId == line.id);
        tiles.push_back(lineTile(line, selected, facts.promotionLabel, palette));
      }
      // Called only while the cart has lines, so the pass that merely notes them is the first
      // build with lines, which can come later than the view's first build.
      revealChangedLine(cart);
      // The lines take the height that is left and scroll within it, so the customer, the totals
      // and the charge button keep their place at the foot however long the cart gets.
      children.push_back(Expanded{.child = Scroll{.key = "cart-lines",
                                                  .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                  .mainAxisSize = MainAxisSize::min,
                                                                  .children = std::move(tiles)}}});
      children.push_back(Divider{});
      children.push_back(customerSelector(cart, palette));
      children.push_back(totals(summary, facts, palette));
      children.push_back(chargeBlock(summary, palette));
    }
    return Column{.key = "cart-panel", .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)};
  }

 protected:
  // The strip says where digits go, so it follows the coupon field's focus.
  void initState() override { couponFocusListener_ = couponFocus_.addListener([this] { setState(); }); }
  // The listener's callback holds this view and calls setState on it, so it has to come off before
  // the view goes.
  void dispose() override { couponFocus_.removeListener(couponFocusListener_); }

 private:
  // For handlers: it reads the notifier without watching it. In build and revealChangedLine a
  // local of the same name, the cart's state, hides this method.
  CartNotifier& cart() { return read(cartProvider.notifier()); }

  // A line that came in or changed its quantity since the last build is scrolled into view once laid out
  // (a scan at the foot of a long cart is seen). The first build only notes the lines.
  void revealChangedLine(const CartState& cart) {
    // The loop overwrites this at each difference, so when several lines changed in one build the
    // last in cart order is the one shown. A removed line is not a change here, as only present
    // lines are compared.
    std::optional<std::string> changed;
    std::map<std::string, int> now;
    for (const CartItem& line : cart.items) {
      now[line.id] = line.quantity;
      const auto before = shownLines_.find(line.id);
      if (before == shownLines_.end() || before->second != line.quantity) changed = line.id;
    }
    // Read before the flag is set. The new quantities are also stored before the early return, so
    // that the next build compares with this one even when nothing is scrolled.
    const bool first = !linesNoted_;
    linesNoted_ = true;
    shownLines_ = std::move(now);
    if (first || !changed) return;
    // Must match the key that lineTile gives the tappable part of a line; otherwise the search
    // below finds nothing and the cart stays where it was.
    const ui::Key key("cart-line-" + *changed);
    // A new line has no element until this build is done, so the search waits for the end of the
    // frame. It goes by key and not by a kept element, and does nothing if the line has gone by
    // then.
    afterFrame([this, key] {
      ui::Element* found = nullptr;
      ui::visitTree(context().element(), [&](ui::Element& e) {
        if (!found && e.node().key() == key) found = &e;
      });
      if (found) ui::ensureVisible(*found);
    });
  }

  // Tells the owner which line is selected; an empty id means none. The highlight changes when the
  // owner passes the id back as activeLineId. Without a callback nothing is selected.
  void selectLine(const std::string& id) {
    if (props().onSelectLine) props().onSelectLine(id);
  }

  ui::Node headerRow(const CartState& state, const Palette& palette) {
    using namespace ui;
    Nodes row{Icon{.name = "shopping_cart", .size = 20, .color = palette.accent},
              Text{.text = "Cart", .style = {.size = 16, .weight = 700, .color = palette.text}}};
    if (!state.items.empty()) {
      row.push_back(Box{.key = "cart-count", .padding = EdgeInsets::symmetric(8, 2), .color = palette.accent,
                        .radius = BorderRadius::all(999),
                        .child = Text{.text = std::to_string(state.itemCount()), .style = {.size = 11, .weight = 700, .color = kWhite}}});
      row.push_back(Spacer{});
      row.push_back(IconButton{.key = "cart-clear", .icon = "delete_outline", .onPressed = [this] { confirmClear(); },
                               .tooltip = "Clear cart", .size = 34, .color = kDeepRed});
    }
    return Box{.padding = EdgeInsets::symmetric(14, 10), .child = Row{.gap = 8, .children = std::move(row)}};
  }

  // Where typed digits go instead of the selected line's quantity: the text field that has the keyboard.
  std::string typingTarget() {
    // The coupon field is asked first, through its own focus node; the search field lies outside
    // this panel and is known only by a flag in the props. The returned word goes straight into
    // the strip's hint: "coupon" gives "Typing goes to coupon · tap line for qty", and an empty
    // text gives the normal hint.
    if (couponFocus_.hasFocus()) return "coupon";
    if (props().typingInSearch) return "search";
    return {};
  }

  // Needs an active item in the facts. The number shown is the typed digits as they stand, so it
  // can run ahead of the quantity in the cart.
  ui::Node quantityStrip(const CartPanelFacts& facts, const Palette& palette, const std::string& typingInto) {
    using namespace ui;
    return Box{.key = "cart-quantity-strip", .padding = EdgeInsets::symmetric(10, 8), .margin = EdgeInsets::symmetric(12, 4),
               .color = palette.tint, .radius = BorderRadius::all(10),
               .child = Row{.gap = 10,
                            .children = {Icon{.name = "calculate", .size = 18, .color = palette.accent},
                                         Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                  .children = {Text{.text = "Editing quantity: " + facts.quantityValue,
                                                                                    .style = {.size = 13, .weight = 700, .color = palette.text},
                                                                                    .maxLines = 1},
                                                                               Text{.text = facts.activeItem->displayName(),
                                                                                    .style = {.size = 12, .color = palette.muted},
                                                                                    .maxLines = 1}}}},
                                         Text{.key = "cart-quantity-hint",
                                              .text = typingInto.empty() ? std::string("Type qty · Enter pay")
                                                                         : "Typing goes to " + typingInto + " · tap line for qty",
                                              .style = {.size = 11, .color = palette.muted}}}}};
  }

  ui::Node emptyCart(const Palette& palette) {
    using namespace ui;
    return Center{.child = Column{.key = "cart-empty", .gap = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "shopping_cart", .size = 44, .color = palette.muted.withOpacity(0.6)},
                                               Text{.text = "Cart is empty", .style = {.size = 15, .weight = 700, .color = palette.text}},
                                               Text{.text = "Tap a product or scan a barcode", .style = {.size = 12, .color = palette.muted}}}}};
  }

  // Builds one line from the inside out: title and notes, the quantity control, the tappable row,
  // the bottom edge, and the swipe around it all. Several keys are made from the line's id, so ids
  // must be unique within the cart.
  ui::Node lineTile(const CartItem& line, bool selected, const std::optional<std::string>& promotion, const Palette& palette) {
    using namespace ui;
    // The handlers below run long after this call, when the line passed by reference may have been
    // replaced, so they capture copies of the id, the quantity and the line.
    const std::string id = line.id;
    const std::string name = trimText(line.product.name);
    const std::string initial =
        name.empty() ? std::string("?") : std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    Nodes title{Flexible{.child = Text{.text = line.displayName(),
                                       .style = {.size = 13, .weight = selected ? 700 : 500, .color = palette.text}, .maxLines = 1}}};
    if (selected) title.push_back(pill("Qty", palette.accent));
    Nodes info{Row{.gap = 6, .children = std::move(title)},
               Text{.text = PriceFormatter::format(line.unitPrice) + " - " + std::to_string(line.quantity),
                    .style = {.size = 12, .color = palette.muted}}};
    if (const auto free = cartLineFreeText(line)) info.push_back(Text{.text = *free, .style = {.size = 11, .weight = 600, .color = kDeepGreen}});
    // A missing discount counts as 0 and adds no row. The tag beside the amount is the cart's
    // promotion label, the same text on each discounted line.
    if (line.discount.value_or(0) > 0) {
      Nodes discount{Icon{.name = "sell", .size = 12, .color = kDeepRed},
                     Text{.text = "Line discount -" + PriceFormatter::format(line.discountAmount()),
                          .style = {.size = 11, .weight = 600, .color = kDeepRed}}};
      if (promotion && !promotion->empty()) discount.push_back(pill(*promotion, kDeepRed));
      info.push_back(Row{.gap = 4, .children = std::move(discount)});
    }
    const CartItem copy = line;
    const int quantity = line.quantity;
    // At a quantity of 1 or less the minus button becomes a red bin, but the call is the same:
    // step(id, 0) removes the line. The handlers pass the new quantity and not a difference,
    // worked out from the quantity this tile was built with: on a line of 3, plus asks for 4 and
    // minus for 2.
    Node control = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                       .children = {quantity <= 1 ? qtyButton("qty-minus-" + id, "delete", kDeepRed, kDeepRed.withOpacity(0.4), palette,
                                                              "Remove", [this, id, quantity] { step(id, quantity - 1); })
                                                  : qtyButton("qty-minus-" + id, "remove", std::nullopt, palette.line, palette,
                                                              "Less", [this, id, quantity] { step(id, quantity - 1); }),
                                    Tappable{.key = "qty-value-" + id, .onTap = [this, copy] { editQuantity(copy); },
                                             .label = "Quantity", .tooltip = "Set quantity", .radius = BorderRadius::all(6),
                                             .child = Box{.padding = EdgeInsets::symmetric(6, 2),
                                                          .child = Text{.text = std::to_string(quantity),
                                                                        .style = {.size = 14, .weight = 700, .color = palette.text}}}},
                                    qtyButton("qty-plus-" + id, "add", std::nullopt, palette.line, palette, "More",
                                              [this, id, quantity] { step(id, quantity + 1); })}};
    Node tile = Tappable{
        .key = "cart-line-" + id,
        .onTap = [this, id] { selectLine(id); },
        .label = line.displayName(),
        .radius = BorderRadius::all(0),
        .child = Box{.padding = EdgeInsets::symmetric(12, 10),
                     .color = selected ? palette.tint : Color{},
                     .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                  .children = {Box{.width = 36, .height = 36,
                                                   .color = palette.accent.withOpacity(selected ? 0.22 : 0.1),
                                                   .border = selected ? Border{.color = palette.accent, .width = 1} : Border{},
                                                   .radius = BorderRadius::all(8),
                                                   .child = Center{.child = Text{.text = initial,
                                                                                 .style = {.size = 15, .weight = 800, .color = palette.accent}}}},
                                               Expanded{.child = Column{.gap = 3, .mainAxisSize = MainAxisSize::min, .children = std::move(info)}},
                                               Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                      .children = {Text{.text = PriceFormatter::format(line.total()),
                                                                        .style = {.size = 13, .weight = 700, .color = palette.text}},
                                                                   std::move(control)}}}}}};
    // The bottom edge: stronger on the selected line.
    tile = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {std::move(tile), Box{.height = selected ? 2.0 : 0.5,
                                                    .color = selected ? palette.accent.withOpacity(0.6) : palette.line}}};
    // The key ties the swipe to the cart line and not to its place in the list, so a half-done
    // swipe does not pass to the neighbour when a line above goes.
    return SwipeToRemove{.key = "cart-swipe-" + id, .background = kDeepRed, .icon = "delete",
                         .onRemoved = [this, id] {
                           cart().removeItem(id);
                           selectLine("");
                         },
                         .child = std::move(tile)};
  }

  // Selects the line first, so that digits typed after a tap on plus or minus go to the line just
  // touched. A quantity of 0 or less never reaches updateQuantity: the line is removed and the
  // selection cleared, so no id of a removed line stays selected.
  void step(const std::string& id, int quantity) {
    selectLine(id);
    if (quantity > 0) {
      cart().updateQuantity(id, quantity);
    } else {
      cart().removeItem(id);
      selectLine("");
    }
  }

  // A callback from the owner replaces the built-in editor entirely. The touch editor is the
  // fallback, and it gets onSelectLine so that it can report a selection as well.
  void editQuantity(const CartItem& line) {
    if (props().onEditQuantity) {
      props().onEditQuantity(line);
      return;
    }
    // Started and not awaited, as a tap handler cannot wait for the editor to close.
    async::spawn(openTouchQuantityEditor(context(), line, props().onSelectLine, props().isDark));
  }

  void pickCustomer() {
    if (props().onPickCustomer) {
      props().onPickCustomer();
      return;
    }
    openCustomerPicker(context(), props().isDark);
  }

  // A customer counts as attached only with an id that is not empty; a name alone still shows the
  // walk-in text. An id without a name shows "Selected customer".
  ui::Node customerSelector(const CartState& state, const Palette& palette) {
    using namespace ui;
    const bool attached = state.customerId && !state.customerId->empty();
    // Both branches are wrapped in Node because the conditional operator needs one common type,
    // and a button and an icon are different types.
    Node trailing = attached ? Node(IconButton{.key = "cart-customer-remove", .icon = "close",
                                               .onPressed = [this] { cart().setCustomer(std::nullopt, std::nullopt); },
                                               .tooltip = "Remove customer", .size = 30, .iconSize = 16})
                             : Node(Icon{.name = "chevron_right", .size = 18, .color = palette.muted});
    return Tappable{.key = "cart-customer",
                    .onTap = [this] { pickCustomer(); },
                    .label = "Customer",
                    .tooltip = "Attach a customer",
                    .radius = BorderRadius::all(8),
                    .child = Box{.padding = EdgeInsets::symmetric(14, 8),
                                 .child = Row{.gap = 10,
                                              .children = {Icon{.name = "person_search", .size = 20, .color = palette.accent},
                                                           Expanded{.child = Column{.gap = 1, .mainAxisSize = MainAxisSize::min,
                                                                                    .children = {Text{.text = attached ? state.customerName.value_or("Selected customer")
                                                                                                                       : std::string("Walk-in customer"),
                                                                                                      .style = {.size = 13, .weight = 600, .color = palette.text},
                                                                                                      .maxLines = 1},
                                                                                                 Text{.text = attached ? "Attached to this sale" : "Tap to attach a customer",
                                                                                                      .style = {.size = 11, .color = palette.muted},
                                                                                                      .maxLines = 1}}}},
                                                           std::move(trailing)}}}};
  }

  // Two different discounts are at work here: the discount row follows the summary, while the
  // coupon chip follows the discount applied to the cart as a whole. One can therefore show
  // without the other.
  ui::Node totals(const CartSummary& summary, const CartPanelFacts& facts, const Palette& palette) {
    using namespace ui;
    Nodes rows{totalRow(summary.hasTaxable ? "Items total" : "Subtotal", summary.subtotal, palette, std::nullopt, "cart-subtotal")};
    // The summary holds the discount as a positive number and it is negated for display: 150 is
    // shown as a minus and the formatted 150. At 0 the row is left out.
    if (summary.discount > 0) rows.push_back(totalRow(facts.discountLabel, -summary.discount, palette, kDeepRed, "cart-discount"));
    Nodes coupon{Icon{.name = "sell", .size = 16, .color = palette.muted},
                 Text{.text = "Coupon code", .style = {.size = 13, .color = palette.muted}}, Spacer{}};
    if (facts.appliedDiscount > 0) {
      coupon.push_back(Box{.key = "cart-coupon-chip", .padding = EdgeInsets::symmetric(8, 2), .color = kDeepRed.withOpacity(0.12),
                           .radius = BorderRadius::all(999),
                           .child = Text{.text = facts.couponChip, .style = {.size = 11, .weight = 700, .color = kDeepRed}}});
    }
    rows.push_back(Tappable{.key = "cart-coupon", .onTap = [this] { setCouponOpen(!couponOpen_); },
                            .label = "Coupon code", .radius = BorderRadius::all(6),
                            .child = Box{.padding = EdgeInsets::symmetric(0, 4), .child = Row{.gap = 6, .children = std::move(coupon)}}});
    // The field exists only while the entry is open, but its text lives in coupon_. Closing with
    // the toggle keeps a half-typed code for the next opening; only clearDiscount empties it.
    if (couponOpen_) {
      // Enter in the field and the Apply button both lead to applyCoupon. Disabling the button
      // does not stop Enter, so applyCoupon makes its own check for a running request. The close
      // icon does more than the toggle above: it also takes the discount off the cart.
      rows.push_back(Row{.key = "cart-coupon-entry", .gap = 6,
                         .children = {Expanded{.child = SizedBox{.height = 34,
                                                                 .child = TextField{.key = "cart-coupon-field", .controller = &coupon_,
                                                                                    .focusNode = &couponFocus_,
                                                                                    .hint = "Enter approved coupon code",
                                                                                    .filters = {upperCase()},
                                                                                    .onSubmitted = [this](const std::string&) { applyCoupon(); }}}},
                                      Button{.key = "cart-coupon-apply", .label = "Apply", .onPressed = [this] { applyCoupon(); },
                                             .enabled = !applyingCoupon_, .loading = applyingCoupon_, .minHeight = 34},
                                      IconButton{.key = "cart-coupon-close", .icon = "close", .onPressed = [this] { clearDiscount(); },
                                                 .tooltip = "Remove discount", .size = 32, .iconSize = 16}}});
    }
    rows.push_back(Divider{});
    rows.push_back(Row{.children = {Text{.text = "Total", .style = {.size = 16, .weight = 700, .color = palette.text}}, Spacer{},
                                    Text{.key = "cart-total", .text = PriceFormatter::format(summary.total),
                                         .style = {.size = 18, .weight = 800, .color = palette.text}}}});
    return Box{.padding = EdgeInsets::symmetric(14, 6),
               .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(rows)}};
  }

  // The field keeps what the filter returns, so the code is seen in capitals while it is typed, as
  // applyCoupon will send it.
  static ui::InputFilter upperCase() {
    return [](const std::string&, const std::string& proposed) { return upperAscii(proposed); };
  }

  ui::Node chargeBlock(const CartSummary& summary, const Palette& palette) {
    using namespace ui;
    // Copied out of the props so that the button's handler needs neither this view nor its props
    // when it runs.
    const auto onCharge = props().onCharge;
    Nodes children{Button{.key = "cart-charge", .label = "Charge " + PriceFormatter::format(summary.total), .icon = "payments",
                          .onPressed = [onCharge] { if (onCharge) onCharge(); }, .tooltip = "Charge (Enter)",
                          .minHeight = 46, .expand = true}};
    // The hints are text only and no key is handled here, so a shortcut changed where it is
    // handled has to be changed in this list too.
    if (props().keyboardHints) {
      Nodes hints;
      for (const auto& [key, action] : std::vector<std::pair<const char*, const char*>>{
               {"Enter", "Charge"}, {"F8", "Hold"}, {"Ctrl K", "Search"}, {"F2", "Search"}, {"0-9", "Qty"}, {"+/-", "Adjust"}, {"↑↓", "Line"}})
        hints.push_back(shortcutHint(key, action, palette.muted));
      children.push_back(Center{.child = Wrap{.key = "cart-hints", .spacing = 10, .runSpacing = 4, .alignment = WrapAlignment::center,
                                              .children = std::move(hints)}});
    }
    return Box{.padding = EdgeInsets::only(14, 4, 14, 12),
               .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(children)}};
  }

  // The keyboard is handed back while the field is still there and has the focus; after the
  // rebuild that drops the field, that test could no longer tell.
  void clearDiscount() {
    cart().removeDiscount();
    if (couponFocus_.hasFocus()) returnKeyboardToTill();
    setState([this] {
      couponOpen_ = false;
      coupon_.clear();
    });
  }

  // The result is dropped, as the coroutine does all the work itself, clearing included.
  void confirmClear() { ui::spawnFor(*this, runConfirmClear(), [](bool) {}); }

  async::Task<bool> runConfirmClear() {
    using namespace ui;
    // Taken before the first wait, while the view surely exists. After the dialog closes it is the
    // only thing that may be asked before this view is used.
    const auto alive = lifetime();
    ResponsiveDialogOptions options{.desktopMaxWidth = 400};
    // The buttons close the popup through the popup's own context, and the value given there is
    // what the co_await below returns.
    auto builder = [](BuildContext& c) -> Node {
      return AlertDialog{.icon = "delete_outline",
                         .title = "Clear Cart?",
                         .content = Text{.text = "This will remove all items."},
                         .actions = {Button{.key = "cart-clear-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                            .onPressed = [&c] { closePopup(c, false); }},
                                     Button{.key = "cart-clear-confirm", .label = "Clear", .onPressed = [&c] { closePopup(c, true); },
                                            .background = kDeepRed, .foreground = kWhite}}};
    };
    const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context(), options, builder);
    // The view is tested first, as the cart is reached through it. A dialog closed without an
    // answer yields no value and counts as Cancel.
    if (!alive || !answer.value_or(false)) co_return false;
    cart().clearCart();
    // The selected line has just gone with the rest, so the owner is told that nothing is
    // selected.
    selectLine("");
    co_return true;
  }

  // Does nothing, and shows no message, for a blank code, while a coupon is being checked, or for
  // an empty cart. Otherwise " save10 " is sent as "SAVE10", with the cart and the subtotal as
  // they are at this moment.
  void applyCoupon() {
    const std::string code = upperAscii(trimText(coupon_.text()));
    if (code.empty() || applyingCoupon_) return;
    const CartState state = read(cartProvider);
    if (state.items.empty()) return;
    const CartSummary summary = read(cartSummaryProvider);
    ui::spawnFor(*this, runCoupon(code, state, summary.subtotal), [](bool) {});
  }

  // The code and the cart come in by value because the coroutine goes on after applyCoupon has
  // returned, and references to its locals would dangle after the first wait.
  async::Task<bool> runCoupon(std::string code, CartState state, double subtotal) {
    using namespace ui;
    const auto alive = lifetime();
    // When an automatic promotion is in force the lines first go through
    // cartItemsWithoutLineDiscounts; under other discount types they are used as they are. The
    // same list serves the evaluator and the split per line below, so both work from the same
    // prices.
    const std::vector<CartItem> lines =
        state.discountType == "automatic_promotion" ? cartItemsWithoutLineDiscounts(state.items) : state.items;
    // The owner can supply its own evaluator; without one the discount repository's is used.
    CouponEvaluator evaluate = props().evaluateCoupon ? props().evaluateCoupon : discountRepositoryCoupons();
    // Set before the wait: it greys out Apply and makes applyCoupon turn away a second request.
    // Both endings below must clear it while the view exists, or no further coupon could be tried.
    setState([this] { applyingCoupon_ = true; });
    std::string failure;
    bool applied = false;
    bool offline = false;
    try {
      const PromotionApplicationResult result = co_await evaluate(code, state.customerNumber(), lines, subtotal);
      // A result that arrives after the view has gone is dropped before the cart is touched, so a
      // late coupon does not change a sale.
      if (!alive) co_return false;
      // Thrown so that a coupon worth nothing takes the same path as a failed request. Written as
      // "not greater than 0", the test also catches a value that is not a number.
      if (!(result.discountAmount > 0)) throw std::runtime_error("Coupon did not produce a discount");
      std::map<std::string, double> perUnit;
      if (result.promotion) perUnit = promotionLineUnitDiscounts(lines, *result.promotion, result.discountAmount);
      // The promotion's own code goes on record when it has one, and the typed code is the
      // fallback. The messages to the user name the typed code.
      const std::string appliedCode = result.promotion && !result.promotion->code.empty() ? result.promotion->code : code;
      CartDiscountOrigin origin{.discountType = "coupon",
                                .promotionId = result.promotion ? std::optional<std::int64_t>(result.promotion->id) : std::nullopt,
                                .promotionName = result.promotion ? std::optional<std::string>(result.promotion->name) : std::nullopt,
                                .promotionCode = appliedCode};
      // A promotion that can be split over the lines is applied per unit. With no promotion in the
      // result, or an empty split, the whole amount goes on the cart: a result of 300 without a
      // promotion becomes a cart discount of 300.
      if (!perUnit.empty()) cart().applyPromotionLineDiscounts(perUnit, origin);
      else cart().applyDiscount(result.discountAmount, origin);
      // Set only after the cart call has returned, so an exception from the cart is reported as a
      // failure too.
      applied = true;
      offline = result.isOffline;
    } catch (...) {
      // Only the text is recorded here. Messages and state changes wait until after the block,
      // where one test of the view covers both outcomes.
      failure = failureText(std::current_exception());
    }
    // Needed besides the test after the wait: when the evaluator throws, that one is skipped, and
    // the view may have gone in the meantime.
    if (!alive) co_return false;
    if (applied) {
      showSnackBar(context(), SnackBar{.message = "Coupon " + code + (offline ? " applied offline" : " applied"),
                                       .kind = SnackBarKind::success});
      // As in clearDiscount, the focus is looked at before the state change that removes the
      // field.
      if (couponFocus_.hasFocus()) returnKeyboardToTill();
      setState([this] {
        couponOpen_ = false;
        applyingCoupon_ = false;
      });
      co_return true;
    }
    showSnackBar(context(), SnackBar{.message = "Coupon failed: " + failure, .kind = SnackBarKind::error});
    // The entry stays open with its text, so the user can correct the code and try again.
    setState([this] { applyingCoupon_ = false; });
    co_return false;
  }

  std::map<std::string, int> shownLines_;  // the lines of the last build, with their quantities
  // Set by the first call of revealChangedLine and never cleared, so a panel that opens on a full
  // cart does not jump to a line.
  bool linesNoted_ = false;

  // The coupon field opens for typing: it takes the keyboard; when it closes with it, the keyboard goes
  // back to the till (its shortcuts and the quantity digits).
  void setCouponOpen(bool open) {
    // Done before setState, while the field still holds the focus. On opening the order is the
    // reverse: couponOpen_ is set first, as the field that carries the focus node is built only
    // when it is true.
    if (!open && couponFocus_.hasFocus()) returnKeyboardToTill();
    setState([this, open] { couponOpen_ = open; });
    if (open) couponFocus_.requestFocus();
  }
  // Climbs from this view to the nearest focus scope around it and gives that the keyboard. Simply
  // dropping the focus is the fallback when no scope is found.
  void returnKeyboardToTill() {
    // Starts at the parent and only goes up, so the coupon field, which lies below this view,
    // cannot be picked. Elements that are no focus element, or have no node yet, are passed over.
    for (ui::Element* e = static_cast<ui::Element&>(context()).parent(); e; e = e->parent()) {
      auto* focus = dynamic_cast<ui::FocusElement*>(e);
      if (focus && focus->focusNodeOrNull() && focus->focusNodeOrNull()->isScope()) {
        focus->focusNodeOrNull()->requestFocus();
        return;
      }
    }
    couponFocus_.unfocus();
  }

  bool couponOpen_ = false;
  // True while runCoupon is waiting for or applying a result; it drives the spinner on Apply and
  // bars a second request.
  bool applyingCoupon_ = false;
  // Belongs to the view and not to the field, which gets a pointer to it, so the text outlasts the
  // field.
  ui::TextController coupon_;
  ui::FocusNode couponFocus_{"coupon code"};
  // The handle that dispose needs to remove the listener; -1 until initState has run.
  int couponFocusListener_ = -1;
};

}  // namespace

// The panel passes itself as the props of the view that keeps the state. Its key goes along, so
// the state follows the panel's key from one build to the next.
ui::Node CartPanel::build(ui::BuildContext&) const { return ui::view<CartPanelView>(*this, key); }
