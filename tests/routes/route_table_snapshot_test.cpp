// The whole route table, as the program builds it, against a literal copy: every route's path, name and
// place in its shell, each redirect's target and each nested route. A route added, moved, renamed or lost
// in any area shows here as a changed line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/routes/pos_routes.hpp"

namespace {

using Route = router::Route<ui::Node>;

// Appends one line for each route to out, a parent before its children, and goes one level down by
// calling itself with two more blanks of indent. Paths are written as the route declares them, not
// joined to the parent's, so the nested route below /notifications/all appears as "
// announcements [] page". Children are read from route.routes; lazyRoutes is called in tableText
// for the shells alone, so a nested route that used it would show its own line without its
// children.
void describe(const std::vector<Route>& routes, const std::string& indent, std::string& out) {
  // The routes keep their given order, because the order is part of what is compared:
  // "/products/create" has to stay ahead of "/products/:id", whose parameter could match the same
  // location. Sorting the lines would make the text easier to search, but a route moved behind a
  // broader pattern would then go unnoticed.
  for (const auto& route : routes) {
    // The brackets are written even when the name is empty, so a route without a name reads
    // "/system/platform/audit [] page". Giving such a route a name, or taking a name away,
    // therefore changes its line.
    out += indent + route.path + " [" + route.name + "]";
    // The redirect is called with an empty RouteState, so the text shows where it leads without
    // parameters, query or extra object. The kept targets are fixed ones, such as "/orders
    // [orders] -> /sales/orders". A redirect that answers nothing for the empty state is written
    // as "(none)", which still tells it apart from a route that has no redirect. A redirect added
    // later must be able to run on such an empty state.
    if (route.redirect) out += " -> " + route.redirect(router::RouteState{}).value_or("(none)");
    // The builder is tested for presence and not called, so no screen is made and no module is
    // asked. The mark is independent of the redirect: a route with both would show the target and
    // then "page", and a route with neither would end after its name. Which screen a page shows is
    // not part of this text, so exchanging two builders leaves it unchanged; the tests that ask
    // the modules for their screens cover that.
    if (route.builder) out += " page";
    out += "\n";
    // Called after the parent's line is finished, so the children follow directly below it. With
    // no children the call adds nothing, which also ends the recursion.
    describe(route.routes, indent + "  ", out);
  }
}

// Builds the text that is compared with kTable. It asks the program for its table, writes a
// heading for each top entry and lets describe list the routes below it. Nothing is navigated and
// no router is needed, so a difference comes from the table itself and not from how locations are
// matched.
std::string tableText() {
  std::string out;
  // Called without builders, so the table has its default ones. That is enough here, because
  // describe looks only at whether a builder is present.
  const auto shells = PosRoutes::routes();
  // The shells are written in their order too: the platform console comes first, the business
  // workspace second. Moving a route from one to the other takes its line from one block to the
  // other, even if its path and name stay the same.
  for (const auto& shell : shells) {
    // A top entry without lazyRoutes gets a heading of its own instead of being passed over, so a
    // route added beside the shells breaks the comparison. Its path is not written, just the words
    // "not a shell".
    out += shell.lazyRoutes ? "shell\n" : "not a shell\n";
    // The check keeps an empty lazyRoutes from being called. Routes directly in a shell start with
    // two blanks, which puts nested ones at four; kTable uses the same widths.
    if (shell.lazyRoutes) describe(shell.lazyRoutes(), "  ", out);
  }
  // The text ends with a line break, since describe closes each line with one. kTable matches
  // because its closing delimiter stands on a line of its own.
  return out;
}

// Each shell, then its routes in order: path [name], and "-> target" for a redirect or "page".
constexpr const char* kTable = R"(shell
  /system/platform [platform-management] page
  /system/platform/tenants [platform-tenants] page
  /system/platform/tenants/:tenantId [platform-tenant-details] page
  /system/platform/users [platform-users] page
  /system/platform/payment-methods [platform-payment-methods] page
  /system/platform/payment-methods/new [platform-payment-method-new] page
  /system/platform/payment-methods/:methodId [platform-payment-method-details] page
  /system/platform/announcements [] page
  /system/platform/analytics [] page
  /system/platform/audit [] page
  /system/platform/notifications [platform-notifications] page
  /system/platform/follow-ups [platform-follow-ups] page
  /system/platform/merchant-payments [platform-merchant-payments] page
  /system/platform/more [platform-more] page
shell
  /business/switch [business-switcher] page
  /workspace/no-access [workspace-no-access] page
  /pos/dashboard [pos-dashboard] page
  /pos/cart [pos-cart] -> /pos/terminal
  /pos/checkout [pos-checkout] page
  /pos/terminal [pos-terminal] page
  /products/list [pos-products] page
  /products/categories [product-categories] page
  /products/price-lists [product-price-lists] page
  /products/units [product-units] page
  /products/create [product-create] page
  /products/bulk-import [product-bulk-import] page
  /products/low-stock [product-low-stock] page
  /products/variants/create [variant-create] page
  /products/variants/:id/edit [variant-edit] page
  /products/variants [variants] page
  /customers/list [customer-list] page
  /customers/import [customer-import] page
  /customers/report [customer-report] page
  /reports/customers [reports-customers] page
  /customers/loyalty [customer-loyalty] page
  /customers/segmentation [customer-segmentation] page
  /customer-portal [customer-portal] page
  /customer-portal/purchases [customer-portal-purchases] page
  /customer-portal/invoices [customer-portal-invoices] page
  /customer-portal/quotations [customer-portal-quotations] page
  /customer-portal/loyalty [customer-portal-loyalty] page
  /customer-portal/profile [customer-portal-profile] page
  /customers/create [customer-create] page
  /orders [orders] -> /sales/orders
  /sales/dashboard [sales] page
  /sales/orders [sales-orders] page
  /sales/orders/:id [sales-order-detail] page
  /sales/invoices [sales-invoices] page
  /sales/invoices/:id [sales-invoice-detail] page
  /sales/quotations/:id [sales-quotation-detail] page
  /sales/online-orders [sales-online-orders] page
  /sales/website-requests [sales-website-requests] page
  /sales/online-store [sales-online-store] page
  /sales/customer-credit [sales-customer-credit] page
  /sales/operations [sales-operations] page
  /sales/operations/import-history [sales-historical-import] page
  /sales/reports [sales-reports] -> /reports/sales
  /reports [reports] page
  /reports/sales [reports-sales] page
  /reports/inventory [reports-inventory] page
  /reports/statements [reports-statements] page
  /reports/operations [reports-operations] page
  /reports/finance [reports-finance] page
  /reports/purchases [reports-purchases] page
  /reports/verticals [reports-verticals] page
  /reports/sales-detail [reports-sales-detail] page
  /reports/pos [reports-pos] page
  /services/dashboard [services-dashboard] page
  /services/catalog [services-catalog] page
  /services/records [services-records] page
  /services/schedule [services-schedule] page
  /system/overview [system-overview] page
  /system/access-control [system-access-control] page
  /system/users [system-users] page
  /system/groups [system-groups] page
  /system/permissions [system-permissions] page
  /system/audit [system-audit] page
  /settings/registers [registers] page
  /pos/setup [shop-setup] page
  /settings/registers/:registerId [register-details] page
  /settings/general [settings] page
  /settings/modules [business-modules] page
  /settings/workflows [workflow-settings] page
  /inventory/dashboard [inventory-dashboard] page
  /warehouse/warehouses [warehouse-list] page
  /warehouse/stock-levels [warehouse-stock] page
  /warehouse/waste-records [warehouse-waste-records] page
  /warehouse/movements [warehouse-movements] page
  /warehouse/warehouses/create [warehouse-create] page
  /warehouse/transfers [warehouse-transfers] page
  /warehouse/packaging [warehouse-packaging] page
  /warehouse/mra-eis-stock [warehouse-mra-eis-stock] page
  /warehouse/processing [warehouse-processing] page
  /warehouse/processing/new [warehouse-processing-new] page
  /warehouse/packaging/new [warehouse-packaging-new] page
  /warehouse/stock-takes [warehouse-stock-takes] page
  /warehouse/stock-takes/variances [warehouse-stock-variances] page
  /warehouse/stock-takes/:id [warehouse-stock-take-report] page
  /purchases/dashboard [purchases-dashboard] page
  /purchases/suppliers [purchases-suppliers] page
  /purchases/suppliers/import [purchases-supplier-import] page
  /supplier-portal [supplier-portal] page
  /supplier-portal/orders [supplier-portal-orders] page
  /supplier-portal/rfqs [supplier-portal-rfqs] page
  /supplier-portal/rfqs/:rfqId [supplier-portal-rfq-detail] page
  /supplier-portal/catalog [supplier-portal-catalog] page
  /supplier-portal/invoices [supplier-portal-invoices] page
  /supplier-portal/performance [supplier-portal-performance] page
  /supplier-portal/profile [supplier-portal-profile] page
  /purchases/suppliers/create [purchases-supplier-create] page
  /purchases/orders [purchases-orders] page
  /purchases/orders/create [purchases-order-create] page
  /purchases/receipts [purchases-receipts] page
  /purchases/receipts/create [purchases-receipt-create] page
  /sync-issues [sync-issues] page
  /purchases/invoices [purchases-invoices] page
  /purchases/payments [purchases-payments] page
  /purchases/payments/create [purchases-payment-create] page
  /purchases/rfqs [purchases-rfqs] page
  /purchases/rfqs/create [purchases-rfq-create] page
  /expenses [expenses] page
  /expenses/import-history [expenses-historical-import] page
  /documents [documents] page
  /documents/designer [document-designer] page
  /assets [assets] page
  /assets/categories [asset-categories] page
  /assets/import [asset-import] page
  /accounting [accounting] page
  /accounting/owner-tax [owner-tax] page
  /accounting/owner-tax/import [owner-tax-import] page
  /staff/list [staff-list] page
  /staff/create [staff-create] page
  /staff/attendance [staff-attendance] page
  /staff/clock-in [staff-clock-in] page
  /staff/departments [staff-departments] page
  /staff/shifts [staff-shifts] page
  /staff/leave-requests [staff-leave-requests] page
  /staff/commissions [staff-commissions] page
  /me [my-hr] page
  /staff/overview [staff-overview] page
  /staff/payroll [staff-payroll] page
  /staff/payroll/runs/:id [staff-pay-run] page
  /staff/payroll/payslips/:id [staff-payslip] page
  /pos/session/open [session-open] page
  /pos/session/close [session-close] page
  /pos/session/z-report [session-z-report] page
  /pos/session/cash-movements [session-cash-movements] page
  /pos/session/held-orders [held-orders] page
  /pos/session/history/:sessionId/orders [session-orders] page
  /pos/session/history [sessions-history] page
  /pos/reports [pos-reports] page
  /discounts/dashboard [discounts-dashboard] page
  /discounts/promotions [promotions-list] page
  /discounts/promotions/create [promotion-create] page
  /discounts/loyalty-tiers [loyalty-tiers] page
  /notifications/all [notifications] page
    announcements [] page
  /notifications/preferences [notification-preferences] page
  /notifications/low-stock [notification-low-stock] page
  /workflows [workflows] page
  /workflows/audit [workflow-audit] page
  /workflows/:id [workflow-detail] page
  /verticals/restaurant/dashboard [vertical-restaurant] page
  /verticals/restaurant/service [vertical-restaurant-service] page
  /verticals/restaurant/checks/:id [vertical-restaurant-check] page
  /verticals/restaurant/configuration [vertical-restaurant-setup] page
  /verticals/restaurant/floor-plan [vertical-restaurant-floor-plan] page
  /verticals/restaurant/kitchen [vertical-restaurant-kitchen] page
  /verticals/restaurant/reservations [vertical-restaurant-reservations] page
  /verticals/restaurant/menu [vertical-restaurant-menu] page
  /verticals/restaurant/menu/:id [vertical-restaurant-recipe] page
  /verticals/hospitality/dashboard [vertical-hospitality] page
  /verticals/hospitality/front-desk [vertical-hospitality-front-desk] page
  /verticals/hospitality/reservations [vertical-hospitality-reservations] page
  /verticals/hospitality/rooms [vertical-hospitality-rooms] page
  /verticals/hospitality/events [vertical-hospitality-events] page
  /verticals/hospitality/events/new [vertical-hospitality-new-event] page
  /verticals/hospitality/events/:id [vertical-hospitality-event] page
  /verticals/hospitality/events/:id/edit [vertical-hospitality-event-edit] page
  /verticals/hospitality/configuration [vertical-hospitality-setup] page
  /verticals/hospitality/stays/new [vertical-hospitality-new-booking] page
  /verticals/hospitality/stays/:id [vertical-hospitality-stay] page
  /verticals/hospitality/stays/:id/edit [vertical-hospitality-stay-edit] page
  /verticals/bar/dashboard [vertical-bar] page
  /verticals/bar/tabs [vertical-bar-tabs] page
  /verticals/bar/tabs/:id [vertical-bar-tab] page
  /verticals/bar/orders [vertical-bar-orders] page
  /verticals/construction [] -> /verticals/construction/dashboard
  /verticals/construction/dashboard [vertical-construction] page
  /verticals/construction/projects [vertical-construction-projects] page
  /verticals/construction/projects/:id [vertical-construction-project] page
  /verticals/construction/certificates [vertical-construction-billing] page
  /verticals/construction/certificates/:id [vertical-construction-certificate] page
  /verticals/construction/wage-sheets/:id [vertical-construction-wage-sheet] page
  /verticals/manufacturing [] -> /verticals/manufacturing/dashboard
  /verticals/manufacturing/dashboard [vertical-manufacturing] page
  /verticals/manufacturing/work-orders [vertical-manufacturing-work-orders] page
  /verticals/manufacturing/work-orders/:id [vertical-manufacturing-work-order] page
  /verticals/manufacturing/planning [vertical-manufacturing-planning] page
  /verticals/manufacturing/products [vertical-manufacturing-products] page
  /verticals/bar/configuration [vertical-bar-setup] page
  /verticals/salon/dashboard [vertical-salon] page
  /verticals/pharmacy/dashboard [vertical-pharmacy] page
  /verticals/pharmacy/drug-profiles [vertical-pharmacy-drug-profiles] page
  /verticals/pharmacy/prescriptions [vertical-pharmacy-prescriptions] page
  /verticals/pharmacy/batches [vertical-pharmacy-batches] page
  /verticals/pharmacy/dispensary-log [vertical-pharmacy-dispensary-log] page
  /verticals/pharmacy/services [vertical-pharmacy-services] -> /services/catalog
  /verticals/pharmacy/insurers [vertical-pharmacy-insurers] page
  /verticals/pharmacy/insurers/:id [vertical-pharmacy-insurer-details] page
  /verticals/pharmacy/insurer-prices [vertical-pharmacy-insurer-prices] page
  /verticals/pharmacy/prescribers [vertical-pharmacy-prescribers] page
  /verticals/pharmacy/facilities [vertical-pharmacy-facilities] page
  /verticals/pharmacy/employers [vertical-pharmacy-employers] page
  /verticals/pharmacy/claims [vertical-pharmacy-claims] page
  /verticals/pharmacy/prior-auth [vertical-pharmacy-prior-auth] page
  /verticals/pharmacy/refills [vertical-pharmacy-refills] page
  /verticals/pharmacy/controlled-substance-log [vertical-pharmacy-controlled-substance-log] page
  /verticals/pharmacy/patient-history [vertical-pharmacy-patient-history] page
  /verticals/bakery/dashboard [vertical-bakery] page
  /verticals/agribusiness/dashboard [vertical-agribusiness] page
  /verticals/agribusiness/getting-started [vertical-agribusiness-getting-started] -> /verticals/agribusiness/dashboard
  /verticals/agribusiness/crops [vertical-agribusiness-crops] page
  /verticals/agribusiness/livestock [vertical-agribusiness-livestock] page
  /verticals/agribusiness/poultry [vertical-agribusiness-poultry] page
  /verticals/agribusiness/dairy [vertical-agribusiness-dairy] page
  /verticals/agribusiness/aquaculture [vertical-agribusiness-aquaculture] page
  /verticals/agribusiness/beekeeping [vertical-agribusiness-beekeeping] page
  /verticals/agribusiness/mushrooms [vertical-agribusiness-mushrooms] page
  /verticals/agribusiness/aggregation [vertical-agribusiness-aggregation] page
  /verticals/agribusiness/farm-inputs [vertical-agribusiness-farm-inputs] page
  /verticals/agribusiness/labour [vertical-agribusiness-labour] page
  /verticals/agribusiness/produce [vertical-agribusiness-produce] page
  /verticals/agribusiness/extension [vertical-agribusiness-extension] page
  /verticals/agribusiness/sales [vertical-agribusiness-sales] page
  /verticals/agribusiness/configuration [vertical-agribusiness-configuration] page
  /verticals/agribusiness/reports [vertical-agribusiness-reports] page
  /verticals/agribusiness/seasons [] -> /verticals/agribusiness/farms?tab=Seasons
  /verticals/agribusiness/activities [] -> /verticals/agribusiness/crops?tab=Field%20work
  /verticals/agribusiness/harvests [] -> /verticals/agribusiness/crops?tab=Harvests
  /verticals/agribusiness/planning [vertical-agribusiness-planning] page
  /verticals/agribusiness/farms [vertical-agribusiness-farms] page
  /verticals/agribusiness/farmers [vertical-agribusiness-farmers] page
  /verticals/health/dashboard [vertical-health] page
  /verticals/logistics/dashboard [vertical-logistics] page
  /shared/profile [profile] page
  /staff/:id [staff-detail] page
  /customers/:id/orders [customer-orders] page
  /customers/:id/invoices [customer-invoices] page
  /customers/:id/quotations [customer-quotations] page
  /customers/:id [customer-detail] page
  /customers/:id/edit [customer-edit] page
  /discounts/promotions/:id [promotion-detail] page
  /discounts/promotions/:id/edit [promotion-edit] page
  /warehouse/warehouses/:id [warehouse-detail] page
  /warehouse/warehouses/:id/edit [warehouse-edit] page
  /products/:id/edit [product-edit] page
  /products/:id [product-detail] page
  /products/:id/stock-adjustment [product-stock-adjustment] page
  /purchases/suppliers/:id [purchases-supplier-detail] page
  /purchases/suppliers/:id/edit [purchases-supplier-edit] page
  /purchases/orders/:id [purchases-order-detail] page
  /purchases/orders/:id/edit [purchases-order-edit] page
  /purchases/receipts/:id/edit [purchases-receipt-edit] page
  /purchases/rfqs/:id/compare [purchases-rfq-compare] page
  /purchases/quotations/:id [purchases-supplier-quotation-detail] page
  /purchases/rfqs/:id [purchases-rfq-detail] page
  /purchases/receipts/:id [purchases-receipt-detail] page
  /purchases/invoices/create [purchases-invoice-create] page
  /purchases/invoices/:id [purchases-invoice-detail] page
)";

// Compares the two texts as one string, by content, so blanks, order and the last line break all
// count. A deliberate change to the table needs the same change in kTable, at the same place and
// with the same indent: a new page in the business shell, for instance, is a line of two blanks,
// the path, the name in brackets and "page". The number of routes is also kept, as plain figures,
// in the test that visits each route, so adding or removing one means changing both places.
TEST(RouteTableSnapshot, TheProgramsTableIsTheKeptOne) { EXPECT_EQ(tableText(), kTable); }

}  // namespace
