/*
 * Shows the form on which a purchase order is entered or edited, and saves it, submitting it for
 * approval if asked. initState posts loadInitialData, which reads warehouses, the edited order and
 * products in an order where one step feeds the next; build shows a skeleton until it ends. Edits
 * change the member state inside setState, and build derives fields and totals from that state.
 * Lines are found by key, because one can be removed while a read runs. Code resuming after an
 * await first checks that the view still lives, and answers for a supplier, warehouse or mode no
 * longer chosen are dropped.
 */
#include "screens/purchases/create_purchase_order_screen.hpp"

#include <algorithm>
#include <set>

#include "core/components/page_states.hpp"
#include "core/widgets/tones.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/saved_or_kept.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/quick_purchase_product.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// An "orderId" in the request opens that order for editing; without one the form starts a new
// order. A "supplierId" chooses the supplier beforehand, and loadOrder replaces it with the
// supplier of the order being edited.
const ScreenRegistration<CreatePurchaseOrderScreen> kCreatePurchaseOrderScreen{
    ScreenModule::purchaseOrders, [](const ScreenRequest& request) {
      return ui::view<CreatePurchaseOrderScreen>(
          CreatePurchaseOrderProps{.id = request.id("orderId"), .supplierId = request.id("supplierId")});
    }};

using tones::kDeepRed;
using tones::kDeepGreen;

// Anything other than "low_only" and "all" reads as "Low stock first", which covers "low_first" as
// well as an unknown mode.
std::string modeName(const std::string& mode) {
  if (mode == "low_only") return "Low stock only";
  if (mode == "all") return "All products";
  return "Low stock first";
}

// The "Purchase Lines" menu of product selection modes, under its button.
struct ModeMenuProps {
  std::string mode = {};
  std::function<void(std::string)> onChosen = {};
};

// The button holds no choice of its own: the label and the tick come from the mode in the props,
// and the chosen mode goes back through onChosen. The parent has to pass the new mode down before
// the button shows it.
class ModeMenuButton final : public StatefulViewOf<ModeMenuProps> {
 public:
  Node build(BuildContext&) override {
    return Button{.key = "po-product-mode", .label = modeName(props().mode), .icon = "tune", .variant = ButtonVariant::text,
                  .onPressed = [this] { ui::spawnFor(*this, open(), "product selection menu"); },
                  .tooltip = "Product selection options"};
  }

 private:
  async::Task<void> open() {
    // Taken before the await, because the view can be closed while the menu is open and neither
    // props nor context may be touched after that.
    const auto alive = lifetime();
    MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = true, .minWidth = 200};
    for (const char* mode : {"low_first", "low_only", "all"}) {
      menu.entries.push_back({.value = mode, .label = modeName(mode), .checked = props().mode == mode});
    }
    const auto chosen = co_await showMenu(context(), menu);
    // An empty answer means the menu was dismissed without a choice, and the current mode stays.
    if (!alive.alive() || !chosen) co_return;
    // The props are read after the menu closes, so the callback is the one from the latest build
    // and not the one from when the menu opened. Choosing the ticked mode again is reported too;
    // changeProductSelectionMode ignores it.
    if (props().onChosen) props().onChosen(*chosen);
  }
};

// Gives an empty node when the price format has no text before the amount, so the field gets no
// blank prefix. moneySuffix does the same for text after the amount.
Node moneyPrefix() {
  const std::string prefix = PriceFormatter::inputPrefix();
  return prefix.empty() ? Node{} : Node(Text{.text = prefix});
}

Node moneySuffix() {
  const std::string suffix = PriceFormatter::inputSuffix();
  return suffix.empty() ? Node{} : Node(Text{.text = suffix});
}

}  // namespace

// ---- start-up ----

void CreatePurchaseOrderScreen::initState() {
  // Both dates are starting values for a new order. loadOrder overwrites the order date, and the
  // expected date only when the order came with one.
  orderDate_ = localDayOf(currentTimestamp());
  expectedDeliveryDate_ = purchaseOrderDefaultExpectedDate(currentTimestamp());
  // Loading waits for a later turn of the loop, since it calls setState and uses the context, and
  // initState is too early for that. The view may be gone before that turn comes, hence the
  // captured lifetime.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) ui::spawnFor(*this, loadInitialData(), "loading the purchase order form");
  });
}

// Fills the form step by step. The warehouse has to be known before the products are read, the
// products before the order's items become lines, and the lines before the last costs are asked
// for. A failure in any step ends the rest, is shown once at the end, and still takes the form out
// of its loading state.
async::Task<void> CreatePurchaseOrderScreen::loadInitialData() {
  const auto alive = lifetime();
  setState([&] { loading_ = true; });
  std::string failure;
  try {
    auto suppliers = loadSuppliers();
    auto warehouses = loadWarehouses();
    co_await std::move(suppliers);
    co_await std::move(warehouses);
    if (!alive.alive()) co_return;
    // Set before loadOrder runs, so for an existing order the supplier stored in it wins over the
    // one from the route.
    supplierId_ = props().supplierId;
    std::optional<PurchaseOrder> order;
    if (isEditing()) {
      // Comes before the product walk because it sets warehouseId_, which every product query
      // carries. Read the other way round, the products would be those of the preselected
      // warehouse and not of the order's own.
      order = co_await loadOrder();
      if (!alive.alive()) co_return;
    }
    std::vector<Product> products = co_await fetchAllProductPages();
    if (!alive.alive()) co_return;
    // These members are written without setState, since the skeleton is still showing; the
    // setState that clears loading_ at the end draws them all at once.
    products_ = std::make_shared<const std::vector<Product>>(std::move(products));
    productsLoaded_ = true;
    ++productsVersion_;
    if (order) {
      lines_.clear();
      for (const auto& item : order->items) {
        auto line = std::make_unique<PurchaseLineDraft>(nextLineKey_++);
        // The product is looked up in the list stored just above and is null when the list does
        // not hold it, so takeOrderItem gets the item together with whatever product details are
        // known.
        line->takeOrderItem(item, productById(item.product));
        lines_.push_back(std::move(line));
      }
    }
    if (supplierId_) {
      // Runs after the lines are filled, because on success it starts loadLastCosts, which
      // collects the product ids from the lines and would find none to ask about before.
      co_await loadSupplierProducts(*supplierId_);
      if (!alive.alive()) co_return;
    }
    // Gives a new order, or one without items, an empty line to type in. removeLine keeps to the
    // same rule by clearing the last line instead of removing it.
    if (lines_.empty()) addLine();
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  if (!failure.empty()) AppSnackBar::showError(context(), "Could not load purchase order form: " + failure);
  setState([&] { loading_ = false; });
}

async::Task<void> CreatePurchaseOrderScreen::loadSuppliers() {
  const auto alive = lifetime();
  SuppliersNotifier& notifier = read(suppliersProvider.notifier());
  // Holds the notifier for the length of the read: the reference alone does not own it, and its
  // state is read after the await. The same pattern is used wherever this file awaits a notifier.
  auto keep = notifier.shared_from_this();
  co_await notifier.loadSuppliers(true);
  if (!alive.alive()) co_return;
  suppliers_ = notifier.state().suppliers;
}

// Reports its own failure and returns normally, unlike loadSuppliers, whose exception reaches
// loadInitialData and ends the loading there. Without warehouses the form can still be filled in,
// as the warehouse is optional.
async::Task<void> CreatePurchaseOrderScreen::loadWarehouses() {
  const auto alive = lifetime();
  WarehousesNotifier& notifier = read(warehousesProvider.notifier());
  auto keep = notifier.shared_from_this();
  std::string failure;
  try {
    co_await notifier.loadWarehouses(true);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  // The notifier can also record a failure in its state without throwing. That counts as a failure
  // only when no warehouses are held; with a list at hand the list is used and the error is passed
  // over.
  if (failure.empty() && notifier.state().error && notifier.state().warehouses.empty()) failure = *notifier.state().error;
  if (!failure.empty()) {
    AppSnackBar::showError(context(), "Could not load warehouses: " + failure);
    co_return;
  }
  warehouses_ = notifier.state().warehouses;
  // Preselects the warehouse marked as default, or the first one if none is marked. With
  // warehouses 4, 9 and 12, of which 9 is the default, 9 is chosen. An empty list leaves the
  // choice at none, which also keeps front() from being called on it.
  if (!warehouseId_ && !warehouses_.empty()) {
    const auto preferred = std::find_if(warehouses_.begin(), warehouses_.end(), [](const WarehouseListItem& w) { return w.isDefault; });
    warehouseId_ = preferred != warehouses_.end() ? preferred->id : warehouses_.front().id;
  }
}

async::Task<std::optional<PurchaseOrder>> CreatePurchaseOrderScreen::loadOrder() {
  const auto alive = lifetime();
  const std::int64_t id = *props().id;
  // Invalidated before it is read, so editing starts from a new read of the order and not from a
  // detail cached by another page.
  invalidate(purchaseOrderDetailProvider(id));
  std::optional<PurchaseOrder> order = co_await read(purchaseOrderDetailProvider(id).future());
  if (!alive.alive() || !order) co_return std::nullopt;
  supplierId_ = order->supplier;
  editingPoNumber_ = order->poNumber;
  orderDate_ = localDayOf(order->orderDate);
  // An order sent without an expected date keeps the default set in initState.
  if (order->expectedDeliveryDateSent) expectedDeliveryDate_ = localDayOf(order->expectedDeliveryDate);
  warehouseId_ = order->warehouse;
  urgency_ = std::string(purchaseOrderUrgencyTable.wire(order->urgency));
  // The cost lives twice, as this number and as the text of its field. The totals and the saved
  // body use the number, the check in save uses the text, so whoever sets one has to set the
  // other, as is done below with shippingCostText_.
  shippingCost_ = order->shippingCost;
  taxAmount_ = order->taxAmount;
  discountPercent_ = order->discountPercent;
  discountAmount_ = order->discountAmount;
  supplierReference_.setText(order->supplierReference.value_or(""));
  shippingMethod_.setText(order->shippingMethod.value_or(""));
  notes_.setText(order->notes.value_or(""));
  internalNotes_.setText(order->internalNotes.value_or(""));
  shippingCostText_.setText(formatPurchaseCost(order->shippingCost));
  co_return order;
}

// ---- products ----

async::Task<PurchaseProductPage> CreatePurchaseOrderScreen::fetchProductPage(std::string search, int page) {
  auto repository = read(productRepositoryProvider);
  // Copied before the await: the answer must be filtered by the mode it was asked with, even if
  // the user has changed the mode in the meantime.
  const std::string mode = productSelectionMode_;
  ProductPageQuery query = purchaseProductQuery(search, page, warehouseId_, mode);
  const ProductPage answer = co_await repository->getProductsPage(std::move(query));
  co_return keptPurchaseProducts(answer, page, mode);
}

async::Task<std::vector<Product>> CreatePurchaseOrderScreen::fetchAllProductPages() {
  const auto alive = lifetime();
  // A page asked after the screen closed is an empty one, which ends the walk.
  std::function<async::Task<PurchaseProductPage>(int)> readPage = [this, alive](int page) -> async::Task<PurchaseProductPage> {
    if (!alive.alive()) co_return PurchaseProductPage{};
    co_return co_await fetchProductPage(std::string(), page);
  };
  const WalkedRows<Product> walked = co_await walkPurchaseProducts(std::move(readPage));
  // After the view has closed the rows go back as they are, because sorting would read a member.
  // Callers check the lifetime themselves and drop them.
  if (!alive.alive()) co_return walked.rows;
  std::vector<Product> all = mergeProductCache({}, walked.rows);
  co_return sortPurchaseProducts(std::move(all), productSelectionMode_);
}

// Puts a new list in place of the old one and never changes the list itself, so a product field
// that shares the old one keeps a stable copy. The version is part of each product field's key,
// which is how the fields notice the change. Callers wrap it in setState.
void CreatePurchaseOrderScreen::setProducts(std::vector<Product> products) {
  products_ = std::make_shared<const std::vector<Product>>(std::move(products));
  ++productsVersion_;
}

// The pointer leads into the current list and must not be kept past the next setProducts or an
// await. Null means no id, or a product the current list does not hold, which can happen to a line
// after the warehouse or mode has changed; callers have to expect it.
const Product* CreatePurchaseOrderScreen::productById(std::optional<std::int64_t> id) const {
  if (!id) return nullptr;
  for (const auto& product : *products_) {
    if (product.id == id) return &product;
  }
  return nullptr;
}

// Empties the list at once, so products of the old mode are not offered while the new ones are
// read. The lines and what was chosen on them stay as they are.
async::Task<void> CreatePurchaseOrderScreen::changeProductSelectionMode(std::string mode) {
  if (mode == productSelectionMode_) co_return;
  const auto alive = lifetime();
  setState([&] {
    productSelectionMode_ = mode;
    productsLoaded_ = false;
    setProducts({});
  });
  try {
    std::vector<Product> products = co_await fetchAllProductPages();
    // Drops an answer that is no longer wanted. If "low_only" is chosen and then "all" before the
    // first walk ends, the first finds "all" in the member, differs from it and leaves the list to
    // the second.
    if (!alive.alive() || mode != productSelectionMode_) co_return;
    setState([&] {
      setProducts(std::move(products));
      productsLoaded_ = true;
    });
  } catch (const std::exception& error) {
    if (alive.alive()) AppSnackBar::showError(context(), "Could not refresh product options: " + failureText(error));
  }
}

// The products offered depend on the warehouse, so the list is emptied and read again as for a
// change of mode. An answer for a warehouse that is no longer the chosen one is dropped. None is a
// valid choice.
async::Task<void> CreatePurchaseOrderScreen::changeWarehouse(std::optional<std::int64_t> warehouseId) {
  if (warehouseId == warehouseId_) co_return;
  const auto alive = lifetime();
  setState([&] {
    warehouseId_ = warehouseId;
    productsLoaded_ = false;
    setProducts({});
  });
  try {
    std::vector<Product> products = co_await fetchAllProductPages();
    if (!alive.alive() || warehouseId_ != warehouseId) co_return;
    setState([&] {
      setProducts(std::move(products));
      productsLoaded_ = true;
    });
  } catch (const std::exception& error) {
    if (alive.alive()) AppSnackBar::showError(context(), "Could not load the warehouse products: " + failureText(error));
  }
}

// Keys come from a counter that only goes up, so the key of a removed line never finds another
// line. Null means the line is gone. Callbacks and coroutines carry the key and look the line up
// again after each await instead of keeping the pointer.
PurchaseLineDraft* CreatePurchaseOrderScreen::line(int key) const {
  for (const auto& own : lines_) {
    if (own->key == key) return own.get();
  }
  return nullptr;
}

async::Task<void> CreatePurchaseOrderScreen::chooseProduct(int key, Product product) {
  PurchaseLineDraft* target = line(key);
  if (!target) co_return;
  setState([&] {
    // The chosen product may come from a searched page and be missing from the list. Merging it in
    // lets productById find it later, when its variants, facts and prices are needed.
    setProducts(mergeProductCache(*products_, {product}));
    applyProductToLine(*target, product, supplierProducts_);
  });
  // Passing the key lets the last cost paid to this supplier replace the unit cost that
  // applyProductToLine has just left in the line.
  co_await loadLastCosts(key);
}

void CreatePurchaseOrderScreen::chooseVariant(int key, std::optional<std::int64_t> variantId) {
  PurchaseLineDraft* target = line(key);
  if (!target) return;
  const Product* product = productById(target->productId);
  setState([&] {
    if (product) {
      applyVariantToLine(*target, *product, variantId, supplierProducts_);
    } else {
      // The product is not in the current list, so there are no details to take a cost or unit
      // from. Only the variant id changes, and the line keeps its cost as typed.
      target->variantId = variantId;
    }
  });
}

async::Task<void> CreatePurchaseOrderScreen::quickCreateProduct(int key) {
  const auto alive = lifetime();
  ProductsNotifier& notifier = read(productsProvider.notifier());
  auto keep = notifier.shared_from_this();
  QuickPurchaseProductOptions options{.warehouseId = warehouseId_};
  const std::optional<Product> created = co_await showQuickCreatePurchaseProduct(context(), notifier, std::move(options));
  if (!alive.alive() || !created || !created->id) co_return;
  // Looked up after the dialog has closed. If the line was removed meanwhile this is null, and the
  // new product still joins the list but fills no line.
  PurchaseLineDraft* target = line(key);
  setState([&] {
    // The new product goes to the front, and an entry with the same id is left out, so the list
    // holds it once. With 5, 8 and 9 in the list and 8 returned, the result is 8, 5, 9.
    std::vector<Product> products{*created};
    for (const auto& product : *products_) {
      if (product.id != created->id) products.push_back(product);
    }
    setProducts(std::move(products));
    if (target) applyProductToLine(*target, *created, supplierProducts_);
  });
  // Made while the server was out of reach, the product is kept on the device under a temporary id.
  showSavedOrKept(context(), OfflineWrites::isTemporaryId(*created->id), "Product added to purchase order");
}

// ---- supplier catalogue and last costs ----

async::Task<void> CreatePurchaseOrderScreen::changeSupplier(std::optional<std::int64_t> supplierId) {
  setState([&] {
    supplierId_ = supplierId;
    supplierProducts_.clear();
    lastCosts_.clear();
  });
  if (supplierId) co_await loadSupplierProducts(*supplierId);
}

async::Task<void> CreatePurchaseOrderScreen::loadSupplierProducts(std::int64_t supplierId) {
  const auto alive = lifetime();
  std::vector<SupplierProduct> active;
  bool loaded = false;
  try {
    std::vector<SupplierProduct> catalogue = co_await read(supplierProductsProvider(supplierId).future());
    for (auto& entry : catalogue) {
      // Inactive entries are left out here, so neither the suggestions nor "Use Supplier Prices"
      // ever see them.
      if (entry.isActive) active.push_back(std::move(entry));
    }
    loaded = true;
  } catch (const std::exception&) {
    // A supplier without a readable catalogue simply offers no suggestions.
  }
  // The supplier may have been changed while the catalogue was read; its own call then fills the
  // list and this answer is dropped.
  if (!alive.alive() || supplierId_ != supplierId) co_return;
  setState([&] { supplierProducts_ = std::move(active); });
  // Started without being awaited, so neither the opening of the form nor a change of supplier
  // waits for the costs. None as the key means no unit cost is overwritten, which keeps the costs
  // of an order being edited as they were saved.
  if (loaded) ui::spawnFor(*this, loadLastCosts(std::nullopt), "loading last supplier costs");
}

// Reads what was last paid for the products on the lines and replaces the whole lastCosts_ map.
// With a key it also writes this supplier's last cost into that line, unless the line was changed
// or removed during the read; without one it only feeds the comparison shown under the lines.
async::Task<void> CreatePurchaseOrderScreen::loadLastCosts(std::optional<int> fillKey) {
  const auto alive = lifetime();
  std::vector<std::int64_t> productIds;
  std::set<std::int64_t> seen;
  for (const auto& own : lines_) {
    // Each product is asked for once, in the order of the lines: lines with products 7, 3 and 7
    // ask for 7 and 3. Lines without a product are passed over.
    if (own->productId && seen.insert(*own->productId).second) productIds.push_back(*own->productId);
  }
  // Without a supplier or a product there is nothing to ask, and costs from an earlier choice must
  // not stay on view.
  if (!supplierId_ || productIds.empty()) {
    setState([&] { lastCosts_.clear(); });
    co_return;
  }
  const std::int64_t supplierId = *supplierId_;
  std::optional<std::string> remembered;
  if (fillKey) {
    // Remembers the cost text from before the read. If it differs afterwards, the user has typed a
    // cost in the meantime and that one is kept.
    if (const auto* fill = line(*fillKey)) remembered = fill->unitCostText.text();
  }
  auto store = read(purchasesRepositoryProvider);
  std::map<std::int64_t, SupplierCostInfo> costs = co_await store->lastSupplierCosts(supplierId, std::move(productIds), editingPoNumber_);
  if (!alive.alive() || supplierId_ != supplierId) co_return;
  setState([&] {
    lastCosts_ = std::move(costs);
    if (!fillKey || !remembered) return;
    PurchaseLineDraft* fill = line(*fillKey);
    if (!fill || !fill->productId || fill->unitCostText.text() != *remembered) return;
    const auto found = lastCosts_.find(*fill->productId);
    // Only a cost paid to the chosen supplier is filled in. A cost known from another supplier
    // does not touch the line and appears only as text below it.
    if (found == lastCosts_.end() || !found->second.thisSupplier) return;
    // The stored cost is for a single unit, while the line is priced per chosen unit. A last cost
    // of 2.50 with 12 units per item puts 30 into the field.
    fill->unitCostText.setText(formatPurchaseCost(found->second.thisSupplier->cost * fill->unitsPerItem));
  });
}

void CreatePurchaseOrderScreen::useSupplierPrices() {
  if (supplierProducts_.empty()) return;
  std::vector<PurchaseLineDraft*> drafts;
  // The pointers serve only this call, during which no line is added or removed.
  for (const auto& own : lines_) drafts.push_back(own.get());
  int count = 0;
  setState([&] { count = applySupplierPrices(drafts, *products_, supplierProducts_); });
  AppSnackBar::showSuccess(context(), supplierPricesMessage(count));
}

// ---- lines ----

void CreatePurchaseOrderScreen::addLine() {
  // New lines go on top, next to the "Add Line" button, so the order on screen is newest first.
  // Lines taken from an existing order keep the order of its items.
  setState([&] { lines_.insert(lines_.begin(), std::make_unique<PurchaseLineDraft>(nextLineKey_++)); });
}

void CreatePurchaseOrderScreen::removeLine(int key) {
  setState([&] {
    if (lines_.size() == 1 && lines_.front()->key == key) {
      // The only line left is emptied and kept, so the form does not run out of lines to type in.
      lines_.front()->clear();
      return;
    }
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
      if ((*it)->key == key) {
        // The draft is moved aside and not destroyed, because the text fields of the last build
        // still point at its controllers until the next build replaces them. Destroying it here
        // would leave them with dangling pointers.
        retired_.push_back(std::move(*it));
        lines_.erase(it);
        // The erase has made the iterator invalid, so the loop must end here; keys are unique, so
        // there is no second match to look for.
        break;
      }
    }
  });
}

// Plain pointers in line order, valid only until a line is added or removed. They are meant to be
// used at once, as totals() does.
std::vector<const PurchaseLineDraft*> CreatePurchaseOrderScreen::lineViews() const {
  std::vector<const PurchaseLineDraft*> views;
  for (const auto& own : lines_) views.push_back(own.get());
  return views;
}

PurchaseTotals CreatePurchaseOrderScreen::totals() const {
  return purchaseTotals(lineViews(), shippingCost_, taxAmount_, discountAmount_);
}

async::Task<void> CreatePurchaseOrderScreen::pickExpectedDeliveryDate() {
  const auto alive = lifetime();
  const Date today = localDayOf(currentTimestamp());
  // 730 days ahead, about two years, is the last day that can be picked.
  const Date last = localDayOf(currentTimestamp() + std::chrono::hours(24 * 730));
  // The picker starts at today, so an earlier date kept from an existing order is raised to today
  // for the opening view. If the order says the 3rd and today is the 10th, it opens on the 10th;
  // closing it without a choice leaves the 3rd in the form.
  const Date initial = expectedDeliveryDate_ < today ? today : expectedDeliveryDate_;
  DatePickerOptions options{.initial = initial, .first = today, .last = last};
  const auto picked = co_await showDatePicker(context(), options);
  if (!alive.alive() || !picked) co_return;
  setState([&] { expectedDeliveryDate_ = *picked; });
}

// ---- saving ----

void CreatePurchaseOrderScreen::goBack() { closePageOr(context(), "/purchases/orders"); }

// Replaces the form's route instead of adding one, so going back from the order does not lead to
// the form again. Outside a router nothing happens, which is why save clears saving_ before
// calling it.
void CreatePurchaseOrderScreen::goToOrder(std::int64_t id) {
  if (const RoutePageInfo* info = context().find<RoutePageInfo>(); info && info->router) {
    info->router->replace("/purchases/orders/" + std::to_string(id));
  }
}

// Checks the form, sends the order, and with submitAfterSave submits it too. Every way out after
// saving_ is set either clears it again or finds the view closed; a new early return has to do the
// same, or the form stays locked.
async::Task<void> CreatePurchaseOrderScreen::save(bool submitAfterSave) {
  // A second press while a save runs is ignored, and so is one before the form is filled, when the
  // members still hold only starting values.
  if (saving_ || loading_) co_return;
  const auto alive = lifetime();
  bool valid = supplierId_.has_value() && !purchaseShippingCostError(shippingCostText_.text());
  for (const auto& own : lines_) {
    // Every line must be complete. An empty line next to full ones stops the save and is marked,
    // rather than being silently left out of the order.
    valid = valid && own->productId && !purchaseQuantityError(own->quantity.text()) && !purchaseUnitCostError(own->unitCostText.text());
  }
  if (!valid) {
    // From the first refused save on, the fields show their errors and update them as the user
    // types; before that an untouched form shows none.
    setState([&] { showErrors_ = true; });
    if (!supplierId_) AppSnackBar::showError(context(), "Select a supplier before saving the purchase order.");
    co_return;
  }
  std::vector<const PurchaseLineDraft*> withProduct;
  for (const auto& own : lines_) {
    if (own->productId) withProduct.push_back(own.get());
  }
  // The check above has already refused any line without a product, so this is reached only when
  // there are no lines at all, as when loading failed before the first one was added.
  if (withProduct.empty()) {
    AppSnackBar::showError(context(), "Add at least one product line.");
    co_return;
  }
  // Set before the first await, so a second press already finds it.
  setState([&] { saving_ = true; });
  const PurchaseOrderHeader header{.supplierId = *supplierId_,
                                   .expectedDeliveryDate = expectedDeliveryDate_,
                                   .warehouseId = warehouseId_,
                                   .urgency = urgency_,
                                   .shippingMethod = shippingMethod_.text(),
                                   .shippingCost = shippingCost_,
                                   .taxAmount = taxAmount_,
                                   .discountPercent = discountPercent_,
                                   .discountAmount = discountAmount_,
                                   .supplierReference = supplierReference_.text(),
                                   .notes = notes_.text(),
                                   .internalNotes = internalNotes_.text()};
  json body = buildPurchaseOrderBody(header, withProduct);
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  auto keep = orders.shared_from_this();
  // Must see the body before it is moved into the request, since the body decides whether this is
  // a retry. An unchanged order whose answer was lost goes out under its earlier key and is not
  // recorded twice.
  const WriteKey::Attempt attempt = saveKey_.attempt(body);
  if (attempt.readBackFirst) {
    // The earlier save may have been recorded: the changed order is held back (saved unchanged, it goes as
    // a retry of the earlier one), and the list is read again so that it shows what the server holds.
    AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
    // The form is released before the list is read, so the user need not wait for it. Nothing of
    // the view is touched after this await, which is why no lifetime check follows.
    setState([&] { saving_ = false; });
    co_await orders.loadOrders(true);
    co_return;
  }
  std::optional<PurchaseOrder> saved;
  if (isEditing()) {
    saved = co_await orders.updatePurchaseOrder(*props().id, std::move(body), attempt.key);
  } else {
    saved = co_await orders.createPurchaseOrder(std::move(body), attempt.key);
  }
  if (!alive.alive()) co_return;
  // A returned order settles the question. Without one the notifier tells whether the server
  // refused the order or the outcome is unknown, and settle passes that on to the key for the next
  // press.
  const WriteOutcome outcome = saved ? WriteOutcome::recorded : orders.lastWriteOutcome();
  saveKey_.settle(outcome);
  if (!saved || !saved->id) {
    AppSnackBar::showError(context(), writeFailureText(outcome, orders.lastWriteError().value_or("Could not save purchase order.")));
    setState([&] { saving_ = false; });
    co_return;
  }
  const std::int64_t id = *saved->id;
  // Made while the server was out of reach (a temporary id), or saved with its write still waiting on the
  // device (offline, or its answer lost): the order is kept here, and so is a submission queued behind it.
  bool kept = OfflineWrites::isTemporaryId(id);
  // A real id does not prove that the write went through: an edit made offline keeps the id the
  // order already had. So the device is asked whether the write under this key is still waiting.
  if (!kept) kept = co_await writeWaitsOnDevice(attempt.key);
  if (!alive.alive()) co_return;
  // The detail cached before the edit is out of date now, and the order's page opens next.
  if (isEditing()) invalidate(purchaseOrderDetailProvider(*props().id));
  if (!submitAfterSave) {
    showSavedOrKept(context(), kept, "Purchase order saved.");
    setState([&] { saving_ = false; });
    goToOrder(id);
    co_return;
  }
  // Only a draft can still be submitted. The server may have approved the order or moved it on
  // while saving, and then the message just says where it stands.
  if (saved->status == PurchaseOrderStatus::draft) {
    // The submission is a write of its own with its own key, filed under a name such as
    // "submit:42", so that the save and the submission are never taken for one another.
    const std::string decision = "submit:" + std::to_string(id);
    const std::string submitKey = decisions_.attempt(decision);
    const bool submitted = co_await orders.submitOrder(id, submitKey);
    if (!alive.alive()) co_return;
    decisions_.settle(decision, orders.lastWriteOutcome());
    bool submitKept = kept;
    // If the save itself is waiting, the submission waits behind it and needs no check. Otherwise
    // the save went through and the submission's own key is looked up.
    if (submitted && !submitKept) submitKept = co_await writeWaitsOnDevice(submitKey);
    if (!alive.alive()) co_return;
    if (submitted) {
      showSavedOrKept(context(), submitKept, "Purchase order submitted for approval.");
    } else {
      // A failed submission does not undo the save. The message says so, and the code below still
      // opens the saved order.
      AppSnackBar::showError(context(), orders.lastWriteError().value_or("Purchase order saved, but submission failed."));
    }
  } else if (saved->status == PurchaseOrderStatus::approved) {
    showSavedOrKept(context(), kept, "Purchase order created and approved automatically.");
  } else {
    showSavedOrKept(context(), kept, "Purchase order created (status: " + saved->statusLabel() + ").");
  }
  // The status may have changed with the submission, after the detail was last dropped, so it is
  // dropped again just before the order's page opens.
  invalidate(purchaseOrderDetailProvider(id));
  setState([&] { saving_ = false; });
  goToOrder(id);
}

// ---- the form ----

Node CreatePurchaseOrderScreen::orderContext(BuildContext&, bool dark) {
  // The first option carries no value and stands for no choice; picking it runs changeSupplier
  // with none. Ids travel through the dropdown as text, made by idText and turned back by
  // idFromText.
  std::vector<DropdownOption> supplierOptions{{.value = std::nullopt, .label = "Select supplier"}};
  for (const auto& supplier : suppliers_) {
    supplierOptions.push_back({.value = std::to_string(supplier.id), .label = supplier.name, .subtitle = supplier.supplierCode,
                               .searchText = supplier.supplierCode + " " + supplier.email + " " + supplier.phone});
  }
  const bool showErrors = showErrors_;
  Node supplier = SearchableDropdownField{
      .key = "po-supplier", .options = std::move(supplierOptions), .value = idText(supplierId_),
      .onChanged = [this](const std::optional<std::string>& value) { ui::spawnFor(*this, changeSupplier(idFromText(value)), "choosing a supplier"); },
      .labelText = "Supplier", .searchHintText = "Search suppliers", .prefixIcon = "business",
      .validator = [](const std::optional<std::string>& value) -> std::optional<std::string> {
        if (!value || value->empty()) return std::string("Supplier is required");
        return std::nullopt;
      },
      .autovalidateMode = showErrors ? AutovalidateMode::always : AutovalidateMode::disabled};
  std::vector<DropdownOption> warehouseOptions{{.value = std::nullopt, .label = "No warehouse"}};
  for (const auto& warehouse : warehouses_) {
    warehouseOptions.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name, .subtitle = warehouse.code,
                                .searchText = warehouse.code + " " + warehouse.city + " " + warehouse.country});
  }
  Node warehouse = SearchableDropdownField{
      .key = "po-warehouse", .options = std::move(warehouseOptions), .value = idText(warehouseId_),
      .onChanged = [this](const std::optional<std::string>& value) { ui::spawnFor(*this, changeWarehouse(idFromText(value)), "choosing a warehouse"); },
      .labelText = "Receiving Warehouse", .helperText = "Products below are the ones this warehouse holds",
      .searchHintText = "Search warehouses", .prefixIcon = "warehouse"};
  // Both date fields are read-only and their controllers only mirror the dates. The text is
  // written only when it differs, so an ordinary rebuild does not touch the controllers.
  if (orderDateShown_.text() != rfqDayText(orderDate_)) orderDateShown_.setText(rfqDayText(orderDate_));
  if (expectedShown_.text() != rfqDayText(expectedDeliveryDate_)) expectedShown_.setText(rfqDayText(expectedDeliveryDate_));
  Node orderDate = TextField{.key = "po-order-date", .controller = &orderDateShown_, .label = "Order Date", .prefixIcon = "calendar_today",
                             .readOnly = true};
  Node expected = TextField{.key = "po-expected-date", .controller = &expectedShown_, .label = "Expected Delivery",
                            .suffix = IconButton{.key = "po-pick-expected-date", .icon = "date_range",
                                                 .onPressed = [this] { ui::spawnFor(*this, pickExpectedDeliveryDate(), "picking the delivery date"); },
                                                 .tooltip = "Pick a date", .size = 32},
                            .prefixIcon = "event", .readOnly = true};
  std::vector<DropdownOption> urgencies;
  for (const auto& entry : purchaseOrderUrgencyTable.entries()) {
    urgencies.push_back({.value = std::string(entry.wire), .label = std::string(entry.label)});
  }
  Node urgency = Dropdown{.key = "po-urgency", .value = urgency_, .options = std::move(urgencies),
                          .onChanged = [this](const std::optional<std::string>& value) { setState([&] { urgency_ = value.value_or("normal"); }); },
                          .label = "Urgency"};
  Node reference = TextField{.key = "po-supplier-reference", .controller = &supplierReference_, .label = "Supplier Reference",
                             .prefixIcon = "receipt"};
  Nodes fields{supplier, warehouse, orderDate, expected, urgency, reference};
  // The builder runs later, during layout, when this function has returned, so it holds its own
  // copy of the fields.
  Node body = LayoutBuilder{.builder = [fields](BuildContext&, const Constraints& c) -> Node {
    if (c.maxWidth >= 720) {
      Nodes slots;
      // Fixed widths let the fields break into as many columns as fit: three need 3 x 360 + 2 x 12
      // = 1104, and a narrower space holds fewer. Below 720 they are stacked at full width
      // instead.
      for (const auto& field : fields) slots.push_back(SizedBox{.width = 360, .child = field});
      return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(slots)};
    }
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = fields};
  }};
  return RfqSection{.key = "po-section-context", .title = "Order Context", .icon = "assignment", .dark = dark, .child = body};
}

Node CreatePurchaseOrderScreen::lineWorkbench(BuildContext& context, bool dark) {
  const Theme& theme = context.theme();
  Nodes items{Box{.padding = EdgeInsets::all(12),
                  .color = dark ? Color::rgb(0x1E3A5F) : Color::rgb(0xEFF6FF),
                  .radius = BorderRadius::all(8),
                  .child = Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                               .children = {Icon{.name = "info_outline", .size = 18, .color = Color::rgb(0x2563EB)},
                                            Expanded{.child = Text{.text = "Products load as you search and scroll. Low-stock items are prioritised, "
                                                                           "while reorder quantities and supplier minimums become quantity suggestions.",
                                                                   .style = {.size = 13}}}}}}};
  if (products_->empty()) {
    items.push_back(Text{.key = "po-products-empty", .text = "Products will load as you search or scroll. You can still add purchase lines.",
                         .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
  }
  const Color muted = theme.colors.onSurfaceVariant;
  for (const auto& own : lines_) {
    // The text fields below point straight at the draft's controllers, so the draft has to outlive
    // this build; removeLine sees to that. Callbacks capture the key instead, since the line may
    // be gone when they run.
    PurchaseLineDraft* draft = own.get();
    const int key = draft->key;
    const std::string id = std::to_string(key);
    const Product* product = productById(draft->productId);
    const SupplierProduct* entry = supplierProductFor(supplierProducts_, draft->productId, draft->variantId);
    PurchaseProductFetch fetch = [this, alive = lifetime()](std::string search, int page) -> async::Task<PurchaseProductPage> {
      // A closed form answers a search with an error, whereas the walk in fetchAllProductPages
      // gets an empty page, which is how that loop ends.
      if (!alive.alive()) throw std::runtime_error("The purchase order form is closed");
      co_return co_await fetchProductPage(std::move(search), page);
    };
    // The key at the end joins line, mode and list version, such as "product-field-3-low_first-5".
    // When the mode or the list changes the key does too, so the field starts afresh and its old
    // pages and search are dropped. The product is copied in, because the pointer is good only for
    // this build.
    Node productField = view<PurchaseProductFieldView>(
        PurchaseProductField{.name = "po-line-product-" + id,
                             .products = products_,
                             .product = product ? std::optional<Product>(*product) : std::nullopt,
                             .onProductSelected = [this, key](const Product& chosen) { ui::spawnFor(*this, chooseProduct(key, chosen), "choosing a product"); },
                             .onQuickCreate = [this, key] { ui::spawnFor(*this, quickCreateProduct(key), "creating a product"); },
                             .selectionMode = productSelectionMode_,
                             .productsLoaded = productsLoaded_,
                             .fetchPage = std::move(fetch),
                             .showErrors = showErrors_},
        Key("product-field-" + id + "-" + productSelectionMode_ + "-" + std::to_string(productsVersion_)));
    Node variant;
    if (product) {
      std::vector<DropdownOption> options{{.value = std::nullopt, .label = "Default"}};
      for (const auto& v : product->variants) {
        if (v.isActive) options.push_back({.value = std::to_string(v.id), .label = v.name, .searchText = v.sku});
      }
      // "Default" is always there, so more than one option means at least one active variant. A
      // product without any shows no variant field.
      if (options.size() > 1) {
        variant = SearchableDropdownField{.key = Key("po-line-variant-" + id), .options = std::move(options), .value = idText(draft->variantId),
                                          .onChanged = [this, key](const std::optional<std::string>& value) { chooseVariant(key, idFromText(value)); },
                                          .labelText = "Variant", .searchHintText = "Search variants"};
      }
    }
    // The controller already holds the typed text, so there is no state to set; the rebuild is for
    // what is derived from it, such as line total, cost comparison, errors and the totals card.
    const auto changed = [this](const std::string&) { setState(); };
    Node quantity = TextField{.key = Key("po-line-quantity-" + id), .controller = &draft->quantity, .label = "Quantity",
                              .error = showErrors_ ? purchaseQuantityError(draft->quantity.text()).value_or("") : std::string(),
                              .suffix = Text{.text = draft->unitLabel, .style = {.size = 12, .color = muted}},
                              .filters = {numberEntryFilter()}, .onChanged = changed};
    Node cost = TextField{.key = Key("po-line-cost-" + id), .controller = &draft->unitCostText, .label = "Unit Cost",
                          .error = showErrors_ ? purchaseUnitCostError(draft->unitCostText.text()).value_or("") : std::string(),
                          .prefix = moneyPrefix(), .suffix = moneySuffix(), .filters = {numberEntryFilter()}, .onChanged = changed};
    Node total = Box{.key = Key("po-line-total-" + id), .padding = EdgeInsets::symmetric(12, 10), .minWidth = 118,
                     .color = theme.colors.primary.withOpacity(0.08), .radius = BorderRadius::all(8),
                     .child = Text{.text = PriceFormatter::format(draft->subtotal()),
                                   .style = {.weight = 700, .color = theme.colors.primary}, .align = TextAlign::end}};
    Node remove = IconButton{.key = Key("po-line-remove-" + id), .icon = "delete_outline", .onPressed = [this, key] { removeLine(key); },
                             .tooltip = "Remove line", .color = Color::rgb(0xEF4444)};
    Nodes below;
    if (const std::string facts = purchaseLineFacts(*draft, product, entry); !facts.empty()) {
      below.push_back(Text{.key = Key("po-line-facts-" + id), .text = facts, .style = {.size = 12, .color = muted}});
    }
    // The comparison appears only once loadLastCosts has answered for this product. It is worked
    // out again in each build, so it follows the cost as it is typed.
    if (draft->productId) {
      if (const auto found = lastCosts_.find(*draft->productId); found != lastCosts_.end()) {
        const CostComparison comparison = compareLineCost(*draft, found->second);
        if (!comparison.thisSupplier.empty()) {
          Nodes first{Expanded{.child = Text{.text = comparison.thisSupplier, .style = {.size = 12}}}};
          if (comparison.change != CostChange::none) {
            // A cost above the last one shows in red and one below it in green; any other result
            // that is not "none" stays muted.
            const Color tone = comparison.change == CostChange::more ? kDeepRed : comparison.change == CostChange::less ? kDeepGreen : muted;
            first.push_back(Box{.key = Key("po-line-change-" + id), .padding = EdgeInsets::symmetric(8, 2), .color = tone.withOpacity(0.12),
                                .radius = BorderRadius::all(10),
                                .child = Text{.text = comparison.changeText, .style = {.size = 11, .weight = 600, .color = tone}}});
          }
          Nodes lines{Row{.gap = 8, .children = std::move(first)}};
          if (!comparison.anySupplier.empty()) lines.push_back(Text{.text = comparison.anySupplier, .style = {.size = 12, .color = muted}});
          below.push_back(Column{.key = Key("po-line-costs-" + id), .gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(lines)});
        }
      }
    }
    below.push_back(TextField{.key = Key("po-line-notes-" + id), .controller = &draft->notes, .label = "Line Notes", .prefixIcon = "short_text"});
    // An empty node counts as false. This is settled here so that the layout builder does not
    // reserve a column for a variant field that does not exist.
    const bool hasVariant = static_cast<bool>(variant);
    // Captures by copy, because layout runs after this turn of the loop has ended and its locals
    // are gone.
    Node content = LayoutBuilder{.builder = [=](BuildContext&, const Constraints& c) -> Node {
      Nodes column;
      // From 920 on the line fits in one row, with the product twice as wide as each other field.
      // Below that it breaks into rows: product with the remove button, variant if there is one,
      // quantity beside cost, then the total.
      if (c.maxWidth >= 920) {
        Nodes row{Expanded{.flex = 4, .child = productField}};
        if (hasVariant) row.push_back(Expanded{.flex = 2, .child = variant});
        row.push_back(Expanded{.flex = 2, .child = quantity});
        row.push_back(Expanded{.flex = 2, .child = cost});
        row.push_back(total);
        row.push_back(remove);
        column.push_back(Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)});
      } else {
        column.push_back(Row{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::start, .children = {Expanded{.child = productField}, remove}});
        if (hasVariant) column.push_back(variant);
        column.push_back(Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                             .children = {Expanded{.child = quantity}, Expanded{.child = cost}}});
        column.push_back(Row{.mainAxisAlignment = MainAxisAlignment::end, .children = {total}});
      }
      for (const auto& part : below) column.push_back(part);
      return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
    }};
    items.push_back(Box{.key = Key("po-line-" + id), .padding = EdgeInsets::all(12),
                        .color = dark ? Color::rgb(0x0F172A) : theme.colors.background,
                        .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(10), .child = content});
  }
  Nodes actions{view<ModeMenuButton>(ModeMenuProps{.mode = productSelectionMode_,
                                                   .onChosen = [this](std::string mode) {
                                                     ui::spawnFor(*this, changeProductSelectionMode(std::move(mode)), "changing the product mode");
                                                   }},
                                     Key("po-product-mode-menu"))};
  // Offered only when the chosen supplier has active catalogue entries, so it disappears while a
  // newly chosen supplier's catalogue is being read.
  if (supplierId_ && !supplierProducts_.empty()) {
    actions.push_back(Button{.key = "po-use-supplier-prices", .label = "Use Supplier Prices", .icon = "price_change",
                             .variant = ButtonVariant::outlined, .onPressed = [this] { useSupplierPrices(); }});
  }
  actions.push_back(Button{.key = "po-add-line", .label = "Add Line", .icon = "add", .variant = ButtonVariant::tonal,
                           .onPressed = [this] { addLine(); }});
  return RfqSection{.key = "po-section-lines", .title = "Purchase Lines", .icon = "checklist", .dark = dark,
                    .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(items)},
                    .trailing = Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end,
                                     .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(actions)}};
}

Node CreatePurchaseOrderScreen::commercialTerms(BuildContext& context, bool dark) {
  const Theme& theme = context.theme();
  Node fields = Column{
      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {TextField{.key = "po-shipping-method", .controller = &shippingMethod_, .label = "Shipping Method", .prefixIcon = "local_shipping"},
                   TextField{.key = "po-shipping-cost", .controller = &shippingCostText_, .label = "Shipping Cost",
                             .error = showErrors_ ? purchaseShippingCostError(shippingCostText_.text()).value_or("") : std::string(),
                             .prefix = moneyPrefix(), .suffix = moneySuffix(), .prefixIcon = "payments",
                             .filters = {numberEntryFilter()}, .onChanged = [this](const std::string& text) {
                               // Keeps the number in step with the text, for the totals. Text that
                               // does not read as a number counts as 0 here, and save judges the
                               // text itself, so a typing error is not simply saved as free
                               // shipping.
                               setState([&] { shippingCost_ = readTypedNumber(text).value_or(0); });
                             }},
                   Text{.text = "Supplier discounts are captured from quotations or supplier invoices. Direct PO entry keeps discounts locked "
                                "unless the order already came from a negotiated source.",
                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}};
  Node body = LayoutBuilder{.builder = [fields](BuildContext&, const Constraints& c) -> Node {
    if (c.maxWidth >= 760) return Align{.alignment = alignment::topLeft, .child = Box{.maxWidth = 560, .child = fields}};
    return fields;
  }};
  return RfqSection{.key = "po-section-terms", .title = "Commercial Terms", .icon = "request_quote", .dark = dark, .child = body};
}

Node CreatePurchaseOrderScreen::notesSection(bool dark) {
  return RfqSection{.key = "po-section-notes", .title = "Notes", .icon = "notes", .dark = dark,
                    .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = {TextField{.key = "po-notes", .controller = &notes_, .label = "Supplier-facing Notes",
                                                           .multiline = true, .minLines = 3, .maxLines = 3},
                                                 TextField{.key = "po-internal-notes", .controller = &internalNotes_, .label = "Internal Notes",
                                                           .multiline = true, .minLines = 2, .maxLines = 2}}}};
}

Node CreatePurchaseOrderScreen::totalsCard(BuildContext& context, bool compact) {
  const Theme& theme = context.theme();
  const PurchaseTotals sums = totals();
  const double size = compact ? 12 : 13;
  // Captures by reference, which holds because every row is built before this function returns.
  auto row = [&](const std::string& key, const std::string& label, double amount, bool bold, std::optional<Color> color) -> Node {
    // A negative amount is red whatever colour was asked for. The discount is passed with its sign
    // turned, so a discount of 15 shows as -15 in red.
    const Color shown = amount < 0 ? kDeepRed : color.value_or(theme.colors.onSurface);
    return Row{.key = Key(key), .gap = 8,
               .children = {Expanded{.child = Text{.text = label, .style = {.size = size, .weight = bold ? 700 : 400}, .maxLines = 1}},
                            Text{.text = PriceFormatter::format(amount), .style = {.size = bold ? size + 2 : size, .weight = bold ? 700 : 500, .color = shown}}}};
  };
  Nodes rows{row("po-total-lines", "Line subtotal", sums.lineSubtotal, false, std::nullopt),
             row("po-total-shipping", "Shipping", sums.shipping, false, std::nullopt)};
  // Tax and discount cannot be typed on this form; they come from a loaded order, and their rows
  // appear only when there is something to show.
  if (sums.tax > 0) rows.push_back(row("po-total-tax", "Tax", sums.tax, false, std::nullopt));
  if (sums.discount > 0) rows.push_back(row("po-total-discount", "Preserved negotiated discount", -sums.discount, false, std::nullopt));
  rows.push_back(Divider{.thickness = 1, .space = compact ? 6.0 : 10.0, .color = theme.dividerColor});
  rows.push_back(row("po-total", "Total", sums.total, true, theme.colors.primary));
  // The height is capped so the bar cannot crowd out the form; rows beyond it are reached by
  // scrolling, for instance when both tax and discount are shown.
  return Box{.key = "po-totals", .maxHeight = compact ? 116.0 : 138.0,
             .child = Scroll{.child = Column{.gap = compact ? 2.0 : 4.0, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}};
}

Node CreatePurchaseOrderScreen::bottomBar(BuildContext& context, bool compact) {
  const Theme& theme = context.theme();
  const bool enabled = !saving_;
  const std::string saveLabel = isEditing() ? "Save Changes" : "Save Draft";
  // In the compact bar the label is dropped and only the icon remains, so the tooltip is what
  // still names the button. All three buttons are disabled while a save runs.
  auto button = [&](const char* key, const std::string& label, const std::string& tooltip, const char* icon, ButtonVariant variant,
                    std::function<void()> press, bool loading) -> Node {
    return Button{.key = key, .label = compact ? std::string() : label, .icon = icon, .variant = variant, .onPressed = std::move(press),
                  .enabled = enabled, .loading = loading, .tooltip = tooltip, .minHeight = 44.0, .expand = true};
  };
  Node cancel = button("po-cancel", "Cancel", "Cancel", "close", ButtonVariant::outlined, [this] { goBack(); }, false);
  Node saveDraft = button("po-save", saveLabel, saveLabel, "save", ButtonVariant::outlined,
                          [this] { ui::spawnFor(*this, save(false), "saving a purchase order"); }, false);
  Node submit = button("po-submit", "Submit for Approval", "Submit for approval", "send", ButtonVariant::filled,
                       [this] { ui::spawnFor(*this, save(true), "submitting a purchase order"); }, saving_);
  // With labels shown, the submit button gets half the width and the other two a quarter each (1 +
  // 1 + 2). With icons only, all three are equally wide.
  Node actions = Row{.gap = 8, .children = {Expanded{.child = cancel}, Expanded{.child = saveDraft},
                                            Expanded{.flex = compact ? 1 : 2, .child = submit}}};
  Node content;
  if (compact) {
    content = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = {totalsCard(context, true), actions}};
  } else {
    content = Row{.gap = 16, .children = {SizedBox{.width = 340, .child = totalsCard(context, false)}, Expanded{.child = actions}}};
  }
  return Box{.key = "po-bottom-bar", .padding = EdgeInsets::symmetric(16, 10), .color = theme.colors.surface,
             .border = {theme.dividerColor, 1}, .child = content};
}

Node CreatePurchaseOrderScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool dark = theme.isDark();
  Nodes children{AppBar{.title = isEditing() ? "Edit Purchase Order" : "New Purchase Order",
                        .leading = IconButton{.key = "po-back", .icon = "arrow_back", .onPressed = [this] { goBack(); },
                                              .enabled = !saving_, .tooltip = "Back"}}};
  // The bottom bar is left out as well while loading, so there is nothing to press before the form
  // is filled.
  if (loading_) {
    children.push_back(Expanded{.child = SkeletonScreen{.showHeader = true, .statCount = 0, .rowCount = 4}});
  } else {
    Nodes sections{orderContext(context, dark), lineWorkbench(context, dark), commercialTerms(context, dark), notesSection(dark)};
    children.push_back(Expanded{.child = Scroll{.key = "po-form", .padding = EdgeInsets::all(16),
                                                .child = Center{.child = Box{.maxWidth = 1200,
                                                                             .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                             .mainAxisSize = MainAxisSize::min,
                                                                                             .children = std::move(sections)}}}}});
    // Measures the width the screen really gets and not the window's; below 640 the totals move
    // above the buttons and the buttons shrink to icons.
    children.push_back(LayoutBuilder{.builder = [this](BuildContext& inner, const Constraints& c) -> Node {
      return bottomBar(inner, c.maxWidth < 640);
    }});
  }
  return heldWhileSaving(saving_, Box{.color = theme.colors.background,
                                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}});
}
