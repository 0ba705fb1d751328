#include "screens/pos/terminal/terminal_screen.hpp"

#include <ctime>

#include "async/combinators.hpp"
#include "async/log.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/models/navigation/business_home.hpp"
#include "data/models/pos_session/register_rules.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/held_orders_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/terminal_receipts.hpp"
#include "screens/pos_session/close_guard.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using Id = std::int64_t;

const ScreenRegistration<PosTerminalScreen> kPosTerminalScreen{ScreenModule::posTerminal, "PosTerminalScreen"};

std::optional<Id> jsonId(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<Id>();
  if (value.is_object() && value.contains("id")) return jsonId(value["id"]);
  if (value.is_string()) {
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
  if (!json.is_object() || !json.contains(key) || !json[key].is_string()) return {};
  return json[key].get<std::string>();
}

bool jsonFlag(const nlohmann::json& json, const char* key, bool fallback) {
  if (!json.is_object() || !json.contains(key)) return fallback;
  return Register::_toBool(json[key], fallback);
}

std::string heldLabelNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return "Held " + std::to_string(local.tm_hour) + ":" + (local.tm_min < 10 ? "0" : "") + std::to_string(local.tm_min);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Warehouses and the rules of the till's warehouse

TerminalWarehouse TerminalWarehouse::fromJson(const nlohmann::json& json) {
  TerminalWarehouse w;
  if (!json.is_object()) return w;
  w.id = jsonId(json.value("id", nlohmann::json())).value_or(0);
  w.isActive = jsonFlag(json, "is_active", true);
  w.isDefault = jsonFlag(json, "is_default", false);
  if (json.contains("branch") && !json["branch"].is_null()) w.branch = jsonId(json["branch"]);
  if (!w.branch && json.contains("branch_id")) w.branch = jsonId(json["branch_id"]);
  w.branchName = jsonText(json, "branch_name");
  w.branchCode = jsonText(json, "branch_code");
  return w;
}

namespace terminal_rules {

std::optional<TerminalWarehouse> defaultWarehouse(const std::vector<TerminalWarehouse>& warehouses) {
  for (const auto& w : warehouses) {
    if (w.isActive && w.isDefault) return w;
  }
  for (const auto& w : warehouses) {
    if (w.isActive) return w;
  }
  return std::nullopt;
}

std::optional<TerminalWarehouse> branchWarehouse(const Register& value, const std::vector<TerminalWarehouse>& warehouses) {
  const std::string name = lowerText(trimView(value.branchName));
  const std::string code = lowerText(trimView(value.branchCode));
  std::vector<const TerminalWarehouse*> candidates;
  for (const auto& w : warehouses) {
    if (!w.isActive) continue;
    bool same = false;
    if (value.branch) {
      same = w.branch == value.branch;
    } else if (!name.empty()) {
      same = lowerText(trimView(w.branchName)) == name;
    } else if (!code.empty()) {
      same = lowerText(trimView(w.branchCode)) == code;
    }
    if (same) candidates.push_back(&w);
  }
  for (const auto* w : candidates) {
    if (w->isDefault) return *w;
  }
  if (!candidates.empty()) return *candidates.front();
  return std::nullopt;
}

std::optional<Id> effectiveWarehouseId(const std::optional<Register>& value, const std::vector<StoreLocation>& stores,
                                       const std::vector<TerminalWarehouse>& warehouses) {
  if (value) {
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

std::string productScope(std::optional<Id> warehouseId) {
  return warehouseId ? std::to_string(*warehouseId) : std::string("all");
}

}  // namespace terminal_rules

// ---------------------------------------------------------------------------------------------------------
// Life of the screen

PosTerminalScreen::PosTerminalScreen() = default;
PosTerminalScreen::~PosTerminalScreen() = default;

void PosTerminalScreen::initState() {
  afterFrame([this] {
    _announceRecoveredCart(read(cartRecoveredProvider));
    _announceRecordedCheckout(read(recordedCheckoutRecoveryProvider));
  });
  ConnectivityService& connectivity = ConnectivityService::instance();
  _connectionSubscription = connectivity.onConnectionChange().listen([](const bool&) {});
  _manualOfflineSubscription = connectivity.onManualModeChange().listen([](const bool&) {});
  afterFrame([this] { ui::spawnFor(*this, _boot(), "starting the till"); });
}

void PosTerminalScreen::dispose() {
  listeners_.clear();
  _connectionSubscription = {};
  _manualOfflineSubscription = {};
}

void PosTerminalScreen::redraw(const std::function<void()>& change) { setState(change); }

std::optional<POSSession> PosTerminalScreen::currentSession() { return read(currentSessionProvider).session; }

std::optional<User> PosTerminalScreen::signedInUser() { return read(authProvider).user; }

void PosTerminalScreen::showSnack(const std::string& message, bool isError) {
  ui::SnackBar bar = isError ? AppSnackBar::error(message) : AppSnackBar::success(message);
  bar.duration = std::chrono::seconds(2);
  ui::showSnackBar(context(), std::move(bar));
}

// ---------------------------------------------------------------------------------------------------------
// Start-up

async::Task<void> PosTerminalScreen::_boot() {
  if (_bootStarted) co_return;
  _bootStarted = true;
  const auto alive = lifetime();
  if (!_booting) setState([this] { _booting = true; });
  try {
    const std::optional<User> user = read(authProvider).user;
    const std::optional<Id> userId = user ? std::optional<Id>(user->id) : std::nullopt;
    CurrentSessionNotifier& sessions = read(currentSessionProvider.notifier());
    RegistersNotifier& registers = read(registersProvider.notifier());
    const auto keepSessions = sessions.shared_from_this();
    const auto keepRegisters = registers.shared_from_this();

    async::Task<std::optional<POSSession>> cached = sessions.loadCurrentUserSession(userId);
    async::Task<void> loadRegisters = registers.loadRegisters(true, true);
    co_await std::move(loadRegisters);
    if (!alive) {
      try {
        co_await std::move(cached);
      } catch (const std::exception&) {
      }
      co_return;
    }
    const std::vector<Register> list = registers.state().registers;
    std::optional<POSSession> found;
    try {
      found = co_await std::move(cached);
    } catch (const std::exception&) {
      found.reset();
    }
    if (!alive) co_return;
    if (list.empty()) {
      setState([this] { _booting = false; });
      co_return;
    }
    if (!found) {
      async::Task<std::optional<POSSession>> across = sessions.loadCurrentUserSessionAcrossRegisters(list, userId);
      found = co_await std::move(across);
      if (!alive) co_return;
    }
    if (found) {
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
      if (const Register* best = register_rules::bestRegisterForUser(list, who)) chosen = *best;
    }
    if (chosen) {
      registers.selectRegister(*chosen);
      _loadTerminalProductsForRegister(chosen, true);
      _warmPosReferenceData();
    }
    setState([this] { _booting = false; });
  } catch (const std::exception& error) {
    async::logDebug("Till start-up failed: {}", error.what());
    if (alive) setState([this] { _booting = false; });
  }
}

async::Task<void> PosTerminalScreen::_retryBoot() {
  if (!mounted()) co_return;
  setState([this] {
    _bootStarted = false;
    _booting = true;
  });
  co_await _boot();
}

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
    async::spawn(config.getPaymentMethods(true), "loading the payment methods");
    co_await _ensurePosReferenceDataLoaded();
    if (alive) {
      _loadTerminalProductsForRegister(_activeTerminalRegister());
    }
  } catch (const std::exception& error) {
    async::logDebug("Till reference data could not be loaded: {}", error.what());
  }
  if (alive) _warmingReferenceData = false;
}

async::Task<void> PosTerminalScreen::_ensurePosReferenceDataLoaded() {
  const auto alive = lifetime();
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  state::Container& providers = container();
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
  terminal_receipts::prepareForFastPrint(providers, alive);
}

async::Task<void> PosTerminalScreen::loadWarehousesTask() {
  const auto alive = lifetime();
  std::vector<nlohmann::json> rows;
  try {
    rows = co_await LocalDbService::instance().getWarehouseMaps(false);
  } catch (const std::exception& error) {
    async::logDebug("Warehouses could not be read: {}", error.what());
    co_return;
  }
  if (!alive) co_return;
  std::vector<TerminalWarehouse> list;
  for (const auto& row : rows) list.push_back(TerminalWarehouse::fromJson(row));
  warehouses_ = std::move(list);
}

// ---------------------------------------------------------------------------------------------------------
// Products of the register

std::string PosTerminalScreen::_terminalProductScope(const std::optional<Register>& value) {
  return terminal_rules::productScope(_effectiveWarehouseIdForRegister(value));
}

bool PosTerminalScreen::_shouldLoadTerminalProducts(const std::string& scope, bool force) {
  if (force) return true;
  if (_pendingTerminalProductsScope == scope) return false;
  if (_terminalProductsScope != scope) return true;
  const ProductsState& products = read(posProductsProvider);
  return !products.isLoading && products.products.empty() && !products.error;
}

void PosTerminalScreen::_ensureTerminalProductsVisible(const std::optional<Register>& value) {
  const std::string scope = _terminalProductScope(value);
  if (!_shouldLoadTerminalProducts(scope)) return;
  _terminalProductsScope = scope;
  _pendingTerminalProductsScope = scope;
  const std::optional<Id> warehouseId = _effectiveWarehouseIdForRegister(value);
  afterFrame([this, scope, warehouseId] {
    if (_terminalProductsScope != scope) {
      if (_pendingTerminalProductsScope == scope) _pendingTerminalProductsScope.reset();
      return;
    }
    _pendingTerminalProductsScope.reset();
    read(posProductsProvider.notifier()).loadForTerminal(warehouseId);
  });
}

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

std::optional<Register> PosTerminalScreen::_activeTerminalRegister() {
  const RegistersState& registers = read(registersProvider);
  if (registers.selectedRegister) return registers.selectedRegister;
  const auto& session = read(currentSessionProvider).session;
  if (session) return _findRegisterById(session->registerId);
  return std::nullopt;
}

std::optional<Id> PosTerminalScreen::_effectiveWarehouseIdForRegister(const std::optional<Register>& value) {
  const TenantConfigState& config = read(tenantConfigProvider);
  static const std::vector<StoreLocation> kNoStores;
  return terminal_rules::effectiveWarehouseId(value, config.stores ? *config.stores : kNoStores, warehouses_);
}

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
  if (auto value = _findRegisterById(registerId)) registers.selectRegister(*value);
  const std::optional<User> user = read(authProvider).user;
  const std::optional<Id> userId = user ? std::optional<Id>(user->id) : std::nullopt;
  async::Task<std::optional<POSSession>> open = sessions.openSession(registerId, openingCash, std::move(notes), userId);
  const std::optional<POSSession> session = co_await std::move(open);
  if (!alive) co_return;
  if (!session) {
    showSnack("Failed to open session", true);
    co_return;
  }
  async::Task<void> reload = registers.loadRegisters(true, true);
  co_await std::move(reload);
  if (!alive) co_return;
  if (auto value = _findRegisterById(registerId)) {
    registers.selectRegister(*value);
    _loadTerminalProductsForRegister(value);
  }
}

async::Task<void> PosTerminalScreen::_closeSession() {
  const auto session = read(currentSessionProvider).session;
  if (!session || !session->id || closing_) co_return;
  const Id sessionId = *session->id;
  const auto alive = lifetime();
  closing_ = true;
  struct Reset {
    PosTerminalScreen* screen;
    async::LifetimeToken alive;
    ~Reset() {
      if (alive) screen->closing_ = false;
    }
  } reset{this, alive};
  const std::optional<std::string> blocker = co_await pendingSyncBlocker(sessionId);
  if (!alive) co_return;
  if (blocker) {
    showSnack(*blocker, true);
    co_return;
  }
  auto repository = read(posSessionRepositoryProvider);
  POSSession fresh;
  try {
    async::Task<POSSession> refresh = repository->refreshSessionFromServer(sessionId);
    fresh = co_await std::move(refresh);
  } catch (const std::exception& error) {
    if (alive) showSnack(withoutExceptionPrefix(error.what()), true);
    co_return;
  }
  if (!alive) co_return;
  if (fresh.orderCount <= 0 && !(fresh.totalSales > 0)) {
    // Asked in the empty-session dialog.
    const std::string number = fresh.sessionNumber;
    ui::ResponsiveDialogOptions options{.desktopMaxWidth = 460};
    ui::OverlayBuilder content = [number](ui::BuildContext&) -> ui::Node {
      auto action = [](std::string key, std::string label, std::string value, bool filled) -> ui::Node {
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
    if (!answer || *answer == "cancel") co_return;
    if (*answer == "void") {
      CurrentSessionNotifier& sessions = read(currentSessionProvider.notifier());
      const auto keep = sessions.shared_from_this();
      std::string failure;
      try {
        co_await sessions.voidSession(sessionId);
      } catch (const std::exception& error) {
        failure = withoutExceptionPrefix(error.what());
      }
      if (!alive) co_return;
      if (!failure.empty()) {
        showSnack("Failed to void session: " + failure, true);
        co_return;
      }
      showSnack("Session voided successfully", false);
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

async::Task<bool> PosTerminalScreen::_holdCurrentCart(bool closePaymentOnSuccess) {
  if (!_hasActiveSession()) {
    showSnack("No active session", true);
    co_return false;
  }
  const CartState cart = read(cartProvider);
  if (cart.items.empty()) {
    showSnack("Add at least one item before holding an order", true);
    co_return false;
  }
  if (holding_) co_return false;
  const auto alive = lifetime();
  holding_ = true;
  std::string failure;
  bool held = false;
  try {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const CartItem& line : cart.items) items.push_back(line.toHeldOrderJson());
    nlohmann::ordered_json data;
    data["items"] = std::move(items);
    const auto customer = cart.customerNumber();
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
    const Id sessionId = read(currentSessionProvider).session->id.value_or(0);
    const double total = read(cartSummaryProvider).total;
    HeldOrdersNotifier& heldOrders = read(heldOrdersProvider.notifier());
    const auto keep = heldOrders.shared_from_this();
    async::Task<std::optional<HeldOrder>> create =
        heldOrders.createHeldOrder(nlohmann::json::parse(data.dump()), heldLabelNow(), sessionId, total);
    const auto order = co_await std::move(create);
    if (!alive) co_return false;
    if (!order) {
      const std::string error = trimText(heldOrders.state().error.value_or(""));
      showSnack(error.empty() ? std::string("Hold failed. Please try again.") : "Hold failed: " + error, true);
    } else {
      read(cartProvider.notifier()).clearCart();
      setState([this, closePaymentOnSuccess] {
        if (closePaymentOnSuccess) fields_.paymentOpen = false;
        fields_.pendingQuantityDigits.clear();
        fields_.activeCartLineId.reset();
        fields_.quantityEntry.clear();
      });
      showSnack("Order held. Resume it from Held Orders.", false);
      held = true;
    }
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return false;
  holding_ = false;
  if (!failure.empty()) showSnack("Hold failed: " + failure, true);
  co_return held;
}

void PosTerminalScreen::_openPayment() {
  if (!_hasActiveSession()) {
    showSnack("Open a session before processing payment", true);
    return;
  }
  if (read(cartProvider).items.empty()) {
    showSnack("Add at least one item before charging", true);
    return;
  }
  _shortcutFocusNode.unfocus();
  setState([this] {
    fields_.cartSheetOpen = false;
    fields_.paymentOpen = true;
  });
}

void PosTerminalScreen::_openTablePicker() {}

void PosTerminalScreen::_announceRecoveredCart(int count) {
  if (count <= 0 || !mounted()) return;
  read(cartRecoveredProvider.notifier()).setState(0);
  ui::hideSnackBar(context());
  ui::SnackBar bar = AppSnackBar::info("The unfinished sale was recovered: " + std::to_string(count) + " " +
                                       (count == 1 ? "item" : "items") + " back in the cart.");
  bar.duration = std::chrono::hours(24);
  bar.actionLabel = "Discard";
  bar.onAction = [this] { read(cartProvider.notifier()).clearCart(); };
  ui::showSnackBar(context(), std::move(bar));
}

void PosTerminalScreen::_announceRecordedCheckout(const std::optional<std::string>& orderNumber) {
  if (!orderNumber || !mounted()) return;
  read(recordedCheckoutRecoveryProvider.notifier()).setState(std::nullopt);
  showSnack("Order #" + *orderNumber + " was already saved. You can find it in Orders.", false);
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
  if (listeners_.empty()) {
    listeners_.push_back(listen(cartRecoveredProvider, [this](const int*, const int& next) { _announceRecoveredCart(next); }));
    listeners_.push_back(listen(recordedCheckoutRecoveryProvider,
                                [this](const std::optional<std::string>*, const std::optional<std::string>& next) {
                                  _announceRecordedCheckout(next);
                                }));
  }
  const CartState& cart = watch(cartProvider);
  (void)cart;
  const auto& draftReady = watch(cartDraftReadyProvider);
  const AuthState& auth = watch(authProvider);
  const CurrentSessionState& session = watch(currentSessionProvider);
  const RegistersState& registers = watch(registersProvider);
  const CartSummary& summary = watch(cartSummaryProvider);
  const auto& modules = watch(activeBusinessModuleKeysProvider);

  TerminalContext till;
  till.isDark = context.theme().isDark();
  till.wide = ResponsiveBreakpoints::isDesktop(context);
  till.compact = !till.wide && !ResponsiveBreakpoints::isTablet(context);
  till.isRestaurant = modules && modules->count("restaurant") > 0;
  till.user = auth.user;
  till.summary = summary;

  if (_booting || draftReady.isLoading()) {
    return loadingView(draftReady.isLoading() ? "Restoring cart"
                       : registers.isLoading  ? "Loading registers"
                                              : "Checking session");
  }
  if (registers.registers.empty() && !registers.isLoading) {
    return Center{.child = Text{.text = "No registers configured"}};
  }
  if (!session.session || session.session->status != "open") {
    return Center{.child = Text{.text = "Open Session"}};
  }
  till.session = session.session;
  till.terminalRegister = registers.selectedRegister ? registers.selectedRegister
                                                     : _findRegisterById(session.session->registerId);
  till.warehouseId = _effectiveWarehouseIdForRegister(till.terminalRegister);
  till.productScope = terminal_rules::productScope(till.warehouseId);
  _ensureTerminalProductsVisible(till.terminalRegister);
  return sellingView(context, till);
}

ui::Node PosTerminalScreen::sellingView(ui::BuildContext&, const TerminalContext& till) {
  using namespace ui;
  return Column{.children = {Text{.text = till.session ? till.session->registerName : std::string()},
                             Expanded{.child = till.wide ? splitLayout(till) : mobileLayout(till)}}};
}

ui::Node PosTerminalScreen::splitLayout(const TerminalContext& till) {
  using namespace ui;
  return Row{.children = {Expanded{.child = productBrowser(till, 0)}, SizedBox{.width = 1},
                          SizedBox{.width = 360, .child = cartPanel(till, true)}}};
}

ui::Node PosTerminalScreen::mobileLayout(const TerminalContext& till) { return productBrowser(till, 68); }

ui::Node PosTerminalScreen::productBrowser(const TerminalContext&, double) { return ui::Text{.text = "Products"}; }

ui::Node PosTerminalScreen::cartPanel(const TerminalContext&, bool) { return ui::Text{.text = "Cart"}; }

ui::Node PosTerminalScreen::sessionBar(const TerminalContext&) { return {}; }

ui::Node PosTerminalScreen::blockBanner(const TerminalContext&) { return {}; }
