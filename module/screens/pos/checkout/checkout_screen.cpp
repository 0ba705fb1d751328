/*
 * Draws the checkout page from the watched cart, totals, payment methods and session, and turns
 * what the cashier enters into one sale. The pure rules in `checkout_rules` choose the method,
 * filter customers and build the `PaymentSelection`; the screen holds only the typed texts, the
 * chosen method and customer, and the progress flags. `initState` must run first, since it creates
 * the `TerminalSelling` object that `_processOrder` hands the selection to. That object reaches
 * back into the page through the callbacks of `sellingHost`, which look up session, register and
 * warehouse at the moment they are called. Coroutines and callbacks that can outlive the page test
 * its lifetime token before using the page.
 */
#include "screens/pos/checkout/checkout_screen.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/components/standard_page.hpp"
#include "core/utils/cash_count.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/dismiss_on_back.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/navigation/business_home.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "providers/auth_provider.hpp"
#include "providers/cart_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/terminal/fiscal_buyer_details.hpp"
#include "screens/pos/terminal/payment_modal.hpp"
#include "screens/pos/terminal/session_gate.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

using namespace std::chrono_literals;
using customer_provider::customersProvider;

namespace {

const ScreenRegistration<CheckoutScreen> kCheckoutScreen{ScreenModule::posTerminal};

// Compared with the width in the context's metrics, not with a panel's own. At 800 the payment
// column gets at most about (800 - 32 padding - 16 gap) / 3 = 250, so its two buttons are stacked
// there, while in the one-column layout just below 800 they can stand side by side.
constexpr double kTwoPanelWidth = 800;
// Fixed so that the tiles line up in the wrap whatever their labels; a label too long for one line
// is not wrapped.
constexpr double kMethodTileWidth = 92;
// The payment panel's width from which "Back to Cart" and "Complete Order" stand side by side.
constexpr double kActionsSideBySideWidth = 400;
using tones::kDeepGreen;
using tones::kDeepRed;

std::string money(double amount) { return PriceFormatter::format(amount); }

// A radius of half the size makes the square box a circle, and the letters scale with it: size 36
// gives a radius of 18 and a text size of 14.4.
ui::Node initialsBadge(const std::string& initials, const ui::Theme& theme, double size) {
  using namespace ui;
  return Box{.width = size, .height = size, .color = theme.colors.primary.withOpacity(0.14),
             .radius = BorderRadius::all(size / 2),
             .child = Center{.child = Text{.text = initials,
                                           .style = {.size = size * 0.4, .weight = 700, .color = theme.colors.primary}}}};
}

// Takes over the children and stretches them to the card's width; the minimum main size keeps the
// card as tall as its content, which the surrounding scroll needs.
ui::Node panel(const char* key, ui::Nodes children) {
  return TavrinSectionCard{.key = key,
                           .child = ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                               .mainAxisSize = ui::MainAxisSize::min, .children = std::move(children)}};
}

ui::Node heading(const std::string& text, double size = 16) {
  return ui::Text{.text = text, .style = {.size = size, .weight = 700}};
}

// One line of the totals.
struct TotalRow {
  // Also the source of the value's key: "Total" gives "checkout-total". Two rows with the same
  // label in one panel would share a key, and rewording a label changes its key.
  std::string label;
  std::string value;
  bool bold = false;
  // When empty, the text keeps its default colour.
  std::optional<ui::Color> color = {};

  ui::Node build(ui::BuildContext&) const {
    using namespace ui;
    const double size = bold ? 18 : 14;
    const int weight = bold ? 700 : 400;
    return Row{.children = {Text{.text = label, .style = {.size = size, .weight = weight}}, Spacer{},
                            Text{.key = "checkout-" + lowerText(label), .text = value,
                                 .style = {.size = size, .weight = weight, .color = color}}}};
  }
};

// One cart line: its quantity in a badge, its name and its total.
struct OrderItemRow {
  // A copy, so the row does not depend on the cart's list staying unchanged after the build.
  CartItem item;

  ui::Node build(ui::BuildContext& context) const {
    using namespace ui;
    const Theme& theme = context.theme();
    return Row{.gap = 10,
               .children = {Box{.padding = EdgeInsets::symmetric(8, 3), .color = theme.colors.surfaceContainerHighest,
                                .radius = BorderRadius::all(6),
                                .child = Text{.text = std::to_string(item.quantity) + "x",
                                              .style = {.size = 12, .weight = 700}}},
                            Expanded{.child = Text{.text = item.displayName(), .maxLines = 2}},
                            Text{.text = money(item.total()), .style = {.weight = 600}}}};
  }
};

// One payment method's tile.
struct PaymentMethodChip {
  PaymentMethodConfig method;
  // Decided by the caller, which compares method keys; the tile holds no selection state of its
  // own.
  bool selected = false;
  std::function<void()> onTap;

  ui::Node build(ui::BuildContext& context) const {
    using namespace ui;
    const Theme& theme = context.theme();
    const Color tint = selected ? theme.colors.primary : theme.iconColor;
    const std::string label = PaymentMethodUtils::configLabel(method);
    // Built from the same key that `currentMethod` matches on, so a tile keeps its identity when
    // the configured list is reloaded or reordered.
    return Tappable{.key = "checkout-method-" + paymentMethodKey(method),
                    .onTap = onTap,
                    .label = label,
                    .radius = BorderRadius::all(10),
                    .child = Box{.padding = EdgeInsets::symmetric(6, 10),
                                 .width = kMethodTileWidth,
                                 .color = selected ? theme.colors.primary.withOpacity(0.10) : theme.colors.surface,
                                 .border = Border{.color = selected ? theme.colors.primary : theme.dividerColor,
                                                  .width = selected ? 2.0 : 1.0},
                                 .radius = BorderRadius::all(10),
                                 .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::center,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = {Icon{.name = PaymentMethodUtils::icon(method.methodType, method.provider),
                                                                   .size = 24, .color = tint},
                                                              Text{.text = label, .style = {.size = 12, .weight = 600, .color = tint},
                                                                   .maxLines = 1, .softWrap = false,
                                                                   .align = TextAlign::center}}}}};
  }
};

// The search over the customers already held, with its own field.
struct CustomerSearchProps {
  // May be empty; a tap on a row then does nothing.
  std::function<void(const CustomerListItem&)> onPicked;
  bool isDark = false;
};

// Keeps the query in its own state, so typing here rebuilds the list and not the whole checkout
// page. The query goes with the widget: the screen drops it when the search closes, and the next
// opening starts with an empty field and the full list.
class CustomerSearchWidget final : public ui::ConsumerStatefulViewOf<CustomerSearchProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    const auto& customers = watch(customersProvider);
    Node list;
    const auto shown = checkout_rules::matchingCustomers(customers.customers, query_);
    // The spinner shows only while nothing is held yet. During a reload with customers already
    // present, the list stays visible and searchable.
    if (customers.isLoading && customers.customers.empty()) {
      list = Center{.child = CircularProgress{}};
    } else if (shown.empty()) {
      // Reached both when no customer is held at all and when the query matches none of them.
      list = Center{.child = Text{.text = "No customers found", .style = {.color = theme.colors.onSurfaceVariant}}};
    } else {
      Nodes rows;
      for (const auto& customer : shown) {
        // The callback and the customer are copied into the tap handler, because the handler runs
        // after this loop and its references are gone.
        const auto onPicked = props().onPicked;
        Nodes lines{Text{.text = customer.fullName, .style = {.weight = 600}, .maxLines = 1}};
        // A customer without an e-mail gets a one-line row instead of an empty second line.
        if (!customer.email.empty())
          lines.push_back(Text{.text = customer.email, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
        rows.push_back(Tappable{.key = "checkout-customer-" + std::to_string(customer.id),
                                .onTap = [onPicked, customer] { if (onPicked) onPicked(customer); },
                                .label = customer.fullName,
                                .radius = BorderRadius::all(8),
                                .child = Box{.padding = EdgeInsets::symmetric(8, 6),
                                             .child = Row{.gap = 10,
                                                          .children = {initialsBadge(customer.initials(), theme, 32),
                                                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                                .children = std::move(lines)}}}}}});
      }
      list = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(rows)}};
    }
    // The column takes its minimum height, so the fixed 200 of the box below is what bounds the
    // list and lets it scroll inside the page's own scroll.
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {TextField{.key = "checkout-customer-search", .controller = &search_,
                                         .hint = "Search by name, email, or phone...", .prefixIcon = "search",
                                         .autofocus = true},
                               SizedBox{.height = 200, .child = std::move(list)}}};
  }

 protected:
  void initState() override {
    listener_ = search_.addListener([this] {
      // The comparison skips the rebuild when the controller notifies without a change of text.
      // `query_` is set inside `setState`, so the next build filters by the new text.
      if (search_.text() != query_) setState([&] { query_ = search_.text(); });
    });
  }
  void dispose() override { search_.removeListener(listener_); }

 private:
  ui::TextController search_;
  std::string query_;
  // The handle returned by `addListener`, needed to remove that same listener in `dispose`.
  int listener_ = 0;
};

}  // namespace

// ---- the rules ----

namespace checkout_rules {

// Works on a copy, so the provider's list keeps its order. For A (order 2), B (order 1) and C
// (order 1), all active, the result is B, C, A: the tie between B and C keeps their configured
// order.
std::vector<PaymentMethodConfig> paymentMethods(const std::vector<PaymentMethodConfig>& configured) {
  std::vector<PaymentMethodConfig> methods;
  for (const auto& method : configured) {
    if (method.isActive) methods.push_back(method);
  }
  std::stable_sort(methods.begin(), methods.end(), [](const PaymentMethodConfig& a, const PaymentMethodConfig& b) {
    return a.displayOrder < b.displayOrder;
  });
  // Keeps the result from ever being empty, which `currentMethod` relies on: it returns a
  // reference and has no way to report that there is no method.
  if (methods.empty()) methods.push_back(builtInCashMethod());
  return methods;
}

// The result refers into `methods`, so the caller must keep that list alive as long as it uses the
// method; passing a temporary list would leave the reference dangling.
const PaymentMethodConfig& currentMethod(const std::vector<PaymentMethodConfig>& methods,
                                         const std::optional<PaymentMethodConfig>& chosen) {
  if (chosen) {
    const std::string key = paymentMethodKey(*chosen);
    for (const auto& method : methods) {
      // Returns the list's entry, not `chosen` itself, so a configuration reloaded since the tap
      // takes effect. A method that was deactivated in the meantime is no longer found, and the
      // default takes over.
      if (paymentMethodKey(method) == key) return method;
    }
  }
  return defaultPaymentMethod(methods);
}

std::vector<CustomerListItem> matchingCustomers(const std::vector<CustomerListItem>& customers, const std::string& query) {
  // An early way out that spares lowering each name and e-mail; the result is still a copy.
  if (query.empty()) return customers;
  const std::string lowered = lowerText(query);
  std::vector<CustomerListItem> found;
  for (const auto& customer : customers) {
    // The query is matched as a plain substring and is not trimmed. "555 12" does not find a phone
    // stored as "55512", and a leading space has to occur in the name as well.
    if (lowerText(customer.fullName).find(lowered) != std::string::npos ||
        lowerText(customer.email).find(lowered) != std::string::npos || customer.phone.find(query) != std::string::npos) {
      found.push_back(customer);
    }
  }
  return found;
}

// Both sides are compared in whole cents, since a total summed in doubles can carry a tiny
// remainder: 0.1 + 0.2 is slightly more than a typed 0.30, yet both are 30 cents. Text that does
// not read counts as 0, so an empty field blocks any total of a cent or more.
bool mayComplete(const PaymentMethodConfig& method, const std::string& amountText, double total) {
  if (!PaymentMethodUtils::requiresTenderEntry(method)) return true;
  return moneyCents(readTypedNumber(amountText).value_or(0)) >= moneyCents(total);
}

// For a total of 42.50 and a method with tender entry, "50" gives a tender of 50 and an unreadable
// text gives 42.50. A method without tender entry gives 0, whatever the field holds. `mayComplete`
// treats unreadable text differently, as 0, so the button stays disabled in that case.
PaymentSelection selectionFor(const PaymentMethodConfig& method, const std::string& amountText, double total,
                              const std::string& reference) {
  PaymentSelection selection;
  // Only a method with an id is passed on as a configured method. Without one, the type and name
  // set below are all that identify it.
  selection.method = method.id ? std::optional<PaymentMethodConfig>(method) : std::nullopt;
  selection.methodType = method.methodType;
  selection.methodName = method.name;
  selection.amountTendered = PaymentMethodUtils::requiresTenderEntry(method) ? readTypedNumber(amountText).value_or(total) : 0;
  selection.reference = trimText(reference);
  return selection;
}

}  // namespace checkout_rules

// ---- the screen ----

CheckoutScreen::CheckoutScreen() = default;
CheckoutScreen::~CheckoutScreen() = default;

void CheckoutScreen::initState() {
  // The change line and the button's enabled state are computed from the amount's text during
  // `build`, so each edit has to trigger a rebuild.
  amountListener_ = amount_.addListener([this] { setState(); });
  referenceListener_ = reference_.addListener([this] { setState(); });
  // Created before the deferred work below, so it exists by the time a button can be pressed.
  selling_ = std::make_unique<TerminalSelling>(sellingHost());
  // The loads start after the first frame, which draws from what the providers already hold. The
  // page may be closed before then, hence the lifetime token.
  afterFrame([this, alive = lifetime()] {
    if (!alive) return;
    const auto& configured = read(tenantConfigProvider).paymentMethods;
    // Loads when the list was never fetched and also when it is empty; methods already held are
    // used without another request.
    if (!configured || configured->empty()) {
      ui::spawnFor(*this, read(tenantConfigProvider.notifier()).getPaymentMethods(), "loading payment methods");
    }
    // A session opened earlier on this device is the one sold in, also when the till was not opened first.
    if (!read(currentSessionProvider).session) {
      // Stays empty when no user is signed in, and the session load is still started.
      std::optional<std::int64_t> cashierId;
      if (const auto& user = read(authProvider).user) cashierId = user->id;
      // The coroutine takes its data as parameters and captures nothing: parameters are copied
      // into the coroutine's frame, while captures would live in this local lambda, which is gone
      // once the callback returns.
      auto load = [](CurrentSessionNotifier* sessions, std::optional<std::int64_t> id) -> async::Task<void> {
        co_await sessions->loadCurrentUserSession(id);
      };
      ui::spawnFor(*this, load(&read(currentSessionProvider.notifier()), cashierId), "loading the session");
    }
    // Passes the screen and token as parameters for the same reason as the session load above.
    auto warehouses = [](CheckoutScreen* self, async::LifetimeToken token) -> async::Task<void> {
      auto list = co_await readTerminalWarehouses();
      // The token is tested after the wait, because the page may have closed during the read. No
      // rebuild is needed: nothing drawn depends on the list, which is read when the selling logic
      // asks for a warehouse.
      if (token) self->warehouses_ = std::move(list);
    };
    ui::spawnFor(*this, warehouses(this, lifetime()), "reading warehouses");
  });
}

// The listeners go first, so neither controller can call `setState` on a disposed page. With
// `selling_` reset, a later `_processOrder` returns at its first test.
void CheckoutScreen::dispose() {
  amount_.removeListener(amountListener_);
  reference_.removeListener(referenceListener_);
  selling_.reset();
}

// Returns a copy, so the result stays valid when a provider replaces its list. The cached lookup
// gives a value only once it has loaded, and `build` watches that provider to keep it so; with
// neither source the result is empty.
std::optional<Register> CheckoutScreen::sessionRegister(std::int64_t registerId) {
  for (const Register& candidate : read(registersProvider).registers) {
    if (candidate.id == registerId) return candidate;
  }
  if (const auto* cached = read(cachedRegisterProvider(registerId)).valueOrNull()) return *cached;
  return std::nullopt;
}

// Starts from the host shared by selling screens and replaces the callbacks that depend on this
// page. Each one tests the token before it touches `this`, and answers "no session", "no register"
// or nothing at all once the page is gone.
TerminalSellingHost CheckoutScreen::sellingHost() {
  const auto alive = lifetime();
  TerminalSellingHost host = screenSellingHost(*this, container(), [this] { setState(); });
  host.hasActiveSession = [this, alive] {
    // The conditional yields a new optional, not a reference into the provider, and the const
    // reference keeps that temporary alive to the end of the function.
    const auto& session = alive ? read(currentSessionProvider).session : std::nullopt;
    // A session that exists with any other status does not count as active.
    return session && session->status == "open";
  };
  host.findRegisterById = [this, alive](std::int64_t id) { return alive ? sessionRegister(id) : std::nullopt; };
  host.activeTerminalRegister = [this, alive]() -> std::optional<Register> {
    if (!alive) return std::nullopt;
    const auto& session = read(currentSessionProvider).session;
    return session ? sessionRegister(session->registerId) : std::nullopt;
  };
  host.warehouseId = [this, alive]() -> std::optional<std::int64_t> {
    if (!alive) return std::nullopt;
    const auto& session = read(currentSessionProvider).session;
    const auto value = session ? sessionRegister(session->registerId) : std::nullopt;
    // Gives the conditional below a list of the same type to refer to when no stores are loaded; a
    // static one avoids both a dangling reference and a copy of the store list.
    static const std::vector<StoreLocation> kNoStores;
    const auto& stores = read(tenantConfigProvider).stores;
    return terminal_rules::effectiveWarehouseId(value, stores ? *stores : kNoStores, warehouses_);
  };
  host.showMraBlockedDialog = [this, alive](Register blocked) -> async::Task<void> {
    if (!alive) co_return;
    // The recheck holds the providers' container and its own copy of the register instead of the
    // page, so running it touches no member of the screen.
    state::Container* providers = &container();
    MraRecheck recheck = [providers, blocked]() { return recheckMraBlock(*providers, blocked); };
    co_await showMraBlockedDialog(context(), blocked, std::move(recheck));
  };
  host.showSnack = [this, alive](const std::string& message, bool isError) {
    if (alive) showSnack(message, isError);
  };
  host.saleCompleted = [this, alive](const Order&, const std::optional<std::string>& invoiceNote) {
    if (alive) saleCompleted(invoiceNote);
  };
  return host;
}

void CheckoutScreen::showSnack(const std::string& message, bool isError) {
  ui::showSnackBar(context(), isError ? AppSnackBar::error(message) : AppSnackBar::success(message));
}

void CheckoutScreen::saleCompleted(const std::optional<std::string>& invoiceNote) {
  // An invoice note replaces the standard text, so a sale shows one message and not two.
  ui::SnackBar bar = AppSnackBar::success(invoiceNote.value_or("Order completed successfully!"));
  bar.duration = 4s;
  ui::showSnackBar(context(), std::move(bar));
  const AuthState& auth = read(authProvider);
  if (ui::AppRouter* router = routerOf(context())) {
    // Uses `go` and not `pop`: the finished checkout leads to the home route for this tenant and
    // user. Either pointer is null when the auth state lacks that part.
    router->go(BusinessHome::routeForTenantAccess(auth.currentTenant ? &*auth.currentTenant : nullptr,
                                                  auth.user ? &*auth.user : nullptr));
  }
}

void CheckoutScreen::goBack() {
  ui::AppRouter* router = routerOf(context());
  if (!router) return;
  // There is nothing to pop when the page was opened directly by its address; the till is then the
  // place to return to.
  if (router->canPop()) {
    router->pop();
  } else {
    router->go("/pos/terminal");
  }
}

// The customer is recorded twice: here for the card's e-mail and initials, and in the cart as an
// id in text form with the name. Both must change together, or the card would show someone other
// than the sale's customer.
void CheckoutScreen::pickCustomer(const CustomerListItem& customer) {
  setState([&] {
    chosenCustomer_ = customer;
    searchOpen_ = false;
  });
  read(cartProvider.notifier()).setCustomer(std::to_string(customer.id), customer.fullName);
}

// Clearing only the local copy would not be enough, as `customerSection` falls back to the name in
// the cart and the card would stay.
void CheckoutScreen::removeCustomer() {
  setState([&] { chosenCustomer_.reset(); });
  read(cartProvider.notifier()).setCustomer(std::nullopt, std::nullopt);
}

// The checks run from cheap to slow: limits and amount are tested on values already at hand, and
// only then does the page show progress and wait for the fiscal data. Each early return above that
// point leaves `processing_` untouched, so there is nothing to undo.
async::Task<void> CheckoutScreen::_processOrder() {
  if (processing_ || !selling_) co_return;
  // Taken before the first wait, while the page certainly exists.
  const auto alive = lifetime();
  const auto methods = checkout_rules::paymentMethods(read(paymentMethodsListProvider));
  const PaymentMethodConfig method = checkout_rules::currentMethod(methods, chosenMethod_);
  const double total = read(cartSummaryProvider).total;
  if (const auto problem = paymentLimitProblem(method, total)) {
    showSnack(*problem, true);
    co_return;
  }
  // Fixes method, tender and reference now, so edits made during the waits below do not alter the
  // payment being submitted.
  PaymentSelection selection = checkout_rules::selectionFor(method, amount_.text(), total, reference_.text());
  // The till's own rule for what a method takes: cash at least the total, the others the total exactly.
  if (const auto problem = paymentAmountProblem(method, total, selection.amountTendered)) {
    showSnack(*problem, true);
    co_return;
  }
  // Set before the first `co_await`, so a second press arriving during the wait finds the flag and
  // returns.
  setState([&] { processing_ = true; });
  // A consumer sale on a fiscal register carries its transaction type, as the till's sales do.
  const auto& session = read(currentSessionProvider).session;
  // A copy held in the coroutine's frame; it stays valid even if the session or the register list
  // changes during the wait. It is empty without a session, which is not rejected here but left to
  // the selling logic.
  std::optional<Register> fiscalRegister = session ? sessionRegister(session->registerId) : std::nullopt;
  // No buyer details are collected on this page, so the entries, checks and progress callback are
  // passed empty. As named locals they live through the wait.
  FiscalBuyerEntries consumer;
  FiscalChecks noChecks;
  std::function<void(bool)> noProgress;
  const FiscalMetadataResult fiscal = co_await buildFiscalMetadata(fiscalRegister, consumer, noChecks, noProgress);
  // After a wait the members may be gone, so this test has to come before `selling_` or
  // `showSnack` is used.
  if (!alive) co_return;
  if (fiscal.metadata) {
    // Writing the metadata to text and parsing it again gives the selection a JSON tree of its
    // own, independent of the result it came from.
    selection.fiscalMetadata = nlohmann::json::parse(fiscal.metadata->dump());
    co_await selling_->completeOrder(std::move(selection));
  } else {
    // Without metadata no order is submitted; the cart and the entries stay as they are for
    // another try.
    showSnack(fiscal.message, true);
  }
  // Reached after a sale as well as after a refusal. A successful sale navigates away, so the page
  // may no longer exist here.
  if (alive) setState([&] { processing_ = false; });
}

// ---- building ----

ui::Node CheckoutScreen::emptyCart(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Center{.child = Column{.key = "checkout-empty", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "shopping_cart", .size = 72, .color = theme.colors.onSurfaceVariant.withOpacity(0.5)},
                                             Text{.text = "Your cart is empty", .style = {.size = 18, .weight = 600}},
                                             Button{.key = "checkout-continue", .label = "Continue Shopping",
                                                    .onPressed = [this] {
                                                      // The handler runs long after this build, so it asks
                                                      // the screen for its context and does not capture
                                                      // the parameter.
                                                      if (ui::AppRouter* router = routerOf(this->context())) router->go("/pos/terminal");
                                                    }}}}};
}

ui::Node CheckoutScreen::customerSection(ui::BuildContext& context, const CartState& cart) {
  using namespace ui;
  const Theme& theme = context.theme();
  // The customer picked on this page comes first, as it carries e-mail and initials. Otherwise the
  // cart's name is used, for example when the customer was set before the checkout opened.
  const std::string name = chosenCustomer_ ? chosenCustomer_->fullName : cart.customerName.value_or("");
  // A name of blanks only counts as no customer, which gives the "Add Customer" label and no card.
  const bool known = !trimText(name).empty();
  Nodes children{Row{.gap = 6,
                     .children = {Text{.text = "Customer", .style = {.size = 14, .weight = 600}}, Spacer{},
                                  Button{.key = "checkout-customer-toggle", .label = known ? "Change" : "Add Customer",
                                         .variant = ButtonVariant::text,
                                         .onPressed = [this] { setState([&] { searchOpen_ = !searchOpen_; }); }},
                                  NewCustomerButton{.key = "checkout-new-customer",
                                                    .onCreated = [this](const PickedCustomer& created) {
                                                      // A newly registered customer takes the same path as
                                                      // a picked one, so the cart is updated and an open
                                                      // search closes.
                                                      pickCustomer(PickedCustomerListItem::toListItem(created));
                                                    }}}}};
  // Card and search exclude each other: "Change" opens the search in the card's place, and closing
  // it without a pick brings the card back.
  if (known && !searchOpen_) {
    const std::string initials = chosenCustomer_ ? chosenCustomer_->initials() : customerNameInitials(name);
    Nodes lines{Text{.key = "checkout-customer-name", .text = name, .style = {.weight = 600}, .maxLines = 1}};
    if (chosenCustomer_ && !chosenCustomer_->email.empty())
      lines.push_back(Text{.text = chosenCustomer_->email, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
    children.push_back(Box{.key = "checkout-customer-card", .padding = EdgeInsets::all(10),
                           .color = theme.colors.surfaceContainerHighest.withOpacity(0.5), .radius = BorderRadius::all(10),
                           .child = Row{.gap = 10,
                                        .children = {initialsBadge(initials, theme, 36),
                                                     Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                              .children = std::move(lines)}},
                                                     IconButton{.key = "checkout-customer-remove", .icon = "close",
                                                                .onPressed = [this] { removeCustomer(); },
                                                                .tooltip = "Remove customer"}}}});
  }
  if (searchOpen_) {
    children.push_back(ui::view<CustomerSearchWidget>(CustomerSearchProps{
        .onPicked = [this](const CustomerListItem& customer) { pickCustomer(customer); }, .isDark = theme.isDark()}));
  }
  Node section = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = std::move(children)};
  // While the search is open, a back action closes it instead of leaving the checkout.
  return ui::view<DismissOnBack>(DismissOnBackProps{
      .open = searchOpen_, .onDismiss = [this] { setState([&] { searchOpen_ = false; }); }, .child = std::move(section)});
}

// The figures come ready from the cart's summary; nothing is added up here, so the rows cannot
// drift from the total that `_processOrder` charges.
ui::Node CheckoutScreen::orderSummary(ui::BuildContext& context, const CartState& cart, const CartSummary& summary) {
  using namespace ui;
  Nodes children{heading("Order Summary", 18), customerSection(context, cart), Divider{}, heading("Items", 15)};
  for (const auto& line : cart.items) children.push_back(OrderItemRow{.item = line});
  children.push_back(Divider{});
  children.push_back(TotalRow{.label = "Subtotal", .value = money(summary.subtotal)});
  // The discount is held as a positive amount and the minus sign is put in front of the formatted
  // text. A discount or tax of zero gets no row.
  if (summary.discount > 0) children.push_back(TotalRow{.label = "Discount", .value = "-" + money(summary.discount), .color = kDeepRed});
  if (summary.tax > 0) children.push_back(TotalRow{.label = "Tax", .value = money(summary.tax)});
  children.push_back(Divider{});
  children.push_back(TotalRow{.label = "Total", .value = money(summary.total), .bold = true});
  return panel("checkout-summary", std::move(children));
}

ui::Node CheckoutScreen::paymentPanel(ui::BuildContext& context, const std::vector<PaymentMethodConfig>& methods,
                                      const PaymentMethodConfig& method, double total) {
  using namespace ui;
  (void)context;
  const bool cash = PaymentMethodUtils::isCash(method.methodType);
  Nodes tiles;
  // Tiles are compared by key and not by address or content, which also marks the right tile when
  // the current method is the default and nothing was tapped.
  const std::string currentKey = paymentMethodKey(method);
  for (const auto& candidate : methods) {
    // Stores a copy of the method, which the next build looks up again by key. The amount already
    // typed is kept when the method changes.
    tiles.push_back(PaymentMethodChip{.method = candidate, .selected = paymentMethodKey(candidate) == currentKey,
                                      .onTap = [this, candidate] { setState([&] { chosenMethod_ = candidate; }); }});
  }
  // The currency sign may belong before or after the number; an empty string gives an empty node,
  // so the field shows no gap for it.
  const std::string prefix = PriceFormatter::inputPrefix();
  const std::string suffix = PriceFormatter::inputSuffix();
  Nodes children{heading("Payment", 18), Text{.text = "Payment Method", .style = {.size = 14, .weight = 600}},
                 Wrap{.key = "checkout-methods", .spacing = 8, .runSpacing = 8, .children = std::move(tiles)},
                 TextField{.key = "checkout-amount", .controller = &amount_, .label = cash ? "Cash Tendered" : "Amount Received",
                           .prefix = prefix.empty() ? Node{} : Node(Text{.text = prefix}),
                           .suffix = suffix.empty() ? Node{} : Node(Text{.text = suffix}),
                           .filters = {filters::decimal(2, NumberConvention::current().decimal)}}};
  if (cash) {
    // Worked out in cents to avoid rounding noise around zero. For a total of 42.50, typing 50
    // gives 5000 - 4250 = 750, shown as change of 7.50; typing 40 gives -250, shown as a balance
    // of 2.50. An exact amount shows neither line, and an empty field shows the whole total as the
    // balance.
    const std::int64_t difference = moneyCents(readTypedNumber(amount_.text()).value_or(0)) - moneyCents(total);
    if (difference > 0) {
      children.push_back(Text{.key = "checkout-change", .text = "Change Due: " + money(difference / 100.0),
                              .style = {.size = 15, .weight = 700, .color = kDeepGreen}});
    } else if (difference < 0) {
      children.push_back(Text{.key = "checkout-balance", .text = "Balance Due: " + money(-difference / 100.0),
                              .style = {.size = 15, .weight = 700, .color = kDeepRed}});
    }
  }
  if (method.requiresReference) {
    children.push_back(TextField{.key = "checkout-reference", .controller = &reference_,
                                 .label = method.referenceLabel + " (optional)", .maxLength = 120});
  }
  children.push_back(Text{.text = "Order Notes", .style = {.size = 14, .weight = 600}});
  // Notes go straight into the cart with each edit and are not part of the `PaymentSelection`, so
  // `_processOrder` does not read them.
  children.push_back(TextField{.key = "checkout-notes", .controller = &notes_, .hint = "Special instructions...",
                               .multiline = true, .minLines = 2, .maxLines = 2,
                               .onChanged = [this](const std::string& text) { read(cartProvider.notifier()).setNotes(text); }});
  // Computed once per build and captured by value below; it stays current because the amount's
  // listener rebuilds the page on each edit.
  const bool enabled = !processing_ && checkout_rules::mayComplete(method, amount_.text(), total);
  // Side by side where both labels fit; else Complete above Back, each the panel's width.
  children.push_back(LayoutBuilder{.key = "checkout-actions", .builder = [this, enabled](BuildContext&, const Constraints& c) -> Node {
    Node back = Button{.key = "checkout-back-to-cart", .label = "Back to Cart", .variant = ButtonVariant::outlined,
                       .onPressed = [this] { goBack(); }, .minHeight = 46, .expand = true};
    Node complete = Button{.key = "checkout-complete", .label = "Complete Order", .icon = "check",
                           .onPressed = [this] { ui::spawnFor(*this, _processOrder(), "completing the order"); },
                           .enabled = enabled, .background = kDeepGreen, .foreground = Color::rgb(0xFFFFFF),
                           .minHeight = 46, .expand = true};
    // Measures the width the panel leaves for the buttons, not the window. Each button is built
    // once above and moved into whichever layout is chosen.
    if (c.maxWidth >= kActionsSideBySideWidth) {
      return Row{.gap = 10, .children = {Expanded{.child = std::move(back)}, Expanded{.child = std::move(complete)}}};
    }
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {std::move(complete), std::move(back)}};
  }});
  return panel("checkout-payment", std::move(children));
}

ui::Node CheckoutScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const CartState& cart = watch(cartProvider);
  const CartSummary& summary = watch(cartSummaryProvider);
  // Must stay a named local: `method` below refers into it, and both are used until the panels are
  // built.
  const auto methods = checkout_rules::paymentMethods(watch(paymentMethodsListProvider));
  // The session's register as the device holds it stays loaded while the page shows (the fiscal checks).
  if (const auto& session = watch(currentSessionProvider).session) watch(cachedRegisterProvider(session->registerId));
  const PaymentMethodConfig& method = checkout_rules::currentMethod(methods, chosenMethod_);

  Node body;
  // Tested before the progress state, so a cart emptied by a finished sale shows the empty page
  // and not a spinner.
  if (cart.items.empty()) {
    body = emptyCart(context);
  } else if (processing_ || (selling_ && selling_->submitting())) {
    // Taking the panels away also removes the "Complete Order" button and the fields for as long
    // as the sale runs. `processing_` covers the fiscal step before submission, `submitting()` the
    // submission itself.
    body = Center{.key = "checkout-processing", .child = CircularProgress{}};
  } else {
    Node summaryPanel = orderSummary(context, cart, summary);
    Node payment = paymentPanel(context, methods, method, summary.total);
    // The order takes two parts and the payment one part of the width left after the gap. In the
    // narrow layout the summary comes first, so the cashier scrolls past the items to reach the
    // payment.
    Node panels = context.metrics().size.width >= kTwoPanelWidth
                      ? Node(Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                                 .children = {Expanded{.flex = 2, .child = std::move(summaryPanel)},
                                              Expanded{.flex = 1, .child = std::move(payment)}}})
                      : Node(Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .children = {std::move(summaryPanel), std::move(payment)}});
    body = Scroll{.key = "checkout-scroll", .padding = EdgeInsets::all(16), .child = std::move(panels)};
  }
  Node back = IconButton{.key = "checkout-back", .icon = "arrow_back", .onPressed = [this] { goBack(); }, .tooltip = "Back"};
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Checkout", .leading = std::move(back)},
                                          Expanded{.child = std::move(body)}}}};
}
