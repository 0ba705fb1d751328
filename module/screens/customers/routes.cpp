// The customers: the list, the forms and details, their orders, invoices and quotations, the import,
// loyalty, segmentation and the customer report.

#include "screens/customers/crm_segmentation_screen.hpp"
#include "screens/customers/customer_details_screen.hpp"
#include "screens/customers/customer_form_screen.hpp"
#include "screens/customers/customer_import_screen.hpp"
#include "screens/customers/customer_list_screen.hpp"
#include "screens/customers/customer_orders_screen.hpp"
#include "screens/customers/customer_sheets.hpp"
#include "screens/orders/invoices_list.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "screens/shared/route_table.hpp"
#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"

namespace pos_routes {

namespace {

// "/customers/:id/invoices": the customer's invoices under a bar with a way back. The list is keyed by the
// customer, so another customer's invoices start afresh.
ui::Node customerInvoicesPage(const RoutePages& pages, Id customerId, ScreenRequest invoices) {
  // Copied out of pages because the back handler runs on a press, long after this function has
  // returned.
  auto router = pages.router;
  auto back = [router, customerId] {
    // The router is a callable that may be empty; the button then does nothing.
    if (!router) return;
    auto& appRouter = router();
    // Opened straight from an address, the page has nothing to go back to. The button then leads
    // to the customer's own page, so for customer 7 it goes to "customer-detail" with the id "7".
    if (appRouter.canPop()) {
      appRouter.pop();
    } else {
      appRouter.goNamed("customer-detail", {{"id", std::to_string(customerId)}});
    }
  };
  return ui::Column{.children = {
                        ui::Row{.gap = 8,
                                .children = {ui::IconButton{.icon = "arrow_back", .onPressed = back, .tooltip = "Back"},
                                             ui::Text{.text = "Customer invoices", .style = {.size = 20}}}},
                        ui::Expanded{.child = ui::Box{.key = customerId, .child = buildScreen(pages, invoices)}},
                    }};
}

void addCustomerRoutes(RouteTable& table) {
  auto list = screen<CustomerListScreen>(M::customers);
  // Shared by the routes that show one customer: each gives its screen name, and the id is passed
  // on under "customerId", with the list handed along as the page to fall back on.
  auto customer = [list](std::string_view name) { return detail(M::customers, name, "customerId", list); };
  table.page(17, "/customers/list", "customer-list", withWebsiteRequests("general", list));
  table.page(18, "/customers/import", "customer-import", screen(M::customers, screenName<CustomerImportScreen>()));
  table.page(21, "/customers/loyalty", "customer-loyalty", screen(M::customers, screenName<LoyaltyStatsSheet>()));
  table.page(22, "/customers/segmentation", "customer-segmentation", screen(M::customers, screenName<CrmSegmentationScreen>()));
  table.page(29, "/customers/create", "customer-create",
             newRecordForm(M::customers, screenName<CustomerFormScreen>(), "customerId"));
  table.page(233, "/customers/:id/orders", "customer-orders", customer(screenName<CustomerOrdersScreen>()));

  auto pages = table.pages();
  // The list under the invoices route's own name, for an address whose id cannot be read.
  auto listPage = table.builderFor("customer-invoices", [list](const State&) { return list; });
  table.add(234, Route{.path = "/customers/:id/invoices",
                       .name = "customer-invoices",
                       .builder = [pages, listPage](const State& s) {
                         const auto id = pathNumber(s, "id");
                         // An id that is not a number, as in "/customers/abc/invoices", shows the
                         // customer list instead of an invoices page without a customer.
                         if (!id) return listPage(s);
                         // The invoices screen belongs to the orders module and is narrowed here
                         // by the customer and by the address's "status" query.
                         auto invoices = screen<InvoicesList>(M::orders, {arg("customerId", *id), arg("status", queryText(s, "status"))});
                         // This request is put together by hand, so it has to be given its route
                         // name here.
                         invoices.route = "customer-invoices";
                         return customerInvoicesPage(*pages, *id, std::move(invoices));
                       }});

  // Built once, when the routes are added; the route's builder below only wraps its result in the
  // keyed box.
  auto quotations = table.builderFor("customer-quotations",
                                     detail(M::salesOperations, screenName<SalesOperationsScreen>(), "customerId", list));
  table.add(235, Route{.path = "/customers/:id/quotations",
                       .name = "customer-quotations",
                       .builder = [quotations](const State& s) -> ui::Node {
                         // Keyed by the customer, so another customer's quotations start afresh.
                         return ui::Box{.key = s.param("id"), .child = quotations(s)};
                       }});
  table.page(236, "/customers/:id", "customer-detail", customer(screenName<CustomerDetailsScreen>()));
  table.page(237, "/customers/:id/edit", "customer-edit", customer(screenName<CustomerFormScreen>()));
}

// Constructed during static initialisation, it hands addCustomerRoutes to the route table under
// the business shell.
const RouteRegistration kCustomerRoutes{RouteShell::business, addCustomerRoutes};

}  // namespace

}  // namespace pos_routes
