/*
 * Makes receipts for the till from an order and the business data already loaded, and prints them
 * without holding up the caller. currentSources copies the providers' state, buildReceiptFromOrder
 * picks the store, fiscal flag and branch name from that copy, and receiptForStore fills the
 * options for Receipt::fromOrder. ensureReceiptConfigLoaded and prepareForFastPrint fill the gaps
 * in the background, so that a later currentSources finds more. queueReceiptPrint works on a
 * finished receipt and reports a failure in a snack bar.
 */
#include "screens/pos/terminal_receipts.hpp"

#include "async/combinators.hpp"
#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "providers/auth_provider.hpp"
#include "providers/receipt_design_providers.hpp"
#include "ui/overlay.hpp"

namespace terminal_receipts {
namespace {

// Drops the loaded value, which is read from the provider later, and turns a std::exception into a
// log line, so that one failed load does not fail the whenAll around it.
template <typename T>
async::Task<void> loggedLoad(async::Task<T> load, const char* what) {
  try {
    co_await std::move(load);
  } catch (const std::exception& error) {
    async::logWarning("Receipt details could not be loaded ({}): {}", what, error.what());
  }
}

std::string lowerTrimmed(std::string_view text) { return lowerText(trimText(text)); }

}  // namespace

// The order of the list is the order of preference: {none, "  ", " Shop "} gives "Shop".
std::optional<std::string> firstText(std::initializer_list<std::optional<std::string>> texts) {
  for (const auto& text : texts) {
    if (auto present = presentText(text)) return present;
  }
  return std::nullopt;
}

// The result points into `stores`, so it is valid only while that vector lives unchanged. Null
// means no register, no stores or no match.
const StoreLocation* storeForRegister(const Register* saleRegister, const std::vector<StoreLocation>* stores) {
  if (saleRegister == nullptr || stores == nullptr || stores->empty()) return nullptr;
  if (saleRegister->branch) {
    for (const auto& store : *stores) {
      // A branch id that fits no store does not end the search, which goes on by name below.
      if (store.id == saleRegister->branch) return &store;
    }
  }
  const std::string branch = lowerTrimmed(saleRegister->branchName);
  const std::string storeName = lowerTrimmed(saleRegister->storeName);
  for (const auto& store : *stores) {
    const std::string name = lowerTrimmed(store.name);
    // Blank store names are skipped, or they would match a register whose own names are blank. The
    // list's order decides, not the kind of match: with stores Main and North, a register of
    // branch "north " and store name "Main" gets Main.
    if (!name.empty() && (name == branch || name == storeName)) return &store;
  }
  return nullptr;
}

std::optional<std::string> storeAddress(const StoreLocation* store) {
  if (store == nullptr) return std::nullopt;
  std::string joined;
  for (const auto* part : {&store->addressLine1, &store->addressLine2, &store->city, &store->state, &store->country}) {
    // Blank parts leave no stray comma: "A", blank, "B" give "A, B". All blank leaves an empty
    // text, which firstText turns into none.
    if (auto text = presentText(*part)) joined += (joined.empty() ? "" : ", ") + *text;
  }
  return firstText({store->fullAddress, joined});
}

std::optional<std::string> cashierReceiptName(const std::optional<User>& user) {
  if (!user) return std::nullopt;
  return firstText({user->name, user->email});
}

Receipt receiptForStore(const nlohmann::json& order, const ReceiptSources& sources, const StoreLocation* store, bool fiscal,
                        std::optional<std::string> branchName, std::optional<std::string> cashierName) {
  const Tenant business = sources.business.value_or(Tenant{});
  const TenantBranding branding = sources.branding.value_or(TenantBranding{});
  auto storeText = [store](std::optional<std::string> StoreLocation::*field) {
    return store != nullptr ? store->*field : std::nullopt;
  };

  ReceiptOptions options;
  // The design goes in first, so the assignments below win wherever both set the same option.
  sources.design.applyTo(options);
  options.businessName =
      firstText({storeText(&StoreLocation::receiptName), branding.businessName, business.businessName, business.name})
          .value_or("BUSINESS");
  options.businessTagline = branding.tagline;
  options.businessAddress = firstText({storeAddress(store), business.address});
  options.businessPhone = firstText({storeText(&StoreLocation::phone), business.phone});
  options.businessEmail = firstText({storeText(&StoreLocation::email), business.email});
  options.businessWebsite = firstText({storeText(&StoreLocation::website), business.website});
  options.branchName = std::move(branchName);
  options.logoUrl = firstText({branding.logoUrl, branding.logo, business.logo});
  // Unlike the texts from firstText, the VAT number is passed on as stored, not trimmed; a blank
  // one gives way to the tax id.
  options.taxId = presentText(business.vatNumber) ? business.vatNumber : business.taxId;
  options.registrationNumber = business.registrationNumber;
  options.isVatRegistered = business.vatRegistered;
  options.footerNote = firstText({storeText(&StoreLocation::receiptFooter), sources.design.text("footer_note")});
  if (fiscal) options.showTaxBreakdown = true;
  options.paperWidthMm = sources.design.paperWidthMm();
  options.mraEisEnabled = fiscal;
  return Receipt::fromOrder(order, std::move(options), std::move(cashierName));
}

Receipt buildReceiptFromOrder(const nlohmann::json& order, const ReceiptSources& sources) {
  const Register* reg = sources.saleRegister ? &*sources.saleRegister : nullptr;
  const StoreLocation* store = storeForRegister(reg, sources.stores ? &*sources.stores : nullptr);
  // Either switch is enough: a register with its flag off still gives a fiscal receipt when the
  // business's switch is on.
  const bool fiscal = reg != nullptr && reg->mraEisEnabled ? true : sources.eisIntegrationEnabled;
  auto branch = firstText({store != nullptr ? std::optional<std::string>(store->name) : std::nullopt,
                           reg != nullptr ? std::optional<std::string>(reg->branchName) : std::nullopt,
                           reg != nullptr ? std::optional<std::string>(reg->storeName) : std::nullopt});
  return receiptForStore(order, sources, store, fiscal, std::move(branch), cashierReceiptName(sources.user));
}

bool isCompleteForReceipts(const TenantConfigState& state) {
  return state.config && state.branding && state.stores && state.integrations && !state.integrations->empty();
}

// Everything is copied, so the result stays usable after the providers change. A design without a
// value leaves the defaults in place.
ReceiptSources currentSources(state::Container& container, std::optional<Register> saleRegister) {
  ReceiptSources sources;
  const TenantConfigState& config = container.read(tenantConfigProvider);
  const AuthState& auth = container.read(authProvider);
  sources.business = auth.currentTenant;
  sources.branding = config.branding;
  sources.stores = config.stores;
  sources.saleRegister = std::move(saleRegister);
  const auto& design = container.read(receiptDesignProvider);
  if (const ReceiptDesign* value = design.valueOrNull()) sources.design = *value;
  sources.eisIntegrationEnabled = container.read(isMraEisIntegrationEnabledProvider);
  sources.user = auth.user;
  return sources;
}

async::Task<void> ensureReceiptConfigLoaded(state::Container& container) {
  try {
    const auto& design = container.read(receiptDesignProvider);
    const ReceiptDesign* value = design.valueOrNull();
    // A design that did not come from the server is invalidated first, so that the future read
    // below loads it again; `design` and `value` are not used after this.
    if (value == nullptr || !value->fromServer) container.invalidate(receiptDesignProvider);
    co_await container.read(receiptDesignProvider.future());
  } catch (const async::Cancelled&) {
    co_return;  // the providers went away, the container with them
  } catch (const std::exception& error) {
    async::logDebug("Receipt design could not be loaded: {}", error.what());
  }
  // Read after the wait for the design, so that pieces which arrived meanwhile are not fetched
  // twice.
  const TenantConfigState state = container.read(tenantConfigProvider);
  if (isCompleteForReceipts(state)) co_return;
  // The missing pieces load together; each failure is logged and leaves the state as it was.
  TenantConfigNotifier& holder = container.read(tenantConfigProvider.notifier());
  std::vector<async::Task<void>> loads;
  if (!state.config) loads.push_back(loggedLoad(holder.getTenantConfig(), "configuration"));
  if (!state.branding) loads.push_back(loggedLoad(holder.getTenantBranding(), "branding"));
  if (!state.stores) loads.push_back(loggedLoad(holder.getStores(), "stores"));
  // The same test as in isCompleteForReceipts; the two must agree, or a state could count as
  // incomplete with nothing to load.
  if (!state.integrations || state.integrations->empty()) {
    loads.push_back(loggedLoad(holder.getIntegrations(), "integrations"));
  }
  co_await async::whenAll(std::move(loads));
}

namespace {

// The receipt logo into the print service's cache, ahead of the next print.
void precacheReceiptAssets(state::Container& container) {
  const ReceiptSources sources = currentSources(container, std::nullopt);
  // The same order as for logoUrl in receiptForStore, so that the cached logo is the printed one.
  auto logo = firstText({sources.branding ? sources.branding->logoUrl : std::nullopt,
                         sources.branding ? sources.branding->logo : std::nullopt,
                         sources.business ? sources.business->logo : std::nullopt});
  if (logo) PrintService::instance().precacheReceiptLogo(*logo);
}

}  // namespace

void prepareForFastPrint(state::Container& container, async::LifetimeToken alive) {
  precacheReceiptAssets(container);
  const bool designReady = container.read(receiptDesignProvider).hasValue();
  if (isCompleteForReceipts(container.read(tenantConfigProvider)) && designReady) return;
  state::Container* store = &container;
  // The container and the token are parameters, not captures: a coroutine copies its parameters
  // into its frame, while captures stay in the lambda, which is gone when this function returns.
  auto load = [](state::Container* where, async::LifetimeToken owner) -> async::Task<void> {
    co_await ensureReceiptConfigLoaded(*where);
    if (owner) precacheReceiptAssets(*where);
  };
  async::spawn(load(store, std::move(alive)), "receipt details");
}

void queueReceiptPrint(PrintContext context, Receipt receipt) {
  auto print = [](PrintContext where, Receipt shown) -> async::Task<void> {
    co_await async::sleep(std::chrono::milliseconds(20));
    // The screen may close during either wait, so `alive` is checked after each one before the
    // context is used.
    if (!where.alive) co_return;
    PrintResult result;
    try {
      result = co_await PrintService::instance().printReceipt(where, shown);
    } catch (...) {
      result = PrintResult::failed(kReceiptPrintFailed);
    }
    if (result.success || !where.alive || where.context == nullptr) co_return;
    if (result.error == PrintService::kScreenClosed) co_return;
    const std::string reason = result.error.value_or("");
    ui::showSnackBar(*where.context,
                     ui::SnackBar{.message = std::string(kReceiptNotPrinted) + (reason.empty() ? "" : ": " + reason),
                                  .kind = ui::SnackBarKind::error,
                                  .duration = std::chrono::seconds(8),
                                  .actionLabel = kReprint,
                                  .onAction = [where, shown] {
                                    // The action outlives this coroutine, so it holds its own
                                    // copies of the context and receipt. A reprint that fails
                                    // offers the action again.
                                    PrintContext again = where;
                                    again.notice.reset();  // the sale's notice was shown once
                                    queueReceiptPrint(again, shown);
                                  }});
  };
  async::spawn(print(std::move(context), std::move(receipt)), "receipt print");
}

}  // namespace terminal_receipts
