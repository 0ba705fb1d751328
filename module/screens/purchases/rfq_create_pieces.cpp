/*
 * Supplies the parts of the form that makes a request for quotation: line drafts, input checks,
 * the request body, the cards, and the dialogs that pick a product or suppliers. The text
 * controllers in each `RfqLineDraft` are the shared state: a line card edits them in place through
 * a pointer and reports through `onChanged`, the checks read the same text, and
 * `buildRfqRequestBody` collects the drafts through `toPayload`. A picker dialog reports through
 * `onClosed`, which closes the popup with a value that the awaiting `show...` function returns. An
 * empty result there means that nothing was chosen.
 */
#include "screens/purchases/rfq_create_pieces.hpp"

#include <cmath>
#include <ctime>

#include "core/utils/business_locale.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "data/services/failure_text.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/rfq_item_import_reading.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

}  // namespace

// The quantity does not count: `clear` sets it to "1", so an untouched line has one too. A line
// with quantity 5 but no product, cost or notes is still empty.
bool RfqLineDraft::isEmpty() const {
  return !productId && trimView(targetCost.text()).empty() && trimView(notes.text()).empty();
}

void RfqLineDraft::useProduct(const Product& product) {
  productId = product.id;
  // A variant belongs to the product it was chosen from, so the choice cannot outlive a change of
  // product.
  variantId.reset();
  productLabel = product.name;
  unitLabel = product.formattedUnit();
  variants.clear();
  for (const auto& variant : product.variants) {
    // Inactive variants are left out here, so the card never offers them. If none is left, the
    // card shows no variant field.
    if (variant.isActive) variants.push_back(variant);
  }
  // A cost the user typed wins over the product's. With 10 typed, choosing a product that costs 8
  // leaves 10; had the 10 been filled in from an earlier product, it would become 8.
  if (!trimView(targetCost.text()).empty() && !targetFromProduct) return;
  if (product.costPrice > 0) {
    targetCost.setText(typedNumberText(product.costPrice));
    // Set after the text, so that it ends up true even if changing the text runs the cost field's
    // handler, which resets it.
    targetFromProduct = true;
  } else {
    // The new product has no cost price, so one filled in from the previous product must not stay
    // behind as if it were this one's.
    targetCost.clear();
    targetFromProduct = false;
  }
}

// Empties the line but keeps its `key`, on which the card's widget keys are built, so it remains
// the same line on screen.
void RfqLineDraft::clear() {
  productId.reset();
  variantId.reset();
  productLabel.clear();
  unitLabel = "unit";
  variants.clear();
  quantity.setText("1");
  targetCost.clear();
  notes.clear();
  targetFromProduct = false;
}

json RfqLineDraft::toPayload() const {
  json item = json::object();
  // The 0 only stands in for a missing product; `buildRfqRequestBody` leaves such lines out before
  // it gets here.
  item["product_id"] = productId.value_or(0);
  // No variant chosen, the "Default" option in the card, means that the field is absent, not null.
  if (variantId) item["variant_id"] = *variantId;
  item["quantity"] = quantityValue();
  // A target of 0 passes `rfqTargetCostError` but is not sent: it counts as no target, like a
  // blank field.
  if (targetCostValue() > 0) item["target_unit_cost"] = targetCostValue();
  const std::string noteText = trimText(notes.text());
  if (!noteText.empty()) item["notes"] = noteText;
  return item;
}

std::optional<std::string> rfqQuantityError(const std::string& text) {
  // Text that cannot be read as a number counts as 0, so a blank field, "abc", "0" and "-1" all
  // get the same message.
  if (readTypedNumber(text).value_or(0) <= 0) return std::string("Quantity must be greater than 0");
  return std::nullopt;
}

std::optional<std::string> rfqTargetCostError(const std::string& text) {
  // The target cost is optional, so blank text has to pass before the number is read; otherwise it
  // would be refused as invalid.
  if (trimView(text).empty()) return std::nullopt;
  const auto value = readTypedNumber(text);
  // Text that is no number is refused rather than left out of the request without a word.
  if (!value) return std::string("Enter a valid cost");
  // Zero is accepted; only values below it are refused.
  if (*value < 0) return std::string("Cost cannot be negative");
  return std::nullopt;
}

// Reports one problem at a time, suppliers first: with 0 suppliers and 0 lines the user is asked
// for suppliers, and for items only after that is mended. The second count is of lines with a
// product, because the others are not sent.
std::optional<std::string> rfqSaveProblem(std::size_t supplierCount, std::size_t linesWithProduct) {
  if (supplierCount == 0) return std::string("Select at least one supplier to invite.");
  if (linesWithProduct == 0) return std::string("Add at least one item to request quotes for.");
  return std::nullopt;
}

json buildRfqRequestBody(const RfqRequestDraft& draft, const std::vector<const RfqLineDraft*>& lines) {
  json body = json::object();
  // The title is sent even when it is empty after trimming, unlike the terms and notes, which are
  // left out when blank. This function checks nothing itself.
  body["title"] = trimText(draft.title);
  // The wire format is the ISO date; `rfqDayText` is for display and follows the business locale,
  // so the two must not be swapped.
  body["due_date"] = formatIsoDate(draft.dueDate);
  body["supplier_ids"] = draft.supplierIds;
  const std::string terms = trimText(draft.terms);
  if (!terms.empty()) body["terms"] = terms;
  const std::string notes = trimText(draft.notes);
  if (!notes.empty()) body["notes"] = notes;
  body["share_target_prices"] = draft.shareTargetPrices;
  json items = json::array();
  for (const RfqLineDraft* line : lines) {
    // Lines without a product are skipped silently, even if they hold a cost or notes. If no line
    // has one, "items" is still present as an empty array.
    if (line->productId) items.push_back(line->toPayload());
  }
  body["items"] = std::move(items);
  return body;
}

// Moves the present moment by `days` times 24 hours and then takes the local day, so 0 gives today
// and a negative count a past day.
Date rfqLocalDayFromNow(int days) { return localDayOf(currentTimestamp() + std::chrono::hours(24) * days); }

std::string rfqDayText(Date day) {
  return BusinessLocale::date(day);
}

ui::Node RfqSection::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  Node heading = Row{.gap = 10, .children = {Icon{.name = icon, .size = 20, .color = theme.colors.primary},
                                              Expanded{.child = Text{.text = title, .style = {.size = 15, .weight = 700}}}}};
  // Copied into a local because the layout builder runs later and must not reach back into this
  // object.
  const Node action = trailing;
  // Narrow cards put the trailing control under the title, so the title keeps its words whole.
  Node header = LayoutBuilder{.builder = [heading, action](BuildContext&, const Constraints& c) -> Node {
    if (!action) return heading;
    // The limit is on the width the heading is given, not on the window: at 519 the control goes
    // below the title, at 520 beside it.
    if (c.maxWidth < 520) {
      return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {heading, Align{.alignment = alignment::centerRight, .child = action}}};
    }
    return Row{.gap = 10, .children = {Expanded{.child = heading}, action}};
  }};
  return Box{.key = key,
             .color = dark ? Color::rgb(0x1E293B) : theme.colors.surface,
             .border = {theme.dividerColor, 1},
             .radius = BorderRadius::all(12),
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min,
                             .children = {Box{.padding = EdgeInsets::symmetric(16, 12), .child = header},
                                          Divider{.thickness = 1, .space = 1, .color = theme.dividerColor},
                                          Box{.padding = EdgeInsets::all(16), .child = child}}}};
}

ui::Node RfqLineCard::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  // A plain pointer that the handlers below keep as well, so the draft must outlive the card and
  // stay at the same address while the card is shown.
  RfqLineDraft* draft = line;
  // Part of every widget key below, which keeps the fields of one line apart from those of
  // another; two drafts on the form must therefore not share a `key`.
  const std::string id = std::to_string(draft->key);
  const auto changed = onChanged;
  Node product = Row{
      .gap = 6,
      .children = {Expanded{.child = Tappable{.key = Key("rfq-line-product-" + id),
                                              .onTap = onPickProduct,
                                              .label = "Product",
                                              .child = Box{.padding = EdgeInsets::symmetric(12, 12),
                                                           .border = {theme.dividerColor, 1},
                                                           .radius = BorderRadius::all(8),
                                                           .child = Row{.gap = 8,
                                                                        .children = {Icon{.name = "inventory_2", .size = 18, .color = theme.colors.onSurfaceVariant},
                                                                                     Expanded{.child = Column{
                                                                                                  .mainAxisSize = MainAxisSize::min,
                                                                                                  .children = {Text{.text = "Product", .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                                                                                                               Text{.text = draft->productId ? draft->productLabel : std::string("Tap to select a product"),
                                                                                                                    .maxLines = 1}}}}}}}}},
                   QuickAddButton{.key = Key("rfq-line-add-product-" + id), .tooltip = "Add a new product", .onPressed = onCreateProduct, .size = 36}}};
  // Stays empty when the product has no variants to offer; both layouts below then leave out its
  // place altogether.
  Node variant;
  if (!draft->variants.empty()) {
    // The option without a value lets the user go back to no variant, which `toPayload` expresses
    // by leaving out "variant_id".
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "Default"}};
    for (const auto& v : draft->variants) {
      options.push_back({.value = std::to_string(v.id), .label = v.name, .searchText = v.name + " " + v.sku});
    }
    std::optional<std::string> chosen;
    if (draft->variantId) chosen = std::to_string(*draft->variantId);
    variant = SearchableDropdownField{.key = Key("rfq-line-variant-" + id), .options = std::move(options), .value = chosen,
                                      .onChanged = [draft, changed](const std::optional<std::string>& value) {
                                        // The number can be parsed back because the option values
                                        // were written from variant ids by `std::to_string` above;
                                        // an option with any other text would make `std::stoll`
                                        // throw.
                                        draft->variantId = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt;
                                        if (changed) changed();
                                      },
                                      .labelText = "Variant", .searchHintText = "Search variants"};
  }
  // Errors stay hidden until `showErrors` is set, so a new line is not marked wrong before the
  // user has filled it in. An empty string stands for no error.
  const std::string quantityError = showErrors ? rfqQuantityError(draft->quantity.text()).value_or("") : std::string();
  const std::string costError = showErrors ? rfqTargetCostError(draft->targetCost.text()).value_or("") : std::string();
  Node quantity = TextField{.key = Key("rfq-line-quantity-" + id), .controller = &draft->quantity, .label = "Quantity",
                            .error = quantityError,
                            .suffix = Text{.text = draft->unitLabel, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                            .onChanged = [changed](const std::string&) { if (changed) changed(); }};
  Node clearCost;
  // Decided when the card is built, so the button appears after the first typed character only if
  // `onChanged` leads to a rebuild.
  if (!draft->targetCost.text().empty()) {
    clearCost = IconButton{.key = Key("rfq-line-clear-cost-" + id), .icon = "close",
                           .onPressed = [draft, changed] {
                             draft->targetCost.clear();
                             // The cost field is now empty and owned by nobody, so the next
                             // product chosen fills in its own cost price.
                             draft->targetFromProduct = false;
                             if (changed) changed();
                           },
                           .tooltip = "Clear target cost", .size = 28};
  }
  const std::string prefix = PriceFormatter::inputPrefix();
  Node cost = TextField{.key = Key("rfq-line-cost-" + id), .controller = &draft->targetCost, .label = "Target Cost (optional)",
                        .helper = draft->targetFromProduct ? std::string("Product cost price") : std::string(),
                        .error = costError,
                        .prefix = prefix.empty() ? Node{} : Node(Text{.text = prefix}),
                        .suffix = clearCost,
                        .onChanged = [draft, changed](const std::string&) {
                          // Any edit makes the cost the user's own: the "Product cost price"
                          // helper goes away, and `useProduct` will no longer overwrite the figure
                          // unless the field is emptied.
                          draft->targetFromProduct = false;
                          if (changed) changed();
                        }};
  // Has no `onChanged`, unlike the quantity and cost: typed notes reach the draft through the
  // controller, but the card's owner is not told of them.
  Node notes = TextField{.key = Key("rfq-line-notes-" + id), .controller = &draft->notes, .label = "Line Notes", .prefixIcon = "short_text"};
  Node remove = IconButton{.key = Key("rfq-line-remove-" + id), .icon = "delete_outline", .onPressed = onRemove, .tooltip = "Remove line",
                           .color = Color::rgb(0xEF4444)};
  const bool hasVariant = static_cast<bool>(variant);
  // Captures copies of the finished fields, because the builder runs at layout time, after this
  // method has returned, and may run again when the width changes.
  Node content = LayoutBuilder{.builder = [=](BuildContext&, const Constraints& c) -> Node {
    // On a wide card the shares are 4:2:2:2 with a variant, so the product gets 4 of 10 parts of
    // the shared width; without one they are 4:2:2 and it gets half. The notes take a line of
    // their own below.
    if (c.maxWidth >= 760) {
      Nodes row{Expanded{.flex = 4, .child = product}};
      if (hasVariant) row.push_back(Expanded{.flex = 2, .child = variant});
      row.push_back(Expanded{.flex = 2, .child = quantity});
      row.push_back(Expanded{.flex = 2, .child = cost});
      row.push_back(remove);
      return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)}, notes}};
    }
    // Narrower than 760, the remove button moves up beside the product, the variant gets a full
    // row, and quantity and cost share one.
    Nodes rows{Row{.gap = 6, .children = {Expanded{.child = product}, remove}}};
    if (hasVariant) rows.push_back(variant);
    rows.push_back(Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.child = quantity}, Expanded{.child = cost}}});
    rows.push_back(notes);
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  }};
  return Box{.key = key,
             .padding = EdgeInsets::all(12),
             .color = dark ? Color::rgb(0x0F172A) : theme.colors.background,
             .border = {theme.dividerColor, 1},
             .radius = BorderRadius::all(10),
             .child = content};
}

// ---- product picker ----

void RfqProductPickerDialogView::initState() {
  searchListener_ = query_.addListener([this] {
    // The controller may notify without a change of text, and such a call must not start another
    // search.
    if (query_.text() == lastQuery_) return;
    lastQuery_ = query_.text();
    const std::string query = lastQuery_;
    // The search is handed to `delay_` instead of being started at once, and the dialog may be
    // closed before it runs, hence the check of `alive` first. The query is copied so that the
    // delayed call has its own text.
    delay_.call([this, query, alive = lifetime()] {
      if (alive.alive()) ui::spawnFor(*this, search(query), "searching products");
    });
  });
  // An empty query loads the first products, so the list is filled before anything is typed.
  ui::spawnFor(*this, search(std::string()), "searching products");
}

void RfqProductPickerDialogView::dispose() {
  // Stops a waiting search before the view goes away; a search already running is covered by the
  // `alive` check after its wait.
  delay_.cancel();
  // A negative id means that no listener was registered, so there is nothing to remove.
  if (searchListener_ >= 0) query_.removeListener(searchListener_);
}

async::Task<void> RfqProductPickerDialogView::search(std::string query) {
  const auto alive = lifetime();
  const auto fetch = props().fetch;
  setState([&] {
    loading_ = true;
    // The previous failure is dropped as a new search starts, so an old error does not come back
    // once loading ends.
    failure_.reset();
  });
  if (!fetch) co_return;
  std::optional<ProductPage> page;
  std::string failure;
  try {
    // Asks for page 1 only. Products beyond it are reached by narrowing the query, as the dialog
    // has no way to load more.
    page = co_await fetch(query, 1);
  } catch (const std::exception& error) {
    // Kept in a local for now: members may be written only after the check below has shown that
    // the dialog still exists.
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  setState([&] {
    loading_ = false;
    // A failed search leaves `products_` as it was, but `build` looks at the failure first, so the
    // old rows are not shown as results of the new query.
    if (page) {
      products_ = std::move(page->results);
    } else {
      failure_ = failure;
    }
  });
}

ui::Node RfqProductPickerDialogView::build(ui::BuildContext& context) {
  const Theme& theme = context.theme();
  const auto closed = props().onClosed;
  Node area;
  // The order matters: loading hides both an earlier list and an empty one, and "No products
  // found" appears only after a search that succeeded.
  if (loading_) {
    area = Center{.child = CircularProgress{.key = "rfq-picker-loading"}};
  } else if (failure_) {
    area = Center{.child = Text{.key = "rfq-picker-failure", .text = "Could not load products: " + *failure_,
                                .style = {.color = Color::rgb(0xEF4444)}, .align = TextAlign::center}};
  } else if (products_.empty()) {
    area = Center{.child = Text{.text = "No products found", .style = {.color = theme.colors.onSurfaceVariant}}};
  } else {
    Nodes rows;
    for (const auto& product : products_) {
      std::string subtitle = product.formattedUnit();
      // A cost price of 0 counts as unknown and is not shown, in line with `useProduct`, which
      // does not fill it in either.
      if (product.costPrice > 0) subtitle += " · Cost " + PriceFormatter::format(product.costPrice);
      // The handler holds its own copy of the product, because `products_` is replaced by the next
      // search while the row may still be on screen.
      rows.push_back(Tappable{.key = Key("rfq-pick-" + std::to_string(product.id.value_or(0))),
                              .onTap = [closed, product] { if (closed) closed(product); },
                              .label = product.name,
                              .child = Box{.padding = EdgeInsets::symmetric(12, 8),
                                           .child = Column{.crossAxisAlignment = CrossAxisAlignment::start,
                                                           .mainAxisSize = MainAxisSize::min,
                                                           .children = {Text{.text = product.name, .style = {.weight = 600}},
                                                                        Text{.text = subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}});
    }
    area = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)}};
  }
  return AlertDialog{.title = "Select Product",
                     .content = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = {TextField{.key = "rfq-picker-search", .controller = &query_, .hint = "Search by name or barcode",
                                                              .prefixIcon = "search", .autofocus = true},
                                                    Box{.height = 380, .child = area}}},
                     .actions = {Button{.key = "rfq-picker-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                        .onPressed = [closed] { if (closed) closed(std::nullopt); }}}};
}

// ---- supplier multi-select ----

std::vector<SupplierListItem> filterRfqSuppliers(const std::vector<SupplierListItem>& suppliers, const std::string& query) {
  // Trimmed and lowered once, then looked for anywhere in the name or the code: " AC" becomes "ac"
  // and finds the code "PAC-1". A blank query keeps every supplier, and the order of the list is
  // preserved.
  const std::string wanted = lowerText(trimView(query));
  std::vector<SupplierListItem> kept;
  for (const auto& supplier : suppliers) {
    if (wanted.empty() || lowerText(supplier.name).find(wanted) != std::string::npos ||
        lowerText(supplier.supplierCode).find(wanted) != std::string::npos) {
      kept.push_back(supplier);
    }
  }
  return kept;
}

ui::Node RfqSupplierMultiSelectDialogView::build(ui::BuildContext& context) {
  const Theme& theme = context.theme();
  const auto closed = props().onClosed;
  // Filtered anew at each build, which is why the search field's handler needs to do no more than
  // ask for a redraw.
  const auto shown = filterRfqSuppliers(props().suppliers, query_.text());
  Node area;
  if (shown.empty()) {
    area = Center{.child = Text{.text = "No suppliers found", .style = {.color = theme.colors.onSurfaceVariant}}};
  } else {
    Nodes rows;
    for (const auto& supplier : shown) {
      const std::int64_t id = supplier.id;
      Nodes texts{Text{.text = supplier.name, .style = {.weight = 600}}};
      if (!supplier.supplierCode.empty()) texts.push_back(Text{.text = supplier.supplierCode, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
      rows.push_back(Row{.gap = 8,
                         .children = {Checkbox{.key = Key("rfq-supplier-" + std::to_string(id)), .value = _selected.contains(id),
                                               .onChanged = [this, id](bool on) {
                                                 setState([&] {
                                                   if (on) {
                                                     _selected.insert(id);
                                                   } else {
                                                     _selected.erase(id);
                                                   }
                                                 });
                                               }},
                                      Expanded{.child = Column{.mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}}});
    }
    area = Scroll{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)}};
  }
  // A copy taken at build time, shared by the label and the handler, so that "Done (3)" returns
  // just those 3. Each tick calls `setState`, which renews both.
  const OrderedIdSet chosen = _selected;
  return AlertDialog{.title = "Select Suppliers",
                     .content = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = {TextField{.key = "rfq-supplier-search", .controller = &query_, .hint = "Search suppliers",
                                                              .prefixIcon = "search", .onChanged = [this](const std::string&) { setState(); }},
                                                    Box{.height = 380, .child = area}}},
                     .actions = {Button{.key = "rfq-suppliers-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                        .onPressed = [closed] { if (closed) closed(std::nullopt); }},
                                 Button{.key = "rfq-suppliers-done", .label = "Done (" + std::to_string(chosen.size()) + ")",
                                        .onPressed = [closed, chosen] { if (closed) closed(chosen); }}}};
}

async::Task<std::optional<Product>> showRfqProductPicker(ui::BuildContext& context, RfqProductFetch fetch) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 560};
  OverlayBuilder builder = [fetch](BuildContext& c) -> Node {
    // The dialog's own context, not the opener's, so that closing applies to this popup. The
    // pointer is meant for use only while the dialog is open.
    BuildContext* at = &c;
    return view<RfqProductPickerDialogView>(RfqProductPickerDialog{
        .fetch = fetch, .onClosed = [at](std::optional<Product> product) {
          if (product) {
            // The product itself is wrapped, not the optional around it: `std::any` gives a value
            // back only under its exact type, and the call below asks for a `Product`.
            closePopup(*at, std::any(*product));
          } else {
            closePopup(*at);
          }
        }});
  };
  // Waits until the dialog closes; it is empty when the dialog was closed without a product.
  auto chosen = co_await showResponsiveDialog<Product>(context, options, std::move(builder));
  co_return chosen;
}

async::Task<std::optional<OrderedIdSet>> showRfqSupplierPicker(ui::BuildContext& context, std::vector<SupplierListItem> suppliers,
                                                               OrderedIdSet selected) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  // The builder owns copies of the list and the selection, as it is moved into the dialog call and
  // may run more than once.
  OverlayBuilder builder = [suppliers, selected](BuildContext& c) -> Node {
    BuildContext* at = &c;
    return view<RfqSupplierMultiSelectDialogView>(RfqSupplierMultiSelectDialog{
        .suppliers = suppliers, .selected = selected, .onClosed = [at](std::optional<OrderedIdSet> chosen) {
          if (chosen) {
            // An empty set is still passed on as a value; only Cancel takes the branch without
            // one.
            closePopup(*at, std::any(*chosen));
          } else {
            closePopup(*at);
          }
        }});
  };
  auto chosen = co_await showResponsiveDialog<OrderedIdSet>(context, options, std::move(builder));
  co_return chosen;
}
