/*
 * Shows search dialogs for choosing a customer, a product or a sale, and builds the form fields
 * that open them. A pick function describes its sheet in a SheetProps, and openSheet shows it as a
 * PickerSheet and returns the chosen row, or nothing when the sheet is closed without one. Inside
 * the sheet, typing reaches search through a delay, and a tapped row goes through select, which
 * may first fetch the full record. The fields keep no selection: they report a choice through
 * onChanged and show what their owner passes in at the next build.
 */
#include "screens/sales_operations/sales_operation_pickers.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/pack_units.hpp"
#include "async/coordination.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui;

// Limits only the rows handed in at opening; the answer to a search is shown in full.
constexpr std::size_t kInitialRows = 50;

// Whether a separator is needed depends on the text so far, not on the position, so blank parts
// leave no stray dots: "A", " " and " B " give "A · B".
std::string joinNonBlank(std::initializer_list<std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    const std::string trimmed = trimText(part);
    if (trimmed.empty()) continue;
    joined += (joined.empty() ? "" : " · ") + trimmed;
  }
  return joined;
}

Node avatar(Node inside, const Theme& theme) {
  return Box{.width = 40.0, .height = 40.0, .color = theme.colors.primary.withOpacity(0.12), .circle = true,
             .child = Center{.child = std::move(inside)}};
}

// An empty onTap gives a row that is drawn but cannot be tapped, which is how a busy row refuses a
// second choice. An empty subtitle or trailing node is left out.
Node tile(const Theme& theme, Key key, Node leading, std::string title, std::string subtitle, Node trailing, std::function<void()> onTap) {
  Nodes texts{Text{.text = std::move(title), .style = {.size = 14, .weight = 600}, .maxLines = 1}};
  if (!subtitle.empty()) texts.push_back(Text{.text = std::move(subtitle), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
  Nodes children{std::move(leading), Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}};
  if (trailing) children.push_back(std::move(trailing));
  // Has to be read before the next statement, which moves onTap away; after the move the test
  // would no longer tell anything.
  const bool enabled = static_cast<bool>(onTap);
  return Tappable{.key = std::move(key), .onTap = std::move(onTap), .enabled = enabled,
                  .child = Box{.padding = EdgeInsets::symmetric(8, 8), .child = Row{.gap = 12, .children = std::move(children)}}};
}

// One searching sheet: the initial rows or an opening search, then a search 300 ms after the last key,
// whose answer is shown only while no later search has started.
template <typename T>
struct SheetProps {
  std::string title, hint, empty;
  std::vector<T> initial;
  // Starts a search for the empty text as the sheet opens, for callers that have no rows to show
  // yet.
  bool searchAtOnce = false;
  std::function<async::Task<std::vector<T>>(std::string)> search;
  // Before the sheet closes with a row (a sale without lines is fetched whole).
  std::function<async::Task<T>(T)> prepare;
  // Identifies a row while it is being prepared. Rows that share an id are marked busy together.
  std::function<std::int64_t(const T&)> idOf;
  // choose is empty while the row is busy, so a row must pass it on without calling it itself.
  std::function<Node(BuildContext&, const T&, bool busy, std::function<void()> choose)> row;
};

// At most one of four things stands below the search field: progress, an error, the empty text or
// the rows, tested in that order. Searching and choosing share error_, and starting either one
// clears it. generation_ tells which search may still answer, and selecting_ holds the ids of the
// rows being prepared.
template <typename T>
class PickerSheet final : public StatefulViewOf<SheetProps<T>> {
 public:
  void initState() override {
    const auto& p = this->props();
    // The minimum keeps the end iterator inside the vector: 80 rows are cut to 50, while 20 rows
    // are all taken.
    results_.assign(p.initial.begin(), p.initial.begin() + static_cast<long>(std::min(p.initial.size(), kInitialRows)));
    if (p.searchAtOnce) {
      // Set directly, as nothing has been built yet, so that the first build already shows
      // progress and not the empty text.
      loading_ = true;
      ui::spawnFor(*this, search(std::string()), "searching a picker");
    }
  }
  // Drops a search that is still waiting for its delay. One that is already running ends at its
  // own lifetime check.
  void dispose() override { delay_.cancel(); }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const auto& p = this->props();
    // The handle is copied into the callbacks, so select can still close the sheet after an await
    // without a context.
    PopupHandle popup = popupOf(context);
    Node below;
    if (loading_) {
      below = Center{.child = Box{.padding = EdgeInsets::all(24), .child = CircularProgress{}}};
    } else if (error_) {
      below = Center{.child = Box{.padding = EdgeInsets::all(24), .child = Text{.text = *error_, .align = TextAlign::center}}};
    } else if (results_.empty()) {
      below = Center{.child = Box{.padding = EdgeInsets::all(24), .child = Text{.text = p.empty, .align = TextAlign::center}}};
    } else {
      Nodes rows;
      for (const T& item : results_) {
        // Added before every row but the first, so no line stands at the top or the bottom of the
        // list.
        if (!rows.empty()) rows.push_back(Divider{.space = 1.0});
        const std::int64_t id = p.idOf(item);
        const bool busy = selecting_.contains(id);
        std::function<void()> choose;
        // The item is captured as a copy, because a later search may replace results_ while this
        // choice is still being prepared.
        if (!busy) choose = [this, item, popup] { ui::spawnFor(*this, select(item, popup), "choosing in a picker"); };
        rows.push_back(p.row(context, item, busy, std::move(choose)));
      }
      below = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}};
    }
    // The height limit covers the search field and the list together. The field keeps its own
    // height, and the list scrolls in what is left.
    Node body = Box{.maxHeight = 520,
                    .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = {TextField{.key = "picker-search", .controller = &text_, .hint = p.hint, .prefixIcon = "search",
                                                           .autofocus = true,
                                                           .onChanged = [this](const std::string& typed) { queueSearch(typed); }},
                                                 Flexible{.child = below}}}};
    (void)theme;
    // Cancel closes the popup without a value, so the waiting pick function ends with no choice.
    return AlertDialog{.title = p.title, .content = std::move(body),
                       .actions = {Button{.key = "picker-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [popup] { popup.close(); }}}};
  }

 private:
  void queueSearch(const std::string& typed) {
    // The lifetime is captured next to this and tested first, because the delayed call may come
    // when the sheet no longer exists.
    delay_.call([this, typed, alive = this->lifetime()] {
      if (alive.alive()) ui::spawnFor(*this, search(typed), "searching a picker");
    });
  }

  async::Task<void> search(std::string typed) {
    const auto alive = this->lifetime();
    // Numbered before the await. If search 1 is still running when search 2 starts, generation_ is
    // 2 by the time 1 answers, so its rows or its error are dropped.
    const int generation = ++generation_;
    this->setState([&] {
      loading_ = true;
      error_.reset();
    });
    // The local copy keeps the callable and its captures alive through the await, even if the
    // sheet is closed meanwhile.
    auto run = this->props().search;
    std::vector<T> found;
    std::optional<std::string> failure;
    try {
      found = co_await run(std::move(typed));
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    // A dropped answer leaves loading_ as it is, because the later search that replaced it is the
    // one to clear it.
    if (!alive.alive() || generation != generation_) co_return;
    this->setState([&] {
      loading_ = false;
      // After a failure results_ keeps the earlier rows, but build tests error_ first and shows
      // the message in their place.
      if (failure) error_ = failure;
      else results_ = std::move(found);
    });
  }

  async::Task<void> select(T item, PopupHandle popup) {
    const auto alive = this->lifetime();
    // The copy has to outlast the await: the one pickOrder sets is a coroutine lambda, whose
    // captures live in the function object and not in the coroutine's own frame.
    auto prepare = this->props().prepare;
    if (!prepare) {
      // The value in the std::any has to be exactly a T, the type openSheet asks the dialog for.
      popup.close(std::any(std::move(item)));
      co_return;
    }
    // Read before item is moved into prepare, since the id is needed again after a failure.
    const std::int64_t id = this->props().idOf(item);
    this->setState([&] {
      selecting_.insert(id);
      error_.reset();
    });
    std::optional<std::string> failure;
    std::optional<T> ready;
    try {
      ready = co_await prepare(std::move(item));
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    // The sheet may have been cancelled while the row was being prepared; the fetched record is
    // then dropped and the popup is not closed a second time.
    if (!alive.alive()) co_return;
    if (ready) {
      popup.close(std::any(std::move(*ready)));
      co_return;
    }
    // Only a failure gets this far. Taking the id out again ends the row's busy state, so that it
    // can be chosen once more.
    this->setState([&] {
      selecting_.erase(id);
      error_ = failure;
    });
  }

  TextController text_;
  async::Debouncer delay_{std::chrono::milliseconds(300)};
  std::vector<T> results_;
  bool loading_ = false;
  std::optional<std::string> error_;
  int generation_ = 0;
  std::set<std::int64_t> selecting_;
};

template <typename T>
async::Task<std::optional<T>> openSheet(BuildContext& context, SheetProps<T> props, double width) {
  ResponsiveDialogOptions options{.desktopMaxWidth = width};
  // The builder copies the props on each call and does not move them out, so it can run again and
  // still find them complete.
  OverlayBuilder builder = [props = std::move(props)](BuildContext&) { return ui::view<PickerSheet<T>>(props); };
  co_return co_await showResponsiveDialog<T>(context, options, builder);
}

}  // namespace

// Gives "name · phone · email", or the name alone when both contacts are blank, without a trailing
// dot.
std::string customerDisplayName(const CustomerListItem& customer) {
  const std::string contacts = joinNonBlank({customer.phone, customer.email});
  return contacts.empty() ? customer.fullName : customer.fullName + " · " + contacts;
}

// A sale without a customer and one whose customer has a blank name read the same.
std::string orderCustomerName(const Order& sale) {
  if (sale.customer) {
    const std::string name = trimText(sale.customer->fullName());
    if (!name.empty()) return name;
  }
  return "Walk-in customer";
}

// A sale with id 12, no order number, receipt R7 and no customer reads "Order #12 · Receipt R7 ·
// Walk-in customer". A blank receipt number leaves its part out.
std::string orderDisplayName(const Order& sale) {
  std::string text = sale.orderNumber.empty() ? "Order #" + std::to_string(sale.id) : sale.orderNumber;
  const std::string receipt = trimText(sale.receiptNumber.value_or(""));
  if (!receipt.empty()) text += " · Receipt " + receipt;
  return text + " · " + orderCustomerName(sale);
}

std::string pickerStockText(double quantity) {
  return formatQuantity(quantity);
}

// placeholder is a flag, not a text: the caller puts the prompt itself into value and sets the
// flag to mark that nothing is chosen.
ui::Node PickerField::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  return ChoiceField{.key = key,
                     .label = label,
                     .shown = value,
                     .placeholder = placeholder,
                     .helper = help,
                     .prefixIcon = icon,
                     .trailing = {Icon{.name = "search", .size = 20, .color = theme.colors.onSurfaceVariant}},
                     .onTap = onTap};
}

// Stands where a picker would be while there is nothing to choose from. It has no tap handler, and
// the message gives the reason.
ui::Node DisabledPickerField::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  return Column{.key = key, .gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                             Box{.padding = EdgeInsets::symmetric(12, 12), .border = {.color = theme.colors.outline, .width = 1},
                                 .radius = BorderRadius::all(10),
                                 .child = Text{.text = message, .style = {.color = theme.colors.onSurfaceVariant}}}}};
}

async::Task<std::optional<CustomerListItem>> pickCustomer(ui::BuildContext& context, std::vector<CustomerListItem> initial,
                                                          CustomerSearch search) {
  SheetProps<CustomerListItem> props;
  props.title = "Choose customer";
  props.hint = "Search by name, phone, or email";
  props.empty = "No customers found";
  // Has to come before the next line, which moves initial away and would make the list look empty
  // every time.
  props.searchAtOnce = initial.empty();
  props.initial = std::move(initial);
  props.search = std::move(search);
  props.idOf = [](const CustomerListItem& c) { return c.id; };
  // The busy flag is ignored: without a prepare step select closes the sheet at once and never
  // marks a row.
  props.row = [](BuildContext& c, const CustomerListItem& customer, bool, std::function<void()> choose) {
    return tile(c.theme(), Key("customer-" + std::to_string(customer.id)), avatar(Text{.text = customer.initials(), .style = {.weight = 700}}, c.theme()),
                customerDisplayName(customer), joinNonBlank({customer.phone, customer.email}), Node{}, std::move(choose));
  };
  co_return co_await openSheet(context, std::move(props), 760);
}

// searchAtOnce stays false, so the sheet opens with the rows handed in and the first search waits
// for typing.
async::Task<std::optional<Product>> pickProduct(ui::BuildContext& context, std::vector<Product> initial, ProductSearch search) {
  SheetProps<Product> props;
  props.title = "Choose product";
  props.hint = "Search by name, barcode, or description";
  props.empty = "No products found";
  props.initial = std::move(initial);
  props.search = std::move(search);
  // Products without an id all count as 0 here and in the row key.
  props.idOf = [](const Product& p) { return p.id.value_or(0); };
  props.row = [](BuildContext& c, const Product& product, bool, std::function<void()> choose) {
    const std::string barcode = trimText(product.barcode);
    const std::string subtitle = (barcode.empty() ? "" : "Barcode " + barcode + " · ") + PriceFormatter::format(product.sellingPrice);
    return tile(c.theme(), Key("product-" + std::to_string(product.id.value_or(0))), avatar(Icon{.name = "inventory_2", .size = 20}, c.theme()),
                product.name, subtitle, Text{.text = "Stock " + pickerStockText(product.stockQuantity), .style = {.size = 12}}, std::move(choose));
  };
  co_return co_await openSheet(context, std::move(props), 760);
}

async::Task<std::optional<Order>> pickOrder(ui::BuildContext& context, OrderSearch search, OrderLoader load) {
  SheetProps<Order> props;
  props.title = "Choose sale";
  props.hint = "Search by order, receipt, or customer";
  props.empty = "No matching sales found";
  props.searchAtOnce = true;
  // Adapts the two-argument search to the sheet, which knows only the typed text; the second
  // argument is left unset.
  props.search = [search = std::move(search)](std::string text) { return search(std::move(text), std::nullopt); };
  props.prepare = [load = std::move(load)](Order sale) -> async::Task<Order> {
    // A sale that already has its lines is returned as it is, as is any sale when no loader was
    // given. Otherwise the sale is fetched by id, and the sheet stays open until the answer is
    // there.
    if (!sale.items.empty() || !load) co_return sale;
    co_return co_await load(sale.id);
  };
  props.idOf = [](const Order& o) { return o.id; };
  props.row = [](BuildContext& c, const Order& sale, bool busy, std::function<void()> choose) {
    // A spinner takes the place of the total while the sale's lines are being fetched.
    Node trailing = busy ? Node(CircularProgress{.size = 18, .strokeWidth = 2}) : Node(Text{.text = PriceFormatter::format(sale.total), .style = {.weight = 600}});
    return tile(c.theme(), Key("sale-" + std::to_string(sale.id)), avatar(Icon{.name = "receipt", .size = 20}, c.theme()), orderDisplayName(sale),
                countText(sale.items.size(), "line") + " · Paid " + PriceFormatter::format(sale.paidAmount), std::move(trailing), std::move(choose));
  };
  co_return co_await openSheet(context, std::move(props), 820);
}

ui::Node ProductPickerField::build(ui::BuildContext& context) const {
  std::optional<Product> chosen;
  if (selectedId && products) {
    for (const auto& product : *products) {
      // A selectedId that is not in the list leaves chosen empty, and the field then shows its
      // prompt as if nothing were selected.
      if (product.id == selectedId) chosen = product;
    }
  }
  // The handler runs after this build has ended, so it takes copies of the members and does not
  // capture this.
  auto products = this->products;
  auto search = this->search;
  auto onChanged = this->onChanged;
  BuildContext* where = &context;
  auto open = [where, products, search, onChanged] {
    // The sheet gets its own copy of the rows; a missing list becomes an empty one.
    std::vector<Product> known = products ? *products : std::vector<Product>{};
    async::Task<std::optional<Product>> picking = pickProduct(*where, std::move(known), search);
    // The coroutine lambda takes everything as parameters, which are kept in the coroutine's
    // frame. Captures would be lost with the temporary lambda as soon as this statement ends.
    async::spawn(
        [](async::Task<std::optional<Product>> picking, std::shared_ptr<std::vector<Product>> products,
           std::function<void(std::optional<Product>)> onChanged) -> async::Task<void> {
          std::optional<Product> picked = co_await std::move(picking);
          // Closing the sheet without a choice keeps the current selection: onChanged is not
          // called, whereas the clear button calls it with no product.
          if (!picked) co_return;
          // A product found by searching may be missing from the shared list. It is added once, so
          // that the next build can find it by selectedId and show its name and price.
          if (products && std::none_of(products->begin(), products->end(), [&](const Product& p) { return p.id == picked->id; })) {
            products->push_back(*picked);
          }
          if (onChanged) onChanged(std::move(picked));
        }(std::move(picking), products, onChanged),
        "choosing a product");
  };
  Node field = PickerField{.key = key, .label = label,
                           .value = chosen ? chosen->name + " · " + PriceFormatter::format(chosen->sellingPrice) : std::string("Search product"),
                           .help = "Search by product name, barcode, or description.", .icon = "inventory_2", .placeholder = !chosen,
                           .onTap = open};
  // The clear button is offered only while there is a choice to clear.
  if (!chosen) return field;
  return Row{.gap = 8, .children = {Expanded{.child = field},
                                    IconButton{.key = "clear-product", .icon = "close",
                                               .onPressed = [onChanged] {
                                                 if (onChanged) onChanged(std::nullopt);
                                               },
                                               .tooltip = "Clear product"}}};
}

ui::Node OrderPickerField::build(ui::BuildContext& context) const {
  auto search = this->search;
  auto load = this->load;
  auto onChanged = this->onChanged;
  BuildContext* where = &context;
  auto open = [where, search, load, onChanged] {
    async::Task<std::optional<Order>> picking = pickOrder(*where, search, load);
    async::spawn(
        [](async::Task<std::optional<Order>> picking, std::function<void(Order)> onChanged) -> async::Task<void> {
          std::optional<Order> picked = co_await std::move(picking);
          // onChanged takes a sale and not an optional, so this field can replace the chosen sale
          // but not clear it.
          if (picked && onChanged) onChanged(std::move(*picked));
        }(std::move(picking), onChanged),
        "choosing a sale");
  };
  return PickerField{.key = key, .label = "Original sale", .value = selected ? orderDisplayName(*selected) : std::string("Search sale"),
                     .help = "Search by order number, receipt, or customer details.", .icon = "receipt", .placeholder = !selected,
                     .onTap = open};
}

ui::Node OrderItemPickerField::build(ui::BuildContext&) const {
  // Tested before the lines are looked at, since without a sale there are none to read.
  if (!sale) return DisabledPickerField{.key = key, .message = "Choose the original sale first."};
  if (sale->items.empty()) return DisabledPickerField{.key = key, .message = "No sale lines were found for this order."};
  std::vector<DropdownOption> options;
  for (const auto& line : sale->items) {
    // The option's value is the line's id as text, so two lines with the same product, quantity
    // and price can still be told apart.
    options.push_back({.value = std::to_string(line.id),
                       .label = line.productName + " · " + line.quantityText() + " × " + PriceFormatter::format(line.unitPrice)});
  }
  std::optional<std::string> value;
  if (selected) value = std::to_string(selected->id);
  // The handler keeps its own copy of the lines, so it can turn an id back into a line after this
  // build's sale is gone.
  auto lines = sale->items;
  auto onChanged = this->onChanged;
  return Dropdown{.key = key, .value = value, .options = std::move(options),
                  .onChanged = [lines, onChanged](const std::optional<std::string>& chosen) {
                    // Stays empty when the choice is cleared or matches no line, and onChanged is
                    // then told that nothing is selected.
                    std::optional<OrderItem> line;
                    for (const auto& item : lines) {
                      if (chosen && std::to_string(item.id) == *chosen) line = item;
                    }
                    if (onChanged) onChanged(std::move(line));
                  },
                  .label = "Returned item", .hint = "Choose the exact line the customer is bringing back.",
                  .error = {}};
}
