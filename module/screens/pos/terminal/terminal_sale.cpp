// The till's sale submission: the pre-checks of the fiscal link, the choice between the server first and
// the device first, the offline fiscal receipt, the order written through the one checkout write path
// under the cart's checkout key, then the cart cleared, the stock figures lowered, the background refresh
// and the receipt.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/eis_offline_service.hpp"
#include "async/log.hpp"
#include "data/models/offline/sync_issue.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/sync_service.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/pos_dashboard_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/modules/sales_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/terminal/terminal_selling.hpp"
#include "screens/pos/terminal/terminal_selling_impl.hpp"
#include "screens/pos/terminal_receipts.hpp"
#include "screens/shared/stock_figures_refresh.hpp"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A sale runs from `completeOrder`, which holds the submitting flag and reports what escapes, into
// `submitOrder`, which copies the cart, runs the checks and obtains the checkout key and any
// device receipt, and then into `writeSale`, which sends the order and updates the till. The
// checkout key links the steps: the order is sent under it, and a sale still on the device is
// later looked up by it among the sync issues. Syncing, the session reload and the dashboard
// refresh run detached, so the cashier does not wait for them.
constexpr const char* kSigningNotReady = "Offline fiscal signing is not ready on this device";
constexpr const char* kSigningNotReadyTail =
    ". It prepares itself as soon as there is a connection. This receipt gets its QR after it syncs.";
constexpr const char* kReceiptMismatch =
    "The recovered receipt belongs to the original cart. Restore the original items and total before retrying.";
constexpr const char* kOfflineLimitExceeded =
    "Offline fiscal time limit exceeded. Connect to the internet and let queued sales sync before selling.";

// The whole trimmed text must be one finite number: "72" gives 72, while "", "72h" and "inf" give
// none.
std::optional<double> decimalOf(const std::string& text) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  if (end == trimmed.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A register's offline age limit in hours, from its latest EIS configuration.
std::optional<double> offlineLimitHours(const Register& reg) {
  // Walks the configuration by pointer, so no JSON is copied. The settings may sit inside a `data`
  // object or directly at the top. A missing or wrongly typed level gives none, which
  // `offlineFiscalLimitBlocker` takes as no limit.
  const json* config = &reg.mraEisLatestConfig;
  if (config->is_object()) {
    if (const auto data = config->find("data"); data != config->end() && data->is_object()) config = &*data;
  }
  if (!config->is_object()) return std::nullopt;
  const auto terminal = config->find("terminalConfiguration");
  if (terminal == config->end() || !terminal->is_object()) return std::nullopt;
  const auto limit = terminal->find("offlineLimit");
  if (limit == terminal->end() || !limit->is_object()) return std::nullopt;
  const auto hours = limit->find("maxTransactionAgeInHours");
  if (hours == limit->end() || hours->is_null()) return std::nullopt;
  // A number is turned into its JSON text so that one parser serves both forms: 72 and "72" both
  // give 72, while `true` becomes a word and gives none.
  return decimalOf(hours->is_string() ? hours->get<std::string>() : hours->dump());
}

// Absent and blank texts both come out empty, so the caller needs a single test.
std::string trimmedOr(const std::optional<std::string>& text) { return text ? trimText(*text) : std::string(); }

// `part` must be passed in lower case, since only `text` is lowered here.
bool containsIgnoringCase(const std::string& text, std::string_view part) {
  return lowerText(text).find(part) != std::string::npos;
}

}  // namespace

// What one submission decides before anything is written.
struct SaleFigures {
  bool credit = false;
  bool cash = false;
  bool relief = false;
  bool b2b = false;
  bool fiscal = false;
  // The connection state when the figures were made. Step 10 asks the connectivity service again,
  // because waits lie between the two.
  bool offline = false;
  bool needsOfflineSignature = false;
  bool resumedHeld = false;
  bool localFirst = false;
  double saleTotal = 0;
  double amountDue = 0;
  double change = 0;
  double paid = 0;
  double tendered = 0;
  double tax = 0;
  // Includes the delivery fee and ignores the deposit, while `amountDue` has the deposit taken
  // off.
  double totalSent = 0;
};

namespace {

SaleFigures figuresOf(const PaymentSelection& selection, const CartState& cart, const CartSummary& summary,
                      bool fiscal, bool manualOffline, bool offline) {
  SaleFigures f;
  const std::string method = PaymentMethodUtils::normalize(selection.methodType);
  f.credit = PaymentMethodUtils::isCredit(selection.methodType);
  f.cash = method == "cash";
  const json& meta = selection.fiscalMetadata;
  // The metadata is loose JSON, so a flag counts only with the expected type: a relief flag sent
  // as the text "true" is read as false.
  if (meta.is_object()) {
    const auto relief = meta.find("is_relief_supply");
    f.relief = relief != meta.end() && relief->is_boolean() && relief->get<bool>();
    const auto type = meta.find("transaction_type");
    f.b2b = type != meta.end() && type->is_string() && type->get<std::string>() == "b2b";
  }
  f.fiscal = fiscal;
  f.offline = offline;
  // B2B and relief sales are left out: they get no new device signature even when the till is
  // offline.
  f.needsOfflineSignature = offline && fiscal && !(f.b2b || f.relief);
  f.resumedHeld = cart.heldOrderId.value_or(0) > 0;
  // Manual offline mode puts the device first for every sale. Otherwise that needs a sale that is
  // not fiscal, B2B, relief, on credit or resumed from a held order; one of these is enough to
  // turn it off.
  f.localFirst = manualOffline || (!fiscal && !(f.b2b || f.relief) && !f.credit && !f.resumedHeld);
  // Example of a cash relief supply: a total of 116 with tax 16 gives `saleTotal` 100. A delivery
  // fee of 5 and a deposit of 20 give `amountDue` 85, so 100 tendered gives `change` 15. `paid` is
  // then 85, `tax` 0 and `totalSent` 105. The `max` calls keep a large deposit or a short tender
  // from producing negative amounts.
  f.saleTotal = f.relief ? std::max(0.0, summary.total - summary.tax) : summary.total;
  f.amountDue = std::max(0.0, f.saleTotal + selection.deliveryFee - selection.depositUsed);
  f.change = f.cash ? std::max(0.0, selection.amountTendered - f.amountDue) : 0.0;
  // A credit sale records nothing as paid or tendered, whatever amount the payment selection
  // carries.
  f.paid = f.credit ? 0.0 : f.amountDue;
  f.tendered = f.credit ? 0.0 : selection.amountTendered;
  f.tax = f.relief ? 0.0 : summary.tax;
  f.totalSent = f.saleTotal + selection.deliveryFee;
  return f;
}

}  // namespace

async::Task<void> TerminalSelling::completeOrder(PaymentSelection selection) {
  const auto alive = lifetime_.token();
  // The flag is set before the first wait, so a second press during the submission returns here
  // and the same cart is not submitted twice at once.
  if (!shown() || submitting_) co_return;
  submitting_ = true;
  redraw();
  std::optional<std::string> failure;
  try {
    co_await submitOrder(std::move(selection));
  } catch (const std::exception& error) {
    // Only the text is kept at this point. The till may have gone during the wait, so the notice
    // and the flag have to wait for the lifetime check below.
    failure = failureText(error, FailedWork::write);
  }
  if (!alive) co_return;
  if (failure) showSnack("Could not complete checkout: " + withoutExceptionPrefix(*failure), true);
  submitting_ = false;
  if (shown()) redraw();
}

std::optional<Register> TerminalSelling::saleRegisterFor(std::int64_t registerId) {
  // Tries the loaded list by id, then the provider's selected register, then the till's active
  // one. Only the first source uses `registerId`. Each host callback may be unset and is tested
  // before it is called.
  if (host_.findRegisterById) {
    if (auto found = host_.findRegisterById(registerId)) return found;
  }
  if (const auto& selected = container().read(registersProvider).selectedRegister) return selected;
  return host_.activeTerminalRegister ? host_.activeTerminalRegister() : std::nullopt;
}

async::Task<std::optional<Register>> TerminalSelling::mraBlockedRegister(std::int64_t registerId) {
  const auto alive = lifetime_.token();
  std::optional<Register> reg;
  try {
    auto repository = container().read(posSessionRepositoryProvider);
    // The cached copy decides when there is one: the loaded list is asked only if the cache has
    // nothing or reading it fails. A block noted by `rememberMraBlock` is therefore looked for in
    // the cache first.
    reg = co_await repository->getCachedRegister(registerId);
  } catch (const std::exception&) {
    reg.reset();
  }
  if (!alive) co_return std::nullopt;
  if (!reg && host_.findRegisterById) reg = host_.findRegisterById(registerId);
  if (reg && reg->mraEisBlocked()) co_return reg;
  co_return std::nullopt;
}

async::Task<std::optional<std::string>> TerminalSelling::offlineFiscalLimitBlocker(std::optional<Register> reg) {
  // The limit matters only for a fiscal register that is known to be offline. Without a configured
  // limit or a queued sale with an age, nothing blocks the sale.
  if (!reg || !reg->mraEisEnabled || !ConnectivityService::instance().knownOffline()) co_return std::nullopt;
  const auto hours = offlineLimitHours(*reg);
  if (!hours) co_return std::nullopt;
  auto repository = container().read(orderRepositoryProvider);
  const auto metrics = co_await repository->getOfflineFiscalQueueMetrics();
  const auto age = metrics.oldestAge(currentTimestamp());
  if (!age) co_return std::nullopt;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(*age).count();
  // Both sides are compared in whole minutes, and reaching the limit exactly is still allowed. A
  // limit of 1.5 hours becomes 90 minutes: a sale queued for 90 minutes passes, one queued for 91
  // blocks.
  const auto limitMinutes = static_cast<long long>(std::llround(*hours * 60));
  if (minutes > limitMinutes) co_return std::string(kOfflineLimitExceeded);
  co_return std::nullopt;
}

async::Task<void> TerminalSelling::submitOrder(PaymentSelection selection) {
  const auto alive = lifetime_.token();
  state::Container& container = this->container();

  // 1. What is sold: a copy of the cart as it is now, once a coupon being worked out again has its amount.
  {
    auto settled = container.read(cartProvider.notifier()).couponSettled();
    co_await std::move(settled);
  }
  if (!alive) co_return;
  // Cart and summary are copied by value because many waits follow. A reference into the provider
  // could change under the submission, and the signed, sent and displayed amounts would no longer
  // agree.
  const CartState cart = container.read(cartProvider);
  const CartSummary summary = container.read(cartSummaryProvider);
  if (cart.items.empty()) co_return;
  const std::vector<CartItem> lines = cart.items;
  const std::optional<std::int64_t> customerId = cart.customerNumber();
  const std::optional<std::int64_t> warehouseId = (host_.warehouseId ? host_.warehouseId() : std::nullopt);
  const std::optional<POSSession> session =
      host_.currentSession ? host_.currentSession() : container.read(currentSessionProvider).session;

  // 2. An open session.
  if (!session || session->status != "open" || !session->id) {
    showSnack("No active session", true);
    co_return;
  }
  const std::int64_t sessionRegisterId = session->registerId;

  // 3. A register blocked by the fiscal authority.
  if (auto blocked = co_await mraBlockedRegister(sessionRegisterId)) {
    if (alive && shown() && host_.showMraBlockedDialog) co_await host_.showMraBlockedDialog(*blocked);
    co_return;
  }
  if (!alive) co_return;

  // 4. The offline age limit of fiscal sales.
  {
    const std::optional<Register> active = (host_.activeTerminalRegister ? host_.activeTerminalRegister() : std::nullopt);
    const auto blocker = co_await offlineFiscalLimitBlocker(active);
    if (!alive) co_return;
    if (blocker) {
      showSnack(*blocker, true);
      co_return;
    }
  }

  // 5. Flags and amounts.
  const std::optional<Register> saleRegister = saleRegisterFor(sessionRegisterId);
  // The register's own setting decides; the general integration flag is used only when no register
  // could be found.
  const bool fiscal = saleRegister ? saleRegister->mraEisEnabled : container.read(isMraEisIntegrationEnabledProvider);
  auto& connectivity = ConnectivityService::instance();
  const SaleFigures f =
      figuresOf(selection, cart, summary, fiscal, connectivity.manualOfflineMode(), connectivity.knownOffline());

  // 6, 7. Refusals.
  if (selection.splitTenders.is_array() && !selection.splitTenders.empty() && f.fiscal) {
    showSnack("Split payments are not supported for MRA EIS sales.", true);
    co_return;
  }
  if (f.credit && !customerId) {
    showSnack("Select a customer before creating a credit sale.", true);
    co_return;
  }

  // 8. The checkout key of this cart (its failure is reported by `completeOrder`).
  std::string checkoutKey;
  {
    auto& notifier = container.read(cartProvider.notifier());
    // Asked for after the refusals, so a sale turned away above does not get this far, and before
    // signing, because a device receipt is saved as part of the same checkout.
    checkoutKey = co_await notifier.prepareCheckout();
  }
  if (!alive || !shown()) co_return;

  // The amounts that are signed are the amounts that are sent: the sale total with the delivery fee, and
  // the tax sent.
  const double signedTotal = roundMoney(f.totalSent);
  const double signedVat = roundMoney(f.tax);

  // 9. A device receipt issued on an earlier attempt of this cart.
  std::optional<EisOfflineReceipt> deviceReceipt;
  {
    auto& notifier = container.read(cartProvider.notifier());
    // An earlier attempt may have signed a receipt and then failed to write the order. That
    // receipt is used again, also when the till is back online, because signing a second time
    // would issue two receipts for one sale.
    if (const auto& saved = notifier.checkoutReceipt()) {
      std::optional<EisOfflineReceipt> recovered;
      try {
        recovered = EisOfflineReceipt::fromJson(*saved);
      } catch (const std::exception&) {
        // An unreadable receipt ends as a mismatch below and not as "no receipt", which would let
        // step 10 sign this sale again.
        recovered.reset();
      }
      const auto total = recovered ? decimalOf(recovered->invoiceTotal) : std::nullopt;
      const auto vat = recovered ? decimalOf(recovered->vatAmount) : std::nullopt;
      // The line count must be equal and both amounts must lie within less than 0.01, which
      // absorbs rounding in the decimal texts. With 105.00 signed before, a cart now at 105.50 is
      // refused.
      const bool matches = recovered && recovered->numItems == static_cast<std::int64_t>(lines.size()) && total &&
                           vat && std::fabs(*total - signedTotal) < 0.01 && std::fabs(*vat - signedVat) < 0.01;
      // Thrown outside the guarded block of step 11, so `completeOrder` reports it. Nothing has
      // been written and the cart is left as it is.
      if (!matches) throw std::runtime_error(kReceiptMismatch);
      deviceReceipt = recovered;
    }
  }

  // 10. Signing on the device.
  auto& eis = EisOfflineService::instance();
  // A recovered receipt skips signing. The connection is asked again because it may have returned
  // during the waits since step 5, and then no device signature is made.
  if (!deviceReceipt && f.needsOfflineSignature && saleRegister && saleRegister->id && connectivity.knownOffline()) {
    const std::int64_t registerId = *saleRegister->id;
    const auto count = static_cast<std::int64_t>(lines.size());
    deviceReceipt = co_await eis.issueReceipt(registerId, count, signedTotal, signedVat);
    if (!alive) co_return;
    if (!deviceReceipt) {
      // The first attempt can fail because the device is not prepared yet. Preparation gets a
      // limited time, and signing is tried once more only if it succeeded.
      const bool prepared = co_await preparedWithin(registerId, kSigningPrepareLimit);
      if (!alive) co_return;
      if (prepared) {
        deviceReceipt = co_await eis.issueReceipt(registerId, count, signedTotal, signedVat);
        if (!alive) co_return;
      }
    }
    if (deviceReceipt) {
      auto& notifier = container.read(cartProvider.notifier());
      // Saved before the order is written: if the write fails, step 9 finds the receipt on the
      // next attempt instead of signing again.
      co_await notifier.saveCheckoutReceipt(deviceReceipt->toJson());
      if (!alive) co_return;
    } else {
      // A missing signature does not stop the sale. The cashier is told, and `writeSale` still
      // marks the order as issued offline, because `needsOfflineSignature` remains set.
      std::string message = kSigningNotReady;
      if (eis.lastError()) message += " (" + *eis.lastError() + ")";
      showSnack(message + kSigningNotReadyTail, true);
    }
  }

  // 11. From here on one guarded block.
  if (!alive || !shown()) co_return;
  try {
    // `writeSale` takes most of its arguments by reference to this coroutine's locals. They stay
    // valid because it is awaited here; spawning it instead would leave them dangling.
    co_await writeSale(selection, cart, summary, lines, f, checkoutKey, deviceReceipt, saleRegister, *session,
                       warehouseId, customerId);
  } catch (const std::exception& error) {
    if (!alive || !shown()) co_return;
    const std::string text = failureText(error, FailedWork::write);
    // This refusal is recognised by its wording alone, so the text must stay in step with whatever
    // raises it. The session is then checked with the server in the background.
    if (text.find("Session is not open") != std::string::npos) {
      showSnack("This session is no longer open. The sale was not saved.", true);
      async::spawn(container.read(currentSessionProvider.notifier()).verifyWithServer(true));
    } else {
      showSnack("Error: " + text, true);
    }
  }
}

async::Task<bool> TerminalSelling::preparedWithin(std::int64_t registerId, async::Duration limit) {
  // Whichever ends first: the preparation, or the limit (a time-out counts as failure).
  struct Race {
    // The timer and the preparation both hold this state through a shared pointer, as the
    // preparation may end long after the waiting method has returned. `settled` lets only the
    // first of them complete `done`.
    async::Completer<bool> done;
    bool settled = false;
  };
  auto race = std::make_shared<Race>();
  async::ScopedTimer timer = async::Loop::current().startTimer(limit, [race] {
    if (race->settled) return;
    race->settled = true;
    race->done.complete(false);
  });
  // The lambda has no captures on purpose: its closure is a temporary, while parameters are copied
  // into the coroutine's frame and outlive it. Reaching the limit does not stop the preparation,
  // so it can still finish and serve a later sale.
  async::spawn([](std::shared_ptr<Race> shared, std::int64_t id) -> async::Task<void> {
    bool ready = false;
    try {
      ready = co_await EisOfflineService::instance().prepare(id);
    } catch (const std::exception&) {
      ready = false;
    }
    if (shared->settled) co_return;
    shared->settled = true;
    shared->done.complete(ready);
  }(race, registerId));
  const bool ready = co_await race->done.task();
  co_return ready;
}

async::Task<void> TerminalSelling::writeSale(const PaymentSelection& selection, const CartState& cart,
                                             const CartSummary& summary, const std::vector<CartItem>& lines,
                                             const SaleFigures& f, const std::string& checkoutKey,
                                             const std::optional<EisOfflineReceipt>& deviceReceipt,
                                             const std::optional<Register>& saleRegister, const POSSession& session,
                                             std::optional<std::int64_t> warehouseId,
                                             std::optional<std::int64_t> customerId) {
  const auto alive = lifetime_.token();
  state::Container& container = this->container();

  // 12. The fiscal metadata sent.
  json metadata = selection.fiscalMetadata.is_object() ? json(selection.fiscalMetadata) : json::object();
  if (cart.appliedPromotionId) metadata["promotion_id"] = *cart.appliedPromotionId;
  if (const std::string name = trimmedOr(cart.appliedPromotionName); !name.empty()) metadata["promotion_name"] = name;
  const std::string code = upperAscii(trimmedOr(cart.appliedPromotionCode));
  if (!code.empty()) metadata["promotion_code"] = code;
  // A promotion name alone is not enough: the amount is sent only with an id or a code, and only
  // when the discount is above zero.
  if ((cart.appliedPromotionId || !code.empty()) && summary.discount > 0) metadata["promotion_discount"] = summary.discount;
  if (!f.credit) metadata["amount_tendered"] = selection.amountTendered;
  if (f.change > 0) metadata["change_amount"] = f.change;
  // Also set for a receipt recovered from an earlier attempt, even if the till is online by now,
  // since that receipt was issued on the device.
  if (f.needsOfflineSignature || deviceReceipt) metadata["issued_offline"] = true;
  if (deviceReceipt) metadata["device_offline_receipt"] = deviceReceipt->toJson();

  // 13. The cashier.
  const std::optional<User> user = container.read(authProvider).user;
  std::optional<std::string> cashierName;
  std::optional<std::int64_t> cashierId;
  if (user) {
    const std::string name = trimText(user->name);
    // A user whose name is blank is recorded under the email.
    cashierName = name.empty() ? user->email : name;
    cashierId = user->id;
  }

  // 14. The order through the checkout write path.
  CheckoutRequest request;
  request.items = lines;
  // Retrying an unfinished cart sends its key again, which is how an order already recorded under
  // it can be recognised below.
  request.clientKey = checkoutKey;
  request.customerId = customerId;
  if (!metadata.empty()) request.fiscalMetadata = metadata;
  request.notes = cart.notes;
  request.changeAmount = f.credit ? 0.0 : f.change;
  request.discount = summary.discount;
  request.paidAmount = f.paid;
  request.subtotal = summary.subtotal;
  request.tax = f.tax;
  // The delivery fee is already inside this total and is also sent separately as `deliveryFee`, so
  // the two must not be added together. The deposit lowers `paidAmount` but not the total.
  request.total = f.totalSent;
  request.offlineFirst = f.localFirst;
  request.orderType = cart.orderType;
  request.paymentMethod = selection.methodType;
  request.sessionId = session.id;
  request.tableId = cart.tableId;
  request.tableNumber = cart.tableNumber;
  request.tenderedAmount = f.tendered;
  request.deliveryFee = selection.deliveryFee;
  request.heldOrderId = cart.heldOrderId;
  request.warehouseId = warehouseId;
  request.cashierId = cashierId;
  request.cashierName = cashierName;
  request.paymentTenders = selection.splitTenders.is_array() ? selection.splitTenders : json::array();
  if (selection.method) request.paymentMethodConfigId = selection.method->id;
  request.paymentMethodName =
      selection.method ? PaymentMethodUtils::configLabel(*selection.method) : selection.methodName;
  if (!selection.reference.empty()) request.paymentReference = selection.reference;
  request.depositAmount = selection.depositUsed;
  request.taxRatesByCode = cartTaxRates(container.read(tenantConfigProvider).taxRates);

  std::optional<Order> order;
  {
    auto& orders = container.read(ordersProvider.notifier());
    order = co_await orders.createOrder(std::move(request));
  }
  if (!alive) co_return;

  // 15. Refused or failed: the cart stays as it was, with its key.
  if (!order || !shown()) {
    if (!shown()) co_return;
    // The sale's own failure: the orders list's `error` is a load's as well, and one that ended meanwhile
    // replaced or cleared it.
    const std::optional<std::string> text = container.read(ordersProvider.notifier()).lastWrite().error();
    // A block first learned from the server's refusal is stored for the register, and the cached
    // register is invalidated before it is looked up again. If the lookup still finds no block,
    // the plain failure text is shown instead.
    if (text && containsIgnoringCase(*text, "blocked by mra")) {
      auto repository = container.read(posSessionRepositoryProvider);
      co_await repository->rememberMraBlock(session.registerId, *text);
      if (!alive) co_return;
      container.invalidate(cachedRegisterProvider(session.registerId));
      if (auto blocked = co_await mraBlockedRegister(session.registerId)) {
        if (alive && shown() && host_.showMraBlockedDialog) co_await host_.showMraBlockedDialog(*blocked);
        co_return;
      }
      if (!alive) co_return;
    }
    showSnack(text && !text->empty() ? *text : std::string("Failed to create order"), true);
    co_return;
  }

  // The key stays with the cart through every change of its lines: an order recorded under it for other
  // contents (another total or number of lines) is not this sale. The cart stays as it is.
  if (!order->heldCheckoutReplayed) {
    std::size_t sentLines = 0;
    // One cart line can be sent as several order lines, so the comparison counts the lines as
    // sent. Totals are compared as whole hundredths: 104.9999999 and 105 both become 10500 and
    // match.
    for (const auto& line : lines) sentLines += line.checkoutLines().size();
    if (std::llround(order->total * 100) != std::llround(f.totalSent * 100) || order->items.size() != sentLines) {
      showSnack(failureText(CheckoutAlreadyRecordedError(*order)), true);
      co_return;
    }
  }

  // 16. A held cart the server had already completed.
  if (order->heldCheckoutReplayed) {
    // The sale was completed earlier, so this path only empties the till. It lowers no stock
    // figures, creates no invoice and prints no receipt.
    container.read(cartProvider.notifier()).clearCart();
    afterSaleReset();
    queuePostSaleMaintenance(session, warehouseId);
    showSnack("Held order already completed as #" + order->orderNumber + ".", false);
    co_return;
  }

  // 17. The server's invoice number keeps the device's next offline serial ahead; set-up operations of a
  // register run one at a time, so this is awaited before the next sale can sign.
  if (saleRegister && saleRegister->mraEisEnabled && saleRegister->id && !deviceReceipt) {
    co_await EisOfflineService::instance().noteServerInvoiceNumber(*saleRegister->id, order->mraEisInvoiceNumber);
    if (!alive) co_return;
  }

  // 18. A credit sale's invoice.
  std::optional<std::string> message;
  if (f.credit) {
    // Failures are caught here because the order already exists. Left to the guard in
    // `submitOrder`, they would skip clearing the cart and show a saved sale as an error.
    try {
      auto repository = container.read(orderRepositoryProvider);
      const Invoice invoice = co_await repository->generateInvoice(order->id);
      if (!alive) co_return;
      message = "Credit sale saved. Invoice " + invoice.invoiceNumber + " created for " +
                PriceFormatter::format(invoice.amountDue) + ".";
      container.invalidate(invoicesProvider);
    } catch (const std::exception& error) {
      message = "Order saved, but the invoice could not be generated: " + failureText(error, FailedWork::write);
    }
    if (!alive) co_return;
  }

  // 19. The cart is cleared and the sold stock comes off the till's figures.
  container.read(cartProvider.notifier()).clearCart();
  // `lines` and `cart` are the copies made at the start of the submission, so they still hold the
  // sold contents after the provider's cart has been cleared.
  container.read(posProductsProvider.notifier()).applyTerminalSaleStockChange(lines);
  if (shown()) afterSaleReset();

  // The restaurant's live figures: the table taken by the order, and the sale while it waits to reach the
  // server (once the server has it, its dashboard counts it).
  if (const auto& modules = container.read(activeBusinessModuleKeysProvider); modules && modules->contains("restaurant")) {
    if (cart.orderType == "dine_in" && cart.tableId) {
      container.read(restaurantTableOverridesProvider.notifier()).markOccupied(*cart.tableId, order->id, order->orderNumber);
    }
    std::optional<std::string> waitingKey;
    // A negative id marks an order that exists only on the device. Its checkout key goes with the
    // figure, so the sale can be told from those the server already counts.
    if (order->id < 0) waitingKey = checkoutKey;
    container.read(restaurantSalesDeltaProvider.notifier()).addSale(cart.orderType, order->total, std::move(waitingKey));
  }

  // 20, 21. A screen that ends the sale its own way takes over here. A sale still on the device only is
  // watched through the next sync pass: a refusal there is told at the till.
  if (order->id < 0) {
    impl_->watchedSales.push_back(QueuedSale{.checkoutKey = checkoutKey, .number = order->orderNumber, .total = order->total});
  }
  if (host_.saleCompleted) {
    // Maintenance is queued before handing over, because this path returns early and skips the
    // notice and the receipt printing below.
    queuePostSaleMaintenance(session, warehouseId);
    host_.saleCompleted(*order, message);
    co_return;
  }
  const std::string notice = message.value_or("Order #" + order->orderNumber + " completed");
  showSnack(notice, false);
  queuePostSaleMaintenance(session, warehouseId);

  // 22. The receipt; a preview over the till repeats the notice it covers.
  if (!shown()) co_return;
  const ReceiptSources sources = terminal_receipts::currentSources(container, saleRegister);
  // Printing is only queued, and only when the receipt design asks for it. The lifetime token goes
  // along with the context, because the screen may close before the print runs.
  if (sources.design.flag("auto_print")) {
    const Receipt receipt = terminal_receipts::buildReceiptFromOrder(order->toJson(), sources);
    ui::BuildContext* context = this->context();
    terminal_receipts::queueReceiptPrint(PrintContext{.alive = alive, .context = context, .notice = notice}, receipt);
  }
}

void TerminalSelling::afterSaleReset() {
  // Digit keys still waiting are dropped together with the selected line and its entry, so that
  // nothing typed for the finished sale is left for the next one.
  if (host_.closePayment) host_.closePayment();
  cancelPendingQuantityDigits();
  activeCartLineId_.reset();
  quantityEntry_.clear();
  redraw();
}

void TerminalSelling::queuePostSaleMaintenance(POSSession session, std::optional<std::int64_t> warehouseId) {
  (void)warehouseId;
  // Detached, so the submission can end and release its flag at once. The session is passed by
  // value because the caller's reference is valid only while `submitOrder` runs.
  async::spawn(postSaleMaintenance(std::move(session)));
}

async::Task<void> TerminalSelling::postSaleMaintenance(POSSession session) {
  const auto alive = lifetime_.token();
  // The server's stock moves once the sale reaches it, perhaps after the till has gone.
  stockWriteMayWait(container());
  co_await async::sleep(kPostSaleDelay);
  // The queued sale is pushed also when the screen has gone meanwhile (the push needs nothing of it).
  try {
    co_await SyncService::instance().syncPendingActions();
  } catch (const std::exception& error) {
    async::logDebug("post-sale sync failed: {}", error.what());
  }
  // From here on members are used, so the lifetime is checked after each wait. A failed sync is
  // only logged and does not prevent the steps that follow.
  if (!alive) co_return;
  if (!impl_->watchedSales.empty()) {
    // Runs after the sync pass, so that the list of issues reflects what the server has just
    // accepted or refused.
    co_await reportRefusedSales();
    if (!alive) co_return;
  }
  std::optional<std::int64_t> cashierId;
  if (const auto& user = container().read(authProvider).user) cashierId = user->id;
  try {
    co_await container().read(currentSessionProvider.notifier()).loadCurrentSession(session.registerId, cashierId);
  } catch (const std::exception& error) {
    async::logDebug("post-sale session reload failed: {}", error.what());
  }
  // These figures are invalidated last, after the sync and the session reload, so a new load can
  // take the synced sale into account.
  if (!alive || !shown()) co_return;
  state::Container& container = this->container();
  container.invalidate(posDashboardProvider);
  container.invalidate(salesDashboardStatsProvider);
  container.invalidate(dailySalesStatsProvider);
  container.invalidate(restaurantTablesProvider);
  container.invalidate(restaurantDashboardProvider);
  container.invalidate(restaurantKitchenOrdersProvider);
  invalidateLowStockLists(container);
  container.invalidate(productDashboardStatsProvider);
}

async::Task<void> TerminalSelling::reportRefusedSales() {
  const auto alive = lifetime_.token();
  // One check at a time: a second one running alongside could report the same refusal twice. The
  // flag is cleared on the failure path too, or later checks would stop here.
  if (impl_->checkingRefusals || impl_->watchedSales.empty()) co_return;
  impl_->checkingRefusals = true;
  std::vector<SyncIssue> issues;
  try {
    issues = co_await SyncService::instance().listSyncIssues();
  } catch (const std::exception& error) {
    async::logDebug("queued sale check failed: {}", error.what());
    if (alive) impl_->checkingRefusals = false;
    co_return;
  }
  if (!alive) co_return;
  impl_->checkingRefusals = false;
  std::vector<QueuedSale> waiting;
  std::vector<std::string> notices;
  for (QueuedSale& sale : impl_->watchedSales) {
    // The checkout key doubles as the id of the sync issue. A sale without an issue leaves the
    // watch list, one with the status "failed" becomes a notice and leaves it too, and one with
    // another status is kept for the next pass.
    const auto issue = std::find_if(issues.begin(), issues.end(), [&sale](const SyncIssue& i) { return i.id == sale.checkoutKey; });
    if (issue == issues.end()) continue;  // sent
    if (issue->status != "failed") {
      waiting.push_back(std::move(sale));
      continue;
    }
    const std::string reason = trimText(issue->reason).empty() ? std::string("no reason was given") : trimText(issue->reason);
    notices.push_back("Sale " + sale.number + " (" + PriceFormatter::format(sale.total) +
                      ") was refused by the server: " + reason + " Open Sync issues to fix or discard it.");
  }
  // The list is replaced before the notices go out, so a refused sale is no longer watched and the
  // next pass does not report it again.
  impl_->watchedSales = std::move(waiting);
  if (!shown()) co_return;
  for (const std::string& message : notices) {
    if (host_.saleRefused) {
      host_.saleRefused(message);
    } else {
      showSnack(message, true);
    }
  }
}

void TerminalSelling::prepareEisSigning() {
  if (!shown()) return;
  const auto reg = (host_.activeTerminalRegister ? host_.activeTerminalRegister() : std::nullopt);
  if (!reg || !reg->mraEisEnabled || !reg->id) return;
  const std::int64_t registerId = *reg->id;
  // Again without captures, because `warn` is destroyed when this method returns while the
  // coroutine may still be waiting. `self` is a plain pointer, so `alive` has to be tested before
  // each use of it after a wait.
  auto warn = [](TerminalSelling* self, async::LifetimeToken alive, std::int64_t id) -> async::Task<void> {
    const bool ready = co_await EisOfflineService::instance().prepare(id);
    if (!alive || !ready || !self->shown() || self->clockWarningShown_) co_return;
    const auto offset = co_await EisOfflineService::instance().clockOffset(id);
    // The flag is tested again because another preparation may have shown the warning during this
    // second wait.
    if (!alive || !offset || self->clockWarningShown_) co_return;
    const auto absolute = std::chrono::abs(*offset);
    // Differences under two minutes are ignored in both directions.
    if (absolute < std::chrono::minutes(2)) co_return;
    self->clockWarningShown_ = true;
    // Whole minutes, rounded down: an offset of -150 seconds is reported as 2 minutes ahead, and
    // +150 seconds as 2 minutes behind.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(absolute).count();
    self->showSnack("This device's clock is " + std::to_string(minutes) + " minutes " +
                        (offset->count() < 0 ? "ahead" : "behind") +
                        ". Turn on automatic date, time and time zone - MRA refuses receipts with a wrong time.",
                    true);
  };
  async::spawn(warn(this, lifetime_.token(), registerId));
}
