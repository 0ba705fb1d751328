/*
 * Builds the pop-ups that the sales terminal opens: a quantity keypad, pickers for a customer, a
 * table, a variant and a sell unit, and a sheet for included sides. Answers travel in different
 * ways. The quantity, variant and sell-unit pop-ups pass a value to closePopup, and the opener
 * that awaits the pop-up receives it. The customer and table sheets instead run callbacks that
 * change the cart and then close, while the sides sheet passes a tapped side to onAdd and stays
 * open. The customer and table openers look up the caller's state container before they wait, and
 * give it to the sheet through a ProviderScope.
 */
#include "screens/pos/terminal/terminal_sheets.hpp"

#include "core/utils/screen_text.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "async/coordination.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/models/auth/app_actions.hpp"
#include "providers/cart_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/pos/terminal/terminal_palette.hpp"
#include "screens/pos/terminal/terminal_selling.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

using namespace std::chrono_literals;

namespace {

// The two limits belong together: five digits can spell at most 99999. The digit limit bounds what
// is typed, the ceiling bounds the plus button when the line has no stock limit, so change them as
// a pair.
constexpr std::size_t kMaxQuantityDigits = 5;
constexpr int kQuantityCeiling = 99999;

// std::stoi throws on text without a leading number and on a number too large for int. Both cases
// end as 0 here, which the sheet treats as a request to remove the line.
int quantityOf(const std::string& input) {
  try {
    return std::stoi(input);
  } catch (const std::exception&) {
    return 0;
  }
}

// The title sits in an Expanded, so it takes the free width and pushes the actions to the right
// edge in the order given. The actions are taken by value because their nodes are moved into the
// row.
ui::Node sheetTitle(const std::string& icon, const std::string& title, const TerminalPalette& palette,
                    ui::Nodes actions = {}) {
  using namespace ui;
  Nodes row{Icon{.name = icon, .size = 22, .color = palette.blue},
            Expanded{.child = Text{.text = title, .style = {.size = 18, .weight = 700, .color = palette.text}}}};
  for (auto& action : actions) row.push_back(std::move(action));
  return Row{.gap = 10, .children = std::move(row)};
}

// ---- the touch quantity sheet ----

struct QuantitySheetProps {
  // A copy taken when the sheet opens. Name, price and starting quantity come from this copy, so
  // the sheet does not follow later changes to the cart line.
  CartItem line;
  bool isDark = false;
};

// Keeps the quantity as the text being typed and converts it when a number is needed. Nothing
// reaches the cart from here: the sheet closes with an int, and openTouchQuantityEditor applies
// it.
class TouchQuantitySheet final : public ui::StatefulViewOf<QuantitySheetProps> {
 public:
  // A negative quantity starts as 0, because the keypad rules in quantitySheetInput work on plain
  // digits and have no notion of a sign.
  void initState() override { input_ = std::to_string(std::max(0, props().line.quantity)); }

  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const TerminalPalette palette = TerminalPalette::of(props().isDark);
    const CartItem& line = props().line;
    // An empty limit means that no stock figure applies. The price line then shows the price
    // alone, and submit accepts the typed quantity as it is.
    const auto limit = cartLineStockLimit(line);
    const int quantity = quantityOf(input_);
    std::string priceLine = PriceFormatter::format(line.unitPrice);
    if (limit) priceLine += " \u2022 " + std::to_string(*limit) + " available";
    const bool low = quantity <= 1;

    // The value serves both as the widget key and as the word given to press, so it must be one
    // that quantitySheetInput knows: a digit, "clear" or "backspace". The palette is captured by
    // reference, which holds because this lambda runs within build; the press handler outlives
    // build and so captures just the sheet and a copy of the value.
    auto key = [this, &palette](std::string label, std::string icon, std::string value, bool secondary) -> Node {
      return Expanded{.child = Button{.key = Key("qty-key-" + value),
                                      .label = std::move(label),
                                      .icon = std::move(icon),
                                      .variant = secondary ? ButtonVariant::tonal : ButtonVariant::outlined,
                                      .onPressed = [this, value] { press(value); },
                                      .foreground = palette.text,
                                      .minHeight = 52.0,
                                      .expand = true}};
    };
    auto keyRow = [&](Nodes keys) -> Node { return Row{.gap = 8, .children = std::move(keys)}; };

    return Box{
        .padding = EdgeInsets::all(20),
        .child = Column{
            .gap = 14,
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .children = {
                Text{.text = line.displayName(), .style = {.size = 18, .weight = 700, .color = palette.text}, .maxLines = 2},
                Text{.key = Key("qty-price"), .text = priceLine, .style = {.color = palette.muted}},
                Row{.gap = 12,
                    .children = {IconButton{.key = Key("qty-minus"),
                                            .icon = quantityOf(input_) <= 1 ? "delete" : "remove",
                                            .onPressed = [this] { step(-1); },
                                            .tooltip = "Less",
                                            .size = 56,
                                            .color = low ? palette.red : palette.text},
                                 Expanded{.child = Box{.padding = EdgeInsets::symmetric(12, 10),
                                                       .border = Border{.color = palette.border, .width = 1},
                                                       .radius = BorderRadius::all(12),
                                                       .child = Center{.child = Text{.key = Key("qty-value"),
                                                                                     .text = input_,
                                                                                     .style = {.size = 32, .weight = 700,
                                                                                               .color = palette.text}}}}},
                                 IconButton{.key = Key("qty-plus"),
                                            .icon = "add",
                                            .onPressed = [this] { step(+1); },
                                            .tooltip = "More",
                                            .size = 56,
                                            .color = palette.text}}},
                keyRow({key("1", "", "1", false), key("2", "", "2", false), key("3", "", "3", false)}),
                keyRow({key("4", "", "4", false), key("5", "", "5", false), key("6", "", "6", false)}),
                keyRow({key("7", "", "7", false), key("8", "", "8", false), key("9", "", "9", false)}),
                keyRow({key("Clear", "", "clear", true), key("0", "", "0", false), key("", "backspace", "backspace", true)}),
                Row{.gap = 10,
                    .children = {Expanded{.child = Button{.key = Key("qty-remove"),
                                                          .label = "Remove",
                                                          .icon = "delete",
                                                          .variant = ButtonVariant::outlined,
                                                          .onPressed = [this] { closePopup(this->context(), 0); },
                                                          .foreground = palette.red,
                                                          .expand = true}},
                                 Expanded{.flex = 2,
                                          .child = Button{.key = Key("qty-update"),
                                                          .label = "Update quantity",
                                                          .icon = "check",
                                                          .onPressed = [this] { submit(); },
                                                          .expand = true}}}},
            }}};
  }

 private:
  // Typing is not checked against the stock limit, so a user can pass through a high number while
  // editing. The check waits until submit.
  void press(const std::string& key) {
    setState([&] { input_ = quantitySheetInput(input_, key); });
  }

  // Moves the quantity by one and pulls it into the range from 0 to the limit. With a limit of 3
  // and "9" typed, plus gives clamp(10, 0, 3) and minus gives clamp(8, 0, 3), so both land on 3.
  void step(int by) {
    const auto limit = cartLineStockLimit(props().line);
    const int ceiling = limit ? *limit : kQuantityCeiling;
    // std::clamp needs its upper bound to be no lower than its lower one. The inner max keeps that
    // true if the stock limit is negative.
    const int next = std::clamp(quantityOf(input_) + by, 0, std::max(0, ceiling));
    setState([&] { input_ = std::to_string(next); });
  }

  // A quantity above the limit shows a message and leaves the sheet open with the typed text
  // intact, so the user can correct it. Otherwise the sheet closes with the number. With a limit
  // of 3, "4" is refused and "3" goes through.
  void submit() {
    const auto limit = cartLineStockLimit(props().line);
    const int quantity = quantityOf(input_);
    if (limit && quantity > *limit) {
      ui::showSnackBar(context(), ui::SnackBar{.message = "Only " + std::to_string(*limit) + " available for this product.",
                                               .kind = ui::SnackBarKind::error,
                                               .duration = TerminalSelling::kSnackFor});
      return;
    }
    // The value must stay an int, the type that openTouchQuantityEditor names when it awaits the
    // sheet. A 0 sent from here has the same effect as the Remove button.
    ui::closePopup(context(), quantity);
  }

  std::string input_ = "0";
};

// ---- the customer picker ----

struct CustomerPickerProps {
  std::optional<std::string> selectedCustomerId;
  std::function<void(const CustomerListItem&)> onSelected;
  std::function<void()> onWalkIn;
  std::function<void()> onCreate;  // none: the user may not create customers
  bool isDark = false;
};

// Shows the customer list held by customersProvider and rebuilds when that state changes.
// Searching and paging are requests to the provider's notifier, not work on a local copy, while
// selection and creation go out through the callbacks in the props.
class CustomerPickerSheet final : public ui::ConsumerStatefulViewOf<CustomerPickerProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const TerminalPalette palette = TerminalPalette::of(props().isDark);
    const customer_provider::CustomersState& list = watch(customer_provider::customersProvider);
    // A cart without a customer may carry no id or an empty one. Both count as a walk-in sale and
    // put the check mark on that row.
    const bool walkInSelected = !props().selectedCustomerId || props().selectedCustomerId->empty();
    Nodes header;
    if (props().onCreate) {
      header.push_back(IconButton{.key = Key("customer-create"), .icon = "person_add",
                                  .onPressed = props().onCreate, .tooltip = "Create customer"});
    }
    header.push_back(IconButton{.icon = "close", .onPressed = [this] { closePopup(this->context()); }, .tooltip = "Close"});

    Nodes rows;
    // The order of these branches matters. Placeholders and the error text appear just while there
    // are no customers to show, so a reload or a failed request keeps the rows already loaded on
    // screen. The final empty case is reached when nothing is loading and no error is set.
    if (list.customers.empty() && list.isLoading) {
      for (int i = 0; i < 6; ++i) {
        rows.push_back(Box{.height = 48, .color = palette.border.withOpacity(0.5), .radius = BorderRadius::all(8)});
      }
    } else if (list.customers.empty() && list.error) {
      rows.push_back(Center{.child = Text{.text = "Failed to load customers", .style = {.color = palette.muted}}});
    } else if (list.customers.empty()) {
      Nodes empty{Icon{.name = "person_off", .size = 36, .color = palette.muted},
                  Text{.text = "No customers found", .style = {.color = palette.muted}}};
      if (props().onCreate) {
        empty.push_back(Button{.label = "Create customer", .icon = "add", .variant = ButtonVariant::tonal,
                               .onPressed = props().onCreate});
      }
      rows.push_back(Center{.child = Column{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(empty)}});
    } else {
      for (const auto& customer : list.customers) rows.push_back(customerRow(customer, palette));
      // The button stays in place while a page is loading but is disabled and shows its progress,
      // so a second tap does not ask for the same page again.
      if (list.hasMore) {
        rows.push_back(Center{.child = Button{.key = Key("customers-more"),
                                              .label = "Load more",
                                              .variant = ButtonVariant::text,
                                              .onPressed = [this] { loadMore(); },
                                              .enabled = !list.isLoading,
                                              .loading = list.isLoading}});
      }
    }

    return Box{
        .padding = EdgeInsets::all(16),
        .child = Column{
            .gap = 12,
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {sheetTitle("person_search", "Select Customer", palette, std::move(header)),
                         TextField{.controller = &search_,
                                   .hint = "Search name, phone, or email",
                                   .prefixIcon = "search",
                                   .autofocus = true,  // the sheet opens for typing
                                   .onChanged = [this](const std::string&) { scheduleSearch(); }},
                         Tappable{.key = Key("customer-walk-in"),
                                  .onTap = props().onWalkIn,
                                  .label = "Walk-in customer",
                                  .child = Row{.gap = 12,
                                               .children = {Icon{.name = "storefront", .color = palette.blue},
                                                            Expanded{.child = Column{
                                                                         .crossAxisAlignment = CrossAxisAlignment::start,
                                                                         .children = {Text{.text = "Walk-in customer",
                                                                                           .style = {.weight = 600, .color = palette.text}},
                                                                                      Text{.text = "Use this for ordinary counter sales",
                                                                                           .style = {.size = 12, .color = palette.muted}}}}},
                                                            walkInSelected ? Node(Icon{.name = "check_circle", .color = palette.green})
                                                                           : Node(SizedBox{})}}},
                         Divider{},
                         Expanded{.child = Scroll{.child = Column{.gap = 6,
                                                                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                  .children = std::move(rows)}}}}}};
  }

  // Cancels a search still waiting for its delay, since the delayed call uses this sheet's text
  // controller.
  void dispose() override { searchDelay_.cancel(); }

 private:
  // Builds one row of the list. The second text line joins phone and email with " | " and leaves
  // out an empty part, so a customer with just an email shows no stray separator.
  ui::Node customerRow(const CustomerListItem& customer, const TerminalPalette& palette) {
    using namespace ui;
    std::vector<std::string> details;
    if (!customer.phone.empty()) details.push_back(customer.phone);
    if (!customer.email.empty()) details.push_back(customer.email);
    std::string detail;
    for (const auto& part : details) detail += (detail.empty() ? "" : " | ") + part;
    // The cart stores the customer id as text while the list has a number, hence the conversion.
    // An empty optional equals no string, so no row is marked for a cart without a customer.
    const bool selected = props().selectedCustomerId == std::to_string(customer.id);
    // The tap handler owns copies of the callback and the customer. The reference passed in points
    // into the provider's list, which a search or reload may replace before the tap comes.
    const auto onSelected = props().onSelected;
    return Tappable{.key = Key("customer-" + std::to_string(customer.id)),
                    .onTap = [onSelected, customer] { if (onSelected) onSelected(customer); },
                    .label = customer.fullName,
                    .child = Row{.gap = 12,
                                 .children = {Box{.width = 36, .height = 36, .color = palette.blue.withOpacity(0.12), .circle = true,
                                                  .child = Center{.child = Text{.text = customerInitials(customer.fullName),
                                                                                .style = {.weight = 700, .color = palette.blue}}}},
                                              Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::start,
                                                                       .children = {Text{.text = customer.fullName, .style = {.weight = 600, .color = palette.text}, .maxLines = 1},
                                                                                    Text{.text = detail, .style = {.size = 12, .color = palette.muted}, .maxLines = 1}}}},
                                              selected ? Node(Icon{.name = "check_circle", .color = palette.green}) : Node(SizedBox{})}}};
  }

  // Delays the request by 250 ms so that fast typing does not send one search per keystroke. The
  // text is read when the delayed call runs, so the search uses what the field holds by then,
  // trimmed of outer spaces.
  void scheduleSearch() {
    searchDelay_.call([this, alive = lifetime()] {
      // The lifetime token is tested before anything reached through this is used, because the
      // sheet may have closed during the delay.
      if (!alive) return;
      async::spawn(read(customer_provider::customersProvider.notifier()).searchCustomers(trimText(search_.text())));
    });
  }

  void loadMore() { async::spawn(read(customer_provider::customersProvider.notifier()).loadCustomers()); }

  // The text field keeps a pointer to this controller, so it must be a member that survives
  // rebuilds and not a local of build.
  ui::TextController search_;
  async::Debouncer searchDelay_{250ms};
};

// ---- the included-side sheet ----

class IncludedSidesSheet final : public ui::StatefulViewOf<std::shared_ptr<IncludedSidesRequest>> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const IncludedSidesRequest& request = *props();
    Nodes rows;
    for (std::size_t i = 0; i < request.sides.size(); ++i) {
      const Product& side = request.sides[i];
      // The test is optional: without one, the sides count as available. It is asked again on each
      // build, so a side that runs out after an add can switch to unavailable on the next rebuild.
      const bool unavailable = request.unavailable && request.unavailable(side);
      // counts_ stays empty until the first tap, so a missing entry reads as 0.
      const int added = i < counts_.size() ? counts_[i] : 0;
      std::string subtitle = unavailable ? "Unavailable" : added > 0 ? std::to_string(added) + " added" : "";
      if (i > 0) rows.push_back(Divider{});
      rows.push_back(Tappable{.key = Key("side-" + std::to_string(i)),
                              .onTap = [this, i] { add(i); },
                              .label = side.name,
                              .enabled = !unavailable && !busy_,
                              .child = Box{.padding = EdgeInsets::symmetric(8, 10),
                                           .child = Row{.gap = 12,
                                                        .children = {Icon{.name = "restaurant"},
                                                                     Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::start,
                                                                                              .children = {Text{.text = side.name, .style = {.weight = 600}},
                                                                                                           Text{.text = subtitle, .style = {.size = 12}}}}},
                                                                     unavailable ? Node(SizedBox{}) : Node(Icon{.name = "add"})}}}});
    }
    // Decides just the wording of the closing button. Both "Done" and "Skip sides" close the sheet
    // in the same way, as the added portions were already handed over one by one.
    const bool anyAdded = std::any_of(counts_.begin(), counts_.end(), [](int n) { return n > 0; });
    // Held while a side is added, as its Done is.
    return heldWhileSaving(busy_, Box{.padding = EdgeInsets::all(16),
               .child = Column{.gap = 10,
                               .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .children = {Text{.text = "Choose sides", .style = {.size = 18, .weight = 700}},
                                            Text{.text = request.mainDish.name +
                                                         " includes one portion of each listed side. Extra portions are charged normally."},
                                            Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)},
                                            Button{.key = Key("sides-done"),
                                                   .label = anyAdded ? "Done" : "Skip sides",
                                                   .onPressed = [this] { closePopup(this->context()); },
                                                   .enabled = !busy_,
                                                   .expand = true}}}});
  }

 private:
  // Entry point of a tap. busy_ is set before the task starts, so a second tap that arrives before
  // the rebuild returns at once and one add runs at a time.
  void add(std::size_t index) {
    if (busy_) return;
    // Sizes the counters before the task starts, because addSide writes counts_[index] without a
    // bounds check.
    if (counts_.size() < props()->sides.size()) counts_.resize(props()->sides.size(), 0);
    setState([&] { busy_ = true; });
    ui::spawnFor(*this, addSide(index));
  }

  // Awaits onAdd for one side, then releases the sheet and counts the portion if onAdd answered
  // true. A false answer or a missing callback changes no count but still ends the busy state.
  async::Task<void> addSide(std::size_t index) {
    // The lifetime token and the request pointer are copied into the coroutine before the wait.
    // The sheet may close meanwhile, and its members and props must not be touched after that.
    const auto alive = lifetime();
    const auto request = props();
    bool added = false;
    std::exception_ptr failure;
    try {
      if (request->onAdd) added = co_await request->onAdd(request->sides[index]);
    } catch (...) {
      // The failure is kept and not passed on at once, so that busy_ is cleared first. Rethrowing
      // here would leave the sheet locked, with its sides and its Done button disabled.
      failure = std::current_exception();
    }
    if (alive) {
      setState([&] {
        busy_ = false;
        if (added) counts_[index] += 1;
      });
    }
    // Passes the stored failure to whoever runs the task, now that the sheet can be used again.
    if (failure) std::rethrow_exception(failure);
  }

  // Runs parallel to the request's sides: entry i counts the portions of side i added since this
  // sheet opened.
  std::vector<int> counts_;
  bool busy_ = false;
};

// ---- the variant picker ----

struct VariantPickerProps {
  Product product;
  std::vector<ProductVariant> candidates;
};

// Builds the dialog body without state of its own. The handlers keep a reference to the given
// context, so it must be the dialog's own context and live as long as the dialog does.
ui::Node variantPicker(ui::BuildContext& context, const VariantPickerProps& props) {
  using namespace ui;
  Nodes cards;
  for (const auto& variant : props.candidates) {
    // Zero and negative stock both count as out. Such a variant stays in the list, tinted and
    // disabled, so the user can see that it exists.
    const bool out = !(variant.stockQuantity > 0);
    const std::string attributes = variant.attributeDisplay();
    Nodes left{Text{.text = variant.name, .style = {.weight = 700}}};
    if (!trimText(attributes).empty()) left.push_back(Text{.text = attributes, .style = {.size = 12}});
    cards.push_back(Tappable{
        .key = Key("variant-" + std::to_string(variant.id)),
        .onTap = [&context, variant] { closePopup(context, variant); },
        .label = variant.name,
        .enabled = !out,
        .child = Box{.padding = EdgeInsets::all(12),
                     .color = out ? Color::rgb(0xEF4444).withOpacity(0.08) : Color{},
                     .border = Border{.color = Color::rgb(0xE5E7EB), .width = 1},
                     .radius = BorderRadius::all(10),
                     .child = Row{.gap = 12,
                                  .children = {Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::start,
                                                                        .children = std::move(left)}},
                                               Column{.crossAxisAlignment = CrossAxisAlignment::end,
                                                      .children = {Text{.text = PriceFormatter::format(variant.sellingPrice), .style = {.weight = 700}},
                                                                   out ? Node(Text{.text = "Out of stock", .style = {.size = 12, .color = Color::rgb(0xEF4444)}})
                                                                       : Node(Text{.text = formatQuantity(variant.stockQuantity) + " left",
                                                                                   .style = {.size = 12, .color = Color::rgb(0x10B981)}})}}}}}});
  }
  return SizedBox{
      .width = 560,
      .child = Column{
          .gap = 12,
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .mainAxisSize = MainAxisSize::min,
          .children = {Row{.gap = 10,
                           .children = {Icon{.name = "style"},
                                        Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::start,
                                                                 .children = {Text{.text = "Choose variant", .style = {.size = 18, .weight = 700}},
                                                                              Text{.text = props.product.name, .maxLines = 1}}}},
                                        IconButton{.icon = "close", .onPressed = [&context] { closePopup(context); }, .tooltip = "Close"}}},
                       Box{.maxHeight = 420,
                                      .child = Scroll{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                      .children = std::move(cards)}}},
                       Row{.mainAxisAlignment = MainAxisAlignment::end,
                           .children = {Button{.label = "Cancel", .variant = ButtonVariant::text,
                                               .onPressed = [&context] { closePopup(context); }}}}}}};
}

// ---- the sell-unit picker ----

struct SellUnitProps {
  Product product;
  // Stock counted in base units, the same measure as an option's factor, since the two are
  // compared directly.
  double available = 0;
};

// Finds the product's own pack record for a sale option by unit id and takes the first active
// match. The result is empty for the base unit, which has no pack, and also when no active pack
// has that unit.
std::optional<ProductPackSize> packOfOption(const Product& product, const PackUnitOption& option) {
  if (!option.pack) return std::nullopt;
  for (const auto& pack : product.packSizes) {
    if (pack.unitId == option.pack->unitId && pack.isActive) return pack;
  }
  return std::nullopt;
}

// Offers the units a product can be sold in, as tiles that can be tapped or chosen with the digit
// keys. The answer is a SellUnitChoice whose pack is empty for the base unit.
class SellUnitPicker final : public ui::StatefulViewOf<SellUnitProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const Product& product = props().product;
    const PackProduct packs = packProductOf(product);
    // Refilled on each build and kept as a member, so that the index held by a tile or derived
    // from a key refers to the same list that is on screen.
    options_ = PackUnits::saleOptionsFor(packs);
    const std::string baseName = product.unit && !product.unit->name.empty() ? product.unit->name : "unit";
    Nodes tiles;
    for (std::size_t i = 0; i < options_.size(); ++i) {
      const auto& option = options_[i];
      // A unit is offered if stock is not tracked, if backorders are allowed, or if one whole unit
      // is in stock. With 10 available, a pack of 12 is disabled and a pack of 10 is enabled. The
      // small tolerance absorbs floating-point error, so a stock of 11.9999999999 still covers a
      // pack of 12.
      const bool enabled = !product.trackInventory || product.allowBackorder ||
                           option.factor <= props().available + 1e-9;
      // A pack's own price wins. Without one, the price is scaled from the base unit: at 2.50
      // each, a pack with factor 12 costs 30.00.
      const double price = option.pack ? option.pack->sellingPrice.value_or(product.sellingPrice * option.factor)
                                       : product.sellingPrice;
      Nodes text{Text{.text = option.pack ? option.describe(baseName) : baseName, .style = {.weight = 700}}};
      if (!enabled) {
        text.push_back(Text{.text = "Only " + PackUnits::describe(packs, props().available) + " left", .style = {.size = 12}});
      }
      tiles.push_back(Tappable{.key = Key("unit-" + std::to_string(i)),
                               .onTap = [this, i] { pick(i); },
                               .label = option.name,
                               .enabled = enabled,
                               .child = Box{.padding = EdgeInsets::all(10),
                                            .child = Row{.gap = 12,
                                                         .children = {Box{.width = 28, .height = 28, .color = Color::rgb(0x2563EB).withOpacity(0.12), .circle = true,
                                                                          .child = Center{.child = Text{.text = std::to_string(i + 1)}}},
                                                                      Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::start,
                                                                                               .children = std::move(text)}},
                                                                      Text{.text = PriceFormatter::format(price), .style = {.weight = 700}}}}}});
    }
    return Focus{.autofocus = true,
                 .onKey = [this](const KeyEvent& event) {
                   // Reacts to the key going down and ignores the other events, so releasing the
                   // key does not pick again.
                   if (event.kind != KeyEventKind::down) return KeyResult::ignored;
                   // The digits follow the numbers drawn on the tiles, which start at 1, so '1'
                   // picks index 0 and '9' index 8. A tenth option can be chosen by tapping.
                   if (event.key.isCharacter() && event.key.id >= '1' && event.key.id <= '9') {
                     pick(event.key.id - '1');
                     return KeyResult::handled;
                   }
                   return KeyResult::ignored;
                 },
                 .debugLabel = "Sell units",
                 .child = SizedBox{.width = 380,
                                   .child = Column{.gap = 8,
                                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = product.name, .style = {.size = 18, .weight = 700}},
                                                                Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                       .children = std::move(tiles)},
                                                                Row{.mainAxisAlignment = MainAxisAlignment::end,
                                                                    .children = {Button{.label = "Cancel", .variant = ButtonVariant::text,
                                                                                        .onPressed = [this] { ui::closePopup(context()); }}}}}}}};
  }

 private:
  void pick(std::size_t index) {
    // A digit may be higher than the number of options. With three options, '7' gives index 6 and
    // nothing happens.
    if (index >= options_.size()) return;
    ui::closePopup(context(), SellUnitChoice{.pack = packOfOption(props().product, options_[index])});
  }

  std::vector<PackUnitOption> options_;
};

}  // namespace

// ---- the quantity sheet ----

std::string quantitySheetInput(std::string input, std::string_view key) {
  if (input.empty()) input = "0";
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    // A lone "0" is replaced so that no leading zero builds up: "0" then 7 gives "7", while "12"
    // then 5 gives "125".
    input = input == "0" ? std::string(key) : input + std::string(key);
    // Cuts back to five characters, which drops the newest digit: "12345" then 6 becomes "123456"
    // and is cut to "12345" again.
    if (input.size() > kMaxQuantityDigits) input.resize(kMaxQuantityDigits);
    return input;
  }
  if (key == "clear") return "0";
  if (key == "backspace") {
    // Removing the last remaining digit gives "0" and not an empty text, so the display keeps a
    // number: "12" becomes "1", then "0".
    if (input.size() >= 2) {
      input.pop_back();
      return input;
    }
    return "0";
  }
  return input;
}

// Opens the keypad for one cart line and applies the answer. The line and the callback are taken
// by value because they are used after the wait, when the caller's own objects may be gone.
async::Task<void> openTouchQuantityEditor(ui::BuildContext& context, CartItem line,
                                          std::function<void(const std::string&)> onSelectLine, bool isDark) {
  if (onSelectLine) onSelectLine(line.id);
  // Looked up before the wait, so that the cart can be reached afterwards without going back to
  // the context.
  state::Container& container = ui::containerOf(context);
  ui::SheetOptions options{.maxHeightFactor = 1.0};
  QuantitySheetProps props{.line = line, .isDark = isDark};
  auto builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<TouchQuantitySheet>(props); };
  const auto result = co_await ui::showBottomSheet<int>(context, options, builder);
  // No result means that the sheet was closed without an answer, and the cart stays as it was.
  // This differs from a result of 0, which removes the line.
  if (!result) co_return;
  auto& cart = container.read(cartProvider.notifier());
  if (*result > 0) {
    cart.updateQuantity(line.id, *result);
    if (onSelectLine) onSelectLine(line.id);
  } else {
    cart.removeItem(line.id);
    if (onSelectLine) onSelectLine("");
  }
}

// ---- the customer picker ----

std::string customerInitials(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (char c : trimText(name)) {
    // std::isspace is undefined for negative values other than EOF, and char may be signed, hence
    // the cast. Runs of spaces add no empty words, because a word is stored only when it has text.
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty()) return "?";
  std::string initials = words[0].substr(0, 1);
  if (words.size() > 1) initials += words[1].substr(0, 1);
  return upperAscii(initials);
}

namespace {

// `keep` holds the till's container while the sheet is open and after it closed (null for a container owned
// outside every scope, which outlives the views).
async::Task<void> pickCustomer(ui::BuildContext* context, state::Container* container,
                               std::shared_ptr<state::Container> keep, bool isDark) {
  ui::SheetOptions options{.initialHeightFactor = 0.78, .maxHeightFactor = 1.0};
  auto builder = [isDark, container, keep](ui::BuildContext& sheet) -> ui::Node {
    // The cart and the permission are read here, not watched. That is enough for the check mark,
    // because choosing a customer or walk-in closes the sheet at once.
    const CartState& cart = container->read(cartProvider);
    const bool mayCreate = container->read(canProvider(AppAction::customerCreate));
    CustomerPickerProps props{.selectedCustomerId = cart.customerId, .onSelected = {}, .onWalkIn = {}, .onCreate = {},
                              .isDark = isDark};
    // Writes the customer to the cart before closing, while the sheet's context is certainly still
    // there. The id is stored as text, the form that customerRow compares with.
    props.onSelected = [&sheet, container](const CustomerListItem& customer) {
      container->read(cartProvider.notifier()).setCustomer(std::to_string(customer.id), customer.fullName);
      ui::closePopup(sheet);
    };
    props.onWalkIn = [&sheet, container] {
      // Clears the id and the name together, so that no name remains from an earlier customer.
      container->read(cartProvider.notifier()).setCustomer(std::nullopt, std::nullopt);
      ui::closePopup(sheet);
    };
    // Without the permission onCreate stays empty, and the sheet then leaves out both its create
    // buttons.
    if (mayCreate) {
      props.onCreate = [&sheet, container, keep] {
        // The dialog's answer may come after the sheet closed: the sheet is closed through its handle, and
        // the container is held, never read through the sheet's context.
        async::spawn([](ui::BuildContext* at, ui::PopupHandle popup, state::Container* store,
                        std::shared_ptr<state::Container> /*held*/) -> async::Task<void> {
          const auto created = co_await showNewCustomerDialog(*at);
          // If the dialog was cancelled, or close() answers false, the cart keeps its customer.
          // The order matters: the handle is asked first, and the cart changes only after it has
          // closed the sheet.
          if (!created || !popup.close()) co_return;
          store->read(cartProvider.notifier()).setCustomer(std::to_string(created->customerId), created->label);
          // Reloads the list in a task of its own, so this coroutine finishes without waiting for
          // the reload.
          async::spawn(store->read(customer_provider::customersProvider.notifier()).refresh());
        }(&sheet, ui::popupOf(sheet), container, keep));
      };
    }
    // Pop-ups sit above the page's provider scope: the sheet watches the till's container through its own.
    ui::Node picker = ui::view<CustomerPickerSheet>(props);
    // With shared ownership the scope takes part in keeping the container alive. Otherwise it gets
    // the plain pointer, and the container's owner must outlast the sheet.
    if (keep) return ui::view<ui::ProviderScope>({.shared = keep, .child = std::move(picker)});
    return ui::view<ui::ProviderScope>({.container = container, .child = std::move(picker)});
  };
  co_await ui::showBottomSheet(*context, options, builder);
  // The list's search and filters are cleared however the sheet closed.
  co_await container->read(customer_provider::customersProvider.notifier()).clearFilters();
}

}  // namespace

// Returns at once; the sheet runs in a spawned task. The container and its owner are looked up
// now, while the caller's context is known to be valid, and passed along.
void openCustomerPicker(ui::BuildContext& context, bool isDark) {
  const auto* scope = context.find<ui::ProviderContainerRef>();
  async::spawn(pickCustomer(&context, &ui::containerOf(context), scope ? scope->owner : nullptr, isDark));
}

// ---- the table picker ----

namespace {

struct TablePickerProps {
  // The callbacks change the cart and close the sheet; the sheet itself writes nothing.
  std::function<void(std::int64_t tableId, std::string number)> onSelected;
  std::function<void()> onClear;
  bool isDark = false;
};

// The available tables of the restaurant's list (with this device's changes laid over), five to a row;
// the cart's table is filled. It follows the list and the cart while it is open.
class TablePickerSheet final : public ui::ConsumerStatefulViewOf<TablePickerProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const TerminalPalette palette = TerminalPalette::of(props().isDark);
    const CartState& cart = watch(cartProvider);
    const auto& tables = watch(restaurantTablesProvider);
    Nodes header;
    // The Clear button appears when the cart has a table. Because the cart is watched, it also
    // comes or goes if the table changes while the sheet is open.
    if (cart.tableId) {
      header.push_back(Button{.key = Key("table-clear"), .label = "Clear", .variant = ButtonVariant::text,
                              .onPressed = props().onClear});
    }
    Node body;
    // A list that has a value is shown first, so an error matters only when there is nothing to
    // show. Without either, the list is still loading.
    if (tables.hasValue()) {
      // Holds pointers into the provider's list, which are good for the length of this build. The
      // tiles therefore copy the id and number that their handlers need later.
      std::vector<const DiningTable*> available;
      for (const DiningTable& table : tables.value()) {
        if (table.status == "available") available.push_back(&table);
      }
      body = available.empty() ? Node(Center{.child = Text{.text = "No available tables", .style = {.color = palette.muted}}})
                               : tableGrid(available, cart.tableId, palette);
    } else if (tables.hasError()) {
      body = Center{.child = Text{.text = "Failed: " + failureText(tables.error()), .style = {.color = palette.muted}}};
    } else {
      // Ten null entries draw two full rows of placeholder blocks, in the same grid that the
      // tables will fill.
      std::vector<const DiningTable*> placeholders(10, nullptr);
      body = tableGrid(placeholders, std::nullopt, palette);
    }
    return Box{.padding = EdgeInsets::all(16),
               .child = Column{.gap = 12,
                               .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .children = {sheetTitle("table_restaurant", "Select Table", palette, std::move(header)),
                                            Divider{}, SizedBox{.height = 280, .child = std::move(body)}}}};
  }

 private:
  // The message can be reached only by throwing the stored exception again and catching it. A null
  // pointer must not be rethrown, so it falls through to the general text, as does an exception
  // not derived from std::exception.
  static std::string failureText(std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      return exceptionMessage(error);
    } catch (...) {
    }
    return "An unknown error occurred";
  }

  // A null entry is a placeholder block of a list still loading.
  ui::Node tableGrid(const std::vector<const DiningTable*>& tables, std::optional<std::int64_t> current,
                     const TerminalPalette& palette) {
    using namespace ui;
    constexpr std::size_t kPerRow = 5;
    Nodes rows;
    for (std::size_t first = 0; first < tables.size(); first += kPerRow) {
      Nodes cells;
      // Runs over the full row even past the last table, and the extra places get an empty box.
      // With 7 tables the second row holds two tiles and three blanks, so its cells keep the same
      // width as those above.
      for (std::size_t i = first; i < first + kPerRow; ++i) {
        Node cell = SizedBox{};
        if (i < tables.size()) cell = tables[i] ? tableTile(*tables[i], current == tables[i]->id, palette)
                                                : Node(Box{.color = palette.border.withOpacity(0.5), .radius = BorderRadius::all(8)});
        cells.push_back(Expanded{.child = AspectRatio{.ratio = 1, .child = std::move(cell)}});
      }
      rows.push_back(Row{.gap = 8, .children = std::move(cells)});
    }
    return Scroll{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)}};
  }

  ui::Node tableTile(const DiningTable& table, bool chosen, const TerminalPalette& palette) {
    using namespace ui;
    const Color fill = chosen ? palette.green : palette.green.withOpacity(0.15);
    const Color ink = chosen ? Color::rgb(0xFFFFFF) : palette.text;
    const std::int64_t id = table.id;
    const std::string number = table.number;
    // The handler captures copies of the id and number, since the table it was built from belongs
    // to a list that may be replaced before the tap.
    return Tappable{.key = Key("table-" + std::to_string(id)),
                    .onTap = [this, id, number] { if (props().onSelected) props().onSelected(id, number); },
                    .label = number,
                    .child = Box{.color = fill,
                                 .border = Border{.color = palette.green, .width = chosen ? 2.5 : 1.0},
                                 .radius = BorderRadius::all(8),
                                 .child = Center{.child = Column{.gap = 4,
                                                                 .crossAxisAlignment = CrossAxisAlignment::center,
                                                                 .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Icon{.name = "table_restaurant", .size = 20, .color = ink},
                                                                              Text{.text = number, .style = {.weight = 600, .color = ink}}}}}}};
  }
};

}  // namespace

// Opens the table sheet and finishes when it closes. A choice goes straight to the cart through
// the callbacks, so there is no result to return.
async::Task<void> openTablePicker(ui::BuildContext& context, bool isDark) {
  state::Container& container = ui::containerOf(context);
  const auto* scope = context.find<ui::ProviderContainerRef>();
  // Held in this coroutine's frame and in the builder, so a container with shared ownership stays
  // alive while the sheet is open. It is null when no scope is found, and the plain reference is
  // used then.
  std::shared_ptr<state::Container> keep = scope ? scope->owner : nullptr;
  ui::SheetOptions options{};
  auto builder = [isDark, &container, keep](ui::BuildContext& sheet) -> ui::Node {
    TablePickerProps props{.onSelected = {}, .onClear = {}, .isDark = isDark};
    props.onSelected = [&sheet, &container](std::int64_t tableId, std::string number) {
      container.read(cartProvider.notifier()).setTable(tableId, std::move(number));
      ui::closePopup(sheet);
    };
    props.onClear = [&sheet, &container] {
      // Resets the table id and its number together, so the cart does not keep a number without a
      // table.
      container.read(cartProvider.notifier()).setTable(std::nullopt, std::nullopt);
      ui::closePopup(sheet);
    };
    // Pop-ups sit above the page's provider scope: the sheet watches the till's container through its own.
    ui::Node picker = ui::view<TablePickerSheet>(props);
    if (keep) return ui::view<ui::ProviderScope>({.shared = keep, .child = std::move(picker)});
    return ui::view<ui::ProviderScope>({.container = &container, .child = std::move(picker)});
  };
  co_await ui::showBottomSheet(context, options, builder);
}

// ---- pickers ----

async::Task<std::optional<SellUnitChoice>> showSellUnitPicker(ui::BuildContext& context, Product product,
                                                              double available) {
  ui::DialogOptions options{.maxWidth = 440};
  SellUnitProps props{.product = std::move(product), .available = available};
  auto builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<SellUnitPicker>(props); };
  co_return co_await ui::showDialog<SellUnitChoice>(context, options, builder);
}

async::Task<std::optional<ProductVariant>> showVariantPicker(ui::BuildContext& context, Product product,
                                                             std::vector<ProductVariant> candidates) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 620};
  VariantPickerProps props{.product = std::move(product), .candidates = std::move(candidates)};
  // The builder owns a copy of the props and passes the dialog's context, not the caller's, so
  // that closePopup acts on this dialog.
  auto builder = [props](ui::BuildContext& dialog) -> ui::Node { return variantPicker(dialog, props); };
  co_return co_await ui::showResponsiveDialog<ProductVariant>(context, options, builder);
}

async::Task<void> showIncludedSidesSheet(ui::BuildContext& context, IncludedSidesRequest request) {
  ui::SheetOptions options{.maxHeightFactor = 0.7};
  // The request moves into shared storage because the sheet and an add in progress both use it,
  // and the add may outlast the sheet. Its callbacks must therefore remain callable after the
  // sheet has closed.
  auto shared = std::make_shared<IncludedSidesRequest>(std::move(request));
  auto builder = [shared](ui::BuildContext&) -> ui::Node { return ui::view<IncludedSidesSheet>(shared); };
  co_await ui::showBottomSheet(context, options, builder);
}
