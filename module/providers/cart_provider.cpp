/*
 * Holds the sale being rung up and keeps a draft of it on the device, so that an interrupted sale
 * can come back. Changes build a copy of the state and pass through `setState`, which evens out
 * free units, publishes the copy and schedules a save. Recovery runs first and saving waits for
 * it; `prepareCheckout` then fixes the key of the sale and stores it with the draft. Changes to
 * lines or customer also work a coupon out again in the background. The providers at the end tie
 * one cart to each business and user and derive the totals.
 */
#include "providers/cart_provider.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/write_key.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/discounts/promotion_lines.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/cart_draft_store.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Writes a missing value as an explicit null, so the key is present in the draft either way.
template <typename Json, typename T>
Json orNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Any scalar as text; none for null, lists, objects and the empty text.
std::optional<std::string> textOf(const json& value) {
  // Shared by the snapshot's text fields, so a number comes back as text: a customer stored as 42
  // is read as "42".
  if (value.is_null()) return std::nullopt;
  auto text = value.is_string() ? std::optional<std::string>(value.get<std::string>()) : json_value::text(value);
  if (!text && (value.is_array() || value.is_object())) text = value.dump();
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// Numbers are taken directly; other values go through their text, so a discount stored as "2.5"
// still reads as 2.5.
std::optional<double> realOf(const json& value) {
  if (value.is_number()) return value.get<double>();
  const auto text = textOf(value);
  return text ? json_value::number(json(*text)) : std::nullopt;
}

// Unlike `realOf`, trims the text before reading it, so " 12 " counts as 12.
std::optional<std::int64_t> integerOf(const json& value) {
  if (value.is_number()) return json_value::integer(value);
  const auto text = textOf(value);
  return text ? json_value::integer(json(trimText(*text))) : std::nullopt;
}

// "sale-" and 32 random lower-case hexadecimal digits.
std::string newCheckoutKey() { return WriteKey::fresh("sale"); }

// Tells whether a coupon's answer still fits the cart: same customer and the same lines in the
// same order, with equal quantities, prices and free units. Discounts are left out because the
// coupon's own result changes them.
bool sameForCoupon(const CartState& a, const CartState& b) {
  if (a.customerId != b.customerId || a.items.size() != b.items.size()) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    const CartItem& x = a.items[i];
    const CartItem& y = b.items[i];
    if (x.id != y.id || x.quantity != y.quantity || x.unitPrice != y.unitPrice || x.freeUnits != y.freeUnits) return false;
  }
  return true;
}

// For background work whose failure nobody handles: the exception ends here, so code that awaits
// the result still goes on to its next step.
async::Task<void> quietly(async::Task<void> work) {
  try {
    co_await std::move(work);
  } catch (...) {
  }
}

// `done` completes only if `work` ends without throwing, so callers pass work already wrapped in
// `quietly`; otherwise a waiter would hang. The shared pointer keeps the completer alive even when
// the cart is gone by then.
async::Task<void> completeAfter(async::Task<void> work, std::shared_ptr<async::Completer<void>> done) {
  co_await std::move(work);
  done->complete();
}

}  // namespace

// ---- the state value ----

namespace {

// These readers are used by the table below when a snapshot is read.
const auto readText = onValue(&textOf);
const auto readInteger = onValue(&integerOf);

// The snapshot's keys after the lines; the customer is written by its number where it has one.
const auto kSnapshotFields = std::tuple{
    jsonField("customer_id", &CartState::customerId, readText, Put::never),
    jsonField("customer_name", &CartState::customerName, readText),
    jsonField("order_type", &CartState::orderType, readText),
    jsonField("notes", &CartState::notes, readText),
    jsonField("applied_discount", &CartState::appliedDiscount, onValue(&realOf)),
    jsonField("discount_type", &CartState::discountType, readText),
    jsonField("applied_promotion_id", &CartState::appliedPromotionId, readInteger),
    jsonField("applied_promotion_name", &CartState::appliedPromotionName, readText),
    jsonField("applied_promotion_code", &CartState::appliedPromotionCode, readText),
    jsonField("table_id", &CartState::tableId, readInteger),
    jsonField("table_number", &CartState::tableNumber, readText),
    jsonField("held_order_id", &CartState::heldOrderId, readInteger),
};

}  // namespace


// Counts units, not lines: two lines with quantities 2 and 3 give 5.
int CartState::itemCount() const {
  int count = 0;
  for (const auto& line : items) count += line.quantity;
  return count;
}

// The id is kept as text in the state; this gives its numeric form, or none when there is no
// customer or the text is not an integer.
std::optional<std::int64_t> CartState::customerNumber() const {
  if (!customerId) return std::nullopt;
  return json_value::integer(json(trimText(*customerId)));
}

// The customer is written here and not by the field table, which only reads that key. Id "42" is
// stored as the number 42, while an id that is no integer is stored as its text; `fromSnapshot`
// turns both back into text.
ojson CartState::toSnapshot() const {
  ojson lines = ojson::array();
  for (const auto& line : items) lines.push_back(line.toHeldOrderJson());
  ojson customer = nullptr;
  if (customerId) {
    const auto number = customerNumber();
    customer = number ? ojson(*number) : ojson(*customerId);
  }
  ojson snapshot = ojson::object();
  snapshot["items"] = std::move(lines);
  snapshot["customer_id"] = std::move(customer);
  writeFieldsInto(snapshot, *this, kSnapshotFields);
  return snapshot;
}

// Throws when the snapshot is no object, but a line that cannot be read is dropped and the rest
// kept. The cart may therefore come back shorter or even empty, and the caller has to check for
// that.
CartState CartState::fromSnapshot(const json& snapshot) {
  if (!snapshot.is_object()) throw JsonReadError("cart snapshot");
  CartState cart = readFields<CartState>(snapshot, kSnapshotFields);
  const json& lines = jsonMember(snapshot, "items");
  if (lines.is_array()) {
    for (const auto& entry : lines) {
      if (auto line = CartItem::fromHeldItemJson(entry)) cart.items.push_back(std::move(*line));
    }
  }
  return cart;
}

// ---- the holder ----

CartNotifier::CartNotifier(CartNotifierOptions options)
    : StateNotifier(CartState{}),
      options_(std::move(options)),
      saves_([this, token = lifetime_.token()]() -> async::Task<void> {
        // The token is captured beside `this` and tested first, so a run that starts after the
        // holder was destroyed touches none of its members.
        if (token) co_await saveDraft();
      }),
      coupons_([this, token = lifetime_.token()]() -> async::Task<void> {
        if (token) co_await reevaluateCoupon();
      }) {
  // Without a draft key nothing is read or written, so `ready` completes at once and checkout does
  // not wait for a recovery that never runs.
  if (!options_.draftKey) {
    ready_.complete();
    return;
  }
  async::spawn(recover(), "cart draft recovery");
}

// Turns every token taken from `lifetime_` false. Suspended coroutines test theirs after a wait,
// before they use a member again.
CartNotifier::~CartNotifier() { lifetime_.end(); }

// The common path of the cart's changes. An empty cart ends the sale's identity: the key and
// receipt are dropped here, so the next sale gets a key of its own and cannot be taken for the
// last one.
void CartNotifier::setState(CartState next) {
  if (next.items.empty()) {
    checkoutKey_.reset();
    checkoutReceipt_.reset();
  }
  std::vector<CartItem> changed;
  // `applyFreeWith` returns a reference either to the list it was given or to `changed`; comparing
  // addresses tells which, and the lines are replaced only when it filled `changed`.
  if (&applyFreeWith(next.items, changed) == &changed) next.items = std::move(changed);
  StateNotifier::setState(std::move(next));
  scheduleSave();
}

void CartNotifier::scheduleSave() {
  // While recovery runs, the state is usually still empty, and saving it would delete the draft
  // about to be read. `finishRecovery` makes up for the saves skipped here.
  if (!options_.draftKey || recovering_ || !mounted()) return;
  async::spawn(quietly(saves_.run()), "cart draft save");
}

// None for an empty cart, which makes the store drop the draft. The key and receipt live outside
// the state, so they are added beside the cart.
std::optional<std::string> CartNotifier::draftText() const {
  if (state().items.empty()) return std::nullopt;
  ojson draft = ojson::object();
  draft["version"] = 1;
  draft["saved_at"] = formatLocalDateTime(wallClockNow());
  draft["checkout_key"] = orNull<ojson>(checkoutKey_);
  // The receipt is held as `nlohmann::json` and the draft is `ordered_json`; going through text
  // converts between the two types.
  draft["checkout_receipt"] = checkoutReceipt_ ? ojson::parse(checkoutReceipt_->dump()) : ojson(nullptr);
  draft["cart"] = state().toSnapshot();
  return draft.dump();
}

async::Task<void> CartNotifier::saveDraft() {
  // The text is taken when the write starts: changes made while it runs go into the next write.
  std::string key = *options_.draftKey;
  std::optional<std::string> text = draftText();
  co_await CartDraftStore::instance().write(std::move(key), std::move(text));
}

// Brings the stored draft back, unless the cashier already has lines in the cart or the sale turns
// out to be recorded. After each wait the token is tested before any member is used. Exits with
// the holder alive go through `finishRecovery`, which turns saving on again.
async::Task<void> CartNotifier::recover() {
  const async::LifetimeToken token = lifetime_.token();
  // Waiters of `ready` are released even when the holder is gone before the recovery ends.
  async::Completer<void> ready = ready_;
  struct Release {
    async::Completer<void>& ready;
    ~Release() {
      if (!ready.isCompleted()) ready.complete();
    }
  } release{ready};
  // Set before the first wait, so changes made during the reading cannot overwrite the stored
  // draft.
  recovering_ = true;
  try {
    const std::string key = *options_.draftKey;
    const std::optional<std::string> text = co_await CartDraftStore::instance().read(key);
    if (!token || !mounted() || !text) {
      if (token) finishRecovery();
      co_return;
    }
    // With exceptions off, broken text parses to a discarded value, which is no object and so ends
    // as a draft with nothing to restore.
    const json draft = json::parse(*text, nullptr, false);
    std::optional<CartState> restored;
    std::optional<std::string> draftCheckoutKey;
    std::optional<json> receipt;
    if (draft.is_object() && jsonMember(draft, "cart").is_object() &&
        (jsonMember(draft, "checkout_key").is_null() || jsonMember(draft, "checkout_key").is_string())) {
      if (jsonMember(draft, "checkout_key").is_string()) draftCheckoutKey = jsonMember(draft, "checkout_key").get<std::string>();
      const auto savedAt = textOf(jsonMember(draft, "saved_at"));
      const auto saved = savedAt ? parseIsoTimestamp(*savedAt) : std::nullopt;
      // Only a draft without a checkout key can be too old. One with a key may belong to a sale
      // that was sent, so it is still looked up whatever its age. A missing or unreadable save
      // time does not make a draft stale either.
      const bool stale = !draftCheckoutKey && saved && wallClockNow() - *saved > kDraftMaxAge;
      if (!stale) {
        try {
          restored = CartState::fromSnapshot(jsonMember(draft, "cart"));
        } catch (...) {
          restored.reset();
        }
      }
      // A receipt is taken only together with its checkout key, as it means nothing without the
      // sale it belongs to.
      if (draftCheckoutKey && jsonMember(draft, "checkout_receipt").is_object()) receipt = jsonMember(draft, "checkout_receipt");
    }
    // Nothing to restore, or the cashier has already started a sale.
    if (!restored || restored->items.empty() || !state().items.empty()) {
      finishRecovery();
      co_return;
    }
    // A key shows that checkout had begun before the interruption, so the local sales are searched
    // for it before the lines are offered again.
    if (draftCheckoutKey) {
      std::optional<json> recorded;
      try {
        recorded = co_await LocalDbService::instance().area<LocalSalesDocuments>().findRecordedCheckout(*draftCheckoutKey);
      } catch (...) {
        // A failed lookup counts as not recorded: the cart is restored, still with its old key.
        recorded.reset();
      }
      if (!token) co_return;
      // The lookup was a wait, so the cashier may have begun a new sale meanwhile; that sale wins
      // over the draft.
      if (!mounted() || !state().items.empty()) {
        finishRecovery();
        co_return;
      }
      // The sale went through, so its lines are not put back, which would invite selling them
      // twice. Only the order number is reported, and the save that follows removes the draft
      // while the cart is empty.
      if (recorded) {
        const std::string number = textOf(jsonMember(*recorded, "order_number")).value_or(std::string());
        if (options_.onRecordedCheckout) options_.onRecordedCheckout(number);
        finishRecovery();
        co_return;
      }
    }
    // The old key returns with the lines, so a repeated checkout is sent as the same sale and not
    // as a second one.
    checkoutKey_ = draftCheckoutKey;
    checkoutReceipt_ = receipt;
    CartState next = std::move(*restored);
    next.items = applyFreeWith(std::move(next.items));
    const int lines = static_cast<int>(next.items.size());
    store(std::move(next));
    if (options_.onRecovered) options_.onRecovered(lines);
  } catch (...) {
    // The exception may arrive after the holder is gone; `release` still frees the waiters, and
    // nothing else is touched.
    if (!token) co_return;
    async::logWarning("The cart draft could not be recovered: {}", async::describe(std::current_exception()));
  }
  if (token) finishRecovery();
}

void CartNotifier::finishRecovery() {
  // Must come before `scheduleSave`, which does nothing while this flag is set.
  recovering_ = false;
  if (!ready_.isCompleted()) ready_.complete();
  // Rewrites a restored draft, or replaces or deletes one that was not restored.
  if (mounted()) scheduleSave();
}

// Gives the key under which the sale is to be sent. It waits for recovery first, because a
// restored draft may bring both lines and a key, and throws when the cart is empty or gone by
// then.
async::Task<std::string> CartNotifier::prepareCheckout() {
  const async::LifetimeToken token = lifetime_.token();
  co_await ready();
  if (!token || !mounted() || state().items.empty()) throw std::runtime_error(kCartUnavailable);
  // An existing key is reused, so trying the same cart again keeps its identity; the key changes
  // only after the cart has been empty.
  if (!checkoutKey_) checkoutKey_ = newCheckoutKey();
  std::string key = *checkoutKey_;
  // The draft is saved with the key before the caller can send the sale. After a crash in between,
  // recovery can then find out whether that sale was recorded.
  if (options_.draftKey) co_await saves_.run();
  co_return key;
}

// The receipt is not part of the state, so setting it triggers no save; the draft is written here
// explicitly, and the caller can wait for it.
async::Task<void> CartNotifier::saveCheckoutReceipt(json receipt) {
  checkoutReceipt_ = std::move(receipt);
  if (options_.draftKey && mounted()) co_await saves_.run();
}

// ---- lines ----

void CartNotifier::addItem(CartItem item) {
  CartState next = state();
  auto same = std::find_if(next.items.begin(), next.items.end(), [&](const CartItem& line) {
    return line.product.id == item.product.id && line.variantId() == item.variantId() && line.unitId == item.unitId;
  });
  if (same != next.items.end()) {
    // Only the quantity grows: 2 on the line plus 3 added gives 5, while the line keeps its own
    // id, price and discount. Another variant or unit of the product makes a separate line.
    same->quantity += item.quantity;
  } else {
    next.items.push_back(std::move(item));
  }
  setState(std::move(next));
  couponInputsChanged();
}

void CartNotifier::updateQuantity(const std::string& lineId, int quantity) {
  // Zero or less removes the line. `removeItem` also starts the coupon check, hence the early
  // return.
  if (quantity <= 0) {
    removeItem(lineId);
    return;
  }
  CartState next = state();
  for (auto& line : next.items) {
    if (line.id == lineId) line.quantity = quantity;
  }
  setState(std::move(next));
  couponInputsChanged();
}

void CartNotifier::removeItem(const std::string& lineId) {
  CartState next = state();
  std::erase_if(next.items, [&](const CartItem& line) { return line.id == lineId; });
  setState(std::move(next));
  couponInputsChanged();
}

// ---- discounts ----

void CartNotifier::applyDiscount(double amount, CartDiscountOrigin origin) {
  // A cart carries either one order discount or discounts on its lines, so those on the lines are
  // cleared first. The coupon check is not started from here, because that check itself calls this
  // method and would start itself again.
  CartState next = state();
  next.items = cartItemsWithoutLineDiscounts(std::move(next.items));
  next.appliedDiscount = amount;
  next.discountType = std::move(origin.discountType);
  next.appliedPromotionId = origin.promotionId;
  next.appliedPromotionName = std::move(origin.promotionName);
  next.appliedPromotionCode = std::move(origin.promotionCode);
  setState(std::move(next));
}

// The counterpart of `applyDiscount`: `perUnit` maps line ids to a discount per unit. Lines
// missing from it, or with zero or less, lose the discount they had, and the order discount is
// cleared so that nothing is taken off twice.
void CartNotifier::applyPromotionLineDiscounts(const std::map<std::string, double>& perUnit, CartDiscountOrigin origin) {
  CartState next = state();
  for (auto& line : next.items) {
    const auto found = perUnit.find(line.id);
    if (found != perUnit.end() && found->second > 0) {
      line.discount = found->second;
    } else {
      line.discount.reset();
    }
  }
  next.appliedDiscount.reset();
  next.discountType = std::move(origin.discountType);
  next.appliedPromotionId = origin.promotionId;
  next.appliedPromotionName = std::move(origin.promotionName);
  next.appliedPromotionCode = std::move(origin.promotionCode);
  setState(std::move(next));
}

void CartNotifier::removeDiscount() {
  CartState next = state();
  next.items = cartItemsWithoutLineDiscounts(std::move(next.items));
  next.appliedDiscount.reset();
  next.discountType.reset();
  next.appliedPromotionId.reset();
  next.appliedPromotionName.reset();
  next.appliedPromotionCode.reset();
  setState(std::move(next));
}

// Called after lines or customer change. Does nothing unless a coupon with a code is on a cart
// that has lines.
void CartNotifier::couponInputsChanged() {
  const CartState& cart = state();
  if (!options_.evaluateCoupon || cart.discountType != "coupon" || !cart.appliedPromotionCode || cart.items.empty()) return;
  // Raised before the run is requested, so an evaluation still waiting for its answer finds its
  // stamp outdated and discards the result.
  couponInputs_.raise();
  async::Task<void> run = quietly(coupons_.run());
  if (couponDone_ && !couponDone_->isCompleted()) {
    // The run under way runs once more and ends later; the waiting sale is told then.
    async::spawn(std::move(run), "coupon re-evaluation");
    return;
  }
  // One completer covers a whole burst of changes; a new one is made only when the last has
  // completed.
  couponDone_ = std::make_shared<async::Completer<void>>();
  async::spawn(completeAfter(std::move(run), couponDone_), "coupon re-evaluation");
}

// Lets a sale wait until the discount fits the lines. With no evaluation pending it returns a task
// that is already complete.
async::Task<void> CartNotifier::couponSettled() {
  if (couponDone_ && !couponDone_->isCompleted()) return couponDone_->task();
  async::Completer<void> idle;
  idle.complete();
  return idle.task();
}

// Works the coupon out on a copy of the cart, then applies the answer only if the cart is still
// the one it was worked out for.
async::Task<void> CartNotifier::reevaluateCoupon() {
  const async::LifetimeToken token = lifetime_.token();
  const CartState before = state();
  if (before.discountType != "coupon" || !before.appliedPromotionCode || before.items.empty()) co_return;
  const auto stamp = couponInputs_.current();
  const std::string code = *before.appliedPromotionCode;
  // The coupon is worked out on the lines without its own line discounts.
  const std::vector<CartItem> lines = cartItemsWithoutLineDiscounts(before.items);
  const double total = CartSummary::fromCart(lines).subtotal;
  // Copied into the coroutine, so the callable outlives the wait even if the holder does not.
  CouponEvaluator evaluate = options_.evaluateCoupon;
  std::optional<PromotionApplicationResult> result;
  try {
    result = co_await evaluate(code, before.customerNumber(), lines, total);
  } catch (...) {
    result.reset();  // refused: the cart no longer qualifies
  }
  if (!token || !mounted()) co_return;
  // A newer change runs this again; a discount the cashier changed meanwhile is theirs.
  const CartState& now = state();
  if (!couponInputs_.isCurrent(stamp) || !sameForCoupon(now, before)) co_return;
  if (now.discountType != "coupon" || now.appliedPromotionCode != code) co_return;
  // A thrown evaluation and a discount of zero or less end alike: the coupon is taken off the
  // cart.
  if (!result || result->discountAmount <= 0) {
    removeDiscount();
    co_return;
  }
  const auto& rule = result->promotion;
  // Without a rule, or when the rule yields no discounts per line, the map is empty and the amount
  // is applied to the whole order below.
  const auto perUnit = rule ? promotionLineUnitDiscounts(lines, *rule, result->discountAmount)
                            : std::map<std::string, double>();
  // Where the answer names no rule, the promotion's id and name already on the cart are kept. The
  // code falls back to the one evaluated, so the next change can still check it.
  CartDiscountOrigin origin{.discountType = "coupon",
                            .promotionId = rule ? std::optional<std::int64_t>(rule->id) : now.appliedPromotionId,
                            .promotionName = rule ? std::optional<std::string>(rule->name) : now.appliedPromotionName,
                            .promotionCode = rule && !rule->code.empty() ? rule->code : code};
  if (!perUnit.empty()) {
    applyPromotionLineDiscounts(perUnit, std::move(origin));
  } else {
    applyDiscount(result->discountAmount, std::move(origin));
  }
}

// ---- the rest ----

void CartNotifier::setCustomer(std::optional<std::string> customerId, std::optional<std::string> customerName) {
  CartState next = state();
  // Compared before the id is moved in. A new name alone does not start the coupon check, since
  // the evaluation receives only the customer's number.
  const bool changed = next.customerId != customerId;
  next.customerId = std::move(customerId);
  next.customerName = std::move(customerName);
  setState(std::move(next));
  if (changed) couponInputsChanged();
}

void CartNotifier::setTable(std::optional<std::int64_t> tableId, std::optional<std::string> tableNumber) {
  CartState next = state();
  next.tableId = tableId;
  next.tableNumber = std::move(tableNumber);
  setState(std::move(next));
}

void CartNotifier::setOrderType(std::string orderType) {
  CartState next = state();
  next.orderType = std::move(orderType);
  setState(std::move(next));
}

void CartNotifier::setNotes(std::string notes) {
  CartState next = state();
  // Empty notes are stored as none, which is also how an empty text reads back from a snapshot.
  if (notes.empty()) {
    next.notes.reset();
  } else {
    next.notes = std::move(notes);
  }
  setState(std::move(next));
}

void CartNotifier::setHeldOrderId(std::optional<std::int64_t> heldOrderId) {
  CartState next = state();
  next.heldOrderId = heldOrderId;
  setState(std::move(next));
}

// Emptying the state also drops the checkout key and receipt in `setState`, and the save that
// follows deletes the draft.
void CartNotifier::clearCart() { setState(CartState{}); }

// ---- providers ----

CouponEvaluator discountRepositoryCoupons() {
  return [](std::string code, std::optional<std::int64_t> customerId, std::vector<CartItem> lines,
            double orderTotal) -> async::Task<PromotionApplicationResult> {
    // The repository is local to the coroutine, so it lives until the awaited call has finished.
    DiscountRepository repository;
    co_return co_await repository.applyPromotionCode(std::move(code), customerId, std::move(lines), orderTotal);
  };
}

// Lists each rate under both its external id and its code, trimmed and in upper case: id " vat-a "
// with code "a" gives the keys "VAT-A" and "A". Empty keys are skipped, and when two rates share a
// key the later one wins.
TaxRatesByCode cartTaxRates(const std::optional<std::vector<TaxConfiguration>>& rates) {
  TaxRatesByCode map;
  if (!rates) return map;
  for (const auto& rate : *rates) {
    for (const std::string& key : {rate.externalRateId.value_or(std::string()), rate.code}) {
      const std::string upper = upperAscii(trimView(key));
      if (!upper.empty()) map[upper] = rate.rate;
    }
  }
  return map;
}

// The number of lines in the cart last restored from a draft, 0 until that happens.
const state::StateProvider<int> cartRecoveredProvider{[](state::Ref&) { return 0; }, {.name = "cartRecovered"}};

// The order number of a sale that recovery found already recorded. Watching the epoch clears it
// when the business changes.
const state::StateProvider<std::optional<std::string>> recordedCheckoutRecoveryProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::optional<std::string>();
    },
    {.name = "recordedCheckoutRecovery"}};

// A change of epoch, business or user builds a new holder, which recovers its own draft. Selecting
// just the two ids keeps the cart through other session changes, such as a new token or the
// loading flag.
const state::StateNotifierProvider<CartNotifier> cartProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      // One cart per business and signed-in user.
      const auto [tenant, user] = ref.watch(authProvider.select([](const AuthState& session) {
        return std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>(
            session.currentTenant ? std::optional<std::int64_t>(session.currentTenant->id) : std::nullopt,
            session.user ? std::optional<std::int64_t>(session.user->id) : std::nullopt);
      }));
      CartNotifierOptions options;
      // Business 7 and user 12 share the draft "cart_7_12". If either is missing, the cart stays
      // in memory only.
      if (tenant && user) options.draftKey = fmt::format("cart_{}_{}", *tenant, *user);
      const state::Ref owner = ref;
      options.onRecovered = [owner](int lines) {
        // Recovery reports after its waits, when the provider may already be gone, hence the test
        // before the reference is used.
        if (owner.mounted()) owner.read(cartRecoveredProvider.notifier()).setState(lines);
      };
      options.onRecordedCheckout = [owner](const std::string& orderNumber) {
        if (owner.mounted()) owner.read(recordedCheckoutRecoveryProvider.notifier()).setState(orderNumber);
      };
      options.evaluateCoupon = discountRepositoryCoupons();
      return std::make_shared<CartNotifier>(std::move(options));
    },
    {.name = "cart"}};

// Recomputed when the cart or the tax settings change. A missing order discount counts as 0;
// discounts on lines travel with the items.
const state::Provider<CartSummary> cartSummaryProvider{
    [](state::Ref& ref) {
      const CartState& cart = ref.watch(cartProvider);
      const TaxRatesByCode rates = cartTaxRates(ref.watch(tenantConfigProvider).taxRates);
      return CartSummary::fromCart(cart.items, rates, cart.appliedDiscount.value_or(0));
    },
    {.name = "cartSummary"}};

const state::FutureProvider<bool> cartDraftReadyProvider{
    [](state::Ref ref) -> async::Task<bool> {
      CartNotifier& cart = ref.watch(cartProvider.notifier());
      // The task is taken before the wait, so the reference to the cart is not used after it, when
      // a rebuild may have replaced the holder.
      async::Task<void> ready = cart.ready();
      co_await std::move(ready);
      co_return true;
    },
    {.name = "cartDraftReady"}};
