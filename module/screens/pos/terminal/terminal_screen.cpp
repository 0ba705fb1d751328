/*
 * Runs the cashier's till from start-up to closing the session. `_boot` settles which session and
 * register apply, then `build` picks one of four views from provider state: loading, no registers,
 * the session gate or the selling view. Cart lines, search, scanning and submitting a sale belong
 * to `TerminalSelling`, which reaches back into the screen through the callbacks in `sellingHost`.
 * Registers, stores and `warehouses_` together decide the warehouse, and the warehouse decides
 * which products are loaded. Coroutines take a `lifetime()` token before their first wait and test
 * it afterwards, because the screen can go away while they are suspended.
 */
#include "screens/pos/terminal/terminal_screen.hpp"

#include <ctime>

#include "async/combinators.hpp"
#include "async/log.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/dismiss_on_back.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/models/navigation/business_home.hpp"
#include "data/models/pos_session/register_rules.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/stock/local_stock.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/held_orders_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/registers_provider.hpp"
#include "providers/sales_operations_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/devices/printer_settings_sheet.hpp"
#include "screens/pos/terminal/cart_panel.hpp"
#include "screens/pos/terminal/payment_modal.hpp"
#include "screens/pos/terminal/product_browser.hpp"
#include "screens/pos/terminal/session_bar.hpp"
#include "screens/pos/terminal/session_gate.hpp"
#include "screens/pos/terminal/terminal_palette.hpp"
#include "screens/pos/terminal/terminal_sheets.hpp"
#include "screens/pos/terminal_receipts.hpp"
#include "screens/shared/close_guard.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using Id = std::int64_t;

// The customer's deposit balance, read through a repository the read keeps alive.
async::Task<double> depositBalanceOf(std::shared_ptr<SalesOperationsRepository> repository, std::int64_t customerId) {
  co_return co_await repository->getDepositBalance(customerId);
}

// A refused sale stays on screen until the cashier has had time to read it and act.
constexpr async::Duration kRefusedSaleNoticeTime = std::chrono::seconds(30);

const ScreenRegistration<PosTerminalScreen> kPosTerminalScreen{ScreenModule::posTerminal};

// Accepts an id as an integer, as an object holding an `id`, or as text, and calls itself to
// unwrap nested objects. Null, floating-point, boolean and array values give no id.
std::optional<Id> jsonId(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<Id>();
  if (value.is_object() && value.contains("id")) return jsonId(value["id"]);
  if (value.is_string()) {
    // Text must be a number from end to end after trimming: " 12 " gives 12, while "12a" stops
    // after two of three characters and gives nothing. `stoll` throws on text with no leading
    // number or one too large for the type; the catch turns both into "no id".
    const std::string text = trimText(value.get<std::string>());
    if (text.empty()) return std::nullopt;
    try {
      std::size_t used = 0;
      const long long number = std::stoll(text, &used);
      if (used == text.size()) return number;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

std::string jsonText(const nlohmann::json& json, const char* key) {
  // A value of another type counts as absent rather than being converted, so a numeric 12 reads as
  // empty text. The type test also keeps `get` from throwing.
  if (!json.is_object() || !json.contains(key) || !json[key].is_string()) return {};
  return json[key].get<std::string>();
}

bool jsonFlag(const nlohmann::json& json, const char* key, bool fallback) {
  if (!json.is_object() || !json.contains(key)) return fallback;
  // A missing key takes the fallback here; a key that is present goes through the same conversion
  // that `Register` uses, so warehouse and register flags are read by one set of rules.
  return Register::_toBool(json[key], fallback);
}

std::string heldLabelNow() {
  const std::time_t now = std::time(nullptr);
  // Filled by `localtime_r`, which writes into the caller's buffer instead of a shared static one.
  // The minute is padded but the hour is not: five past nine in the morning gives "Held 9:05".
  std::tm local{};
  localtime_r(&now, &local);
  return "Held " + std::to_string(local.tm_hour) + ":" + (local.tm_min < 10 ? "0" : "") + std::to_string(local.tm_min);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Warehouses and the rules of the till's warehouse

TerminalWarehouse TerminalWarehouse::fromJson(const nlohmann::json& json) {
  // Starts from the type's own defaults, so a row that is not an object yields an untouched
  // warehouse instead of an exception.
  TerminalWarehouse w;
  if (!json.is_object()) return w;
  // A row without a readable id gets 0. The flags lean the other way from each other: a row that
  // says nothing is taken as active, but not as the default.
  w.id = jsonId(json.value("id", nlohmann::json())).value_or(0);
  w.isActive = jsonFlag(json, "is_active", true);
  w.isDefault = jsonFlag(json, "is_default", false);
  // `branch` may be a plain id or a nested object, and it wins when it can be read. `branch_id` is
  // the fallback: with {"branch": "Main", "branch_id": 4} the text is no number, so the branch
  // becomes 4.
  if (json.contains("branch") && !json["branch"].is_null()) w.branch = jsonId(json["branch"]);
  if (!w.branch && json.contains("branch_id")) w.branch = jsonId(json["branch_id"]);
  w.branchName = jsonText(json, "branch_name");
  w.branchCode = jsonText(json, "branch_code");
  return w;
}

namespace terminal_rules {

// Two passes give the flag priority over position. With warehouses 3 (active) and 8 (active,
// default), the first pass returns 8; without any active default, the second returns 3. An
// inactive warehouse is skipped even when it carries the default flag.
std::optional<TerminalWarehouse> defaultWarehouse(const std::vector<TerminalWarehouse>& warehouses) {
  for (const auto& w : warehouses) {
    if (w.isActive && w.isDefault) return w;
  }
  for (const auto& w : warehouses) {
    if (w.isActive) return w;
  }
  return std::nullopt;
}

// Finds the warehouse of the register's branch. The register's best identifier alone is used: the
// branch id if set, else the name, else the code. A register whose branch id matches nothing is
// therefore not tried again by name.
std::optional<TerminalWarehouse> branchWarehouse(const Register& value, const std::vector<TerminalWarehouse>& warehouses) {
  const std::string name = lowerText(trimView(value.branchName));
  const std::string code = lowerText(trimView(value.branchCode));
  // Pointers into the caller's list, valid because the list is not changed during the call. The
  // chosen warehouse is returned as a copy.
  std::vector<const TerminalWarehouse*> candidates;
  for (const auto& w : warehouses) {
    if (!w.isActive) continue;
    bool same = false;
    if (value.branch) {
      // Both sides are optionals, and this branch runs with the register's side set, so a
      // warehouse without a branch id compares as different.
      same = w.branch == value.branch;
    } else if (!name.empty()) {
      // Names and codes are trimmed and lower-cased on both sides, so " Main Store" and "main
      // store" are the same branch. A register with neither id, name nor code leaves `same` false
      // for each warehouse and gets no branch warehouse.
      same = lowerText(trimView(w.branchName)) == name;
    } else if (!code.empty()) {
      same = lowerText(trimView(w.branchCode)) == code;
    }
    if (same) candidates.push_back(&w);
  }
  // A default warehouse within the branch goes ahead of the others; failing that, the first match
  // in list order is taken.
  for (const auto* w : candidates) {
    if (w->isDefault) return *w;
  }
  if (!candidates.empty()) return *candidates.front();
  return std::nullopt;
}

// Resolves the warehouse from the most specific setting to the least: the register's own, its
// store's, one in its branch, then the general default. Say the register sets none, its store sets
// 5 and the default is 2: the answer is 5. No result means products are loaded without a
// warehouse.
std::optional<Id> effectiveWarehouseId(const std::optional<Register>& value, const std::vector<StoreLocation>& stores,
                                       const std::vector<TerminalWarehouse>& warehouses) {
  if (value) {
    // Returned without looking it up in `warehouses`, as is the store's setting below. Both
    // therefore work before the warehouse list has been read, while the branch and default steps
    // need that list.
    if (value->defaultWarehouse) return value->defaultWarehouse;
    if (const StoreLocation* store = terminal_receipts::storeForRegister(&*value, &stores);
        store && store->defaultWarehouse) {
      return store->defaultWarehouse;
    }
    if (auto branch = branchWarehouse(*value, warehouses)) return branch->id;
  }
  if (auto fallback = defaultWarehouse(warehouses)) return fallback->id;
  return std::nullopt;
}

// Turns the warehouse into a key that can be compared to tell whether the loaded products still
// fit: warehouse 7 gives "7", no warehouse gives "all".
std::string productScope(std::optional<Id> warehouseId) {
  return warehouseId ? std::to_string(*warehouseId) : std::string("all");
}

}  // namespace terminal_rules

// ---------------------------------------------------------------------------------------------------------
// Life of the screen

PosTerminalScreen::PosTerminalScreen() = default;
PosTerminalScreen::~PosTerminalScreen() = default;

// Sets up what lives as long as the screen; `dispose` takes it down again.
void PosTerminalScreen::initState() {
  // Covers notices that were already waiting before the screen existed. The listeners added in
  // `build` handle later changes, and both routes lead to the same announce methods. Waiting for
  // the frame matters because a snack bar is shown through the screen's context.
  afterFrame([this] {
    _announceRecoveredCart(read(cartRecoveredProvider));
    _announceRecordedCheckout(read(recordedCheckoutRecoveryProvider));
  });
  selling_ = std::make_unique<TerminalSelling>(sellingHost());
  selling_->start();
  // The cart panel is told in `build` whether the search field has focus, so a focus change has to
  // trigger a rebuild.
  searchFocusListener_ = _searchFocusNode.addListener([this] { setState(); });
  ConnectivityService& connectivity = ConnectivityService::instance();
  // Signing is prepared again when the connection returns; going offline does nothing here. The
  // manual switch below prepares it on a change in either direction.
  _connectionSubscription = connectivity.onConnectionChange().listen([this, alive = lifetime()](const bool& online) {
    if (alive && online && selling_) selling_->prepareEisSigning();
  });
  _manualOfflineSubscription = connectivity.onManualModeChange().listen([this, alive = lifetime()](const bool&) {
    if (alive && selling_) selling_->prepareEisSigning();
  });
  // Started after the frame because `_boot` changes screen state and providers. `spawnFor` ties
  // the work to this screen.
  afterFrame([this] { ui::spawnFor(*this, _boot(), "starting the till"); });
}

// Listeners and subscriptions go first, so no event can reach `selling_` once it is destroyed.
// `selling_` is stopped before it is released, and callbacks elsewhere test the pointer for null.
void PosTerminalScreen::dispose() {
  _searchFocusNode.removeListener(searchFocusListener_);
  listeners_.clear();
  _connectionSubscription = {};
  _manualOfflineSubscription = {};
  if (selling_) selling_->stop();
  selling_.reset();
}

// Tells whether the keyboard is currently typing into a field, which the selling logic asks for
// through its host. It starts from the element of the focused node and searches beneath it for an
// editable field that uses this very node; a focused button or panel does not count.
bool PosTerminalScreen::textEntryHasFocus() {
  ui::FocusNode* node = context().engine().focus().primaryFocus();
  if (!node || !node->element()) return false;
  bool found = false;
  ui::visitTree(*node->element(), [&](ui::Element& element) {
    auto* field = dynamic_cast<ui::EditableElement*>(&element);
    // The walk visits the whole subtree, so `found` also serves to skip further comparisons once a
    // match is known.
    if (!found && field && field->props().focusNode == node) found = true;
  });
  return found;
}

// Builds the table of callbacks through which `TerminalSelling` uses the screen. Those set here
// capture the token along with `this` and test it first, because a sale or scan in progress may
// call back after the screen is gone.
TerminalSellingHost PosTerminalScreen::sellingHost() {
  const auto alive = lifetime();
  // Starts from a host with the shared callbacks filled in; the assignments below add or replace
  // the ones that need the till's own state.
  TerminalSellingHost host = screenSellingHost(*this, container(), [this] { setState(); });
  host.hasActiveSession = [this, alive] { return alive && _hasActiveSession(); };
  host.paymentOpen = [this, alive] { return alive && _paymentOpen; };
  host.openPayment = [this, alive] {
    if (alive) _openPayment();
  };
  host.closePayment = [this, alive] {
    if (alive) _closePayment();
  };
  // Passes false because this route is not the payment panel's Hold button, so a successful hold
  // leaves `_paymentOpen` alone. The result is dropped: `_holdCurrentCart` tells the cashier
  // itself.
  host.holdCurrentCart = [this, alive]() -> async::Task<void> {
    if (!alive) co_return;
    co_await _holdCurrentCart(false);
  };
  host.cartSheetOpen = [this, alive] { return alive && _cartSheetOpen; };
  host.closeCartSheet = [this, alive] {
    if (alive) setState([this] { _cartSheetOpen = false; });
  };
  host.windowWidth = [this, alive] { return alive ? context().metrics().size.width : 0.0; };
  host.shortcutFocusNode = &_shortcutFocusNode;
  host.searchFocusNode = &_searchFocusNode;
  host.textEntryHasFocus = [this, alive] { return alive && textEntryHasFocus(); };
  host.activeTerminalRegister = [this, alive]() -> std::optional<Register> {
    return alive ? _activeTerminalRegister() : std::nullopt;
  };
  host.findRegisterById = [this, alive](std::int64_t id) -> std::optional<Register> {
    return alive ? _findRegisterById(id) : std::nullopt;
  };
  // Worked out at each call rather than stored, so a change of register, stores or warehouse list
  // is picked up by the next request.
  host.warehouseId = [this, alive]() -> std::optional<std::int64_t> {
    return alive ? _effectiveWarehouseIdForRegister(_activeTerminalRegister()) : std::nullopt;
  };
  host.showMraBlockedDialog = [this, alive](Register blocked) -> async::Task<void> {
    if (!alive) co_return;
    // The recheck works from the provider container and a copy of the register, not from the
    // screen's members.
    state::Container* providers = &container();
    MraRecheck recheck = [providers, blocked]() { return recheckMraBlock(*providers, blocked); };
    co_await showMraBlockedDialog(context(), blocked, std::move(recheck));
  };
  host.currentSession = [this, alive]() -> std::optional<POSSession> {
    return alive ? read(currentSessionProvider).session : std::nullopt;
  };
  host.showSnack = [this, alive](const std::string& message, bool isError) {
    if (alive) _showSnack(message, isError);
  };
  host.clearSearch = [this, alive] {
    if (!alive) return;
    // Clears both the visible text and the search held by `selling_`. Clearing just the field
    // would leave the product list filtered by text the cashier no longer sees.
    _searchController.clear();
    if (selling_) selling_->onSearch("");
  };
  host.saleRefused = [this, alive](const std::string& message) {
    // Being alive is not enough here: showing the bar needs a mounted context. The bar's action
    // outlives this call, so it carries its own token check.
    if (!alive || !mounted()) return;
    ui::SnackBar bar = AppSnackBar::error(message);
    bar.duration = kRefusedSaleNoticeTime;
    bar.actionLabel = "Sync issues";
    bar.onAction = [this, alive] {
      if (alive) goTo("/sync-issues", true);
    };
    ui::showSnackBar(context(), std::move(bar));
  };
  return host;
}

// Shows short, passing notices for two seconds. A refused sale does not come through here, because
// its bar stays longer and carries an action.
void PosTerminalScreen::_showSnack(const std::string& message, bool isError) {
  if (!mounted()) return;
  ui::SnackBar bar = isError ? AppSnackBar::error(message) : AppSnackBar::success(message);
  bar.duration = std::chrono::seconds(2);
  ui::showSnackBar(context(), std::move(bar));
}

// ---------------------------------------------------------------------------------------------------------
// Start-up

async::Task<void> PosTerminalScreen::_boot() {
  // Start-up runs once until the flag is cleared. It is set before the first wait, so a second
  // call arriving meanwhile returns at once; `_retryBoot` and the void path clear it on purpose to
  // run again.
  if (_bootStarted) co_return;
  _bootStarted = true;
  const auto alive = lifetime();
  if (!_booting) setState([this] { _booting = true; });
  try {
    const std::optional<User> user = read(authProvider).user;
    const std::optional<Id> userId = user ? std::optional<Id>(user->id) : std::nullopt;
    CurrentSessionNotifier& sessions = read(currentSessionProvider.notifier());
    RegistersNotifier& registers = read(registersProvider.notifier());
    // The shared pointers keep both notifiers alive across the waits below, where the providers
    // could otherwise drop them while the plain references are still in use.
    const auto keepSessions = sessions.shared_from_this();
    const auto keepRegisters = registers.shared_from_this();

    async::Task<std::optional<POSSession>> cached = sessions.loadCurrentUserSession(userId);
    async::Task<void> loadRegisters = registers.loadRegisters(true, true);
    co_await std::move(loadRegisters);
    if (!alive) {
      // The session read has already been requested, so it is still awaited when the screen has
      // gone, and its result or failure is dropped.
      try {
        co_await std::move(cached);
      } catch (const std::exception&) {
      }
      co_return;
    }
    // A copy, since the provider's list can be replaced during later waits. `bestRegisterForUser`
    // also returns a pointer into this list.
    const std::vector<Register> list = registers.state().registers;
    std::optional<POSSession> found;
    try {
      found = co_await std::move(cached);
    } catch (const std::exception&) {
      // A failed read of the remembered session counts as having none. Start-up then goes on to
      // the search across registers instead of ending in the outer catch.
      found.reset();
    }
    if (!alive) co_return;
    // Without registers there is nothing to select. Ending the loading state lets `build` show the
    // no-registers view, with its retry button.
    if (list.empty()) {
      setState([this] { _booting = false; });
      co_return;
    }
    // Second attempt: the direct lookup found nothing, so each register in the list is offered to
    // the search. A failure here is not caught locally and ends start-up through the outer catch.
    if (!found) {
      async::Task<std::optional<POSSession>> across = sessions.loadCurrentUserSessionAcrossRegisters(list, userId);
      found = co_await std::move(across);
      if (!alive) co_return;
    }
    if (found) {
      // A remembered session may have been closed elsewhere. After the check the notifier's state
      // is read again, and unless it still holds an open session, the till goes on as if none had
      // been found.
      co_await sessions.verifyWithServer(true);
      if (!alive) co_return;
      const auto& now = sessions.state().session;
      if (!now || now->status != "open") found.reset();
    }
    std::optional<Register> chosen;
    if (found) {
      // The session sells on its own register only: when the active list does not hold it, the session's
      // register is read by its id (the device's copy offline), never replaced by another register.
      chosen = _findRegisterById(found->registerId);
      // If this read fails too, `chosen` stays empty: nothing is selected and no products are
      // requested, but loading still ends.
      if (!chosen) {
        auto repository = read(posSessionRepositoryProvider);
        try {
          async::Task<Register> own = repository->getRegister(found->registerId);
          chosen = co_await std::move(own);
        } catch (const std::exception& error) {
          async::logDebug("The session's register could not be read: {}", error.what());
        }
        if (!alive) co_return;
      }
    } else {
      const User* who = user ? &*user : nullptr;
      // With no open session the user's best register is preselected. The pointer refers into
      // `list`, hence the copy into `chosen`.
      if (const Register* best = register_rules::bestRegisterForUser(list, who)) chosen = *best;
    }
    if (chosen) {
      // Selected before the products are requested, because the other methods take the selected
      // register as the active one. The load is forced so that each start-up fetches products even
      // if the scope matches the last one.
      registers.selectRegister(*chosen);
      _loadTerminalProductsForRegister(chosen, true);
      _warmPosReferenceData();
    }
    setState([this] { _booting = false; });
  } catch (const std::exception& error) {
    async::logDebug("Till start-up failed: {}", error.what());
    // The token was taken outside the try block so that it can be tested here. Without this reset
    // a failed start would leave the loading view up for good.
    if (alive) setState([this] { _booting = false; });
  }
}

async::Task<void> PosTerminalScreen::_retryBoot() {
  if (!mounted()) co_return;
  // Clearing `_bootStarted` is what makes the retry work, since `_boot` would otherwise return
  // immediately. `_booting` is raised in the same update, so the loading view replaces the error
  // at once.
  setState([this] {
    _bootStarted = false;
    _booting = true;
  });
  co_await _boot();
}

// The flag keeps two warm-ups from running side by side, for instance when a retry follows closely
// on the first start. `warmReferenceData` lowers it at the end, after success or failure alike, so
// a later start-up can warm the data again.
void PosTerminalScreen::_warmPosReferenceData() {
  if (_warmingReferenceData) return;
  _warmingReferenceData = true;
  ui::spawnFor(*this, warmReferenceData(), "warming the till's reference data");
}

async::Task<void> PosTerminalScreen::warmReferenceData() {
  const auto alive = lifetime();
  try {
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    const auto keep = config.shared_from_this();
    // Payment methods are fetched on their own and not awaited, so a slow answer does not delay
    // the products below.
    async::spawn(config.getPaymentMethods(true), "loading the payment methods");
    co_await _ensurePosReferenceDataLoaded();
    if (alive) {
      const std::optional<Register> active = _activeTerminalRegister();
      // The warehouse list may have just arrived and changed the answer. If start-up loaded
      // products under "all" and the default warehouse turns out to be 7, the scope is now "7" and
      // products load again; if the scope is the same, loaded products stay.
      _loadTerminalProductsForRegister(active);
      if (selling_) selling_->prepareEisSigning();
    }
  } catch (const std::exception& error) {
    async::logDebug("Till reference data could not be loaded: {}", error.what());
  }
  if (alive) _warmingReferenceData = false;
}

// Loads the stores, taxes, integrations, settings, branding, receipt configuration and warehouses.
// An exception leaves through the caller, which logs it, and the remaining steps are then skipped.
async::Task<void> PosTerminalScreen::_ensurePosReferenceDataLoaded() {
  const auto alive = lifetime();
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  state::Container& providers = container();
  // The five configuration reads are gathered first and awaited together, so none has to wait for
  // the one before it to finish.
  async::Task<std::vector<StoreLocation>> stores = config.getStores();
  async::Task<std::vector<TaxConfiguration>> taxes = config.getTaxRates();
  async::Task<std::vector<IntegrationConfig>> integrations = config.getIntegrations();
  async::Task<std::optional<TenantConfiguration>> settings = config.getTenantConfig();
  async::Task<std::optional<TenantBranding>> branding = config.getTenantBranding();
  async::Task<void> receipts = terminal_receipts::ensureReceiptConfigLoaded(providers);
  co_await async::whenAll(std::move(stores), std::move(taxes), std::move(integrations), std::move(settings),
                          std::move(branding));
  co_await std::move(receipts);
  if (!alive) co_return;
  co_await loadWarehousesTask();
  if (!alive) co_return;
  // Comes last because printing builds on the receipt configuration awaited above. The token goes
  // along so that the preparation can tell when the screen has closed.
  terminal_receipts::prepareForFastPrint(providers, alive);
}

// Reads the warehouses from the device's database, so it needs no connection. A failed read is
// logged and returned as an empty list, which the caller cannot tell from having no warehouses.
async::Task<std::vector<TerminalWarehouse>> readTerminalWarehouses() {
  std::vector<nlohmann::json> rows;
  try {
    rows = co_await LocalDbService::instance().area<LocalStock>().getWarehouseMaps(false);
  } catch (const std::exception& error) {
    async::logDebug("Warehouses could not be read: {}", error.what());
    co_return std::vector<TerminalWarehouse>{};
  }
  std::vector<TerminalWarehouse> list;
  for (const auto& row : rows) list.push_back(TerminalWarehouse::fromJson(row));
  co_return list;
}

async::Task<void> PosTerminalScreen::loadWarehousesTask() {
  const auto alive = lifetime();
  auto list = co_await readTerminalWarehouses();
  // An empty answer keeps the warehouses already known, so a failed read does not wipe a good list
  // and shift the till to another product scope.
  if (!alive || list.empty()) co_return;
  warehouses_ = std::move(list);
}

// ---------------------------------------------------------------------------------------------------------
// Products of the register

std::string PosTerminalScreen::_terminalProductScope(const std::optional<Register>& value) {
  return terminal_rules::productScope(_effectiveWarehouseIdForRegister(value));
}

// Decides whether products must be requested. A forced call goes ahead regardless; a scope already
// queued for the next frame is not queued twice; a different scope needs a load.
bool PosTerminalScreen::_shouldLoadTerminalProducts(const std::string& scope, bool force) {
  if (force) return true;
  if (_pendingTerminalProductsScope == scope) return false;
  if (_terminalProductsScope != scope) return true;
  const ProductsState& products = read(posProductsProvider);
  // For an unchanged scope, a load is due when the list is empty, nothing is under way and no
  // error is recorded. The error test matters because `build` asks on each pass: without it, a
  // failing request would be repeated with each redraw.
  return !products.isLoading && products.products.empty() && !products.error;
}

// Called from `build`, where changing a provider would disturb the pass in progress. It notes the
// scope now and makes the request after the frame.
void PosTerminalScreen::_ensureTerminalProductsVisible(const std::optional<Register>& value) {
  const std::string scope = _terminalProductScope(value);
  if (!_shouldLoadTerminalProducts(scope)) return;
  _terminalProductsScope = scope;
  _pendingTerminalProductsScope = scope;
  // Resolved now and captured, so the deferred request uses the warehouse that belongs to the
  // recorded scope even if the configuration changes before the frame ends.
  const std::optional<Id> warehouseId = _effectiveWarehouseIdForRegister(value);
  afterFrame([this, scope, warehouseId] {
    // Another load may have switched the scope before this ran, for example from "3" to "7". The
    // request for "3" is then dropped, and the pending mark is cleared if it still belongs to "3".
    if (_terminalProductsScope != scope) {
      if (_pendingTerminalProductsScope == scope) _pendingTerminalProductsScope.reset();
      return;
    }
    _pendingTerminalProductsScope.reset();
    read(posProductsProvider.notifier()).loadForTerminal(warehouseId);
  });
}

// The immediate form, for use outside `build`. It records the scope before asking, so the next
// `build` sees matching products and does not request them again, and it clears any pending mark
// left by the deferred form.
void PosTerminalScreen::_loadTerminalProductsForRegister(const std::optional<Register>& value, bool force) {
  const std::string scope = _terminalProductScope(value);
  if (!_shouldLoadTerminalProducts(scope, force)) return;
  _terminalProductsScope = scope;
  _pendingTerminalProductsScope.reset();
  read(posProductsProvider.notifier()).loadForTerminal(_effectiveWarehouseIdForRegister(value));
}

void PosTerminalScreen::_reloadTerminalProducts() { _loadTerminalProductsForRegister(_activeTerminalRegister(), true); }

// ---------------------------------------------------------------------------------------------------------
// Register and warehouse

std::optional<Register> PosTerminalScreen::_findRegisterById(Id id) {
  for (const Register& value : read(registersProvider).registers) {
    if (value.id == id) return value;
  }
  return std::nullopt;
}

// The selected register comes first. The session's register is the fallback, and it must be in the
// loaded list to be found; otherwise there is no active register.
std::optional<Register> PosTerminalScreen::_activeTerminalRegister() {
  const RegistersState& registers = read(registersProvider);
  if (registers.selectedRegister) return registers.selectedRegister;
  const auto& session = read(currentSessionProvider).session;
  if (session) return _findRegisterById(session->registerId);
  return std::nullopt;
}

std::optional<Id> PosTerminalScreen::_effectiveWarehouseIdForRegister(const std::optional<Register>& value) {
  const TenantConfigState& config = read(tenantConfigProvider);
  // Static so that both arms of the conditional below refer to lasting objects, and the stores can
  // be passed by reference without copying. Stores not loaded yet count as none.
  static const std::vector<StoreLocation> kNoStores;
  return terminal_rules::effectiveWarehouseId(value, config.stores ? *config.stores : kNoStores, warehouses_);
}

// A session merely being present is not enough; it must have the status "open". Holding and paying
// both start with this test.
bool PosTerminalScreen::_hasActiveSession() {
  const auto& session = read(currentSessionProvider).session;
  return session && session->status == "open";
}

// ---------------------------------------------------------------------------------------------------------
// Session actions and held carts

async::Task<void> PosTerminalScreen::_openSession(Id registerId, double openingCash, std::string notes) {
  const auto alive = lifetime();
  RegistersNotifier& registers = read(registersProvider.notifier());
  CurrentSessionNotifier& sessions = read(currentSessionProvider.notifier());
  const auto keepRegisters = registers.shared_from_this();
  const auto keepSessions = sessions.shared_from_this();
  // Selected before opening, so the till already points at the register the session will belong
  // to. An id missing from the list leaves the selection as it was.
  if (auto value = _findRegisterById(registerId)) registers.selectRegister(*value);
  const std::optional<User> user = read(authProvider).user;
  const std::optional<Id> userId = user ? std::optional<Id>(user->id) : std::nullopt;
  async::Task<std::optional<POSSession>> open = sessions.openSession(registerId, openingCash, std::move(notes), userId);
  const std::optional<POSSession> session = co_await std::move(open);
  if (!alive) co_return;
  if (!session) {
    _showSnack("Failed to open session", true);
    co_return;
  }
  async::Task<void> reload = registers.loadRegisters(true, true);
  co_await std::move(reload);
  if (!alive) co_return;
  // The reload replaces the list, so the register is looked up again and the fresh copy selected
  // in place of the earlier one. The product load is not forced: if the warehouse is unchanged,
  // products already loaded are kept.
  if (auto value = _findRegisterById(registerId)) {
    registers.selectRegister(*value);
    _loadTerminalProductsForRegister(value);
  }
}

async::Task<void> PosTerminalScreen::_closeSession() {
  // Taken by value, because the provider's session may change while the steps below wait. A
  // session without an id cannot be refreshed or voided, so closing stops here.
  const auto session = read(currentSessionProvider).session;
  if (!session || !session->id || closing_) co_return;
  const Id sessionId = *session->id;
  const auto alive = lifetime();
  closing_ = true;
  // Lowers `closing_` however the coroutine ends: early return, exception or normal finish. The
  // token test keeps it from writing to a destroyed screen. During a void the flag stays up until
  // the new start-up has finished.
  struct Reset {
    PosTerminalScreen* screen;
    async::LifetimeToken alive;
    ~Reset() {
      if (alive) screen->closing_ = false;
    }
  } reset{this, alive};
  // Checked before anything else is asked of the server: a session with work still to be synced
  // gives back a reason, which is shown, and closing ends there.
  const std::optional<std::string> blocker = co_await pendingSyncBlocker(sessionId);
  if (!alive) co_return;
  if (blocker) {
    _showSnack(*blocker, true);
    co_return;
  }
  auto repository = read(posSessionRepositoryProvider);
  POSSession fresh;
  try {
    // The order count and sales total are read afresh, since the till's own copy may be behind,
    // and those figures decide whether voiding is offered at all.
    async::Task<POSSession> refresh = repository->refreshSessionFromServer(sessionId);
    fresh = co_await std::move(refresh);
  } catch (const std::exception& error) {
    if (alive) _showSnack(failureText(error), true);
    co_return;
  }
  if (!alive) co_return;
  // Both figures must show nothing sold. Zero orders with a total of 50 skips the dialog and goes
  // to the counting page, so voiding is not offered for a session with money recorded.
  if (fresh.orderCount <= 0 && !(fresh.totalSales > 0)) {
    // Asked in the empty-session dialog.
    const std::string number = fresh.sessionNumber;
    ui::ResponsiveDialogOptions options{.desktopMaxWidth = 460};
    ui::OverlayBuilder content = [number](ui::BuildContext&) -> ui::Node {
      auto action = [](std::string key, std::string label, std::string value, bool filled) -> ui::Node {
        // Each button is wrapped in a builder so that `closePopup` receives a context from inside
        // the dialog, not the till's own.
        return ui::Builder{.builder = [key, label, value, filled](ui::BuildContext& c) -> ui::Node {
          return ui::Button{.key = key,
                            .label = label,
                            .variant = filled ? ui::ButtonVariant::filled : ui::ButtonVariant::text,
                            .onPressed = [&c, value] { ui::closePopup(c, value); },
                            .background = filled ? std::optional<ui::Color>(ui::Color::rgb(0xF59E0B)) : std::nullopt,
                            .foreground = filled ? std::optional<ui::Color>(ui::Color::rgb(0xFFFFFF)) : std::nullopt};
        }};
      };
      return ui::AlertDialog{
          .title = "Empty Session",
          .content = ui::Text{.text = "Session " + number + " has no completed orders.\n\nVoid it if it was opened by "
                                                           "mistake, or close it to count the drawer."},
          .actions = {action("empty-session-cancel", "Cancel", "cancel", false),
                      action("empty-session-close", "Close & count", "close", false),
                      action("empty-session-void", "Void Session", "void", true)}};
    };
    const auto answer = co_await ui::showResponsiveDialog<std::string>(context(), options, std::move(content));
    if (!alive) co_return;
    // Dismissing the dialog without choosing gives no answer and counts as Cancel. "close" matches
    // neither test and falls through to the counting page at the end.
    if (!answer || *answer == "cancel") co_return;
    if (*answer == "void") {
      CurrentSessionNotifier& sessions = read(currentSessionProvider.notifier());
      const auto keep = sessions.shared_from_this();
      std::string failure;
      bool stale = false;
      try {
        co_await sessions.voidSession(sessionId);
      } catch (const std::exception& error) {
        failure = writeFailureText(error);
        // Noted inside the catch block, where `current_exception` still refers to this failure. An
        // empty `failure` after the block means the void succeeded.
        stale = failureLeavesPageStale(std::current_exception());
      }
      if (!alive) co_return;
      if (failure == kMayHaveBeenRecorded) {
        // Pressed again, the void goes under the same key; the session check shows what the server holds.
        _showSnack(failure, true);
        async::spawn(sessions.verifyWithServer(true), "session check after a void");
        co_return;
      }
      if (!failure.empty()) {
        _showSnack("Failed to void session: " + failure, true);
        // Refused because the session moved on meanwhile (a 409): the session check shows what the server holds.
        if (stale) async::spawn(sessions.verifyWithServer(true), "session check after a refused void");
        co_return;
      }
      _showSnack("Session voided successfully", false);
      // A voided session leaves the till without one, so start-up runs again from the top to look
      // for a session and choose a register.
      setState([this] {
        _bootStarted = false;
        _booting = true;
      });
      co_await _boot();
      co_return;
    }
  }
  goTo("/pos/session/close", true);
}

// Parks the cart as a held order and empties it. Returns true when the order was created; the
// payment panel's Hold button awaits this result. Each refusal or failure is told to the cashier
// here, apart from a second press while a hold is running, which returns false quietly.
async::Task<bool> PosTerminalScreen::_holdCurrentCart(bool closePaymentOnSuccess) {
  if (!_hasActiveSession()) {
    _showSnack("No active session", true);
    co_return false;
  }
  const CartState cart = read(cartProvider);
  if (cart.items.empty()) {
    _showSnack("Add at least one item before holding an order", true);
    co_return false;
  }
  if (holding_) co_return false;
  const auto alive = lifetime();
  // Raised before the first wait, so a double press cannot hold the same cart twice. It is lowered
  // after the try block, which both success and failure reach.
  holding_ = true;
  std::string failure;
  bool held = false;
  try {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const CartItem& line : cart.items) items.push_back(line.toHeldOrderJson());
    nlohmann::ordered_json data;
    data["items"] = std::move(items);
    const auto customer = cart.customerNumber();
    // Absent values are written as explicit nulls rather than left out, so a held order has the
    // same keys whatever the cart contains.
    data["customer_id"] = customer ? nlohmann::ordered_json(*customer) : nlohmann::ordered_json(nullptr);
    data["customer_name"] = cart.customerName ? nlohmann::ordered_json(*cart.customerName) : nullptr;
    data["order_type"] = cart.orderType;
    data["notes"] = cart.notes ? nlohmann::ordered_json(*cart.notes) : nullptr;
    data["applied_discount"] = cart.appliedDiscount ? nlohmann::ordered_json(*cart.appliedDiscount) : nullptr;
    data["discount_type"] = cart.discountType ? nlohmann::ordered_json(*cart.discountType) : nullptr;
    data["applied_promotion_id"] = cart.appliedPromotionId ? nlohmann::ordered_json(*cart.appliedPromotionId) : nullptr;
    data["applied_promotion_name"] = cart.appliedPromotionName ? nlohmann::ordered_json(*cart.appliedPromotionName) : nullptr;
    data["applied_promotion_code"] = cart.appliedPromotionCode ? nlohmann::ordered_json(*cart.appliedPromotionCode) : nullptr;
    data["table_id"] = cart.tableId ? nlohmann::ordered_json(*cart.tableId) : nullptr;
    data["table_number"] = cart.tableNumber ? nlohmann::ordered_json(*cart.tableNumber) : nullptr;
    // The session is known to be present, since nothing has waited since the check at the top. One
    // that has no id yet is passed as 0.
    const Id sessionId = read(currentSessionProvider).session->id.value_or(0);
    const double total = read(cartSummaryProvider).total;
    HeldOrdersNotifier& heldOrders = read(heldOrdersProvider.notifier());
    const auto keep = heldOrders.shared_from_this();
    async::Task<std::optional<HeldOrder>> create =
        heldOrders.createHeldOrder(nlohmann::json::parse(data.dump()), heldLabelNow(), sessionId, total);
    const auto order = co_await std::move(create);
    if (!alive) co_return false;
    if (!order) {
      // No order and no exception means that the notifier recorded the reason in its last write.
      // An empty reason gets a general message.
      const std::string error = trimText(heldOrders.lastWrite().errorOr(""));
      // A hold that may have been made is told as such, with the held list read again behind it.
      const bool mayHaveBeenHeld = error == kMayHaveBeenRecorded || error == kCreateMayHaveBeenRecorded;
      _showSnack(error.empty()       ? std::string("Hold failed. Please try again.")
                 : mayHaveBeenHeld ? error
                                   : "Hold failed: " + error,
                 true);
    } else {
      // The cart is emptied after the order is confirmed, so a failed hold leaves the sale as it
      // was. Half-typed quantity digits and the active line are cleared too, since they refer to
      // lines that are gone.
      read(cartProvider.notifier()).clearCart();
      if (closePaymentOnSuccess) {
        _closePayment();
      } else if (selling_) {
        selling_->cancelPendingQuantityDigits();
      }
      if (selling_) selling_->clearActiveLine();
      _showSnack("Order held. Resume it from Held Orders.", false);
      held = true;
    }
  } catch (const std::exception& error) {
    failure = failureText(error, FailedWork::write);
  }
  if (!alive) co_return false;
  holding_ = false;
  if (!failure.empty()) _showSnack("Hold failed: " + failure, true);
  co_return held;
}

void PosTerminalScreen::_closePayment() {
  // The flag alone removes the panel; the cart is not touched, so the cashier returns to the same
  // sale.
  setState([this] { _paymentOpen = false; });
  // The panel held the keyboard: it goes back to the till's shortcuts, so F9 or Enter open it again.
  if (selling_) selling_->requestTerminalKeyboardFocus();
}

void PosTerminalScreen::_openPayment() {
  if (!_hasActiveSession()) {
    _showSnack("Open a session before processing payment", true);
    return;
  }
  if (read(cartProvider).items.empty()) {
    _showSnack("Add at least one item before charging", true);
    return;
  }
  // The shortcut node gives up focus so that keys reach the payment panel instead of the till. The
  // cart sheet closes in the same update, leaving a single layer over the products.
  _shortcutFocusNode.unfocus();
  setState([this] {
    _cartSheetOpen = false;
    _paymentOpen = true;
  });
}

void PosTerminalScreen::_openTablePicker() {
  ui::spawnFor(*this, openTablePicker(context(), context().theme().isDark()), "choosing a table");
}

void PosTerminalScreen::_announceRecoveredCart(int count) {
  if (count <= 0 || !mounted()) return;
  // Reset before showing, so the notice appears once even though both the first frame and the
  // provider listener can lead here. The reset itself notifies the listener with 0, which the test
  // above turns away.
  read(cartRecoveredProvider.notifier()).setState(0);
  ui::hideSnackBar(context());
  ui::SnackBar bar = AppSnackBar::info("The unfinished sale was recovered: " + std::to_string(count) + " " +
                                       (count == 1 ? "item" : "items") + " back in the cart.");
  // A day is long enough for the bar to stay through a shift, because its Discard action is the
  // cashier's chance to drop the recovered lines. A count of 1 reads "1 item", 3 reads "3 items".
  bar.duration = std::chrono::hours(24);
  bar.actionLabel = "Discard";
  bar.onAction = [this] { read(cartProvider.notifier()).clearCart(); };
  ui::showSnackBar(context(), std::move(bar));
}

void PosTerminalScreen::_announceRecordedCheckout(const std::optional<std::string>& orderNumber) {
  if (!orderNumber || !mounted()) return;
  // Cleared first for the same reason as the recovered cart: the listener then receives an empty
  // value and stops, so one order number is announced once.
  read(recordedCheckoutRecoveryProvider.notifier()).setState(std::nullopt);
  _showSnack("Order #" + *orderNumber + " was already saved. You can find it in Orders.", false);
}

// ---------------------------------------------------------------------------------------------------------
// Navigation

void PosTerminalScreen::goTo(const std::string& path, bool push) {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  if (push) {
    async::spawn(page->router->push(path), "opening a page over the till");
  } else {
    page->router->go(path);
  }
}

void PosTerminalScreen::leaveTill() {
  const AuthState& auth = read(authProvider);
  const auto& keys = read(activeBusinessModuleKeysProvider);
  // The home page depends on the tenant, the user and the active modules. A missing tenant or user
  // is passed as null, and the route rules decide what that means.
  goTo(BusinessHome::routeForTenantAccess(auth.currentTenant ? &*auth.currentTenant : nullptr,
                                          auth.user ? &*auth.user : nullptr, keys),
       false);
}

// ---------------------------------------------------------------------------------------------------------
// What the screen shows

ui::Node PosTerminalScreen::loadingView(const std::string& caption) {
  using namespace ui;
  return Center{.child = Column{.gap = 12,
                                .crossAxisAlignment = CrossAxisAlignment::center,
                                .mainAxisSize = MainAxisSize::min,
                                .children = {CircularProgress{}, Text{.key = "till-loading", .text = caption}}}};
}

ui::Node PosTerminalScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // Added on the first pass and not again, because `build` runs many times and each extra listener
  // would repeat the notices. `dispose` empties the list.
  if (listeners_.empty()) {
    listeners_.push_back(listen(cartRecoveredProvider, [this](const int*, const int& next) { _announceRecoveredCart(next); }));
    listeners_.push_back(listen(recordedCheckoutRecoveryProvider,
                                [this](const std::optional<std::string>*, const std::optional<std::string>& next) {
                                  _announceRecordedCheckout(next);
                                }));
  }
  const CartState& cart = watch(cartProvider);
  const auto& draftReady = watch(cartDraftReadyProvider);
  const AuthState& auth = watch(authProvider);
  const CurrentSessionState& session = watch(currentSessionProvider);
  const RegistersState& registers = watch(registersProvider);
  const CartSummary& summary = watch(cartSummaryProvider);
  const auto& modules = watch(activeBusinessModuleKeysProvider);

  // Gathers what the parts of the page need into one value, so the layout helpers below work from
  // a single consistent picture of the state. Session, register and warehouse are filled in later,
  // once a session is known to be open.
  TerminalContext till;
  till.isDark = context.theme().isDark();
  till.wide = ResponsiveBreakpoints::isDesktop(context);
  // Three widths: desktop is wide, tablet is neither, and anything smaller is compact.
  till.compact = !till.wide && !ResponsiveBreakpoints::isTablet(context);
  till.isRestaurant = modules && modules->count("restaurant") > 0;
  till.user = auth.user;
  till.summary = summary;
  till.itemCount = cart.itemCount();
  till.tableNumber = cart.tableNumber;
  till.customerId = cart.customerNumber();
  const TerminalPalette palette = TerminalPalette::of(till.isDark);

  // Waits for the saved cart as well as for start-up, so the cashier cannot begin a sale before
  // the earlier one is back. The caption names the first thing still outstanding: the cart, then
  // the registers, then the session.
  if (_booting || draftReady.isLoading()) {
    return Box{.color = palette.background,
               .child = loadingView(draftReady.isLoading() ? "Restoring cart"
                                    : registers.isLoading  ? "Loading registers"
                                                           : "Checking session")};
  }
  // An empty list while loading is still running is not treated as "no registers"; that case goes
  // on to the gate, which shows its own loading state.
  if (registers.registers.empty() && !registers.isLoading) {
    return NoRegistersScreen{.isDark = till.isDark,
                             .error = registers.error,
                             .onRetry = [this] { ui::spawnFor(*this, _retryBoot(), "retrying the till"); }};
  }
  if (!session.session || session.session->status != "open") {
    // The registers' error goes ahead of the session's, and an empty text counts as none. With
    // registers "" and session "Timed out", the gate shows "Timed out".
    std::optional<std::string> error = registers.error;
    if (!error || error->empty()) error = session.error;
    return view<SessionGateScreen>(
        {.registers = registers.registers,
         .user = auth.user,
         .isDark = till.isDark,
         .isLoading = registers.isLoading || session.isLoading,
         .error = error,
         .onOpen = [this, alive = lifetime()](std::int64_t registerId, double openingCash,
                                              std::string notes) -> async::Task<void> {
           if (!alive) co_return;
           co_await _openSession(registerId, openingCash, std::move(notes));
         },
         .onRetry = [this] { ui::spawnFor(*this, _retryBoot(), "retrying the till"); },
         .onLeave = [this] { leaveTill(); }},
        "session-gate");
  }
  // From here on the session is present and open; `sessionBar` relies on that.
  till.session = session.session;
  till.terminalRegister = registers.selectedRegister ? registers.selectedRegister
                                                     : _findRegisterById(session.session->registerId);
  till.warehouseId = _effectiveWarehouseIdForRegister(till.terminalRegister);
  // May ask for products, so it uses the deferred form. Running it on each pass also catches a
  // warehouse that changed through newly loaded stores or settings.
  _ensureTerminalProductsVisible(till.terminalRegister);
  return sellingView(context, till);
}

ui::Node PosTerminalScreen::sellingView(ui::BuildContext&, const TerminalContext& till) {
  using namespace ui;
  const TerminalPalette palette = TerminalPalette::of(till.isDark);
  Nodes column{sessionBar(till)};
  // An empty node means there is no block, and then no row is added and the layout keeps its full
  // height.
  if (Node banner = blockBanner(till)) column.push_back(std::move(banner));
  column.push_back(Expanded{.child = till.wide ? splitLayout(till) : mobileLayout(till)});

  Nodes layers{Box{.color = palette.background, .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                 .children = std::move(column)}}};
  // The layers that come and go carry keys: a notice shown or gone over an open payment keeps the
  // payment panel, and what the cashier tendered in it, where it is.
  if (selling_ && selling_->barcodeFlash()) {
    layers.push_back(Positioned{.key = "till-scan-notice-layer", .left = 0, .top = 60, .right = 0,
                                .child = Center{.child = BarcodeFlashBadge{.key = "till-scan-notice",
                                                                           .message = selling_->barcodeFlash()->text,
                                                                           .isError = selling_->barcodeFlash()->isError}}});
  }
  // True while a sale is being sent. It marks the payment panel as processing and also switches
  // off closing it with Back.
  const bool submitting = selling_ && selling_->submitting();
  if (_paymentOpen) {
    const double total = till.summary.total;
    const double tax = till.summary.tax;
    layers.push_back(Positioned{
        .key = "till-payment-layer", .left = 0, .top = 0, .right = 0, .bottom = 0,
        .child = PaymentModal{.key = "till-payment",
                              .total = total,
                              .tax = tax,
                              .isDark = till.isDark,
                              .isProcessing = submitting,
                              .onCancel = [this] { _closePayment(); },
                              .onHold = [this, alive = lifetime()]() -> async::Task<bool> {
                                if (!alive) co_return false;
                                // Passing true closes the panel once the cart is held. The token
                                // is tested first because the panel may invoke this late.
                                co_return co_await _holdCurrentCart(true);
                              },
                              .onConfirm =
                                  [this](PaymentSelection selection) {
                                    if (!selling_) return;
                                    ui::spawnFor(*this, selling_->completeOrder(std::move(selection)),
                                                 "completing the sale");
                                  },
                              .customerId = till.customerId,
                              .depositBalance =
                                  [repository = read(salesOperationsRepositoryProvider)](std::int64_t customerId) {
                                    return depositBalanceOf(repository, customerId);
                                  }}});
  }
  Node page = Stack{.fit = StackFit::expand, .children = std::move(layers)};
  // Back (or Escape) closes the payment first, then the cart sheet, before it leaves the till.
  page = view<DismissOnBack>({.open = _cartSheetOpen && !_paymentOpen,
                              .onDismiss = [this] { setState([this] { _cartSheetOpen = false; }); },
                              .child = std::move(page)});
  // Wrapped outside the cart sheet's handler, whose condition excludes an open payment, so at most
  // one of the two is active. A sale being sent must keep its panel, hence the second condition.
  page = view<DismissOnBack>({.open = _paymentOpen && !submitting,
                              .onDismiss = [this] { _closePayment(); },
                              .child = std::move(page)});
  // Surrounds the whole selling page, so keys that no inner control handles can reach the till's
  // shortcuts. It takes focus by itself, which lets a cashier start without clicking first.
  return FocusScope{.key = "till-shortcuts",
                    .node = &_shortcutFocusNode,
                    .autofocus = true,
                    .onKey = [this](const KeyEvent& event) {
                      return selling_ ? selling_->handleKeyEvent(event) : KeyResult::ignored;
                    },
                    .child = std::move(page)};
}

ui::Node PosTerminalScreen::splitLayout(const TerminalContext& till) {
  using namespace ui;
  const TerminalPalette palette = TerminalPalette::of(till.isDark);
  // The cart has a fixed 360 and the divider 1; the products take the rest. On a page 1280 wide
  // that leaves 919 for products.
  return Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
             .children = {Expanded{.child = productBrowser(till, 0)},
                          Box{.width = 1, .color = palette.border},
                          SizedBox{.width = 360, .child = cartPanel(till, true)}}};
}

ui::Node PosTerminalScreen::mobileLayout(const TerminalContext& till) {
  using namespace ui;
  const TerminalPalette palette = TerminalPalette::of(till.isDark);
  const int count = till.itemCount;
  const std::string countText =
      count == 0 ? std::string("Cart empty") : std::to_string(count) + " item" + (count == 1 ? "" : "s");
  Nodes barRow{Badge{.count = count, .color = palette.red,
                     .child = Icon{.name = "shopping_cart", .size = 24, .color = palette.text}},
               Expanded{.child = Column{.gap = 2,
                                        .mainAxisAlignment = MainAxisAlignment::center,
                                        .mainAxisSize = MainAxisSize::min,
                                        .children = {Text{.key = "till-cart-count", .text = countText,
                                                          .style = {.size = 14, .weight = 600, .color = palette.text}}}}}};
  // The total appears when it is above zero, while Pay depends on the number of items. A cart of
  // two free items therefore shows no total but can still be paid.
  if (till.summary.total > 0) {
    barRow.push_back(Text{.key = "till-cart-total", .text = PriceFormatter::format(till.summary.total),
                          .style = {.size = 15, .weight = 700, .color = palette.text}});
  }
  if (count > 0) {
    barRow.push_back(Button{.key = "till-cart-pay", .label = "Pay", .icon = "payments",
                            .onPressed = [this] { _openPayment(); }, .tooltip = "Pay (F9)"});
  }
  Node cartBar = Tappable{.key = "till-cart-bar",
                          .onTap = [this] { setState([this] { _cartSheetOpen = !_cartSheetOpen; }); },
                          // Named by what a press does, as its tooltip says.
                          .label = _cartSheetOpen ? "Close cart" : "Open cart",
                          .tooltip = _cartSheetOpen ? "Close cart" : "Open cart",
                          .radius = BorderRadius::all(14),
                          .child = Box{.padding = EdgeInsets::symmetric(14, 8),
                                       .height = 60,
                                       .color = palette.surface,
                                       .border = {.color = palette.border, .width = 1},
                                       .radius = BorderRadius::all(14),
                                       .shadows = {Shadow{.color = Color::argb(0x33000000), .offset = {0, 4}, .blur = 12}},
                                       .child = Row{.gap = 12, .children = std::move(barRow)}}};
  // The inset of 68 is the bar's height of 60 plus its bottom margin of 8, so the last products
  // can be scrolled clear of the bar. Change the three together.
  Nodes layers{Positioned{.left = 0, .top = 0, .right = 0, .bottom = 0, .child = productBrowser(till, 68)},
               Positioned{.left = 8, .right = 8, .bottom = 8, .height = 60, .child = std::move(cartBar)}};
  // Both layers come after the cart bar and so lie above it: first the dark backdrop over the full
  // page, then the sheet, which starts 8 below the top and runs to the bottom.
  if (_cartSheetOpen) {
    layers.push_back(Positioned{.left = 0, .top = 0, .right = 0, .bottom = 0,
                                // tap-only: the backdrop closes the sheet, as the sheet's own close button does.
                                .child = GestureDetector{.key = "till-cart-scrim",
                                                         .onTap = [this] { setState([this] { _cartSheetOpen = false; }); },
                                                         .child = Box{.color = Color::argb(0x8A000000)}}});
    layers.push_back(Positioned{
        .left = 0, .top = 8, .right = 0, .bottom = 0,
        .child = Box{.key = "till-cart-sheet",
                     .color = palette.surface,
                     .radius = BorderRadius::top(18),
                     .clip = true,
                     .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = {Box{.padding = EdgeInsets::only(12, 8, 4, 0),
                                                      .child = Row{.children = {Expanded{.child = Center{.child = Box{
                                                                                             .width = 40, .height = 4,
                                                                                             .color = palette.border,
                                                                                             .radius = BorderRadius::all(2)}}},
                                                                                IconButton{.key = "till-cart-sheet-close",
                                                                                           .icon = "close",
                                                                                           .onPressed =
                                                                                               [this] {
                                                                                                 setState([this] {
                                                                                                   _cartSheetOpen = false;
                                                                                                 });
                                                                                               },
                                                                                           .tooltip = "Close cart",
                                                                                           .size = 36}}}},
                                                  Expanded{.child = cartPanel(till, false)}}}}});
  }
  return Stack{.fit = StackFit::expand, .children = std::move(layers)};
}

ui::Node PosTerminalScreen::productBrowser(const TerminalContext& till, double bottomInset) {
  // Search text and category come from `selling_`, while the sort order is the screen's own. The
  // null tests cover the time after `dispose` has released `selling_`.
  return ProductBrowser{.key = "till-products",
                        .searchQuery = selling_ ? selling_->searchQuery() : std::string(),
                        .searchController = &_searchController,
                        .searchFocus = &_searchFocusNode,
                        .selectedCategoryId = selling_ ? selling_->selectedCategoryId() : std::nullopt,
                        .sortBy = _sortBy,
                        .isDark = till.isDark,
                        .bottomInset = bottomInset,
                        .onSearch = [this](const std::string& text) {
                          if (selling_) selling_->onSearch(text);
                        },
                        .onCategoryTap = [this](std::optional<std::int64_t> id) {
                          if (selling_) selling_->onCategoryTap(id);
                        },
                        .onAddProduct = [this](const Product& product) {
                          if (selling_) ui::spawnFor(*this, selling_->addToCart(product), "adding to the cart");
                        },
                        .onSubmit = [this](const std::string& text, const std::optional<Product>& first) {
                          // Enter in an empty search field goes to payment, so a sale can be
                          // finished from the keyboard. With text, the search is submitted along
                          // with the first product shown, and the selling logic decides what to
                          // add.
                          if (trimText(text).empty()) {
                            _openPayment();
                          } else if (selling_) {
                            ui::spawnFor(*this, selling_->submitSearch(text, first), "adding the searched product");
                          }
                        },
                        .onSort = [this](const std::string& key) { setState([this, key] { _sortBy = key; }); },
                        .onReload = [this] { _reloadTerminalProducts(); }};
}

ui::Node PosTerminalScreen::cartPanel(const TerminalContext& till, bool keyboardHints) {
  // Copied so the callbacks can capture it. They run after `build` has returned, when the context
  // passed here by reference no longer exists.
  const bool dark = till.isDark;
  return CartPanel{.key = "till-cart",
                   .isDark = dark,
                   .onCharge = [this] { _openPayment(); },
                   .activeLineId = selling_ ? selling_->activeCartLineId() : std::nullopt,
                   .pendingQuantity = selling_ ? selling_->quantityEntry() : std::string(),
                   .onSelectLine = [this](const std::string& lineId) {
                     if (selling_) selling_->selectCartLine(lineId);
                   },
                   .keyboardHints = keyboardHints,
                   .typingInSearch = _searchFocusNode.hasFocus(),
                   .onEditQuantity = [this, dark](const CartItem& line) {
                     ui::spawnFor(*this,
                                  openTouchQuantityEditor(context(), line,
                                                          [this](const std::string& id) {
                                                            if (selling_) selling_->selectCartLine(id);
                                                          },
                                                          dark),
                                  "editing a quantity");
                   },
                   .onPickCustomer = [this, dark] { openCustomerPicker(context(), dark); }};
}

ui::Node PosTerminalScreen::sessionBar(const TerminalContext& till) {
  // Needs a session in the context; `build` guarantees one before it calls `sellingView`.
  const POSSession& s = *till.session;
  std::string cashier = "Cashier";
  if (till.user) {
    const std::string name = trimText(till.user->name);
    const auto blank = name.find_first_of(" \t");
    // Shows the first word of the name: "Ann Lee" gives "Ann". A name without blanks makes the
    // search return `npos`, and `substr` then keeps it whole. A missing user or blank name reads
    // "Cashier".
    cashier = name.empty() ? std::string("Cashier") : name.substr(0, blank);
  }
  const std::string registerName = trimText(s.registerName).empty() ? std::string("Register") : s.registerName;
  const std::optional<std::int64_t> sessionId = s.id;
  PosSessionBar bar{.key = "till-session-bar",
                    .openedAt = s.openedAt,
                    .cashier = cashier,
                    .registerName = registerName,
                    .sessionNumber = s.sessionNumber,
                    .isDark = till.isDark,
                    .compact = till.compact,
                    .onHold = [this] { ui::spawnFor(*this, _holdCurrentCart(false), "holding the cart"); },
                    .onDashboard = [this] { goTo("/pos/dashboard", true); },
                    .onOrders =
                        [this, sessionId] {
                          // A session without an id has no history page to open, so the press does
                          // nothing.
                          if (sessionId) goTo("/pos/session/history/" + std::to_string(*sessionId) + "/orders", true);
                        },
                    .onScan = [this] {
                      if (selling_) ui::spawnFor(*this, selling_->openCameraScanner(), "scanning a code");
                    },
                    .onClose = [this] { ui::spawnFor(*this, _closeSession(), "closing the session"); },
                    .onDevices = [this] {
                      ui::spawnFor(*this, showPrinterSettingsSheet(context(), lifetime()), "printer settings");
                    }};
  // The table button exists for tenants with the restaurant module. A chosen table "5" is labelled
  // "T5"; before a choice it reads "Table".
  if (till.isRestaurant) {
    bar.tableLabel = till.tableNumber ? "T" + *till.tableNumber : std::string("Table");
    bar.onTable = [this] { _openTablePicker(); };
  }
  return bar;
}

ui::Node PosTerminalScreen::blockBanner(const TerminalContext& till) {
  using namespace ui;
  if (!till.session) return {};
  // Watches the cached record of the session's own register, not the selected one, so the banner
  // appears or goes when that record changes.
  const auto& cached = watch(cachedRegisterProvider(till.session->registerId));
  const std::optional<Register>* known = cached.valueOrNull();
  // Three separate cases mean no banner: the value is not available yet, no register is cached, or
  // the register is not blocked.
  if (!known || !*known || !(*known)->mraEisBlocked()) return {};
  const Register blocked = **known;
  const TerminalPalette palette = TerminalPalette::of(till.isDark);
  // Shared by the banner and its button. It holds its own copy of the register, because the dialog
  // may still be open after the cached record has changed.
  auto open = [this, blocked] {
    state::Container* providers = &container();
    MraRecheck recheck = [providers, blocked]() { return recheckMraBlock(*providers, blocked); };
    ui::spawnFor(*this, showMraBlockedDialog(context(), blocked, std::move(recheck)), "the fiscal block");
  };
  // tap-only: its "Details" button does the same and takes Tab and Enter.
  return GestureDetector{
      .key = "till-mra-banner",
      .onTap = open,
      .child = Box{.padding = EdgeInsets::symmetric(16, 8),
                   .width = infinity,
                   .color = palette.red,
                   .child = Row{.gap = 10,
                                .children = {Icon{.name = "block", .size = 20, .color = white},
                                             Expanded{.child = Text{.text = "MRA has blocked this register - sales are "
                                                                            "stopped until it is unblocked.",
                                                                    .style = {.size = 13, .weight = 600, .color = white}}},
                                             Button{.key = "till-mra-details", .label = "Details",
                                                    .variant = ButtonVariant::outlined, .onPressed = open,
                                                    .foreground = white}}}}};
}
