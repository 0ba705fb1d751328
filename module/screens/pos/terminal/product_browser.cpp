/*
 * Draws the till's product picker: a search field with a sort button, a row of category chips, and
 * below them a skeleton, a product grid or an empty state. A build reads the product, category,
 * cart and dish providers, then BrowserProducts turns the sellable list and the query into sorted,
 * filtered product pointers. Taps, typing and sort choices leave through the callbacks in the
 * props, and the new query comes back as props on a later build. The free functions at the end
 * hold the rules for category trees, cart counts, colours and sort keys. BrowserProducts keeps its
 * sort order between builds, so a change to the list or key must pass its order check first.
 */
#include "screens/pos/terminal/product_browser.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <memory>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "providers/cart_provider.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/widgets/terminal_product_card.hpp"
#include "ui/animation.hpp"
#include "ui/consumer_view.hpp"
#include "ui/focus.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"

using namespace std::chrono_literals;

namespace {

// Fills the selected chip. The fallback in categoryColorValue writes the same value out by hand,
// so a change here does not reach it.
constexpr ui::Color kAccent = ui::Color::argb(0xFF2564EB);
using tones::kAmber;
using tones::kWhite;

ui::Color neutralFill(bool dark) { return dark ? ui::Color::rgb(0x1E293B) : ui::Color::rgb(0xF1F5F9); }
ui::Color hairline(bool dark) { return dark ? ui::Color::rgb(0x334155) : ui::Color::rgb(0xE2E8F0); }
ui::Color mutedText(bool dark) { return dark ? ui::Color::rgb(0x94A3B8) : ui::Color::rgb(0x64748B); }

// Expects a key already normalised by browserSortKey; other text reads as "Name", which matches
// the default order.
std::string sortLabel(const std::string& key) {
  if (key == "price") return "Price";
  if (key == "stock") return "Stock";
  return "Name";
}

// ---- the sort button ----

struct SortButtonProps {
  bool isDark = false;
  std::string sortBy;
  std::function<void(const std::string&)> onSort;
};

// Shows the current sort order and opens a menu to change it. It keeps no order of its own: the
// choice goes to onSort, and the label changes when new props arrive.
class SortButton final : public ui::StatefulViewOf<SortButtonProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    // Normalised once and captured for the menu, so the button's label and the checked entry agree
    // even when sortBy holds an unknown value.
    const std::string key = browserSortKey(props().sortBy);
    return Button{.key = "browser-sort",
                  .label = sortLabel(key),
                  .icon = "sort",
                  .variant = ButtonVariant::outlined,
                  .onPressed = [this, key] { openMenu(key); },
                  .tooltip = "Sort products",
                  .foreground = props().isDark ? std::optional<Color>(Color::rgb(0xE2E8F0)) : std::nullopt,
                  .minHeight = 38};
  }

 private:
  void openMenu(const std::string& key) {
    using namespace ui;
    // The entry values are the keys that browserSortKey accepts and BrowserProducts::shown
    // compares against. A new entry has to be added in both, or it falls back to the name order.
    MenuOptions options{.anchor = anchorOf(context()),
                        .alignEnd = true,
                        .entries = {{.value = "name", .label = "Name A-Z", .icon = "sort_by_alpha", .checked = key == "name"},
                                    {.value = "price", .label = "Price: Low-High", .icon = "payments", .checked = key == "price"},
                                    {.value = "stock", .label = "Stock: High-Low", .icon = "inventory_2", .checked = key == "stock"}}};
    // Copied out because the answer arrives after this function has returned, when the props may
    // have been replaced. An answer without a value leaves the order as it was.
    const auto onSort = props().onSort;
    spawnFor(*this, showMenu(context(), options), [onSort](const std::optional<std::string>& chosen) {
      if (chosen && onSort) onSort(*chosen);
    });
  }
};

// ---- the category row ----

struct CategoryRowProps {
  std::vector<Category> categories;
  std::optional<std::int64_t> selectedId;
  bool isDark = false;
  bool loading = false;
  std::function<void(std::optional<std::int64_t>)> onCategoryTap;
};

// Builds one pill of the category row. The dot is left out when no colour is given, and a count of
// 0 or less shows no number, which is how the "All" chip stays without one.
ui::Node categoryChip(const std::string& key, const std::string& label, bool selected, bool dark,
                      std::optional<ui::Color> dot, std::int64_t count, std::function<void()> onTap) {
  using namespace ui;
  const Color text = selected ? kWhite : (dark ? Color::rgb(0xE2E8F0) : Color::rgb(0x334155));
  Nodes content;
  // A selected chip sits on the accent fill, so its dot turns white instead of keeping the
  // category's own colour, which might not stand out there.
  if (dot) content.push_back(Box{.width = 8, .height = 8, .color = selected ? kWhite : *dot, .circle = true});
  content.push_back(Text{.text = label, .style = {.size = 13, .weight = selected ? 700 : 500, .color = text}, .maxLines = 1});
  if (count > 0) {
    content.push_back(Text{.text = std::to_string(count),
                           .style = {.size = 11, .color = selected ? kWhite.withOpacity(0.85) : mutedText(dark)}});
  }
  return Tappable{.key = key,
                  .onTap = std::move(onTap),
                  .label = label,
                  .radius = BorderRadius::all(999),
                  .child = AnimatedBox{.duration = 140ms,
                                       .color = selected ? kAccent : neutralFill(dark),
                                       .radius = BorderRadius::all(999),
                                       .padding = EdgeInsets::symmetric(14, 8),
                                       .child = Box{.border = selected ? Border{} : Border{.color = hairline(dark), .width = 0.5},
                                                    .radius = BorderRadius::all(999),
                                                    .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                                 .children = std::move(content)}}}};
}

ui::Node categorySkeletonPill(bool dark) {
  using namespace ui;
  return Box{.padding = EdgeInsets::symmetric(16, 13), .width = 82, .height = 32, .color = neutralFill(dark),
             .radius = BorderRadius::all(999),
             .child = Box{.color = hairline(dark), .radius = BorderRadius::all(4)}};
}

// Lays out the "All" chip, one chip per category with an id, and three placeholder pills while
// loading. Tapping "All" reports no id, which the browser treats as no category filter.
class CategoryRow final : public ui::StatefulViewOf<CategoryRowProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const auto& p = props();
    const auto onTap = p.onCategoryTap;
    Nodes chips{categoryChip("category-all", "All", !p.selectedId, p.isDark, std::nullopt, 0, [onTap] {
      if (onTap) onTap(std::nullopt);
    })};
    for (const Category& category : p.categories) {
      // The id is both the widget key and what a tap reports, so a category without one cannot be
      // offered.
      if (!category.id) continue;
      const std::int64_t id = *category.id;
      std::optional<Color> dot;
      // A missing or blank colour gives no dot at all; text that is present but unreadable still
      // gives one, in the fallback colour of categoryColorValue.
      if (category.color && !trimText(*category.color).empty()) dot = Color::argb(categoryColorValue(*category.color));
      chips.push_back(categoryChip("category-" + std::to_string(id), category.name, p.selectedId == id, p.isDark, dot,
                                   category.productCount, [onTap, id] {
                                     if (onTap) onTap(id);
                                   }));
    }
    if (p.loading) {
      for (int i = 0; i < 3; ++i) chips.push_back(categorySkeletonPill(p.isDark));
    }
    return SizedBox{.height = 48,
                    .child = HorizontalScrollArrows{
                        .controller = &strip_,
                        .child = Scroll{.axes = ScrollAxes::horizontal,
                                        .controller = &strip_,
                                        .padding = EdgeInsets::symmetric(12, 8),
                                        .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(chips)}},
                        .step = 160}};
  }

 private:
  // Shared by the arrows and the scroll area, so that both act on the same position. It lives in
  // the view rather than in build, and so outlasts a rebuild.
  ui::ScrollController strip_;
};

// ---- the empty and loading faces ----

ui::Node emptyProducts(bool dark, const std::string& search, const std::optional<std::string>& error,
                       std::function<void()> onReload) {
  using namespace ui;
  std::string icon = "inventory_2";
  Color iconColor = mutedText(dark);
  std::string title = "No products available";
  Nodes below;
  if (error && !trimText(*error).empty()) {
    icon = "lock";
    iconColor = kAmber;
    title = "Could not load POS products";
    below.push_back(Box{.maxWidth = 360,
                        .child = Text{.text = *error, .style = {.size = 13, .color = mutedText(dark)},
                                      .maxLines = 3, .align = TextAlign::center}});
    below.push_back(Button{.key = "browser-retry", .label = "Retry", .icon = "refresh",
                           .variant = ButtonVariant::outlined, .onPressed = std::move(onReload)});
  } else if (!search.empty()) {
    icon = "search_off";
    title = "No results for \"" + search + "\"";
  }
  Nodes children{Icon{.name = icon, .size = 48, .color = iconColor},
                 Text{.text = title, .style = {.size = 16, .weight = 700, .color = dark ? Color::rgb(0xE2E8F0) : Color::rgb(0x1E293B)},
                      .align = TextAlign::center}};
  // Nodes are moved one by one, as an initializer list would need them to be copied.
  for (auto& node : below) children.push_back(std::move(node));
  return Center{.child = Box{.padding = EdgeInsets::all(24),
                             .child = Column{.key = "browser-empty", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}};
}

// Stands in for the grid during a load with nothing to show. The width sets the columns and the
// block height: 700 wide gives 4 columns of 224, so three rows make 12 blocks.
ui::Node productGridSkeleton() {
  using namespace ui;
  return LayoutBuilder{.builder = [](BuildContext&, const Constraints& c) -> Node {
    const double width = c.maxWidth;
    const int columns = width < 400 ? 2 : width < 650 ? 3 : width < 900 ? 4 : 5;
    const double height = width < 400 ? 210 : width < 650 ? 218 : 224;
    Nodes rows;
    for (int r = 0; r < 3; ++r) {
      Nodes cells;
      for (int col = 0; col < columns; ++col) cells.push_back(Expanded{.child = SkeletonBlock{.height = height}});
      rows.push_back(Row{.gap = 10, .children = std::move(cells)});
    }
    return Box{.key = "browser-skeleton", .padding = EdgeInsets::all(12),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)}};
  }};
}

// ---- the browser ----

class ProductBrowserView final : public ui::ConsumerStatefulViewOf<ProductBrowser> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const ProductBrowser& p = props();
    const ProductsState& productsState = watch(posProductsProvider);
    const auto& allCategories = watch(categoriesProvider);
    const auto& selling = watch(sellingCategoriesProvider);
    const bool desktop = ResponsiveBreakpoints::isDesktop(context);
    std::map<std::int64_t, double> inCart;
    // The cart is watched below desktop width only; on desktop the map stays empty, the cards get
    // a quantity of 0, and this view does not ask to be rebuilt on cart changes.
    if (!desktop) inCart = cartQuantities(watch(cartProvider).items);

    const ProductList& sellable = productsState.sellableProducts();
    // Derived only when a source below needs it, once per list.
    auto derivedCategories = [&]() -> const std::vector<Category>& {
      // Derives again when the list is a different one. A second call in the same build finds the
      // same list and leaves derived_ untouched, which keeps the pointer stored in
      // query.categories valid.
      if (!derivedFrom_.sameAs(sellable) || !derivedKnown_) {
        derived_ = categoriesFromProducts(sellable);
        derivedFrom_ = sellable;
        derivedKnown_ = true;
      }
      return derived_;
    };

    ProductBrowserQuery query{.searchQuery = p.searchQuery, .selectedCategoryId = p.selectedCategoryId, .sortBy = p.sortBy};
    // The category tree matters just when a category is chosen and the search is blank, since a
    // search ignores the category. The full list comes first, then the selling categories, then
    // those found on the products. The query borrows the pointer, so its source has to live until
    // shown() returns.
    if (p.selectedCategoryId && trimText(p.searchQuery).empty()) {
      if (const auto* all = allCategories.valueOrNull()) query.categories = all;
      else if (const auto* chips = selling.valueOrNull()) query.categories = chips;
      else query.categories = &derivedCategories();
    }
    // Refers to storage inside products_ that the next call refills, so it must not be kept past
    // this build.
    const std::vector<const Product*>& shown = products_.shown(sellable, query);

    // The chips.
    std::vector<Category> chipCategories;
    bool chipsLoading = false;
    // Loaded selling categories win. After an error the derived ones replace them for good; during
    // the first load they fill in, and placeholder pills appear only if there are none to derive.
    if (const auto* chips = selling.valueOrNull()) {
      chipCategories = *chips;
    } else if (selling.hasError()) {
      chipCategories = derivedCategories();
    } else {
      chipCategories = derivedCategories();
      chipsLoading = chipCategories.empty();
    }

    Node main;
    // The skeleton needs both a running load and nothing to show, so a reload keeps the present
    // cards on screen. Dish availability is watched only in the branch that draws cards.
    if (productsState.isLoading && shown.empty()) {
      main = productGridSkeleton();
    } else if (!shown.empty()) {
      main = grid(shown, inCart, unavailableDishLabels(watch(dishAvailabilityProvider)), p);
    } else {
      main = emptyProducts(p.isDark, p.searchQuery, productsState.error, p.onReload);
    }

    // The top match, handed to onSubmit along with the typed text. It is a copy because the submit
    // handler runs after the build, and it stays empty for a blank search so that submitting then
    // does not offer an arbitrary product.
    std::optional<Product> first;
    if (!shown.empty() && !trimText(p.searchQuery).empty()) first = *shown.front();
    // Down from the search field goes to the first card.
    Node search = Focus{.canRequestFocus = false,
                        .skipTraversal = true,
                        .onKey = [this](const KeyEvent& event) {
                          // Key releases and other keys pass on untouched. Down is passed on too
                          // when the grid is not mounted, as with the skeleton or empty state, or
                          // when it has no card to focus.
                          if (event.kind == KeyEventKind::up || event.key != keys::arrowDown) return KeyResult::ignored;
                          FocusElement* grid = gridNode_.element();
                          return grid && focusEdgeWithin(*grid, true) ? KeyResult::handled : KeyResult::ignored;
                        },
                        .child = searchBar(p, std::move(first))};
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {Box{.padding = EdgeInsets::only(12, 12, 12, 8), .child = std::move(search)},
                               Divider{},
                               view<CategoryRow>(CategoryRowProps{.categories = std::move(chipCategories),
                                                                  .selectedId = p.selectedCategoryId,
                                                                  .isDark = p.isDark,
                                                                  .loading = chipsLoading,
                                                                  .onCategoryTap = p.onCategoryTap},
                                                 "browser-categories"),
                               Divider{},
                               Expanded{.child = std::move(main)}}};
  }

 private:
  // Builds the field and the sort button. The controller and focus node are borrowed from the
  // props; the callbacks are copied into the handlers, which run after this function has returned.
  ui::Node searchBar(const ProductBrowser& p, std::optional<Product> first) {
    using namespace ui;
    const auto onSearch = p.onSearch;
    const auto onSubmit = p.onSubmit;
    ui::TextController* controller = p.searchController;
    Node clear;
    // The clear button follows the query in the props rather than the field's text, so it appears
    // once the owner has taken over the typed search.
    if (!p.searchQuery.empty()) {
      clear = IconButton{.key = "browser-search-clear",
                         .icon = "close",
                         .onPressed =
                             [controller, onSearch] {
                               // Two steps: emptying the field changes what is seen, and the empty
                               // search tells the owner to drop its query, which is what brings
                               // the products back.
                               if (controller) controller->clear();
                               if (onSearch) onSearch("");
                             },
                         .tooltip = "Clear search",
                         .size = 30,
                         .iconSize = 16};
    }
    return Row{.gap = 8,
               .children = {Expanded{.child = Tooltip{.message = "Search: Ctrl K or F2", .child = SizedBox{.height = 38,
                                                       .child = TextField{.key = "browser-search",
                                                                          .controller = controller,
                                                                          .focusNode = p.searchFocus,
                                                                          .hint = "Search name, SKU or barcode",
                                                                          .suffix = std::move(clear),
                                                                          .prefixIcon = "search",
                                                                          .onChanged =
                                                                              [onSearch](const std::string& text) {
                                                                                if (onSearch) onSearch(text);
                                                                              },
                                                                          .onSubmitted =
                                                                              [onSubmit, first](const std::string& text) {
                                                                                if (onSubmit) onSubmit(text, first);
                                                                              }}}}},
                            view<SortButton>(SortButtonProps{.isDark = p.isDark, .sortBy = p.sortBy, .onSort = p.onSort})}};
  }

  // The short label of each dish that the restaurant's availability says cannot be made now.
  static std::map<std::int64_t, std::string> unavailableDishLabels(const state::AsyncValue<DishAvailabilityMap>& dishes) {
    // Stays empty until availability is known, so no card is marked during a load. After that a
    // dish with canMake of 0 gets its label and one with 3 does not.
    std::map<std::int64_t, std::string> labels;
    if (const auto* known = dishes.valueOrNull()) {
      for (const auto& [product, dish] : *known) {
        if (dish.canMake <= 0) labels.emplace(product, dish.shortLabel());
      }
    }
    return labels;
  }

  // Builds the scrolling cards and their keyboard handling. The layout and item builders run after
  // this function returns, so what they need is held by shared pointers or captured by value, not
  // by reference to the parameters.
  ui::Node grid(const std::vector<const Product*>& shown, const std::map<std::int64_t, double>& inCart,
                std::map<std::int64_t, std::string> dishLabels, const ProductBrowser& p) {
    using namespace ui;
    // The cards read the products through the list the build made; copy the pointers for the builder.
    auto products = std::make_shared<std::vector<const Product*>>(shown);
    auto counts = std::make_shared<std::map<std::int64_t, double>>(inCart);
    auto labels = std::make_shared<const std::map<std::int64_t, std::string>>(std::move(dishLabels));
    const auto onAdd = p.onAddProduct;
    const bool dark = p.isDark;
    const double inset = p.bottomInset;
    ui::FocusNode* search = p.searchFocus;
    return LayoutBuilder{.key = "browser-grid", .builder = [this, products, counts, labels, onAdd, dark, inset, search](BuildContext&, const Constraints& c) -> Node {
      // The 24 is the left and right padding of 12 each given to the grid below, so a width of
      // 1000 leaves 976 for the cards. Change the two together. The clamp keeps a very narrow area
      // from giving a negative width.
      const TerminalProductGrid layout = terminalProductGridDelegate(std::max(0.0, c.maxWidth - 24));
      // The arrow keys step by this number to change rows, so it is kept at 1 or more.
      const int columns = std::max(1, layout.columns);
      // The cards are one Tab stop; the arrow keys move among them, a row at a time up and down, and up from
      // the first row goes back to the search field.
      KeyHandler arrows = gridKeys(gridNode_, columns, [search] {
        if (search) search->requestFocus();
      });
      return Focus{.node = &gridNode_, .canRequestFocus = false, .skipTraversal = true, .oneTabStop = true, .onKey = std::move(arrows),
                   .child = LazyGrid{.itemCount = static_cast<int>(products->size()),
                      .itemBuilder = [products, counts, labels, onAdd, dark](BuildContext&, int index) -> Node {
                        const Product& product = *(*products)[static_cast<std::size_t>(index)];
                        double count = 0;
                        std::optional<std::string> unavailable;
                        // Without an id a product cannot be matched to the cart or to a dish, so
                        // its card shows no quantity and no label.
                        if (product.id) {
                          if (auto it = counts->find(*product.id); it != counts->end()) count = it->second;
                          if (auto it = labels->find(*product.id); it != labels->end()) unavailable = it->second;
                        }
                        // The tap may come long after this builder has run, so the handler owns a
                        // whole product instead of a pointer into the list.
                        const Product copy = product;
                        // Keyed by id, so that a card is still recognised as the same product
                        // after a sort or filter moves it. The index serves products without an
                        // id.
                        return TerminalProductCard{.key = product.id ? Key(*product.id) : Key(index),
                                                   .product = product.toJson(),
                                                   .dark = dark,
                                                   .onAdd = [onAdd, copy] {
                                                     if (onAdd) onAdd(copy);
                                                   },
                                                   .checkStock = true,
                                                   .cartQuantity = count,
                                                   .unavailableLabel = std::move(unavailable)};
                      },
                      .crossAxisCount = layout.columns,
                      .mainAxisExtent = layout.tileHeight,
                      .mainAxisSpacing = layout.spacing,
                      .crossAxisSpacing = layout.spacing,
                      .padding = EdgeInsets::only(12, 12, 12, 12 + inset)}};
    }};
  }

  // Holds the cards: the arrow keys move among the focusable ones below it.
  ui::FocusNode gridNode_{"till-product-grid"};
  // Kept across builds so that its sort order can be reused; a fresh one per build would sort each
  // time.
  BrowserProducts products_;
  ProductList derivedFrom_;
  // False until the first derivation, so that the default derivedFrom_ is not mistaken for a list
  // already worked through.
  bool derivedKnown_ = false;
  std::vector<Category> derived_;
};

}  // namespace

ui::Node ProductBrowser::build(ui::BuildContext&) const { return ui::view<ProductBrowserView>(*this, key); }

// Draws a scan message as a pill, red with an error icon or green with a check.
ui::Node BarcodeFlashBadge::build(ui::BuildContext&) const {
  using namespace ui;
  const Color color = isError ? Color::argb(0xFFDC2626) : Color::argb(0xFF16A34A);
  return CrossFade{.duration = 200ms,
                   .child = Box{.key = Key(message),
                                .padding = EdgeInsets::symmetric(14, 8),
                                .color = color,
                                .radius = BorderRadius::all(999),
                                .shadows = {Shadow{.color = Color::argb(0x33000000), .offset = {0, 2}, .blur = 8}},
                                .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = isError ? "error" : "check_circle", .size = 18, .color = kWhite},
                                                          Text{.text = message, .style = {.size = 13, .weight = 600, .color = kWhite}}}}}};
}

// Returns the selected id and the ids below it at any depth. It first gathers parent-to-child
// links, then walks them from the selection. With 2 under 1 and 3 under 2, selecting 1 gives {1,
// 2, 3} and selecting 3 gives {3}. An id that is not in the list gives just itself.
std::set<std::int64_t> categoryIdsWithDescendants(std::int64_t selectedId, const std::vector<Category>& categories) {
  std::multimap<std::int64_t, std::int64_t> childrenOf;
  // The list may be flat (each with its parent) or a tree (each with its children): both are read.
  std::deque<const Category*> pending;
  for (const Category& category : categories) pending.push_back(&category);
  while (!pending.empty()) {
    const Category* category = pending.front();
    pending.pop_front();
    // A link needs both ids. The same link may be recorded twice when a child is named by its
    // parent and also names it; the set in the walk below absorbs that.
    if (category->id && category->parent && category->parent->id) childrenOf.emplace(*category->parent->id, *category->id);
    if (category->children) {
      for (const Category& child : *category->children) {
        if (category->id && child.id) childrenOf.emplace(*category->id, *child.id);
        pending.push_back(&child);
      }
    }
  }
  std::set<std::int64_t> ids{selectedId};
  std::deque<std::int64_t> walk{selectedId};
  while (!walk.empty()) {
    const std::int64_t id = walk.front();
    walk.pop_front();
    auto [from, to] = childrenOf.equal_range(id);
    for (auto it = from; it != to; ++it) {
      // An id is queued only on its first insertion, so repeated links cost nothing more and a
      // loop, such as 1 under 2 under 1, still ends.
      if (ids.insert(it->second).second) walk.push_back(it->second);
    }
  }
  return ids;
}

// Lists each category once, in the order in which the products first mention it, taking the
// details from that first product. Products without a category id add nothing, and categories that
// no product uses are absent.
std::vector<Category> categoriesFromProducts(const ProductList& products) {
  std::vector<Category> categories;
  std::set<std::int64_t> seen;
  for (const Product& product : products) {
    if (!product.category || !product.category->id) continue;
    if (seen.insert(*product.category->id).second) categories.push_back(*product.category);
  }
  return categories;
}

// Adds up the lines of the same product: one line of 2 and another of 1.5 give 3.5. Lines whose
// product has no id are skipped, as no card could look them up.
std::map<std::int64_t, double> cartQuantities(const std::vector<CartItem>& items) {
  std::map<std::int64_t, double> quantities;
  for (const CartItem& item : items) {
    if (item.product.id) quantities[*item.product.id] += item.quantity;
  }
  return quantities;
}

// Puts full opacity in front and keeps the low 32 bits. "#10B981" is read as FF10B981. With eight
// digits, "#8010B981" becomes FF8010B981, whose low 32 bits are 8010B981, so the alpha given in
// the text wins. A character that is neither a hex digit nor "#", a space included, gives the
// accent blue.
std::uint32_t categoryColorValue(const std::string& color) {
  std::string digits = "FF";
  for (char c : color) {
    if (c != '#') digits += c;
  }
  std::uint64_t value = 0;
  // Read as one hexadecimal number; only its lowest 32 bits count.
  for (char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0xFF2564EBu;
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

// Reduces the sort setting to the three keys used here; an empty or unknown one becomes "name".
std::string browserSortKey(const std::string& sortBy) {
  return sortBy == "price" || sortBy == "stock" ? sortBy : std::string("name");
}

namespace {

// Whether the sorted order of `before` holds for `after`: the same places, each product the same one (a
// list made from the other shares the products it kept) or with the same sort key (a stock patch keeps
// the names and prices).
bool sameOrder(const ProductList& before, const ProductList& after, const std::string& key) {
  // The cheap answer for a rebuild with an unchanged list; the loop below is for a list that was
  // replaced.
  if (before.sameAs(after)) return true;
  if (before.size() != after.size()) return false;
  for (std::size_t at = 0; at < after.size(); ++at) {
    const Product& a = before[at];
    const Product& b = after[at];
    if (&a == &b) continue;
    if (a.id != b.id) return false;
    // Only the key in use is compared. A stock change from 5 to 4 keeps an order by name or price
    // but ends one by stock.
    if (key == "name" ? a.name != b.name : key == "price" ? a.sellPrice() != b.sellPrice() : a.sellStock() != b.sellStock())
      return false;
  }
  return true;
}

}  // namespace

// Sorts, filters, then merges the two. The sort is cached as positions in the list rather than
// pointers, so it can carry over to a new list that sameOrder accepts. The result points into
// `sellable` and is rewritten by the next call.
const std::vector<const Product*>& BrowserProducts::shown(const ProductList& sellable, const ProductBrowserQuery& query) {
  const std::string key = browserSortKey(query.sortBy);
  if (!sorted_ || sortedBy_ != key || !sameOrder(sortedList_, sellable, key)) {
    order_.resize(sellable.size());
    // Starts again from the list's own order, which is what lets the check below notice a list
    // already sorted by name.
    for (std::size_t at = 0; at < order_.size(); ++at) order_[at] = at;
    if (key == "name") {
      // Character code by character code: no locale rules. A list already in that order (the till's
      // catalogue comes by name) is looked over once instead of sorted.
      const auto byName = [&](std::size_t a, std::size_t b) { return sellable[a].name < sellable[b].name; };
      if (!std::is_sorted(order_.begin(), order_.end(), byName)) std::sort(order_.begin(), order_.end(), byName);
    } else {
      // Each product's key is worked out once.
      std::vector<double> keys(sellable.size());
      for (std::size_t at = 0; at < keys.size(); ++at) {
        // Stock is negated so that one ascending sort serves both keys: stocks of 3 and 10 become
        // -3 and -10, which puts the 10 first.
        keys[at] = key == "price" ? sellable[at].sellPrice() : -sellable[at].sellStock();
      }
      std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    }
    sortedBy_ = key;
    sorted_ = true;
  }
  // Replaced even when the order was kept, so that the next comparison is made against the newest
  // list and can stop early at the products the two share.
  sortedList_ = sellable;

  const std::string needle = trimText(query.searchQuery);
  std::optional<std::set<std::int64_t>> categories;
  // A search covers the whole list: a chosen category narrows the result only while the trimmed
  // search is empty. If the caller gave no categories, they are taken from the products, which
  // then supply whatever parent links exist.
  if (query.selectedCategoryId && needle.empty()) {
    categories = categoryIdsWithDescendants(*query.selectedCategoryId,
                                            query.categories ? *query.categories : categoriesFromProducts(sellable));
  }
  const std::vector<std::size_t>& matches = filter_.filter(sellable, needle, categories);
  shown_.clear();
  // As many matches as products means that nothing was filtered out, so the sorted order is used
  // without marking.
  if (matches.size() == sellable.size()) {
    for (std::size_t at : order_) shown_.push_back(&sellable[at]);
    return shown_;
  }
  // The matches are positions in the list, not in sorted order. Marking them and then walking
  // order_ gives a sorted result without a second sort: with order_ {2, 0, 1} and matches {0, 2},
  // the products at 2 and 0 are shown, in that order.
  keep_.assign(sellable.size(), 0);
  for (std::size_t at : matches) keep_[at] = 1;
  for (std::size_t at : order_) {
    if (keep_[at]) shown_.push_back(&sellable[at]);
  }
  return shown_;
}
