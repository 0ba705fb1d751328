/*
 * Draws the menu to pick from, the check with its totals and buttons, and the bar that leads to
 * the bill. The menu comes from a provider keyed by category and search text, so a change in
 * either asks for another list. The chosen course, category, search and quantities arrive in the
 * props, and taps go out through the callbacks there; nothing here writes to the check itself.
 * Which buttons the check offers is decided by checkOffers, and the panel only draws its answer.
 * The totals are likewise taken from the check and not added up here.
 */
#include "screens/verticals/restaurant/check_panels.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/widgets/terminal_product_card.hpp"
#include "screens/verticals/restaurant/check_rules.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scrollbar.hpp"
#include "screens/shared/load_failure.hpp"

namespace {

using namespace ui;
using tones::kAmber;
using tones::kGreen;
using tones::kRed;
constexpr Color kHeldBlue = Color::rgb(0x3B82F6);
constexpr Color kIdleGrey = Color::rgb(0x94A3B8);

// Served, voided and any status not named here end in grey, so an unknown status still gets a
// colour.
Color lineStatusColor(const std::string& status) {
  if (status == "pending") return kRed;
  if (status == "held") return kHeldBlue;
  if (status == "sent") return kAmber;
  if (status == "ready") return kGreen;
  return kIdleGrey;
}

// Whole rates are shown without decimals and others with one: 10 gives "10", 12.5 gives "12.5".
std::string percentText(double percent) {
  return PriceFormatter::formatWithoutSymbol(percent, percent == std::floor(percent) ? 0 : 1);
}

}  // namespace

// ---- the menu ----

std::size_t hashValue(const CheckMenuQuery& query) { return state::hashOf(query.category, query.search); }

// One entry per category and search text, dropped once nobody watches it. The query's hash is
// taken over both of these fields, so two searches within one category are kept apart.
const state::FutureProviderFamily<std::vector<Product>, CheckMenuQuery> checkMenuProvider{
    [](state::Ref ref, CheckMenuQuery query) -> async::Task<std::vector<Product>> {
      auto repository = ref.read(productRepositoryProvider);
      // Only the first page is asked for, so at most 80 products are requested and a longer menu
      // is reached by category or search. An empty search is sent as no search at all, not as an
      // empty text to match.
      ProductPageQuery page{.page = 1,
                            .pageSize = 80,
                            .search = query.search.empty() ? std::nullopt : std::optional<std::string>(query.search),
                            .categoryId = query.category,
                            .isActive = true,
                            .isSellable = true};
      const ProductPage answer = co_await repository->getProductsPage(std::move(page));
      std::vector<Product> products;
      for (const Product& product : answer.results) {
        // The id is required here because the grid opens it without asking again; a product
        // without one would break the card builder. Sellable is tested once more on what came
        // back.
        if (product.isSellable && product.id) products.push_back(product);
      }
      co_return products;
    },
    {.name = "checkMenu", .autoDispose = true}};

// The callbacks are copied into the handlers, not reached through `p`, since a press comes long
// after this build has returned.
Node CheckMenuPanel::build(BuildContext& context) {
  const CheckMenuPanelProps& p = props();
  Nodes column;
  const int courses = static_cast<int>(p.settings.courseNames.size());
  // With a single course there is nothing to choose, so the whole row is left out.
  if (courses > 1) {
    Nodes chips{Text{.text = "Adding to", .style = {.weight = 700}}};
    // Courses are numbered from 1, the same number that settings.course() takes and onCourse hands
    // out; starting at 0 would shift every choice by one.
    for (int n = 1; n <= courses; ++n) {
      chips.push_back(Chip{.key = Key("menu-course-" + std::to_string(n)),
                           .label = p.settings.course(n),
                           .selected = n == p.course,
                           .onPressed = [onCourse = p.onCourse, n] {
                             if (onCourse) onCourse(n);
                           }});
    }
    column.push_back(Wrap{.spacing = 8, .runSpacing = 6, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(chips)});
  }
  // The controller belongs to the panel and not to this build, so the typed text and the cursor
  // outlast the rebuild that each new search causes.
  column.push_back(TextField{.key = "menu-search",
                             .controller = &search_,
                             .hint = "Search the menu",
                             .prefixIcon = "search",
                             .onChanged = [onSearch = p.onSearch](const std::string& text) {
                               if (onSearch) onSearch(text);
                             }});
  // "All" stands for no category and is built before the loaded ones, so it is there even while
  // the categories are loading or have failed to load.
  Nodes categories{Chip{.key = "menu-category-all",
                        .label = "All",
                        .selected = !p.category,
                        .onPressed = [onCategory = p.onCategory] {
                          if (onCategory) onCategory(std::nullopt);
                        }}};
  if (const auto* loaded = watch(sellingCategoriesProvider).valueOrNull()) {
    for (const Category& category : *loaded) {
      // A category without an id could not be asked for, so it gets no chip.
      if (!category.id) continue;
      const std::int64_t id = *category.id;
      categories.push_back(Chip{.key = Key("menu-category-" + std::to_string(id)),
                                .label = category.name,
                                .selected = p.category == id,
                                .onPressed = [onCategory = p.onCategory, id] {
                                  if (onCategory) onCategory(id);
                                }});
    }
  }
  // The fixed height bounds the sideways scroller inside the column; the chips run on to the right
  // instead of wrapping and pushing the products down.
  column.push_back(SizedBox{.height = 40,
                            .child = SidewaysScroll{
                                            .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(categories)}}});
  // The products take whatever height the rows above leave, which gives the grid a bounded space
  // to scroll in.
  column.push_back(Expanded{.child = products(context)});
  return Box{.padding = EdgeInsets::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
}

// Joins three sources: the menu page, the mains that have sides, and how many of each dish can be
// made. Only the menu page is waited for; until the other two arrive the cards are drawn without
// their marks, and watching them redraws the panel when they do.
Node CheckMenuPanel::products(BuildContext& context) {
  const CheckMenuPanelProps& p = props();
  const auto& menu = watch(checkMenuProvider(CheckMenuQuery{.category = p.category, .search = p.search}));
  std::map<std::int64_t, bool> withSides;
  // A tab does not show which mains include sides, so the mains are not even watched for it.
  if (p.notTab) {
    if (const auto* mains = watch(mainsProvider).valueOrNull()) {
      for (const MainMeal& main : *mains) {
        if (!main.sides.empty()) withSides[main.id] = true;
      }
    }
  }
  // Stays empty while loading or after a failure, and a dish that is not in the map counts as
  // available. A failed lookup therefore does not block ordering.
  DishAvailabilityMap availability;
  if (const auto* dishes = watch(dishAvailabilityProvider).valueOrNull()) availability = *dishes;
  const auto* list = menu.valueOrNull();
  // A list is looked for before an error, so products already at hand are shown in preference to a
  // failure text. With neither a list nor an error it is still loading.
  if (!list) {
    if (menu.hasError()) return Center{.child = Text{.text = loadFailureText("the menu", menu.error()), .align = TextAlign::center}};
    return Center{.child = CircularProgress{}};
  }
  if (list->empty()) return Center{.child = Text{.key = "menu-empty", .text = "Nothing here."}};
  const bool dark = context.theme().isDark();
  // The builders below run after this function has returned, when `list` may no longer point at
  // anything. They share this one copy, so capturing it again for the cells costs a pointer and
  // not the whole list.
  auto products = std::make_shared<const std::vector<Product>>(*list);
  return LayoutBuilder{.builder = [=, onAdd = p.onAdd, onConfigure = p.onConfigure, quantities = p.quantities, cards = &grid_](
                                      BuildContext&, const Constraints& constraints) -> Node {
    // The number of columns follows from the width, which is known only during layout; that is why
    // the grid and its key handling are made inside the LayoutBuilder.
    const TerminalProductGrid grid = terminalProductGridDelegate(constraints.maxWidth);
    // The node groups the cards without taking focus itself: the grid counts as one tab stop, and
    // gridKeys moves within it. It needs the same column count as the grid, or up and down would
    // land on the wrong card.
    return Focus{.node = cards, .canRequestFocus = false, .skipTraversal = true, .oneTabStop = true,
                 .onKey = gridKeys(*cards, grid.columns),
                 .child = LazyGrid{.itemCount = static_cast<int>(products->size()),
                    .itemBuilder = [=](BuildContext&, int index) -> Node {
                      const Product& product = (*products)[static_cast<std::size_t>(index)];
                      const std::int64_t id = *product.id;
                      // A product not on the check has no entry in the map and counts as 0.
                      const auto onCheck = quantities.find(id);
                      const double quantity = onCheck == quantities.end() ? 0 : onCheck->second;
                      std::optional<std::string> unavailable;
                      // Less than one portion makes the dish unavailable: with canMake at 0 the
                      // card carries the short label, with 1 it can still be added.
                      if (const auto dish = availability.find(id); dish != availability.end() && dish->second.canMake < 1) {
                        unavailable = dish->second.shortLabel();
                      }
                      std::function<void()> add;
                      std::function<void()> options;
                      // For an unavailable dish, or without onAdd, both callbacks stay empty and
                      // the card has nothing to call. Options are offered only where adding is.
                      if (onAdd && !unavailable) {
                        // The product is captured by value, so the handler does not depend on the
                        // list or on the cell it was built for.
                        add = [onAdd, product] { onAdd(product); };
                        if (onConfigure) options = [onConfigure, product] { onConfigure(product); };
                      }
                      // The key is made from the product id and not the index, so a card keeps its
                      // identity when a search moves it. The card's own stock check is off,
                      // because availability was settled above from the dish map.
                      return TerminalProductCard{.key = Key("menu-product-" + std::to_string(id)),
                                                 .product = product.toJson(),
                                                 .dark = dark,
                                                 .onAdd = std::move(add),
                                                 .onOptions = std::move(options),
                                                 .subtitle = withSides.contains(id) ? std::optional<std::string>("Includes sides")
                                                                                    : std::nullopt,
                                                 .cartLabel = checkQuantity(quantity) + " on check",
                                                 .checkStock = false,
                                                 .cartQuantity = quantity,
                                                 .unavailableLabel = std::move(unavailable)};
                    },
                    .crossAxisCount = grid.columns,
                    .mainAxisExtent = grid.tileHeight,
                    .mainAxisSpacing = grid.spacing,
                    .crossAxisSpacing = grid.spacing}};
  }};
}

// ---- the check ----

std::string checkLineStatusText(const std::string& status, bool tab) {
  // Only "sent" reads differently on a tab, where it goes to the bar and is not "Cooking".
  // Whatever is not matched by the end is called "Voided", so a new status needs its own line
  // here.
  if (status == "pending") return "Not sent";
  if (status == "held") return "Held";
  if (status == "sent") return tab ? "Sent to bar" : "Cooking";
  if (status == "ready") return "Ready";
  if (status == "served") return "Served";
  return "Voided";
}

Node CheckTotalLine::build(BuildContext&) const {
  // Label and amount share one style, so an emphasised line stands out as a whole.
  const TextStyle style = emphasised ? TextStyle{.size = 18, .weight = 800} : TextStyle{};
  return Row{.key = key,
             .children = {Expanded{.child = Text{.text = label, .style = style}},
                          Text{.text = PriceFormatter::format(amount), .style = style}}};
}

Nodes checkTotalLines(const ServiceCheck& check, const ServiceSettings& settings, bool withRate) {
  const CheckTotals& totals = check.totals;
  Nodes lines{CheckTotalLine{.key = "total-items", .label = "Items", .amount = totals.subtotal}};
  // freeWith is kept as a positive amount and turned negative only for show, so that the column
  // reads as a sum.
  if (totals.freeWith > 0) lines.push_back(CheckTotalLine{.key = "total-free", .label = "Free with order", .amount = -totals.freeWith});
  if (totals.serviceCharge > 0) {
    std::string label = settings.serviceChargeLabel;
    if (withRate) label += " (" + percentText(totals.serviceChargePercent) + "%)";
    lines.push_back(CheckTotalLine{.key = "total-service", .label = std::move(label), .amount = totals.serviceCharge});
  }
  // Taken as the check states it and not summed from the lines above, so rounding here cannot make
  // the bill differ from the check.
  lines.push_back(CheckTotalLine{.key = "total-total", .label = "Total", .amount = totals.total, .emphasised = true});
  return lines;
}

namespace {

// The callbacks decide what the row can do: without onQuantity there are no plus and minus
// buttons, and without onTap the row is plain. The caller leaves them empty when a change is not
// allowed.
Node itemRow(BuildContext& context, const CheckItem& item, bool tab, bool localCopy, std::function<void()> onTap,
             std::function<void(double)> onQuantity) {
  const bool voided = item.isVoided();
  const Color muted = context.theme().colors.onSurfaceVariant;
  const std::string key = std::to_string(item.id);
  // A line sent from this device's copy has not reached the kitchen yet: its own words say so.
  std::string chip = checkLineStatusText(item.status, tab);
  // Falls back to the general wording when the line brings no words of its own, so the chip is not
  // left blank.
  if (localCopy && item.status == "sent" && !item.statusDisplay.empty()) chip = item.statusDisplay;
  Nodes labels{StatusChip{.label = std::move(chip), .color = lineStatusColor(item.status)}};
  if (item.seat) labels.push_back(Text{.text = "Seat " + std::to_string(*item.seat), .style = {.size = 11, .color = muted}});
  // A voided line stays in the list, greyed and struck through, with its reason beside the status.
  if (voided && !item.voidReason.empty()) labels.push_back(Text{.text = item.voidReason, .style = {.size = 11, .color = muted}});
  Nodes middle{Text{.text = item.name, .style = {.weight = 600, .color = voided ? std::optional<Color>(kIdleGrey) : std::nullopt,
                                                 .strikethrough = voided}}};
  if (const std::string details = item.details(); !details.empty()) {
    middle.push_back(Text{.text = details, .style = {.size = 12, .color = muted}});
  }
  middle.push_back(Wrap{.spacing = 6, .runSpacing = 4, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(labels)});
  Nodes right{Text{.text = PriceFormatter::format(item.lineTotal), .style = {.weight = 700}}};
  if (onQuantity) {
    const double quantity = item.quantity;
    // At a quantity of 1 the minus button turns into a delete button and hands on 0, so the
    // receiver of onQuantity must treat 0 as removing the line. At 3 it hands on 2.
    const bool removes = quantity <= 1;
    // The handlers are given the new quantity and not a step, counted from the quantity this row
    // was built with. The plus button is off from 999 upwards.
    right.push_back(Row{.gap = 2,
                        .mainAxisSize = MainAxisSize::min,
                        .children = {IconButton{.key = Key("line-minus-" + key),
                                                .icon = removes ? "delete" : "remove",
                                                .onPressed = [onQuantity, quantity] { onQuantity(quantity - 1); },
                                                .tooltip = (removes ? "Remove " : "Decrease ") + item.name,
                                                .size = 32},
                                     Text{.text = checkQuantity(quantity)},
                                     IconButton{.key = Key("line-plus-" + key),
                                                .icon = "add",
                                                .onPressed = [onQuantity, quantity] { onQuantity(quantity + 1); },
                                                .enabled = quantity < 999,
                                                .tooltip = "Increase " + item.name,
                                                .size = 32}}});
  }
  Node row = Box{.padding = EdgeInsets::symmetric(6, 8),
                 .child = Row{.gap = 10,
                              .crossAxisAlignment = CrossAxisAlignment::start,
                              .children = {Text{.text = checkQuantity(item.quantity), .style = {.weight = 700}},
                                           Expanded{.child = Column{.gap = 3, .mainAxisSize = MainAxisSize::min, .children = std::move(middle)}},
                                           Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                  .children = std::move(right)}}}};
  // A voided line cannot be tapped even when a handler was given. Both forms carry the same key,
  // so the line is found under one name either way.
  if (voided || !onTap) return Box{.key = Key("line-" + key), .child = std::move(row)};
  return Tappable{.key = Key("line-" + key), .onTap = std::move(onTap), .label = item.name, .child = std::move(row)};
}

}  // namespace

// Builds from top to bottom: a banner when closed, the lines by course, the totals, and the
// buttons only while the check is open. The lines sit in an Expanded, so a long check scrolls
// while the totals and buttons stay in view.
Node CheckPanel::build(BuildContext& context) const {
  const CheckPanelProps& p = props;
  const ServiceCheck& check = p.check;
  const bool open = check.isOpen();
  Nodes column;
  if (!open) {
    Nodes banner{Expanded{.child = Text{.text = "This check is " + lowerText(check.statusDisplay) + ".", .style = {.weight = 600}}}};
    // The sale can be opened only if the check has an order; otherwise the banner is text alone.
    if (check.orderId) {
      banner.push_back(Button{.key = "check-open-sale",
                              .label = "Open sale",
                              .variant = ButtonVariant::text,
                              .onPressed = [onOpen = p.onOpenSale, order = *check.orderId] {
                                if (onOpen) onOpen(order);
                              }});
    }
    column.push_back(Box{.key = "check-closed-banner",
                         .padding = EdgeInsets::symmetric(12, 10),
                         .color = kIdleGrey.withOpacity(0.15),
                         .radius = BorderRadius::all(10),
                         .child = Row{.gap = 8, .children = std::move(banner)}});
  }
  if (check.items.empty()) {
    column.push_back(Expanded{.child = Center{.child = Text{.key = "check-empty", .text = "Pick items from the menu."}}});
  } else {
    // Collects the courses that are really in use, sorted and without repeats: lines in courses 2,
    // 1, 2 give 1, 2. Sorting has to come first, as unique drops only neighbours that are equal.
    std::vector<int> courses;
    for (const CheckItem& item : check.items) courses.push_back(item.course);
    std::sort(courses.begin(), courses.end());
    courses.erase(std::unique(courses.begin(), courses.end()), courses.end());
    // With one course name a heading would tell nothing, but the lines are still grouped and
    // ordered by course.
    const bool headings = p.settings.courseNames.size() > 1;
    Nodes lines;
    for (const int course : courses) {
      if (headings) {
        lines.push_back(Box{.key = Key("course-heading-" + std::to_string(course)),
                            .padding = EdgeInsets{.left = 8, .top = 10, .right = 8, .bottom = 2},
                            .child = Text{.text = upperAscii(p.settings.course(course)),
                                          .style = {.size = 12, .weight = 700, .color = context.theme().colors.onSurfaceVariant}}});
      }
      // Goes through all the items again for each course, which keeps the check's own order within
      // a course.
      for (const CheckItem& item : check.items) {
        if (item.course != course) continue;
        std::function<void()> tap;
        std::function<void(double)> quantity;
        // On a closed check, or while an action is running, both callbacks stay empty and the
        // lines are only for reading.
        if (open && !p.busy) {
          if (p.onItem) tap = [onItem = p.onItem, item] { onItem(item); };
          // The quantity can be changed in place only while the line is pending or held. One
          // already sent or ready can still be tapped, and onItem decides what that offers.
          if (p.onQuantity && (item.status == "pending" || item.status == "held")) {
            // The line is captured by value, so the callback gets the whole item as drawn along
            // with the new quantity.
            quantity = [onQuantity = p.onQuantity, item](double q) { onQuantity(item, q); };
          }
        }
        lines.push_back(itemRow(context, item, check.isTab(), check.offline, std::move(tap), std::move(quantity)));
      }
    }
    column.push_back(Expanded{.child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(lines)}}});
  }
  column.push_back(Divider{});
  // The list made by the call lives until the loop ends, so its nodes can be moved out instead of
  // copied.
  for (Node& line : checkTotalLines(check, p.settings, true)) column.push_back(std::move(line));
  if (open) {
    // Worked out once from the check and the busy flag, so the buttons and the note below agree
    // with each other.
    const CheckOffers offers = checkOffers(check, p.busy);
    // One button for each course that can be fired; the course number is captured so that each
    // button fires its own.
    for (const int course : offers.fire) {
      column.push_back(Button{.key = Key("check-fire-" + std::to_string(course)),
                              .label = "Fire " + lowerText(p.settings.course(course)),
                              .icon = "local_fire_department",
                              .variant = ButtonVariant::outlined,
                              .onPressed = [onFire = p.onFire, course] {
                                if (onFire) onFire(course);
                              },
                              .enabled = !p.busy,
                              .expand = true});
    }
    // Sending and the bill share the place beside "Pay": while there is something to send the bill
    // button gives way, and it returns once nothing is left to send. With 3 pending the button
    // says "Send 3".
    Node first;
    if (!offers.send) {
      first = Button{.key = "check-bill",
                     .label = offers.billLabel,
                     .icon = "receipt_long",
                     .variant = ButtonVariant::outlined,
                     .onPressed = p.onBill,
                     .enabled = offers.bill,
                     .expand = true};
    } else {
      first = Button{.key = "check-send",
                     .label = "Send " + std::to_string(offers.pending),
                     .icon = "send",
                     .onPressed = p.onSend,
                     .enabled = !p.busy,
                     .expand = true};
    }
    // "Pay" is always drawn on an open check and only switched off when it is not on offer, so the
    // row does not shift under the finger.
    column.push_back(Row{.gap = 8,
                         .children = {Expanded{.child = std::move(first)},
                                      Expanded{.child = Button{.key = "check-pay",
                                                               .label = "Pay",
                                                               .icon = "payments",
                                                               .onPressed = p.onPay,
                                                               .enabled = offers.pay,
                                                               .background = kGreen,
                                                               .foreground = Color::rgb(0xFFFFFF),
                                                               .expand = true}}}});
    if (offers.guestsLeft) {
      column.push_back(Button{.key = "check-guests-left",
                              .label = "Guests left - free the table",
                              .icon = "directions_walk",
                              .variant = ButtonVariant::text,
                              .onPressed = p.onGuestsLeft,
                              .enabled = !p.busy});
    }
    // Tells why payment has to wait, where a button that is merely off would leave the user
    // guessing.
    if (offers.sendFirstNote) {
      column.push_back(Center{.child = Text{.key = "check-send-note",
                                            .text = "Send the new items before taking payment.",
                                            .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}}});
    }
  }
  return Box{.key = key,
             .padding = EdgeInsets::all(12),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
}

// Adds up quantities and not lines: 2 of one pending dish and 1 of another give "3 not sent". With
// nothing pending that part is left out, and the total is shown in either case.
std::string toTheBillLabel(const ServiceCheck& check) {
  double unsent = 0;
  for (const CheckItem& item : check.liveItems()) {
    // Only live lines that are still pending count, so what has gone to the kitchen does not raise
    // the number.
    if (item.isPending()) unsent += item.quantity;
  }
  const std::string total = PriceFormatter::format(check.totals.total);
  if (unsent > 0) return "View bill · " + checkQuantity(unsent) + " not sent · " + total;
  return "View bill · " + total;
}

// The label is made anew at each build, so the count and the total follow the check the bar was
// given.
Node ToTheBillBar::build(BuildContext&) const {
  return Box{.key = key,
             .padding = EdgeInsets::all(10),
             .child = Button{.key = "to-the-bill",
                             .label = toTheBillLabel(check),
                             .icon = "receipt_long",
                             .variant = ButtonVariant::tonal,
                             .onPressed = onPressed,
                             .expand = true}};
}
