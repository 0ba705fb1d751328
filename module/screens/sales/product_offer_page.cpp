// The product offer page the desk opens from its Quotations tab ("New product offer"): the user ticks
// catalogue products, reviews their prices, chooses the customer and an optional expiry date, and saves a
// quotation marked `is_product_offer`. It fills the window and closes with the saved record.
//
// The catalogue is read once per opening, 100 products a page, and filtered in memory as the user types.
// A catalogue larger than what is read here is searched on the server as well, 300 ms after the last key,
// and the products found join the list.

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include <fmt/format.h>

#include "async/coordination.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/page_walk.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/sales_operations_providers.hpp"
#include "screens/sales/sales_line_drafts.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;
using namespace sales_forms;

namespace {

using namespace ui;
using Day = std::chrono::year_month_day;

// One opening reads at most 20 pages of 100, so 2,000 products. With 2,300 active products, the
// last 300 can be reached only through the server search.
constexpr int kPageSize = 100;
constexpr int kMaxPages = 20;  // beyond this the search asks the server
constexpr double kWide = 900;

// The page knows nothing of the desk except this callback. An empty function is allowed, because
// the caller tests it before running it.
struct ProductOfferProps {
  // Runs after a save whose outcome is unknown: the desk reads the server again.
  std::function<void()> reread;
};

// Holds the whole state of one offer being put together. Ticks go through _select, which keeps
// selected_, order_ and prices_ in step. The review panel and _save then read those three rather
// than the catalogue, so a ticked product stays in the offer when a filter hides it or the
// catalogue is read again.
class ProductOfferPage final : public ConsumerStatefulViewOf<ProductOfferProps> {
 public:
  void initState() override { spawnFor(*this, _loadCatalogue(), "loading the offer catalogue"); }
  // A search still waiting out its delay is dropped with the page.
  void dispose() override { searchDelay_.cancel(); }

  Node build(BuildContext& context) override {
    const auto& modules = watch(activeBusinessModuleKeysProvider);
    // The modules may not be known yet; until they are, the page behaves as for a business that is
    // not a restaurant. This has to be set before includesMap() runs, since that returns an empty
    // map without it. Because the provider is watched, a later answer rebuilds the page with the
    // right wording.
    restaurant_ = modules && modules->contains("restaurant");
    const auto includes = includesMap();
    const Theme& theme = context.theme();
    // The layout builder gets its own copy of `includes`, because it may run after build() has
    // returned, when the local map is gone.
    return Box{.color = theme.colors.background, .child = LayoutBuilder{.builder = [this, includes](BuildContext& inner, const Constraints& constraints) -> Node {
      // From 900 wide, the catalogue and the review panel stand side by side. Below that one of
      // them shows at a time, picked by reviewing_, which keeps its value when the window is
      // resized.
      const bool wide = constraints.maxWidth >= kWide;
      Node body;
      if (wide) {
        body = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {Expanded{.flex = 3, .child = _catalogue(inner, includes)}, Box{.width = 1.0, .color = inner.theme().colors.outline},
                                Expanded{.flex = 2, .child = _reviewPanel(inner, includes)}}};
      } else {
        body = reviewing_ ? _reviewPanel(inner, includes) : _catalogue(inner, includes);
      }
      return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .children = {header(inner), Divider{.space = 1}, Expanded{.child = std::move(body)}, Divider{.space = 1},
                                 bottomBar(wide)}};
    }}};
  }

 private:
  Node header(BuildContext& context) {
    return Box{.padding = EdgeInsets::symmetric(16, 10),
               .child = Row{.gap = 8, .children = {IconButton{.key = "offer-back", .icon = "arrow_back",
                                                              .onPressed = [this] { closePopup(this->context()); },
                                                              .enabled = !saving_, .tooltip = "Back"},
                                                   Text{.text = "New product offer", .style = context.theme().text.titleMedium.merge({.weight = 700})}}}};
  }

  Node bottomBar(bool wide) {
    Nodes children{Expanded{.child = Text{.text = std::to_string(selected_.size()) + " selected"}}};
    if (!wide && reviewing_) {
      children.push_back(Button{.key = "offer-catalogue", .label = "Catalogue", .variant = ButtonVariant::text,
                                .onPressed = [this] { setState([&] { reviewing_ = false; }); }, .enabled = !saving_});
    }
    // The main button has two jobs. In a wide window, or a narrow one already on the review panel,
    // it saves; in a narrow window on the catalogue it only moves on to the review. At 800 wide
    // that means two presses, at 1,000 wide one.
    const bool saves = wide || reviewing_;
    children.push_back(Button{.key = "offer-main", .label = saving_ ? "Saving…" : saves ? "Save draft" : "Review selection",
                              .onPressed = [this, saves] {
                                if (saves) _save();
                                else setState([&] { reviewing_ = true; });
                              },
                              .enabled = !saving_ && !selected_.empty()});
    return Box{.padding = EdgeInsets::symmetric(16, 10), .child = Row{.gap = 12, .children = std::move(children)}};
  }

  // Turns the products' own lists round: each product names the ones it comes free with, and the
  // result gives, for each of those, the names of what it includes. If product 7, "Rice", is free
  // with 3 and 7, the map gets 3 -> "Rice"; the entry for itself is skipped. Products that are not
  // sellable are left out.
  std::map<std::int64_t, std::vector<std::string>> includesMap() const {
    std::map<std::int64_t, std::vector<std::string>> map;
    if (!restaurant_) return map;
    for (const auto& product : catalogue_) {
      if (!product.isSellable) continue;
      for (const std::int64_t owner : product.freeWith) {
        if (product.id && owner == *product.id) continue;
        map[owner].push_back(product.name);
      }
    }
    return map;
  }

  static std::string joined(const std::vector<std::string>& names, const char* gap) {
    std::string text;
    // The gap goes in only once there is text before it: "Rice" and "Salad" with ", " give "Rice,
    // Salad", and an empty list gives an empty string.
    for (const auto& name : names) text += (text.empty() ? "" : gap) + name;
    return text;
  }

  // Returns a reference into the caller's map, so the result must not outlive that map. The empty
  // answer is static for the same reason: a local one would be gone when the caller read it.
  static const std::vector<std::string>& includesOf(const std::map<std::int64_t, std::vector<std::string>>& includes, const Product& product) {
    static const std::vector<std::string> none;
    if (!product.id) return none;
    const auto found = includes.find(*product.id);
    return found == includes.end() ? none : found->second;
  }

  // Returns copies, in catalogue order, of the products that pass both the category and the search
  // text. An empty or blank search lets every product of the category through.
  std::vector<Product> filtered(const std::map<std::int64_t, std::vector<std::string>>& includes) const {
    const std::string needle = lowerText(trimText(search_));
    std::vector<Product> kept;
    for (const auto& product : catalogue_) {
      const std::string category = product.category ? product.category->name : std::string();
      // A product without a category counts as an empty name here, so it shows only under "All
      // categories".
      if (category_ && category != *category_) continue;
      // The included names are part of the searched text, so typing "rice" also finds a meal
      // "Chicken" that includes "Rice". The needle is matched as one piece, not word by word:
      // "rice chicken" would not find it.
      const std::string haystack = lowerText(product.name + " " + product.sku + " " + joined(includesOf(includes, product), " "));
      if (!needle.empty() && haystack.find(needle) == std::string::npos) continue;
      kept.push_back(product);
    }
    return kept;
  }

  Node _catalogue(BuildContext& context, const std::map<std::int64_t, std::vector<std::string>>& includes) {
    const Theme& theme = context.theme();
    const std::vector<Product> shown = filtered(includes);
    // Collected from the whole catalogue, not from the filtered list, so choosing one category
    // does not remove the others from the dropdown. The set drops duplicates and sorts the names.
    std::set<std::string> categories;
    for (const auto& product : catalogue_) {
      if (product.category && !product.category->name.empty()) categories.insert(product.category->name);
    }
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "All categories"}};
    for (const auto& name : categories) options.push_back({.value = name, .label = name});
    Node list;
    if (loading_) {
      list = Center{.child = CircularProgress{}};
    } else if (loadFailed_) {
      list = Center{.child = Button{.key = "offer-retry", .label = "Could not load catalogue. Retry", .variant = ButtonVariant::text,
                                    .onPressed = [this] { spawnFor(*this, _loadCatalogue(), "loading the offer catalogue"); }}};
    } else if (shown.empty()) {
      list = Center{.child = Text{.text = "No matching products"}};
    } else {
      Nodes rows;
      for (const auto& product : shown) {
        // Products without an id are kept out of catalogue_ by both loaders, so the 0 is only a
        // fallback and does not give two rows the same key.
        const std::int64_t id = product.id.value_or(0);
        const auto& included = includesOf(includes, product);
        Nodes texts{Text{.text = product.name, .style = {.weight = 600}}};
        if (!included.empty()) texts.push_back(Text{.text = "Includes " + joined(included, ", "), .style = {.size = 12}});
        texts.push_back(Text{.text = PriceFormatter::format(product.sellingPrice) + (included.empty() ? "" : " per meal"),
                             .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
        // The tick callback keeps its own copy of the product, because `shown` is a local of this
        // build and is gone by the time the user clicks.
        rows.push_back(Row{.key = Key("offer-product-" + std::to_string(id)), .gap = 8,
                           .children = {Checkbox{.key = Key("offer-tick-" + std::to_string(id)), .value = selected_.contains(id),
                                                 .onChanged = [this, product](bool on) { setState([&] { _select(product, on); }); },
                                                 .enabled = !saving_},
                                        Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}}});
      }
      list = Scroll{.child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(rows)}};
    }
    return Box{.padding = EdgeInsets::all(16),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {TextField{.key = "offer-search", .controller = &searchText_,
                                                      .label = restaurant_ ? "Search meals, dishes, or sides" : "Search products or SKU",
                                                      .prefixIcon = "search",
                                                      .onChanged = [this](const std::string& text) {
                                                        // The text filters the list already in memory at
                                                        // once; the server search queued after it can only
                                                        // add products to that list later.
                                                        setState([&] { search_ = text; });
                                                        queueServerSearch(text);
                                                      }},
                                            Dropdown{.key = "offer-category", .value = category_, .options = std::move(options),
                                                     .onChanged = [this](const std::optional<std::string>& value) { setState([&] { category_ = value; }); },
                                                     .label = "Category"},
                                            Row{.gap = 8, .children = {Button{.key = "offer-select-all", .label = "Select all shown", .variant = ButtonVariant::text,
                                                                              .onPressed = [this, shown] {
                                                                                setState([&] {
                                                                                  // Acts on the products that were showing when the
                                                                                  // button was built, so ticks hidden by the filter
                                                                                  // stay as they are. Products already ticked keep
                                                                                  // their place and their typed price.
                                                                                  for (const auto& product : shown) _select(product, true);
                                                                                });
                                                                              },
                                                                              .enabled = !saving_ && !shown.empty()},
                                                                       Button{.key = "offer-clear", .label = "Clear selection", .variant = ButtonVariant::text,
                                                                              .onPressed = [this] { setState([&] { selected_.clear(); order_.clear(); }); },
                                                                              .enabled = !saving_ && !selected_.empty()}}},
                                            Expanded{.child = std::move(list)}}}};
  }

  // The one place that adds to the selection. It does not ask for a rebuild itself, so callers
  // wrap it in setState; "Select all shown" thereby rebuilds once for the whole batch.
  void _select(const Product& product, bool on) {
    if (!product.id) return;
    const std::int64_t id = *product.id;
    if (!on) {
      // The price controller in prices_ is left alone on purpose of the lookup below: ticking the
      // product again brings back the price typed earlier, not the catalogue price.
      selected_.erase(id);
      std::erase(order_, id);
      return;
    }
    // Must come before the assignment below. Once selected_ holds the id this test is false, and
    // the product would never reach order_, the list that the review panel and the request are
    // built from.
    if (!selected_.contains(id)) order_.push_back(id);
    selected_[id] = product;
    // The catalogue price is only the starting value, written with two decimals. Ticking a product
    // again does not overwrite what the user typed.
    if (!prices_.contains(id)) prices_[id] = std::make_unique<TextController>(typedNumberText(product.sellingPrice, 2));
  }

  Node _reviewPanel(BuildContext& context, const std::map<std::int64_t, std::vector<std::string>>& includes) {
    const Theme& theme = context.theme();
    Nodes fields{_CustomerDropdown{.key = "offer-customer", .customers = customers_, .value = customerId_,
                                   .onChanged = [this](std::optional<std::int64_t> id) { setState([&] { customerId_ = id; }); },
                                   .optional = false, .search = _searchCustomers(container())},
                 Align{.alignment = alignment::centerLeft,
                       .child = Button{.key = "offer-expiry", .label = expiry_ ? _dateLabel(*expiry_) : std::string("Set expiry date (optional)"),
                                       .icon = "calendar_today", .variant = ButtonVariant::outlined,
                                       .onPressed = [this] { spawnFor(*this, pickExpiry(), "picking an expiry date"); }}},
                 Text{.text = "Selected items", .style = {.size = 14, .weight = 700}}};
    if (order_.empty()) {
      fields.push_back(Text{.text = "Choose items from the catalogue to review their prices here.",
                            .style = {.color = theme.colors.onSurfaceVariant}});
    }
    // Items appear in the order they were ticked. The at() calls rely on every id in order_ being
    // in both selected_ and prices_; an id added to order_ alone would make them throw.
    for (const std::int64_t id : order_) {
      const Product& product = selected_.at(id);
      const auto& included = includesOf(includes, product);
      TextController* price = prices_.at(id).get();
      Nodes block{Text{.text = product.name, .style = {.weight = 600}}};
      if (!included.empty()) block.push_back(Text{.text = "Includes " + joined(included, ", "), .style = {.size = 12}});
      // Each keystroke rebuilds the page, because the error is worked out from the controller's
      // text during the build. It is also given tried_, which turns true at the first press of
      // save.
      block.push_back(TextField{.key = Key("offer-price-" + std::to_string(id)), .controller = price,
                                .label = included.empty() ? "Unit price" : "Meal price",
                                .error = shownError(tried_, _nonNegativeNumber(price->text())), .prefix = moneyPrefix(), .suffix = moneySuffix(),
                                .filters = {filters::decimal(2, NumberConvention::current().decimal)}, .onChanged = [this](const std::string&) { setState(); }});
      fields.push_back(Column{.key = Key("offer-selected-" + std::to_string(id)), .gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                              .mainAxisSize = MainAxisSize::min, .children = std::move(block)});
    }
    fields.push_back(TextField{.key = "offer-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 2, .maxLines = 2});
    fields.push_back(TextField{.key = "offer-terms", .controller = &terms_, .label = "Terms", .multiline = true, .minLines = 2, .maxLines = 2});
    return Box{.padding = EdgeInsets::all(16),
               .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                               .children = std::move(fields)}}};
  }

  // Offers today up to 730 days ahead. It starts on the date already chosen, or else 14 days from
  // today; the sum is done on sys_days, so it crosses month ends correctly: 20 January opens on 3
  // February. Cancelling keeps the earlier choice.
  async::Task<void> pickExpiry() {
    const auto alive = lifetime();
    const Day now = sales_forms::today();
    const auto days = std::chrono::sys_days(now);
    const Day initial = expiry_ ? *expiry_ : Day(days + std::chrono::days(14));
    const DatePickerOptions options{.initial = initial, .first = now, .last = Day(days + std::chrono::days(730))};
    const std::optional<Day> picked = co_await showDatePicker(context(), options);
    // The page may have been closed while the picker was open, so its lifetime is checked before
    // any member is touched.
    if (!alive.alive() || !picked) co_return;
    setState([&] { expiry_ = *picked; });
  }

  // Runs at opening and again from the retry button. Rows are gathered in locals and put into the
  // page in one step at the end, so a failure halfway leaves catalogue_ as it was and shows the
  // retry button.
  async::Task<void> _loadCatalogue() {
    const auto alive = lifetime();
    setState([&] {
      loading_ = true;
      loadFailed_ = false;
    });
    // Fetched before the try block, where a local function named `read` hides the member used
    // here.
    auto products = read(productRepositoryProvider);
    std::vector<std::int64_t> order;
    std::map<std::int64_t, Product> byId;
    bool failed = false;
    bool more = false;
    try {
      // Page after page while the server names a next one, to the page limit.
      std::function<async::Task<RowsPage<Product>>(int)> read = [products](int number) -> async::Task<RowsPage<Product>> {
        const ProductPageQuery query{.page = number, .pageSize = kPageSize, .isActive = true};
        ProductPage answer = co_await products->getProductsPage(query);
        co_return RowsPage<Product>{.rows = std::move(answer.results), .next = answer.next.has_value()};
      };
      const RowWalk walk{.pageSize = kPageSize, .maxPages = kMaxPages};
      const WalkedRows<Product> walked = co_await walkRows<Product>(walk, std::move(read));
      if (!alive.alive()) co_return;
      for (const auto& product : forCustomers(walked.rows)) {
        if (!product.id) continue;
        // A product can turn up on two pages if the list shifts between requests. It keeps its
        // first position and takes the data read last, so the list holds it once.
        if (!byId.contains(*product.id)) order.push_back(*product.id);
        byId[*product.id] = product;
      }
      // A walk that did not reach the end sets partial_, which is what switches the server search
      // on.
      more = !walked.complete;
    } catch (const std::exception&) {
      failed = true;
    }
    if (!alive.alive()) co_return;
    setState([&] {
      if (failed) {
        loadFailed_ = true;
      } else {
        catalogue_.clear();
        for (const auto id : order) catalogue_.push_back(byId[id]);
        partial_ = more;
      }
      loading_ = false;
    });
  }

  void queueServerSearch(const std::string& text) {
    // With the whole catalogue in memory the server is not asked, as the local filter already
    // covers it.
    if (!partial_ || trimText(text).empty()) return;
    // The text is copied for the later call, and the lifetime is taken now, so the callback can
    // tell whether the page is still there before using `this`.
    searchDelay_.call([this, text, alive = lifetime()] {
      if (alive.alive()) spawnFor(*this, serverSearch(text), "searching the offer catalogue");
    });
  }

  // Products of a catalogue too large to hold whole, found on the server, join the list.
  async::Task<void> serverSearch(std::string text) {
    const auto alive = lifetime();
    auto products = read(productRepositoryProvider);
    std::vector<Product> found;
    try {
      const ProductPageQuery query{.page = 1, .pageSize = kPageSize, .search = trimText(text), .isActive = true};
      const ProductPage answer = co_await products->getProductsPage(query);
      found = forCustomers(answer.results);
    } catch (const std::exception&) {
      // A failed search is silent: the products already in memory stay on show and usable.
      co_return;
    }
    if (!alive.alive()) co_return;
    setState([&] {
      for (auto& product : found) {
        // Checked against the growing list, so a product repeated within the answer is added once
        // too. Products already known keep their present data. A late answer to an older text does
        // no harm to the view, since the list is still filtered by the current text.
        const bool known = std::any_of(catalogue_.begin(), catalogue_.end(), [&](const Product& p) { return p.id == product.id; });
        if (!known && product.id) catalogue_.push_back(std::move(product));
      }
    });
  }

  // Text that does not read as a number, including an empty field, is refused, and so is a
  // negative one. Zero passes, so an item can be offered free.
  static bool badPrice(const std::string& text) {
    const std::optional<double> value = readTypedNumber(text);
    return !value || *value < 0;
  }

  void _save() {
    // Stops a second press that arrives before the rebuild has disabled the button.
    if (saving_) return;
    setState([&] { tried_ = true; });
    // Starts false for an empty selection, which the loop alone would let through.
    bool pricesOk = !order_.empty();
    for (const auto id : order_) pricesOk = pricesOk && !badPrice(prices_.at(id)->text());
    if (!customerId_ || !pricesOk) {
      // With both a missing customer and a bad price, only the customer is mentioned; the price
      // message comes at the next attempt.
      say(!customerId_ ? "Choose a customer for this offer." : "Select products and check their prices.");
      return;
    }
    json body = json::object();
    body["is_product_offer"] = true;
    body["customer_id"] = *customerId_;
    // Left out altogether when no date was chosen. The same label is shown on the expiry button,
    // so changing its format for display would change what is sent.
    if (expiry_) body["valid_until"] = _dateLabel(*expiry_);
    body["notes"] = trimText(notes_.text());
    body["terms"] = trimText(terms_.text());
    json items = json::array();
    // Reading the price without a further test relies on the badPrice check above having passed
    // for each id. Every item goes out with quantity 1, in the order ticked.
    for (const auto id : order_) items.push_back({{"product_id", id}, {"quantity", 1}, {"unit_price", *readTypedNumber(prices_.at(id)->text())}});
    body["items"] = std::move(items);
    // Set before the work is started, so the controls are disabled from the first moment of the
    // save. Each failure path in save() has to set it back.
    setState([&] { saving_ = true; });
    spawnFor(*this, save(read(salesOperationsRepositoryProvider), std::move(body)), "saving a product offer");
  }

  async::Task<void> save(std::shared_ptr<SalesOperationsRepository> repository, json body) {
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    // Taken before the request, while the page is known to be there, and used to close it with the
    // answer.
    const PopupHandle popup = popupOf(context());
    // Saved again after a lost answer, the same offer goes under the first attempt's key.
    const KeyedCreate create = keyedCreate(key_, body);
    // Nothing has been sent by this attempt at this point, so the page only says why and becomes
    // usable again.
    if (!create.key) {
      say(kCreateMayHaveBeenRecorded);
      setState([&] { saving_ = false; });
      co_return;
    }
    json answer;
    std::optional<std::string> failure;
    std::exception_ptr thrown;
    try {
      // The body is moved away here, so the key had to be worked out from it beforehand.
      answer = co_await repository->createQuotation(std::move(body), *create.key);
    } catch (const std::exception& error) {
      // Kept beyond the catch block, because the steps below judge the failure from the exception
      // itself and not from its text.
      thrown = std::current_exception();
      failure = failureText(error, FailedWork::write);
    }
    if (!alive.alive()) co_return;
    // Runs after success as well, with `thrown` still null, so the key is settled before the page
    // closes or the user can try again.
    settleCreate(key_, thrown, "/api/orders/quotations/");
    if (!failure) {
      // The json inside the std::any is what showDialog<json> hands to the desk, so the two types
      // must match. saving_ stays true, which keeps the buttons disabled while the page goes away.
      popup.close(std::any(answer));
      co_return;
    }
    // Both conditions are needed: an exception that is not a request failure is not reported as an
    // unknown outcome.
    const bool unknown = writeOutcomeOf(thrown) == WriteOutcome::unknown && requestFailureOf(thrown);
    say(writeFailureText(unknown, "Could not save draft: " + *failure));
    // Perhaps recorded, or refused as a conflict: the desk behind reads its lists again.
    if (failureLeavesPageStale(thrown) && props().reread) props().reread();
    setState([&] { saving_ = false; });
  }

  // Said on the page's own messages: the desk's lie under it.
  void say(std::string text) { AppSnackBar::showError(context(), std::move(text)); }

  std::vector<Product> catalogue_;
  bool partial_ = false;
  std::map<std::int64_t, Product> selected_;
  std::vector<std::int64_t> order_;
  // Entries outlive unticking and "Clear selection", so this can hold more ids than selected_.
  std::map<std::int64_t, std::unique_ptr<TextController>> prices_;
  TextController notes_, terms_, searchText_;
  std::shared_ptr<std::vector<CustomerListItem>> customers_ = std::make_shared<std::vector<CustomerListItem>>();
  std::optional<std::int64_t> customerId_;
  std::optional<Day> expiry_;
  std::string search_;
  std::optional<std::string> category_;
  bool loading_ = true, loadFailed_ = false, saving_ = false, reviewing_ = false, tried_ = false, restaurant_ = false;
  async::Debouncer searchDelay_{std::chrono::milliseconds(300)};
  // Lives as long as the page rather than one save, which is what lets a second attempt find the
  // first one's key.
  WriteKey key_{"quotation-create"};
};

async::Task<void> runProductOffer(SalesOperationsScreen& desk) {
  const auto alive = desk.lifetime();
  // The desk is held by reference, so its lifetime is checked at the moment of the call and not
  // only when the page opens.
  ProductOfferProps props{.reread = [&desk, alive] {
    if (alive.alive()) ui::spawnFor(desk, desk._load(), "sales operations reload");
  }};
  // Full height, no margin, no rounding and a width limit beyond any ordinary window make the
  // dialog cover the window like a page.
  DialogOptions options{.minWidth = 320, .maxWidth = 100000, .heightFactor = 1.0, .margin = 0, .radius = 0};
  auto builder = withOpenerScopes(desk.context(), [props](BuildContext&) -> Node {
    return SnackBarHost{.child = ui::view<ProductOfferPage>(props)};
  });
  const std::optional<json> saved = co_await showDialog<json>(desk.context(), options, builder);
  // Without a saved record, as after "Back", the desk is left untouched.
  if (!alive.alive() || !saved) co_return;
  desk._productOfferSaved(*saved);
}

}  // namespace

void openProductOffer(SalesOperationsScreen& desk) { ui::spawnFor(desk, runProductOffer(desk), "a product offer"); }
