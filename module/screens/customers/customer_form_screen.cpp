/*
 * Provides the page behind the customer form: it loads the customer when an id is given, opens the
 * form dialog over itself, and leaves once the dialog closes. initState posts _openForm, which
 * runs the whole sequence, while build only shows the loading, opening or failed state. The
 * opened_ flag stops a second run, and Retry clears it to start again.
 */
#include "screens/customers/customer_form_screen.hpp"

#include "async/loop.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/customers/customer_form_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using customer_provider::customerDetailsProvider;
using customer_provider::customersProvider;

// The customerId of the request selects the mode: with one the customer is loaded for editing,
// without one the form opens for a new customer.
const ScreenRegistration<CustomerFormScreen> kCustomerFormScreen{
    ScreenModule::customers,
    [](const ScreenRequest& r) { return ui::view<CustomerFormScreen>(CustomerFormScreenProps{.customerId = r.id("customerId")}); }};

}  // namespace

void CustomerFormScreen::initState() {
  // After the first frame, so the form opens over a drawn page.
  async::Loop::current().post([this, alive = lifetime()] {
    // The posted callback may run after the view is gone, so the lifetime is checked before `this`
    // is used.
    if (alive.alive()) ui::spawnFor(*this, _openForm(), "customer form page");
  });
}

// Pops when there is a page beneath; otherwise, as when this page was the first one opened, it
// goes to the customer list. Without a router it does nothing.
void leaveCustomerPage(ui::BuildContext& context) {
  auto* page = context.find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  if (page->router->canPop()) {
    page->router->pop();
  } else {
    page->router->go("/customers/list");
  }
}

void CustomerFormScreen::leave() { leaveCustomerPage(context()); }

async::Task<void> CustomerFormScreen::_openForm() {
  const auto alive = lifetime();
  if (opened_) co_return;
  // Set before the first co_await, so a call that arrives during the load returns at once.
  opened_ = true;
  std::optional<Customer> customer;
  if (const auto id = props().customerId) {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    // The outcome is collected in locals, because members may not be touched after the wait until
    // the lifetime check below. A customer that is not found and a thrown error then share one
    // path.
    std::string failure;
    try {
      async::Task<std::optional<Customer>> read = this->read(customerDetailsProvider(*id).future());
      customer = co_await std::move(read);
      if (!customer) failure = "Customer not found";
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    if (!alive.alive()) co_return;
    setState([&] {
      loading_ = false;
      if (!failure.empty()) error_ = failure;
    });
    if (!failure.empty()) co_return;
  }
  auto& notifier = read(customersProvider.notifier());
  // A weak pointer lets the callback outlast this view without keeping the notifier alive; if the
  // notifier is gone, the refresh is skipped.
  std::weak_ptr<customer_provider::CustomersNotifier> weak =
      std::static_pointer_cast<customer_provider::CustomersNotifier>(notifier.shared_from_this());
  auto onSaved = [weak] {
    if (auto held = weak.lock()) async::spawn(held->refresh(), "customers after the form");
  };
  async::Task<void> shown = showCustomerFormDialog(context(), onSaved, std::move(customer));
  co_await std::move(shown);
  // Cancelling leaves the page just as saving does. If the view has already gone, calling leave()
  // would use a destroyed object.
  if (alive.alive()) leave();
}

ui::Node CustomerFormScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes body;
  if (error_) {
    body = {Icon{.name = "error_outline", .size = 56, .color = Color::rgb(0xEF4444)},
            Text{.text = "Could not open customer", .style = {.size = 18, .weight = 700}},
            Text{.text = *error_, .style = {.size = 14, .color = theme.colors.onSurfaceVariant}, .align = TextAlign::center},
            Button{.key = "customer-form-retry", .label = "Retry", .icon = "refresh", .onPressed = [this] {
                     // Must be cleared before the new run, or _openForm would return at its guard.
                     // The old error is reset there when loading starts.
                     opened_ = false;
                     ui::spawnFor(*this, _openForm(), "customer form retry");
                   }}};
  } else {
    body = {loading_ ? Node(CircularProgress{.key = "customer-form-loading"})
                     : Node(Icon{.name = "person_add", .size = 64, .color = theme.colors.primary}),
            Text{.text = loading_ ? "Loading customer..." : "Opening customer form...",
                 .style = {.size = 15, .color = theme.colors.onSurfaceVariant}}};
  }
  return Column{
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {AppBar{.title = isEditing() ? "Edit Customer" : "Create Customer",
                          .leading = IconButton{.key = "customer-form-page-back", .icon = "arrow_back",
                                                .onPressed = [this] { leave(); }, .tooltip = "Back"}},
                   Expanded{.child = Center{.child = Box{.padding = EdgeInsets::all(24), .maxWidth = 420,
                                                         .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::center,
                                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(body)}}}}}};
}
