/*
 * Turns taps, scans, typed codes and key presses into changes of the cart, and keeps which cart
 * line is selected and what quantity is being typed for it. Scans and searched codes end in one
 * lookup, and every item added here passes through `addToCart`, which checks the session, stock,
 * variant and pack before the line is written and selected. Digit keys are gathered for a short
 * quiet time, so that a scanner's burst can be told from a cashier's typing before it changes a
 * quantity. Work that waits holds a lifetime token and checks it on waking, because the till may
 * have closed meanwhile. `start` attaches the listeners, and `stop`, which the destructor also
 * calls, drops them with the timers.
 */
#include "screens/pos/terminal/terminal_selling.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/utils/money.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/product_selling.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "providers/till_product_filter.hpp"
#include "screens/pos/terminal/product_browser.hpp"
#include "screens/pos/terminal/terminal_selling_impl.hpp"
#include "screens/pos/terminal/terminal_sheets.hpp"
#include "ui/overlay.hpp"

using namespace std::chrono_literals;

namespace {

// Slack for stock held as doubles: 0.3 / 0.1 comes out just under 3 and would floor to 2 without
// it.
constexpr double kStockMargin = 1e-9;



// The product's own pack of a pack size found by pack sizing (same unit, then same barcode).
std::optional<ProductPackSize> productPackOf(const Product& product, const PackSize& found) {
  // The unit decides first and must belong to an active pack; the barcode is tried only when no
  // active pack has that unit.
  for (const auto& pack : product.packSizes) {
    if (pack.unitId == found.unitId && pack.isActive) return pack;
  }
  for (const auto& pack : product.packSizes) {
    if (trimText(pack.barcode) == trimText(found.barcode)) return pack;
  }
  return std::nullopt;
}



// Words the stock in the product's packs and units for the shortage notice in `addToCart`.
std::string stockText(const Product& product, double available) {
  return PackUnits::describe(packProductOf(product), available);
}

}  // namespace


// ---- the rules ----

std::string discountCartSignature(const CartState& cart) {
  // One text per cart line, then sorted and joined, so two carts with the same contents give the
  // same signature. Two of product 12 in category 3 at 4.5, without a variant or a customer, give
  // "customer=|12:0:3:2:4.5000".
  std::vector<std::string> lines;
  lines.reserve(cart.items.size());
  for (const auto& line : cart.items) {
    char price[64];
    // Four fixed decimals keep the text of a price steady, so tiny differences in the double do
    // not look like a changed cart.
    std::snprintf(price, sizeof price, "%.4f", line.unitPrice);
    // A line whose product has no id is told apart by its own line id.
    std::string text = line.product.id ? std::to_string(*line.product.id) : line.id;
    text += ":" + std::to_string(line.variantId().value_or(0));
    text += ":";
    if (line.product.category && line.product.category->id) text += std::to_string(*line.product.category->id);
    text += ":" + std::to_string(line.quantity) + ":" + price;
    lines.push_back(std::move(text));
  }
  // Without the sort, the same lines in another order would give another signature.
  std::sort(lines.begin(), lines.end());
  std::string signature = "customer=" + cart.customerId.value_or("");
  for (const auto& line : lines) signature += "|" + line;
  return signature;
}

// Maps a key to the command `handleQuantityKey` understands: a digit, "+", "-", "backspace",
// "delete" or "clear". The key itself is tried first and the typed character second, which catches
// layouts where a digit or sign sits on another key. "=" counts as "+", so no shift is needed
// where they share a key.
std::optional<std::string> terminalQuantityKeyValue(ui::LogicalKey key, std::string_view character) {
  if (key == ui::keys::backspace) return "backspace";
  if (key == ui::keys::deleteKey) return "delete";
  if (key == ui::LogicalKey::character('c')) return "clear";
  if (key == ui::LogicalKey::character('+') || key == ui::LogicalKey::character('=')) return "+";
  if (key == ui::LogicalKey::character('-')) return "-";
  if (key.isCharacter() && key.id >= '0' && key.id <= '9') return std::string(1, char(key.id));
  const std::string typed = trimText(character);
  if (typed.size() == 1 && typed[0] >= '0' && typed[0] <= '9') return typed;
  if (typed == "+") return "+";
  if (typed == "-") return "-";
  return std::nullopt;
}

// The wait after the last digit before the digits are applied: the scanner's gap between keys plus
// 30 ms, kept within 90 to 180 ms. A timeout of 50 gives 80, raised to 90; 100 gives 130; 200
// gives 230, cut to 180.
async::Duration quantityDigitsQuietInterval(int interKeyTimeoutMs) {
  return std::chrono::milliseconds(std::clamp(interKeyTimeoutMs + 30, 90, 180));
}

// Judges by the average time per digit: enough digits, arriving fast enough, count as a scan. It
// is false whenever keyboard scanners are turned off, so digits are then taken as typed.
bool looksLikeScannerQuantityInput(std::string_view digits, std::optional<async::TimePoint> startedAt,
                                   async::TimePoint now, bool hidEnabled, int minLength, int interKeyTimeoutMs) {
  if (!hidEnabled) return false;
  if (static_cast<int>(digits.size()) < minLength) return false;
  const auto elapsed = startedAt ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *startedAt).count()
                                 : static_cast<long long>(interKeyTimeoutMs) + 1;
  const int count = std::clamp(static_cast<int>(digits.size()), 1, 999);
  // The limit per digit follows the setting only between 35 and 55 ms: a timeout of 100 still
  // allows no more than 55. Eight digits in 240 ms average 30 and pass as a scan; three digits in
  // 600 ms average 200 and do not.
  const int threshold = std::clamp(interKeyTimeoutMs, 35, 55);
  return static_cast<double>(elapsed) / count <= threshold;
}

// The highest quantity the line may hold, in items as sold; no value means no limit, which differs
// from 0, meaning none left. Stock of 25 with 12 units per item gives 2. A line with a variant
// goes by the variant's stock, not the product's.
std::optional<int> cartLineStockLimit(const CartItem& line) {
  if (!line.product.trackInventory || line.product.allowBackorder) return std::nullopt;
  const double stock = line.variant ? line.variant->stockQuantity : line.product.stockQuantity;
  const double perItem = line.unitsPerItem > 0 ? line.unitsPerItem : 1.0;
  // Written as "not above zero" so that a NaN stock also ends here, before it could reach the cast
  // to int.
  if (!(stock > 0)) return 0;
  return static_cast<int>(std::floor(stock / perItem + kStockMargin));
}

// ---- the terminal's selling state ----


std::optional<DishAvailabilityEntry> tillDishAvailability(const state::AsyncValue<DishAvailabilityMap>& dishes,
                                                         std::int64_t productId) {
  // No value means nothing is known: the map is not loaded or does not list the product.
  // `addToCart` refuses a dish only on an entry that says fewer than one can be made, so an
  // unknown dish goes through.
  const DishAvailabilityMap* known = dishes.valueOrNull();
  if (!known) return std::nullopt;
  const auto found = known->find(productId);
  if (found == known->end()) return std::nullopt;
  return DishAvailabilityEntry{.canMake = static_cast<double>(found->second.canMake),
                               .shortLabel = found->second.shortLabel()};
}

// Fills in the parts of the host that any view can give; the remaining actions stay empty for the
// caller to set. The callbacks hold the view or the container by reference, so each one tests the
// view's lifetime token before touching them. The container itself must outlive the host, which
// keeps a plain pointer to it.
TerminalSellingHost screenSellingHost(const ui::StatefulView& view, state::Container& providers,
                                      std::function<void()> rebuild) {
  const auto alive = view.lifetime();
  TerminalSellingHost host;
  host.container = &providers;
  host.context = [&view, alive]() -> ui::BuildContext* { return alive ? &view.context() : nullptr; };
  host.shown = [alive] { return static_cast<bool>(alive); };
  host.rebuild = [alive, rebuild = std::move(rebuild)] {
    if (alive) rebuild();
  };
  host.dishAvailability = [&providers, alive](std::int64_t productId) -> std::optional<DishAvailabilityEntry> {
    if (!alive) return std::nullopt;
    return tillDishAvailability(providers.read(dishAvailabilityProvider), productId);
  };
  return host;
}

// Building the object attaches nothing; scans, sync news and cart changes arrive only after
// `start`.
TerminalSelling::TerminalSelling(TerminalSellingHost host) : impl_(std::make_unique<Impl>()), host_(std::move(host)) {}

// A width given by the host wins over the measured one; without a context the width is 0.
double TerminalSelling::windowWidth() const {
  if (host_.windowWidth) return host_.windowWidth();
  ui::BuildContext* context = this->context();
  return context ? context->metrics().size.width : 0;
}

// The listeners and timers go first, then the lifetime ends, so a coroutine still waiting finds
// its token dead when it wakes and leaves this object alone.
TerminalSelling::~TerminalSelling() {
  stop();
  lifetime_.end();
}

// A second call does nothing until `stop` has run, so no listener is attached twice.
void TerminalSelling::start() {
  if (impl_->attached) return;
  impl_->attached = true;
  // Scans while the till shows (a page opened over it keeps its own keys); its own pop-ups leave it listening.
  impl_->scans = BarcodeService::instance().listenOnPage(context(), [this, alive = lifetime_.token()](const std::string& code) {
    if (!alive) return;
    // A scan replaces whatever was typed in the search.
    if (!searchQuery_.empty() && host_.clearSearch) host_.clearSearch();
    // The callback cannot wait, so the lookup runs as a task of its own.
    async::spawn(onBarcodeDetected(code));
  });
  // A later sync pass may be the one the server refuses a queued sale in: the till tells it then too.
  impl_->syncSnapshots = SyncService::instance().snapshots().listen([this, alive = lifetime_.token()](const OfflineSyncSnapshot& now) {
    // Most sync news needs no work: a report starts only when some sale has failed and this till
    // is still watching sales of its own.
    if (!alive || now.failedCount <= 0 || impl_->watchedSales.empty()) return;
    async::spawn(reportRefusedSales());
  });
  // This callback carries no lifetime token and relies on `stop` resetting the listener before the
  // object goes.
  impl_->cartListener = container().listen(cartProvider, [this](const CartState* previous, const CartState& next) {
    scheduleAutomaticDiscountRefresh(previous, next);
  });
}

// Assigning an empty value lets go of the subscription or timer held there. Clearing `attached`
// lets `start` attach everything again later.
void TerminalSelling::stop() {
  if (!impl_->attached) return;
  impl_->attached = false;
  impl_->scans = {};
  impl_->syncSnapshots = {};
  impl_->cartListener.reset();
  impl_->searchDebounce = {};
  impl_->pendingQuantityTimer = {};
  impl_->barcodeFlashTimer = {};
  impl_->autoDiscountTimer = {};
}


// ---- adding items ----

async::Task<bool> TerminalSelling::addToCart(Product product, AddToCartOptions options) {
  // Returns true only when a line was written to the cart. Each wait can outlast the till, so the
  // token and `shown` are tested again after the cart, the variant and the pack choice. A refusal
  // shows its reason here or in `selectVariantIfNeeded`, while a dismissed picker ends quietly, so
  // callers add no failure notice of their own.
  const auto alive = lifetime_.token();
  {
    // The cart must be ready before a line goes in. The checks on payment and session come after
    // this wait, so they see the till as it is now and not as it was at the tap.
    auto& cart = container().read(cartProvider.notifier());
    co_await cart.ready();
  }
  if (!alive || !shown()) co_return false;
  if (paymentOpen() || submitting_) {
    showSnack(kPaymentOpenNotice, true);
    co_return false;
  }
  if (!call(host_.hasActiveSession)) {
    showSnack("Open a session before adding items", true);
    co_return false;
  }
  if (product.isSellOut()) {
    showSnack(product.name + " is out of stock", true);
    co_return false;
  }
  // Applies only where the host supplies dish availability and has an entry for this product.
  if (product.id && host_.dishAvailability) {
    if (const auto dish = host_.dishAvailability(*product.id); dish && dish->canMake < 1) {
      showSnack(product.name + " cannot be made: " + dish->shortLabel, true);
      co_return false;
    }
  }
  const auto variant = co_await selectVariantIfNeeded(product);
  if (!alive || !shown()) co_return false;
  // A product with variants cannot be sold without one. No variant here means the choice was
  // dismissed or failed, and any message has already been shown.
  if (product.hasVariants && !variant) co_return false;
  if (variant && !(variant->stockQuantity > 0)) {
    showSnack(variant->name + " is out of stock", true);
    co_return false;
  }
  // From here on the stock that counts is the variant's, if there is one.
  const double available = variant ? variant->stockQuantity : product.stockQuantity;

  std::optional<ProductPackSize> pack = options.pack;
  // The pack is settled in order: the one the caller passed, then the product's warehouse unit if
  // it sells by the pack, then the cashier's choice. Scans turn off `askPack`, so they never stop
  // for the picker.
  if (!pack) {
    if (product.selling().sellingPack() && product.warehouseUnit) {
      pack = product.warehouseUnit;
    } else if (options.askPack && PackUnits::sellsInPacks(packProductOf(product))) {
      ui::BuildContext* context = this->context();
      if (!context) co_return false;
      const auto choice = co_await showSellUnitPicker(*context, product, available);
      if (!alive || !shown() || !choice) co_return false;
      // A choice without a pack is a valid answer and sells the single unit; only a missing choice
      // cancels the sale.
      pack = choice->pack;
    }
  }
  // Tests that one whole pack can be covered: a pack of 12 with 10 left is refused, with 12 left
  // it passes. A sale without a pack relies on the out-of-stock checks above. Untracked stock and
  // backorders skip this test.
  const double factor = pack ? pack->quantity : 1.0;
  const bool stockOk =
      !pack || !product.trackInventory || product.allowBackorder || factor <= available + kStockMargin;
  if (!stockOk) {
    showSnack("Not enough " + product.name + " for a " + lowerText(pack->unitName) + ": only " +
                  stockText(product, available) + " left",
              true);
    co_return false;
  }
  const CartItem line = CartItem::fromProduct(product, variant, pack);
  // The line is added before it is selected, because the selection looks it up in the cart.
  container().read(cartProvider.notifier()).addItem(line);
  selectAddedCartLine(line);
  // Sides are offered once the main dish is in the cart, so closing the sheet does not undo the
  // sale.
  if (options.offerSide) {
    co_await offerIncludedSide(product);
  }
  co_return true;
}

// Gives no value both for a product without variants and for a failed or dismissed choice; the
// caller tells them apart by `hasVariants`.
async::Task<std::optional<ProductVariant>> TerminalSelling::selectVariantIfNeeded(Product product) {
  const auto alive = lifetime_.token();
  if (!product.hasVariants) co_return std::nullopt;
  std::vector<ProductVariant> candidates;
  for (const auto& variant : product.variants) {
    if (variant.isActive) candidates.push_back(variant);
  }
  // Variants carried by the product save a request; they are loaded only when none of those is
  // active and the product has a positive id.
  if (candidates.empty() && product.id && *product.id > 0) {
    bool failed = false;
    std::vector<ProductVariant> loaded;
    try {
      loaded = co_await container().read(variantsProvider(product.id).future());
    } catch (const std::exception&) {
      // The failure is only noted here, so that the lifetime check runs before a notice is shown.
      failed = true;
    }
    if (!alive) co_return std::nullopt;
    if (failed) {
      showSnack("Could not load variants for " + product.name, true);
      co_return std::nullopt;
    }
    for (const auto& variant : loaded) {
      if (variant.isActive) candidates.push_back(variant);
    }
  }
  if (candidates.empty()) {
    showSnack("No active variants are available for " + product.name, true);
    co_return std::nullopt;
  }
  // With a single active variant there is nothing to ask.
  if (candidates.size() == 1) co_return candidates.front();
  if (!shown()) co_return std::nullopt;
  ui::BuildContext* context = this->context();
  if (!context) co_return std::nullopt;
  auto chosen = co_await showVariantPicker(*context, product, std::move(candidates));
  if (!alive) co_return std::nullopt;
  co_return chosen;
}

// Finds the products whose `freeWith` list names this dish and offers them in a sheet. It ends
// without a sheet when the dish has no id or no product matches.
async::Task<void> TerminalSelling::offerIncludedSide(Product mainDish) {
  const auto alive = lifetime_.token();
  if (!mainDish.id) co_return;
  const ProductList* sellable = &container().read(posProductsProvider).sellableProducts();
  if (!sellable) co_return;
  std::vector<Product> sides;
  std::set<std::int64_t> listed;
  for (const auto& product : *sellable) {
    // A dish that names itself is not offered as its own side.
    if (product.id == mainDish.id) continue;
    if (std::find(product.freeWith.begin(), product.freeWith.end(), *mainDish.id) == product.freeWith.end()) continue;
    // Repeated ids are listed once; products without an id cannot be compared and are all kept.
    if (product.id && !listed.insert(*product.id).second) continue;
    sides.push_back(product);
  }
  if (sides.empty()) co_return;
  // Case does not affect the order, and sides with equal names keep the order of the product list.
  std::stable_sort(sides.begin(), sides.end(),
                   [](const Product& a, const Product& b) { return lowerText(a.name) < lowerText(b.name); });
  // The availability as it is when the sheet opens.
  std::map<std::int64_t, DishAvailabilityEntry> snapshot;
  if (host_.dishAvailability) {
    for (const auto& side : sides) {
      if (side.id) {
        if (auto entry = host_.dishAvailability(*side.id)) snapshot[*side.id] = *entry;
      }
    }
  }
  ui::BuildContext* context = this->context();
  if (!context) co_return;
  IncludedSidesRequest request{
      .mainDish = mainDish,
      .sides = std::move(sides),
      .unavailable =
          [snapshot](const Product& side) {
            // A side counts as unavailable when it is sold out or its snapshot entry allows fewer
            // than one. A side without an id or an entry stays available.
            if (side.isSellOut()) return true;
            if (!side.id) return false;
            const auto found = snapshot.find(*side.id);
            return found != snapshot.end() && found->second.canMake < 1;
          },
      .onAdd = [this, alive](Product side) -> async::Task<bool> {
        if (!alive) co_return false;
        // A side goes through all the checks of `addToCart` again, so one that ran out after the
        // sheet opened is still refused. Turning `offerSide` off keeps a side from opening a
        // further sheet.
        AddToCartOptions sideOptions{.offerSide = false};
        co_return co_await addToCart(std::move(side), sideOptions);
      }};
  co_await showIncludedSidesSheet(*context, std::move(request));
}

// The cart may have joined the item to an existing line with another id, so the line is found by
// product, variant and unit. If several match, the last one is selected.
void TerminalSelling::selectAddedCartLine(const CartItem& item) {
  std::optional<std::string> found;
  for (const auto& line : container().read(cartProvider).items) {
    if (line.product.id == item.product.id && line.variantId() == item.variantId() && line.unitId == item.unitId) {
      found = line.id;
    }
  }
  // Digits still waiting were meant for the line selected before and must not land on the new one.
  cancelPendingQuantityDigits();
  if (shown()) {
    activeCartLineId_ = found.value_or(item.id);
    quantityEntry_.clear();
    redraw();
  }
  // A cashier typing in the search keeps the focus there and can go on to the next item.
  if (!((host_.searchFocusNode && host_.searchFocusNode->hasFocus()))) requestTerminalKeyboardFocus();
}

// Redraws at once for the local matches and turns to the server only when the loaded products hold
// none.
void TerminalSelling::onSearch(const std::string& text) {
  if (text == searchQuery_) return;
  searchQuery_ = text;
  redraw();
  // The earlier timer is dropped before the early returns, so a query that has since been
  // shortened or found locally is not sent.
  impl_->searchDebounce = {};
  const std::string query = trimText(text);
  if (query.size() < 2) return;
  const ProductsState& products = container().read(posProductsProvider);
  if (!impl_->localSearch.filter(products.products, query).empty()) return;
  impl_->searchDebounce = async::Loop::current().startTimer(kSearchDelay, [this, query, alive = lifetime_.token()] {
    if (!alive || !shown()) return;
    async::spawn(container().read(posProductsProvider.notifier()).findOnServer(query));
  });
}

void TerminalSelling::onCategoryTap(std::optional<std::int64_t> categoryId) {
  if (categoryId == selectedCategoryId_) return;
  selectedCategoryId_ = categoryId;
  redraw();
}

// ---- keyboard ----

bool TerminalSelling::enableTerminalKeyboardShortcuts() const {
  if (!shown()) return false;
  return windowWidth() >= kShortcutMinWidth;
}

// While this is true, plain digits and the function keys are left to the focused field.
bool TerminalSelling::terminalTextEntryHasFocus() const {
  if ((host_.searchFocusNode && host_.searchFocusNode->hasFocus())) return true;
  return call(host_.textEntryHasFocus);
}

void TerminalSelling::focusProductSearch() {
  if (paymentOpen()) return;
  if (host_.searchFocusNode) host_.searchFocusNode->requestFocus();
}

void TerminalSelling::requestTerminalKeyboardFocus() {
  if (paymentOpen()) return;
  if (enableTerminalKeyboardShortcuts() && host_.shortcutFocusNode) host_.shortcutFocusNode->requestFocus();
}

// The order of the tests matters: Escape and the search shortcut work even inside a text field,
// Enter settles pending digits, and the quantity keys come last, only when no field has the focus.
// Returning `ignored` leaves the key to others.
ui::KeyResult TerminalSelling::handleKeyEvent(const ui::KeyEvent& event) {
  using ui::KeyResult;
  namespace keys = ui::keys;
  if (event.kind != ui::KeyEventKind::down) return KeyResult::ignored;
  if (!enableTerminalKeyboardShortcuts() || paymentOpen()) return KeyResult::ignored;
  const bool textFocus = terminalTextEntryHasFocus();
  const auto& key = event.key;
  const bool control = event.modifiers.control || event.modifiers.meta;

  if (key == keys::escape) {
    // Escape goes back one step at a time: the first press drops the selected line and typed
    // quantity, the next closes the cart sheet.
    if (!quantityEntry_.empty() || activeCartLineId_) {
      cancelPendingQuantityDigits();
      clearActiveLine();
      return KeyResult::handled;
    }
    if (call(host_.cartSheetOpen)) {
      cancelPendingQuantityDigits();
      if (host_.closeCartSheet) host_.closeCartSheet();
      return KeyResult::handled;
    }
    cancelPendingQuantityDigits();
    return KeyResult::ignored;
  }
  if (control && key == ui::LogicalKey::character('k')) {
    focusProductSearch();
    return KeyResult::handled;
  }
  if (!textFocus) {
    if (key == keys::f2) {
      focusProductSearch();
      return KeyResult::handled;
    }
    if (key == keys::arrowUp) return moveActiveCartLine(-1) ? KeyResult::handled : KeyResult::ignored;
    if (key == keys::arrowDown) return moveActiveCartLine(+1) ? KeyResult::handled : KeyResult::ignored;
    if (key == keys::f8) {
      cancelPendingQuantityDigits();
      if (host_.holdCurrentCart) async::spawn(host_.holdCurrentCart());
      return KeyResult::handled;
    }
    if (key == keys::f9) {
      if (host_.openPayment) host_.openPayment();
      return KeyResult::handled;
    }
  }
  if (key == keys::enter || key == keys::numpadEnter) {
    // Enter also ends many scanners' codes. After a fast burst it drops the digits and stops here,
    // so a scan neither sets a quantity nor opens the payment.
    if (looksLikeScannerQuantityInput(pendingQuantityDigits_, pendingQuantityStartedAt_, async::Loop::current().now(),
                                      BarcodeService::instance().config().hidEnabled,
                                      BarcodeService::instance().config().minLength,
                                      BarcodeService::instance().config().interKeyTimeoutMs)) {
      cancelPendingQuantityDigits();
      return KeyResult::ignored;
    }
    const bool hadLines = !container().read(cartProvider).items.empty();
    // Digits typed just before Enter are applied first, so the payment opens on the quantity the
    // cashier typed.
    commitPendingQuantityDigits(true);
    if (hadLines && host_.openPayment) {
      host_.openPayment();
      return KeyResult::handled;
    }
  }
  // Digits go where the keyboard is: a focused text field (the search, the coupon) takes them, and with
  // none they set the selected line's quantity, whatever the search still holds.
  if (textFocus) return KeyResult::ignored;
  // Without this, Ctrl+C would count as "c" and reset the quantity to 1.
  if (control || event.modifiers.alt) return KeyResult::ignored;
  const auto value = terminalQuantityKeyValue(key, event.character);
  if (!value) return KeyResult::ignored;
  return handleQuantityKey(*value) ? KeyResult::handled : KeyResult::ignored;
}

// The selected id can outlive its line, for instance after the cart was emptied elsewhere; that
// counts as no selection.
std::optional<CartItem> TerminalSelling::activeCartItem(const CartState& cart) const {
  if (cart.items.empty() || !activeCartLineId_) return std::nullopt;
  for (const auto& line : cart.items) {
    if (line.id == *activeCartLineId_) return line;
  }
  return std::nullopt;
}

// Digits are only collected here, while the other keys act at once. Returns false when no line is
// selected, so the key is passed on.
bool TerminalSelling::handleQuantityKey(const std::string& value) {
  const auto active = activeCartItem(container().read(cartProvider));
  if (!active) return false;
  if (value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
    pendingQuantityDigits_ += value;
    if (!pendingQuantityStartedAt_) pendingQuantityStartedAt_ = async::Loop::current().now();
    const auto quiet = quantityDigitsQuietInterval(BarcodeService::instance().config().interKeyTimeoutMs);
    // Each digit restarts the timer, so 1 and 2 typed quickly are applied once as 12, not as 1 and
    // then 12.
    impl_->pendingQuantityTimer = async::Loop::current().startTimer(quiet, [this, alive = lifetime_.token()] {
      if (alive) commitPendingQuantityDigits(false);
    });
    return true;
  }
  // Waiting digits count before the command: 1, 2, + gives 13. The line is then read again, since
  // its quantity may just have changed.
  commitPendingQuantityDigits(true);
  const auto line = activeCartItem(container().read(cartProvider));
  if (!line) return value == "backspace" || value == "clear" || value == "+" || value == "-" || value == "delete";
  if (value == "backspace") {
    // Backspace edits the typed text or, with none, the line's own quantity: 12 becomes 1. With a
    // single character left it clears the entry and leaves the quantity as it is.
    std::string text = quantityEntry_.empty() ? std::to_string(line->quantity) : quantityEntry_;
    if (text.size() > 1) {
      text.pop_back();
      int quantity = 1;
      try {
        quantity = std::stoi(text);
      } catch (const std::exception&) {
        quantity = 1;
      }
      applyActiveCartQuantity(quantity, text);
    } else {
      quantityEntry_.clear();
      redraw();
    }
    return true;
  }
  if (value == "delete") return removeActiveCartLine();
  if (value == "clear") return applyActiveCartQuantity(1, "");
  if (value == "+") return applyActiveCartQuantity(line->quantity + 1, "");
  if (value == "-") {
    // A quantity does not go below 1, so minus on the last item removes the line.
    if (line->quantity <= 1) return removeActiveCartLine();
    return applyActiveCartQuantity(line->quantity - 1, "");
  }
  return false;
}

// The timer calls this unforced and may drop the digits as a scan; Enter and the command keys
// force them in.
void TerminalSelling::commitPendingQuantityDigits(bool forceApply) {
  impl_->pendingQuantityTimer = {};
  if (pendingQuantityDigits_.empty()) return;
  const std::string digits = std::exchange(pendingQuantityDigits_, {});
  const auto startedAt = std::exchange(pendingQuantityStartedAt_, std::nullopt);
  const auto& config = BarcodeService::instance().config();
  // The time measured includes the quiet wait. With a timeout of 50, eight digits over 210 ms plus
  // 90 ms of quiet average 37.5 ms, so they are dropped if the minimum length is 8 or less.
  if (!forceApply && looksLikeScannerQuantityInput(digits, startedAt, async::Loop::current().now(), config.hidEnabled,
                                                   config.minLength, config.interKeyTimeoutMs)) {
    return;
  }
  // Digits typed after a pause extend the earlier entry: "1" and later "2" make 12. An entry of
  // "0" is replaced, and leading zeros go, so "007" becomes "7".
  std::string text = (quantityEntry_ == "0" ? std::string() : quantityEntry_) + digits;
  const auto firstNonZero = text.find_first_not_of('0');
  if (firstNonZero == std::string::npos) {
    text = "0";
  } else {
    text.erase(0, firstNonZero);
  }
  // Nine digits reach at most 999,999,999, which fits a 32-bit int, so `stoi` below cannot
  // overflow.
  if (text.size() > 9) return;  // not a quantity anyone means
  applyActiveCartQuantity(std::stoi(text), text);
}

void TerminalSelling::cancelPendingQuantityDigits() {
  impl_->pendingQuantityTimer = {};
  pendingQuantityDigits_.clear();
  pendingQuantityStartedAt_.reset();
}

void TerminalSelling::clearActiveLine() {
  cancelPendingQuantityDigits();
  quantityEntry_.clear();
  activeCartLineId_.reset();
  redraw();
}

// Keeps the quantity at 1 or more and within the stock limit. Returns true even when it had to
// lower the request, because the key was used; false means no line is selected.
bool TerminalSelling::applyActiveCartQuantity(int requested, std::string text) {
  const auto line = activeCartItem(container().read(cartProvider));
  if (!line) return false;
  int quantity = std::max(1, requested);
  // With 5 in stock, a request for 8 sets 5 and says so.
  if (const auto limit = cartLineStockLimit(*line); limit && *limit < quantity) {
    showBarcodeFlash("Only " + std::to_string(*limit) + " available for " + line->displayName(), true);
    // None left: the line keeps what it holds.
    quantity = *limit > 0 ? *limit : line->quantity;
  }
  if (quantity != line->quantity) container().read(cartProvider.notifier()).updateQuantity(line->id, quantity);
  if (shown()) {
    activeCartLineId_ = line->id;
    // The typed text is kept only when it was accepted as it stands. After a corrected request it
    // is cleared, so the next digit starts a new number and does not extend one the line does not
    // hold.
    quantityEntry_ = (quantity == requested && quantity > 0) ? text : std::string();
    redraw();
  }
  return true;
}

bool TerminalSelling::removeActiveCartLine() {
  const auto line = activeCartItem(container().read(cartProvider));
  if (!line) return false;
  // The cart must not change under an open payment or a sale being sent.
  if (paymentOpen() || submitting_) {
    showBarcodeFlash(kPaymentOpenNotice, true);
    return false;
  }
  container().read(cartProvider.notifier()).removeItem(line->id);
  cancelPendingQuantityDigits();
  if (shown()) {
    const CartState& cart = container().read(cartProvider);
    if (cart.items.empty()) {
      activeCartLineId_.reset();
    } else {
      // The last line takes over the selection, so the quantity keys still have a target.
      activeCartLineId_ = cart.items.back().id;
    }
    quantityEntry_.clear();
    redraw();
  }
  return true;
}

void TerminalSelling::selectCartLine(const std::string& lineId) {
  cancelPendingQuantityDigits();
  if (shown()) {
    // A blank id clears the selection.
    const std::string trimmed = trimText(lineId);
    if (trimmed.empty()) {
      activeCartLineId_.reset();
    } else {
      activeCartLineId_ = lineId;
    }
    quantityEntry_.clear();
    redraw();
  }
  requestTerminalKeyboardFocus();
}

// Stops at both ends without wrapping. With no selection it counts from the last line: of three
// lines, up selects the second and down the third. An empty cart returns false, so the key is
// passed on.
bool TerminalSelling::moveActiveCartLine(int step) {
  const CartState& cart = container().read(cartProvider);
  if (cart.items.empty()) return false;
  const int last = static_cast<int>(cart.items.size()) - 1;
  int current = last;
  if (activeCartLineId_) {
    for (int i = 0; i <= last; ++i) {
      if (cart.items[i].id == *activeCartLineId_) current = i;
    }
  }
  const int next = std::clamp(current + step, 0, last);
  selectCartLine(cart.items[next].id);
  return true;
}

// ---- scans ----

namespace {

// An exact, case-sensitive match on the main barcode, the SKU, the further barcodes, then those of
// the packs.
bool matchesCode(const Product& product, const std::string& code) {
  if (product.barcode == code || product.sku == code) return true;
  if (std::find(product.barcodes.begin(), product.barcodes.end(), code) != product.barcodes.end()) return true;
  return PackUnits::packByBarcode(packProductOf(product), code).has_value();
}

// The first card the grid shows for the search `text` over `sellable`, in its name order.
std::optional<Product> firstShownMatch(const ProductList& sellable, const std::string& text) {
  BrowserProducts products;
  const ProductBrowserQuery query{.searchQuery = text};
  const std::vector<const Product*>& shown = products.shown(sellable, query);
  if (shown.empty()) return std::nullopt;
  // Returns a copy, so the result does not depend on the local browser object or on a list that
  // may be replaced.
  return *shown.front();
}

}  // namespace

// Looks in the loaded products first and asks the repository only when none matches, then adds
// what it found. Each outcome is told in the scan notice, except a refusal inside `addToCart`,
// which gives its own.
async::Task<void> TerminalSelling::onBarcodeDetected(std::string code) {
  const auto alive = lifetime_.token();
  if (!call(host_.hasActiveSession)) {
    showBarcodeFlash("No active session  open a session first", true);
    co_return;
  }
  if (paymentOpen() || submitting_) {
    showBarcodeFlash(kPaymentOpenNotice, true);
    co_return;
  }
  // A scan while the till shows its first products looks through the whole list once it is read.
  auto whole = container().read(posProductsProvider.notifier()).untilWhole();
  co_await whole;
  if (!alive) co_return;
  std::optional<Product> found;
  if (const ProductList* sellable = &container().read(posProductsProvider).sellableProducts()) {
    for (const auto& product : *sellable) {
      if (matchesCode(product, code)) {
        found = product;
        break;
      }
    }
  }
  if (!found) {
    try {
      ProductRepository repository;
      found = co_await repository.getProductByBarcode(code);
    } catch (const std::exception&) {
      // A failed request is treated like an unknown code, so the cashier gets an answer either
      // way.
      found.reset();
    }
    if (!alive) co_return;
  }
  if (!found) {
    showBarcodeFlash("Barcode not found: " + code, true);
    co_return;
  }
  // The repository's answer has not passed through the sellable list, so this is tested here for
  // both sources.
  if (!found->isSellable || !found->isActive) {
    showBarcodeFlash(found->name + " is not sold at the till", true);
    co_return;
  }
  if (found->isSellOut()) {
    showBarcodeFlash(found->name + "  Out of stock", true);
    co_return;
  }
  std::optional<ProductPackSize> pack;
  // A code that belongs to a pack sells that pack: scanning a carton adds the carton, not a single
  // item.
  if (const auto packSize = PackUnits::packByBarcode(packProductOf(*found), code)) pack = productPackOf(*found, *packSize);
  AddToCartOptions options{.pack = pack, .askPack = false};
  // The name and pack are kept for the notice because the product is moved into `addToCart`.
  const std::string name = found->name;
  const bool added = co_await addToCart(std::move(*found), options);
  if (!alive || !added) co_return;
  showBarcodeFlash(pack ? name + " (" + pack->unitName + ") added" : name + " added", false);
}

// Decides whether the submitted text is a code, which takes the scan path, or a search, which adds
// the `first` product given.
async::Task<void> TerminalSelling::submitSearch(std::string text, std::optional<Product> first) {
  const std::string code = trimText(text);
  if (code.empty()) co_return;
  // Digits alone, at least as many as the scanner's minimum length, count as a code without a
  // lookup; shorter numbers may still match a product below.
  bool isCode = code.size() >= static_cast<std::size_t>(std::max(1, BarcodeService::instance().config().minLength)) &&
                std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  const auto alive = lifetime_.token();
  if (!isCode && !first && !container().read(posProductsProvider.notifier()).whole()) {
    // Typed while the till shows its first products: the code or name is looked for in the whole list.
    auto whole = container().read(posProductsProvider.notifier()).untilWhole();
    co_await whole;
    if (!alive) co_return;
    first = firstShownMatch(container().read(posProductsProvider).sellableProducts(), code);
  }
  if (!isCode) {
    // An exact SKU or barcode makes the text a code too, so it wins over a first result that only
    // resembles it.
    for (const auto& product : container().read(posProductsProvider).sellableProducts()) {
      if (matchesCode(product, code) || (!product.sku.empty() && product.sku == code)) {
        isCode = true;
        break;
      }
    }
  }
  // Text with no result also goes this way and ends in the notice that nothing was found. The
  // search is cleared only for a code, so a name that failed stays there to be corrected.
  if (isCode || !first) {
    if (isCode && host_.clearSearch) host_.clearSearch();
    co_await onBarcodeDetected(code);
    co_return;
  }
  AddToCartOptions options;
  const bool added = co_await addToCart(std::move(*first), options);
  // A refused or cancelled sale leaves the search as typed, ready for another try.
  if (alive && added && host_.clearSearch) host_.clearSearch();
}

async::Task<void> TerminalSelling::openCameraScanner() {
  const auto alive = lifetime_.token();
  ui::BuildContext* context = this->context();
  if (!context) co_return;
  const auto code = co_await BarcodeService::instance().showCameraScanner(*context);
  // Closing the camera without a code is not an error and shows nothing.
  if (!alive || !shown() || !code || code->empty()) co_return;
  co_await onBarcodeDetected(*code);
}

void TerminalSelling::showBarcodeFlash(std::string message, bool isError) {
  barcodeFlash_ = BarcodeFlash{.text = std::move(message), .isError = isError};
  // The new timer replaces the one before, so an older notice's timer cannot take this one away
  // early.
  impl_->barcodeFlashTimer = async::Loop::current().startTimer(kBarcodeFlashFor, [this, alive = lifetime_.token()] {
    if (!alive || !shown()) return;
    barcodeFlash_.reset();
    redraw();
  });
  redraw();
}

// The host's own notice is used when it gives one, else a snack bar on the view; both drop the
// exception prefix from the text.
void TerminalSelling::showSnack(std::string message, bool isError) {
  if (!shown()) return;
  if (host_.showSnack) {
    host_.showSnack(withoutExceptionPrefix(std::move(message)), isError);
    return;
  }
  ui::BuildContext* context = this->context();
  if (!context) return;
  ui::showSnackBar(*context, ui::SnackBar{.message = withoutExceptionPrefix(std::move(message)),
                                          .kind = isError ? ui::SnackBarKind::error : ui::SnackBarKind::success,
                                          .duration = kSnackFor});
}
