/*
 * Draws the product picker of a purchase line and keeps its options in step with typing, scrolling
 * and the editor's props. Typed text takes two paths: filter_ narrows the options already held at
 * once, while query_ goes to the server after a pause and its answer replaces them. Requests go
 * through loadPage, which runs one at a time and checks the view's lifetime token after the wait.
 * Options are sorted by the selection mode whenever they are replaced or merged, and choose()
 * closes the list and reports the pick.
 */
#include "screens/purchases/purchase_product_field.hpp"

#include <algorithm>

#include "async/loop.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "ui/lists.hpp"

namespace {

using namespace ui;

constexpr double kRowHeight = 52;

// Only the product's side is lowercased here, so needle must arrive in lower case; "Bolt" would
// find nothing.
bool matches(const Product& product, const std::string& needle) {
  for (const std::string* text : {&product.name, &product.description, &product.sku, &product.barcode}) {
    if (lowerText(*text).find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::vector<Product> PurchaseProductFieldView::ordered(std::vector<Product> products) const {
  return sortPurchaseProducts(std::move(products), props().selectionMode);
}

// Options handed in by the editor stand for page 1, so paging goes on at 2; with none, the first
// request asks for page 1.
void PurchaseProductFieldView::startOver() {
  options_ = props().products ? ordered(*props().products) : std::vector<Product>{};
  hasMore_ = !props().productsLoaded;
  nextPage_ = options_.empty() ? 1 : 2;
}

void PurchaseProductFieldView::initState() {
  startOver();
  if (props().product) text_.setText(props().product->name);
  if (options_.empty()) {
    // Posted so that the load starts after initState has returned; the token covers a view that
    // goes away before the loop gets to it.
    async::Loop::current().post([this, alive = lifetime()] {
      if (alive.alive()) ui::spawnFor(*this, loadPage(true), "loading purchase products");
    });
  }
}

void PurchaseProductFieldView::dispose() { debounce_.cancel(); }

void PurchaseProductFieldView::didUpdateProps(const PurchaseProductField& old) {
  const auto& now = props();
  // Products are compared by id, so a new copy of the same product leaves the user's text alone.
  const auto oldId = old.product ? old.product->id : std::nullopt;
  const auto newId = now.product ? now.product->id : std::nullopt;
  if (oldId != newId) text_.setText(now.product ? now.product->name : std::string());
  if (old.selectionMode != now.selectionMode) {
    query_.clear();
    startOver();
    async::Loop::current().post([this, alive = lifetime()] {
      if (alive.alive()) ui::spawnFor(*this, loadPage(true), "loading purchase products");
    });
    return;
  }
  // The shared pointers are compared, not the lists, so a new list with equal content also counts
  // as a change.
  if (old.products != now.products || old.productsLoaded != now.productsLoaded) {
    // During a search the new list is merged in, since starting over would drop the results held
    // for query_.
    if (!query_.empty()) {
      options_ = ordered(mergeProductCache(options_, now.products ? *now.products : std::vector<Product>{}));
    } else {
      startOver();
    }
  }
}

void PurchaseProductFieldView::scheduleSearch(const std::string& text) {
  const std::string trimmed = trimText(text);
  // Trimmed text can equal the last query, as when a space follows "bolt"; that asks again only if
  // there are no options and no load is running.
  if (trimmed == query_) {
    if (options_.empty() && !loading_) ui::spawnFor(*this, loadPage(true), "searching purchase products");
    return;
  }
  // Set before the pause ends, because loadPage reads query_ when the debouncer fires.
  query_ = trimmed;
  debounce_.call([this, alive = lifetime()] {
    if (alive.alive()) ui::spawnFor(*this, loadPage(true), "searching purchase products");
  });
}

async::Task<void> PurchaseProductFieldView::loadPage(bool reset) {
  if (loading_) co_return;
  if (!reset && !hasMore_) co_return;
  const auto alive = lifetime();
  // With no query and the full list held, the props answer by themselves and no request goes out.
  if (reset && query_.empty() && props().productsLoaded) {
    setState([&] {
      options_ = props().products ? ordered(*props().products) : std::vector<Product>{};
      nextPage_ = options_.empty() ? 1 : 2;
      hasMore_ = false;
    });
    co_return;
  }
  // Page and query are fixed before the wait, as typing can change query_ while the request is
  // out.
  const int page = reset ? 1 : nextPage_;
  const std::string query = query_;
  PurchaseProductFetch fetch = props().fetchPage;
  if (!fetch) co_return;
  // Set after the fetch check, so a field without fetchPage does not stay marked as loading.
  setState([&] { loading_ = true; });
  std::optional<PurchaseProductPage> answer;
  try {
    answer = co_await fetch(query, page);
  } catch (const std::exception&) {
    // The field keeps its options; the next scroll or search tries again.
  }
  if (!alive.alive()) co_return;
  // A failed load leaves nextPage_ and hasMore_ as they were: if page 2 fails, the next scroll
  // asks for page 2 again. A reset replaces the options; a later page is merged and the whole list
  // sorted anew, so its rows can land above ones already seen.
  setState([&] {
    loading_ = false;
    if (!answer) return;
    options_ = reset ? ordered(std::move(answer->products)) : ordered(mergeProductCache(options_, answer->products));
    nextPage_ = page + 1;
    hasMore_ = answer->hasMore;
  });
}

void PurchaseProductFieldView::choose(const Product& product) {
  // Copied because the reference can lie in a row's tap closure, which a rebuild may replace
  // before the callback runs.
  const Product chosen = product;
  setState([&] {
    open_ = false;
    filter_.clear();
    text_.setText(chosen.name);
  });
  if (props().onProductSelected) props().onProductSelected(chosen);
}

std::vector<Product> PurchaseProductFieldView::shownOptions() const {
  if (filter_.empty()) return options_;
  std::vector<Product> shown;
  for (const auto& product : options_) {
    if (matches(product, filter_)) shown.push_back(product);
  }
  return shown;
}

Node PurchaseProductFieldView::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto& p = props();
  const std::string name = p.name;
  const std::string error = p.showErrors && !p.product ? std::string("Select a product") : std::string();
  Node field = TextField{.key = Key(name),
                         .controller = &text_,
                         .label = "Product, description or barcode",
                         .error = error,
                         .suffix = QuickAddButton{.key = Key(name + "-add"), .tooltip = "Add product", .onPressed = p.onQuickCreate, .size = 36},
                         .prefixIcon = "search",
                         .onChanged = [this](const std::string& text) {
                           // The local filter and the server query get the same text: " Bolt M8 "
                           // becomes "bolt m8" for both.
                           const std::string lowered = lowerText(trimText(text));
                           setState([&] {
                             filter_ = lowered;
                             open_ = true;
                           });
                           scheduleSearch(lowered);
                         }};
  Nodes column{field};
  if (open_) {
    // Held by shared pointer so that the row builder, which outlives this call, keeps the same
    // rows that the count below was taken from.
    auto shown = std::make_shared<std::vector<Product>>(shownOptions());
    // While loading, one extra row holds the spinner: 20 options give 21 rows and index 20 draws
    // it.
    const int rows = static_cast<int>(shown->size()) + (loading_ ? 1 : 0);
    Node body;
    if (rows == 0) {
      body = Box{.padding = EdgeInsets::all(14),
                 .child = Text{.text = "No products found", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}};
    } else {
      const Color amber = Color::rgb(0xF59E0B);
      const Color muted = theme.colors.onSurfaceVariant;
      const Color hover = theme.colors.primary.withOpacity(0.06);
      // Two rows make a panel 104 high; six would make 312, so the height stays at 280 and the
      // list scrolls.
      body = SizedBox{
          .height = std::min(280.0, rows * kRowHeight),
          .child = LazyList{.itemCount = rows,
                            .itemBuilder = [this, shown, name, amber, muted, hover](BuildContext&, int index) -> Node {
                              if (index >= static_cast<int>(shown->size())) {
                                return Center{.child = CircularProgress{.size = 18, .strokeWidth = 2}};
                              }
                              const Product& product = (*shown)[static_cast<std::size_t>(index)];
                              Nodes row;
                              if (needsRestock(product)) row.push_back(Icon{.name = "warning_amber", .size = 18, .color = amber});
                              row.push_back(Expanded{.child = Column{
                                                         .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = product.name, .style = {.size = 13, .weight = 600}, .maxLines = 1},
                                                                      Text{.text = purchaseProductFacts(product), .style = {.size = 11, .color = muted},
                                                                           .maxLines = 1}}}});
                              row.push_back(Text{.text = PriceFormatter::format(product.costPrice), .style = {.size = 12}});
                              return Tappable{.key = Key(name + "-option-" + std::to_string(product.id.value_or(0))),
                                              .onTap = [this, product] { choose(product); },
                                              .label = product.name,
                                              .hoverColor = hover,
                                              .child = Box{.padding = EdgeInsets::symmetric(12, 6), .child = Row{.gap = 8, .children = std::move(row)}}};
                            },
                            .itemExtent = kRowHeight,
                            .onNearEnd = [this] {
                              // Checked before spawning so that repeated scroll events do not
                              // start tasks that loadPage would end at once.
                              if (hasMore_ && !loading_) ui::spawnFor(*this, loadPage(false), "paging purchase products");
                            },
                            .nearEndItems = 3}};
    }
    column.push_back(Align{.alignment = alignment::topLeft,
                           .child = Box{.maxWidth = 520,
                                        .color = theme.colors.surface,
                                        .border = {theme.colors.outline, 1},
                                        .radius = BorderRadius::all(10),
                                        .shadows = {Shadow{.color = Color::argb(0x1F000000), .offset = {0, 2}, .blur = 8}},
                                        .clip = true,
                                        .child = body}});
  }
  return Focus{.node = &group_,
               .canRequestFocus = false,
               .skipTraversal = true,
               .onKey = [this](const KeyEvent& event) {
                 // Escape is taken only while the list is open; otherwise it is left for whatever
                 // encloses the field.
                 if (event.kind == KeyEventKind::down && event.key == keys::escape && open_) {
                   setState([&] { open_ = false; });
                   return KeyResult::handled;
                 }
                 return KeyResult::ignored;
               },
               .onFocusChange =
                   [this](bool focused) {
                     setState([&] {
                       // Focus alone does not open the list when a product is chosen and the text
                       // is not empty; an empty text or no product does. Losing focus closes it.
                       open_ = focused && (open_ || text_.text().empty() || !props().product);
                     });
                   },
               .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(column)}};
}
