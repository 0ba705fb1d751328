// The sales operations desk, the website requests, the online store and the historical sales import.

#include "screens/sales_operations/historical_sales_import_screen.hpp"
#include "screens/sales_operations/online_store_settings_screen.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "screens/sales_operations/website_requests_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

void addSalesOperationsRoutes(RouteTable& table) {
  // Ignores the state it is given, so this page is described the same way whatever state the route
  // is opened with.
  const Describe operations = [](const State&) { return screen<SalesOperationsScreen>(M::salesOperations); };
  table.page(38, "/sales/website-requests", "sales-website-requests", screen<WebsiteRequestsScreen>(M::salesOperations));
  table.page(39, "/sales/online-store", "sales-online-store", screen<OnlineStoreSettingsScreen>(M::salesOperations));
  table.page(41, "/sales/operations", "sales-operations", operations);
  // The path is written out in full: although it lies under "/sales/operations", it is entered as
  // a page of its own.
  table.page(42, "/sales/operations/import-history", "sales-historical-import",
             screen<HistoricalSalesImportScreen>(M::salesOperations));
}

// Being built at namespace scope, this passes the function on without a call from elsewhere; the
// function itself has no name outside this file.
const RouteRegistration kSalesOperationsRoutes{RouteShell::business, addSalesOperationsRoutes};

}  // namespace

}  // namespace pos_routes
